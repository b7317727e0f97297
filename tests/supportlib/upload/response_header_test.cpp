// Tests of the response header scan: lines and the end of the block across chunks, the status
// and its text, Content-Length, and the 384-byte header text with long lines and blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "supportlib/http/response_header.h"

namespace nb::supportlib {
namespace {

// Scans the chunks in order; the body bytes that follow the block, or "" when it did not end.
struct ScanResult {
  bool ended = false;
  int32_t status = -1;
  bool status_read = false;
  // Stays empty when no line was taken as the status line.
  std::string status_text;
  int32_t content_length = -1;
  std::string body;
};

// Feeds each chunk piece by piece, because Scan() may stop before the end of its input, and
// advances by the count it returns. Scan() must consume at least one byte while the block is open,
// or the inner loop would not end. Once the block has ended, "at" stays 0 for later chunks, so
// they join the body whole: "X: y\r\n\r\nab" and "cd" give "abcd".
ScanResult ScanAll(const std::vector<std::string>& chunks) {
  ResponseHeader header(false);
  ScanResult result;
  for (const std::string& chunk : chunks) {
    size_t at = 0;
    while (!header.ended() && at < chunk.size()) {
      at += header.Scan(chunk.data() + at, chunk.size() - at);
      // Asked after every Scan(), since a new status is reported just once.
      if (header.TakeNewStatus())
        result.status_text = header.status_text();
    }
    if (header.ended())
      result.body += chunk.substr(at);
  }
  result.ended = header.ended();
  result.status = header.status();
  result.status_read = header.status_read();
  result.content_length = header.content_length();
  return result;
}

TEST(ResponseHeaderTest, ReadsStatusLengthAndBody) {
  struct Case {
    std::vector<std::string> chunks;
    int32_t status;
    const char* status_text;
    int32_t content_length;
    const char* body;
  };
  // A length of -1 means that no Content-Length was found, while a name without a value gives 0.
  // The name is matched by case, so "Content-length" leaves -1, and it is found inside another
  // header's text too: the 9 in X-Note comes first and stands against the later 3. The status text
  // starts at the first character after the blanks, and a number too big for 32 bits stops at
  // 2147483647.
  const Case cases[] = {
      {{"HTTP/1.0 201 Created\r\nContent-Length: 5\r\n\r\nhello"}, 201, "201 Created", 5, "hello"},
      {{"HTTP/1.0 40", "4 Not Found\r", "\n\r\nbody"}, 404, "404 Not Found", -1, "body"},
      {{"HTTP/1.0 200 OK\r\nContent-length: 5\r\n\r\n"}, 200, "200 OK", -1, ""},
      {{"HTTP/1.0   204\tNo Content\n\n"}, 204, "204\tNo Content", -1, ""},
      {{"HTTP/1.0 200 OK\r\nContent-Length:   77\r\n", "X: y\r\n\r\nab", "cd"},
       200,
       "200 OK",
       77,
       "abcd"},
      {{"HTTP/1.0 200 OK\r\nContent-Length\r\n\r\n"}, 200, "200 OK", 0, ""},
      {{"HTTP/1.0 200 OK\r\nX-Note: Content-Length 9\r\nContent-Length: 3\r\n\r\n"},
       200,
       "200 OK",
       9,
       ""},
      {{"HTTP/1.0 abc\r\n\r\n"}, 0, "abc", -1, ""},
      {{"HTTP/1.0 99999999999 Big\r\n\r\n"}, 2147483647, "99999999999 Big", -1, ""},
  };
  for (const Case& c : cases) {
    ScanResult result = ScanAll(c.chunks);
    SCOPED_TRACE(c.chunks[0]);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.status_text, c.status_text);
    EXPECT_EQ(result.content_length, c.content_length);
    EXPECT_EQ(result.body, c.body);
  }
}

TEST(ResponseHeaderTest, ABlockEndsOnlyAtTwoLineFeedsInARow) {
  EXPECT_FALSE(ScanAll({"HTTP/1.0 200 OK\r\n \r\n"}).ended) << "a blank is not an empty line";
  EXPECT_TRUE(ScanAll({"HTTP/1.0 200 OK\n\r\r\n"}).ended) << "carriage returns do not count";
  // The two line feeds arrive in different chunks, so the scan has to remember the first one
  // between calls.
  EXPECT_TRUE(ScanAll({"HTTP/1.0 200 OK\r\n", "\r\n"}).ended);
}

TEST(ResponseHeaderTest, TheFirstLineWithASpaceGivesTheStatus) {
  // "HTTP/1.0" holds no space and is passed over; "Server: x" is the first line that has one, and
  // its text after the space becomes the status text.
  ScanResult result = ScanAll({"HTTP/1.0\r\nServer: x\r\n\r\n"});
  EXPECT_TRUE(result.status_read);
  EXPECT_EQ(result.status_text, "x");
  EXPECT_FALSE(ScanAll({"garbage\r\n\r\n"}).status_read);
  EXPECT_FALSE(ScanAll({"\n\nbody"}).status_read);
}

TEST(ResponseHeaderTest, ScanStopsRightAfterTheStatusLine) {
  ResponseHeader header(false);
  const std::string chunk = "HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\n";
  size_t consumed = header.Scan(chunk.data(), chunk.size());
  // The status line is 22 characters plus "\r\n", so 24 bytes are consumed and the caller can act
  // on the status before the other headers are scanned.
  EXPECT_EQ(consumed, chunk.find('\n') + 1);
  EXPECT_TRUE(header.TakeNewStatus());
  // Taking the status clears the mark, so the second call finds nothing new.
  EXPECT_FALSE(header.TakeNewStatus());
  EXPECT_FALSE(header.status_ok());
}

TEST(ResponseHeaderTest, LongLinesAreCutAndKeepTheStatus) {
  const std::string reason(5000, 'r');
  ScanResult result = ScanAll({"HTTP/1.0 404 " + reason.substr(0, 3000), reason + "\r\n\r\n"});
  EXPECT_EQ(result.status, 404);
  // The 384-byte text keeps 383 characters and its terminator. "HTTP/1.0 " uses 9 of them, which
  // leaves 374: "404 " and 370 times 'r'.
  EXPECT_EQ(result.status_text, ("404 " + reason).substr(0, 383 - 9));
  std::string lines;
  for (int i = 0; i < 20; ++i)
    lines += "X-Long-" + std::to_string(i) + ": " + std::string(2000, 'v') + "\r\n";
  // The lines are 2012 or 2013 bytes long, so the cut at 4000 falls inside the second one. The
  // Content-Length after them must still be read as a line of its own.
  result = ScanAll({"HTTP/1.0 201 Created\r\n" + lines.substr(0, 4000), lines.substr(4000),
                    "Content-Length: 0\r\n\r\nz"});
  EXPECT_EQ(result.status, 201);
  EXPECT_EQ(result.status_text, "201 Created");
  EXPECT_EQ(result.content_length, 0);
  EXPECT_EQ(result.body, "z");
}

TEST(ResponseHeaderTest, ABlockBeyondItsLimitIsTooLong) {
  ResponseHeader header(false);
  const std::string line = "X: " + std::string(1000, 'v') + "\r\n";
  const std::string status = "HTTP/1.0 200 OK\r\n";
  header.Scan(status.data(), status.size());
  size_t sent = status.size();
  // The second condition ends the loop when the limit is never reported, so the test fails instead
  // of hanging.
  while (!header.too_long() && sent < 2 * ResponseHeader::kMaxBlock) {
    header.Scan(line.data(), line.size());
    sent += line.size();
  }
  EXPECT_TRUE(header.too_long());
  EXPECT_FALSE(header.ended());
  // The flag may not come early: more than kMaxBlock bytes must have gone in.
  EXPECT_GT(sent, ResponseHeader::kMaxBlock);
}

TEST(ResponseHeaderTest, AKeptConnectionIsInItsBodyAlready) {
  ResponseHeader header(true);
  EXPECT_TRUE(header.ended());
  // All 16 bytes are left to the caller as body, even though they look like a status line.
  EXPECT_EQ(header.Scan("HTTP/1.0 404 x\r\n", 16), 0u);
  EXPECT_FALSE(header.status_read());
}

TEST(LeadingIntegerTest, ReadsLikeTheRunTime) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Blanks and one sign may lead, and reading stops at the first other character, so " \t42x"
  // gives 42; without digits the result is 0. Values out of range stop at the 32-bit limits. The
  // lowest one is written as a subtraction because 2147483648 does not fit an int before it is
  // negated.
  for (const Case& c :
       {Case{"8080", 8080}, Case{" \t42x", 42}, Case{"-7", -7}, Case{"+3", 3}, Case{"", 0},
        Case{"abc", 0}, Case{"99999999999", 2147483647}, Case{"-99999999999", -2147483647 - 1}})
    EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace nb::supportlib
