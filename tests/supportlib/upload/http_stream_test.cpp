// Tests of the HTTP stream: URL checks and splitting, range mode, positions, the operations it
// does not offer, and reads with GET over the fake socket library (the request's lines, range
// paths, a connection kept between reads and closed at the end).
#include <gtest/gtest.h>

#include <string>

#include "supportlib/http/http_stream.h"
#include "tests/supportlib/upload/http_fixture.h"

namespace nb::supportlib::testing {
namespace {

TEST(HttpUrlTest, SplitsHostPortAndPath) {
  struct Case {
    const char* after_scheme;
    const char* host;
    int32_t port;
    const char* path;
  };
  // A missing port gives 80, but a colon with no digits after it gives 0. Digits are taken up to
  // the first other character, so "12ab" is port 12 and "ab" is dropped. Only a colon before the
  // first slash starts a port: in "a/b:c/d.vx" the host is "a" and the colon stays in the path.
  // Without a slash the path is empty, not "/".
  const Case cases[] = {
      {"host:8080/a/doc.vx", "host", 8080, "/a/doc.vx"},
      {"host", "host", 80, ""},
      {"host.vx", "host.vx", 80, ""},
      {"host:/x.vx", "host", 0, "/x.vx"},
      {"host:12ab/p", "host", 12, "/p"},
      {"a/b:c/d.vx", "a", 80, "/b:c/d.vx"},
      {"/only/path.vx", "", 80, "/only/path.vx"},
  };
  for (const Case& c : cases) {
    UrlParts parts = SplitHttpUrl(c.after_scheme);
    EXPECT_EQ(parts.host, c.host) << c.after_scheme;
    EXPECT_EQ(parts.port, c.port) << c.after_scheme;
    EXPECT_EQ(parts.path, c.path) << c.after_scheme;
  }
}

TEST(HttpUrlTest, OnlyHttpNamesEndingInVxOpen) {
  struct Case {
    const char* name;
    bool opens;
  };
  for (const Case& c :
       {Case{"http://h/a.vx", true}, Case{"HTTP://H/A.VX", true}, Case{"http://h.vx", true},
        Case{"http://h/a.vxx", false}, Case{"http://h/a.txt", false}, Case{"ftp://h/a.vx", false},
        Case{"http://", false}, Case{"http:/.vx", false}, Case{"", false}})
    EXPECT_EQ(IsHttpVxName(c.name), c.opens) << c.name;
}

// One stream is renamed three times, so the test also shows that each SetName works out range mode
// afresh instead of keeping the earlier result. A null name is accepted and reads back as an empty
// string.
TEST(HttpStreamTest, NameSetsRangeModeAndKeepsFlags) {
  HttpStream stream;
  stream.SetName("http://h/cgi/nbweb.cgi/doc.vx", 5);
  EXPECT_TRUE(stream.range_mode());
  EXPECT_EQ(stream.flags(), 5u);
  stream.SetName("http://h/cgi/NBWEB.CGI/doc.vx", 0);
  EXPECT_FALSE(stream.range_mode()) << "the comparison is exact";
  stream.SetName(nullptr, 0);
  EXPECT_STREQ(stream.name(), "");
  EXPECT_FALSE(stream.range_mode());
}

// The moves add up as 100 - 30 = 70. A seek from the end is refused and leaves the position at 70,
// in line with GetEOF answering -1 for a length that is not known.
TEST(HttpStreamTest, PositionsAndTheOperationsItLacks) {
  HttpStream stream;
  EXPECT_TRUE(stream.SetPos(100, kFromStart));
  EXPECT_TRUE(stream.SetPos(-30, kFromCurrent));
  EXPECT_EQ(stream.GetPos(), 70);
  EXPECT_FALSE(stream.SetPos(0, kFromEnd));
  EXPECT_EQ(stream.GetPos(), 70);
  EXPECT_EQ(stream.GetEOF(), -1);
  EXPECT_TRUE(stream.Exists());
  int32_t code = 0;
  EXPECT_FALSE(stream.Delete(&code));
  // The count starts at a nonzero value so that the zero seen afterwards must have been stored by
  // the failing Write. The Read at the end of the test uses 9 in the same way.
  uint32_t count = 4;
  EXPECT_FALSE(stream.Write("abcd", &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(stream.SetEOF(3));
  EXPECT_FALSE(stream.Flush());
  TimeStamp stamp = 0;
  EXPECT_FALSE(stream.GetTime(&stamp));
  EXPECT_FALSE(stream.GetCreateTime(&stamp));
  EXPECT_FALSE(stream.SetTime(kEmptyTimeStamp + 5));
  EXPECT_TRUE(stream.IsReadOnlyMedium());
  uint32_t read = 9;
  EXPECT_FALSE(stream.Read(&stamp, 1, &read)) << "not open";
  EXPECT_EQ(read, 0u);
}

class HttpStreamReadTest : public FakeHttpTest {};

TEST_F(HttpStreamReadTest, ANameThatIsNotAnUploadTargetFailsSilently) {
  for (const char* name : {"http://127.0.0.1/doc.txt", "ftp://127.0.0.1/doc.vx", ""}) {
    HttpStream stream;
    stream.SetName(name, 0);
    EXPECT_FALSE(stream.Open(kModeRead)) << name;
    EXPECT_EQ(stream.host(), nullptr);
  }
  EXPECT_TRUE(platform_->boxes.empty());
  EXPECT_NE(Sockets().module, nullptr) << "the socket library was loaded first";
}

// The response head and the body come in one chunk, and Read hands over only the three body bytes,
// though 16 were asked for. The sent text is compared whole, so it also fixes the order of the
// lines and the absence of a Host line; port 81 does not appear in the request.
TEST_F(HttpStreamReadTest, AReadSendsTheGetLines) {
  Script().chunks = {"HTTP/1.0 200 OK\r\n\r\nabc"};
  HttpStream stream;
  stream.SetName("http://127.0.0.1:81/docs/a.vx", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  char buffer[16];
  uint32_t read = 0;
  ASSERT_TRUE(stream.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "abc");
  EXPECT_EQ(Script().sent,
            "GET /docs/a.vx HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Nimbrel/2.0\r\n"
            "Accept: application/nimbrel, */*\r\n\r\n");
  EXPECT_EQ(stream.GetPos(), 0) << "a read does not move the position";
  EXPECT_TRUE(platform_->boxes.empty());
  EXPECT_NE(Sockets().module, nullptr) << "only an upload releases the socket library";
}

// The range is inclusive: position 200 and a buffer of 100 bytes ask for 200 to 200 + 100 - 1 =
// 299. Unlike a read outside range mode, which can return after one chunk, this one joins both
// chunks, 4 + 6 = 10 bytes, before it returns.
TEST_F(HttpStreamReadTest, RangeModeAsksForTheBytesAtThePosition) {
  Script().chunks = {"HTTP/1.0 200 OK\r\n\r\n0123", "456789"};
  HttpStream stream;
  stream.SetName("http://127.0.0.1/cgi/nbweb.cgi/doc.vx", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  ASSERT_TRUE(stream.SetPos(200, kFromStart));
  char buffer[100];
  uint32_t read = 0;
  ASSERT_TRUE(stream.Read(buffer, 100, &read));
  EXPECT_EQ(Script().sent.substr(0, Script().sent.find("\r\n")),
            "GET /cgi/nbweb.cgi/doc.vx;bytes=200-299 HTTP/1.0");
  EXPECT_EQ(std::string(buffer, read), "0123456789") << "read until the server closed";
  EXPECT_EQ(Script().open_sockets, 0) << "range mode closes every connection";
}

// The path alone has 11 + 240 + 3 = 254 characters, and the suffix ";bytes=0-7" for an 8-byte read
// at position 0 brings it to 264. Open still succeeds, because the range is added only when a read
// knows its position and size; the failure comes before any byte is sent.
TEST_F(HttpStreamReadTest, ARangePathThatDoesNotFitSendsNothing) {
  HttpStream stream;
  stream.SetName(("http://127.0.0.1/nbweb.cgi/" + std::string(240, 'p') + ".vx").c_str(), 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  char buffer[8];
  uint32_t read = 0;
  EXPECT_FALSE(stream.Read(buffer, sizeof buffer, &read));
  EXPECT_TRUE(Script().sent.empty());
}

TEST_F(HttpStreamReadTest, AConnectionIsKeptBetweenReadsUntilItEnds) {
  Script().chunks = {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello", "world"};
  HttpStream stream;
  stream.SetName("http://127.0.0.1/a.vx", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  char buffer[64];
  uint32_t read = 0;
  ASSERT_TRUE(stream.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "hello");
  // The record is looked at through this one pointer after each read, so the test relies on the
  // stream keeping the same record while it is open. With a length of 10, the first chunk leaves
  // 10 - 5 = 5 remaining and the second leaves 0.
  const ConnectionRecord* record = stream.connection();
  EXPECT_EQ(record->socket, 7);
  EXPECT_EQ(record->remaining, 5);
  EXPECT_EQ(record->bytes_so_far, 5);
  const std::string first_request = Script().sent;

  ASSERT_TRUE(stream.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "world");
  EXPECT_EQ(Script().sent, first_request) << "the kept connection needs no request";
  EXPECT_EQ(record->remaining, 0);
  EXPECT_EQ(record->bytes_so_far, 10);

  // With nothing remaining, the end is reported as a successful read of zero bytes, not as a
  // failure. This read, not the one that took the last byte, closes the socket and clears the byte
  // count.
  ASSERT_TRUE(stream.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(record->socket, -1);
  EXPECT_EQ(record->bytes_so_far, 0);
  EXPECT_EQ(Script().open_sockets, 0);
}

// The header differs from the one in the previous test only in the small "l" of "length". The body
// is still read, but remaining stays at -1, the value for a length that was not given.
TEST_F(HttpStreamReadTest, ALowerCaseLengthIsNotRecognised) {
  Script().chunks = {"HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\nhello"};
  HttpStream stream;
  stream.SetName("http://127.0.0.1/a.vx", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  char buffer[64];
  uint32_t read = 0;
  ASSERT_TRUE(stream.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(stream.connection()->remaining, -1);
}

// The response has no length and a chunk is still waiting, so the connection is open after the
// read. Close drops the whole record, and connection() becomes null, whereas a response that ends
// by itself leaves a record with socket -1. The inner block destroys the stream before the last
// check, which therefore covers the destructor running after an explicit Close.
TEST_F(HttpStreamReadTest, ClosingTheStreamClosesAKeptConnection) {
  Script().chunks = {"HTTP/1.0 200 OK\r\n\r\nhello", "more"};
  {
    HttpStream stream;
    stream.SetName("http://127.0.0.1/a.vx", 0);
    ASSERT_TRUE(stream.Open(kModeRead));
    char buffer[64];
    uint32_t read = 0;
    ASSERT_TRUE(stream.Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(Script().open_sockets, 1);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(Script().open_sockets, 0);
    EXPECT_EQ(stream.connection(), nullptr);
  }
  EXPECT_EQ(Script().open_sockets, 0);
}

}  // namespace
}  // namespace nb::supportlib::testing
