// Tests of uploads with SendVXViaHTTP over the fake socket library, which plays the server's
// answer chunk by chunk: the PUT request and its chunks, the answers that succeed and fail with
// their texts, the response scan's edge cases, Esc, credentials for 401 answers, and the release
// of the socket library after each upload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "supportlib/exports.h"
#include "supportlib/http/credentials.h"
#include "supportlib/http/http_stream.h"
#include "supportlib/http/socket_layer.h"
#include "supportlib/http/transfer.h"
#include "tests/supportlib/upload/http_fixture.h"

namespace nb::supportlib::testing {
namespace {

// Plays an HTTP server from a script and judges an upload by what it leaves behind. A test fills
// Script().chunks, calls Upload, or SendVXViaHTTP or HttpStream directly, then compares the result
// with the bytes in Script().sent, the call counts and the message boxes. Script, counts and boxes
// keep their contents from one exchange to the next within a test, so a test with several
// exchanges either resets them in between or expects the accumulated values. The credential tests
// also install a prompt function and count its calls in g_prompts, which they set to zero first.
std::string Content(size_t size) {
  std::string content(size, '\0');
  // The i / 251 term makes the 4096-byte chunks differ. With i * 7 alone the pattern repeats every
  // 256 bytes, so chunks would be identical and a swapped or repeated one would go unnoticed.
  for (size_t i = 0; i < size; ++i)
    content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return content;
}

class UploadTest : public FakeHttpTest {
 protected:
  // Uploads a file of content to http://127.0.0.1/up/doc.vx.
  int32_t Upload(const std::string& content, const char* authorization = "",
                 const char* url = "http://127.0.0.1/up/doc.vx") {
    // The path must stay valid for the whole call; a temporary string lives until the end of this
    // full expression, so its c_str() may be passed directly.
    return SendVXViaHTTP(url, LocalFile("doc.vx", content).c_str(), authorization);
  }
  // Returns what follows the first blank line, or an empty string when no header end was sent.
  // After a repeated request the result would also hold the second request, so it suits single
  // exchanges.
  std::string SentBody() const {
    const std::string& sent = Script().sent;
    size_t end = sent.find("\r\n\r\n");
    return end == std::string::npos ? "" : sent.substr(end + 4);
  }
};

TEST_F(UploadTest, SendsThePutLinesAndTheFile) {
  Script().chunks = {"HTTP/1.0 201 Created\r\nContent-Length: 0\r\n\r\n"};
  EXPECT_EQ(Upload("hello"), 1);
  EXPECT_EQ(Script().sent,
            "PUT /up/doc.vx HTTP/1.0\r\nUser-agent: Nimbrel/2.0\r\nContent-length: 5\r\n\r\nhello");
  EXPECT_TRUE(platform_->boxes.empty());
}

TEST_F(UploadTest, SendsTheAuthorizationValueUnchanged) {
  Script().chunks = {"HTTP/1.0 204 No Content\r\n\r\n"};
  EXPECT_EQ(Upload("hello", "Basic dXNlcjpwYXNz"), 1);
  EXPECT_EQ(Script().sent,
            "PUT /up/doc.vx HTTP/1.0\r\nUser-agent: Nimbrel/2.0\r\nContent-length: 5\r\n"
            "Authorization: Basic dXNlcjpwYXNz\r\n\r\nhello");
}

TEST_F(UploadTest, SendsTheBodyInChunksThenHalfCloses) {
  const std::string content = Content(48213);
  Script().chunks = {"HTTP/1.0 201 Created\r\n\r\n"};
  EXPECT_EQ(Upload(content), 1);
  // Entry 0 is the request header, so the body chunks start at 1. The 48213 bytes split into 11 *
  // 4096 = 45056 plus a last chunk of 3157. The size check is an ASSERT because the indexing below
  // relies on it.
  std::vector<int> sizes = Counts().send_sizes;
  ASSERT_EQ(sizes.size(), 13u) << "one header and twelve chunks";
  for (size_t i = 1; i <= 11; ++i)
    EXPECT_EQ(sizes[i], 4096);
  EXPECT_EQ(sizes[12], 3157);
  EXPECT_EQ(SentBody(), content);
  EXPECT_EQ(Counts().shutdown_send, 1);
  // The field starts at -1, so 0 shows both that the sending side was shut and that no receive
  // came before it.
  EXPECT_EQ(Script().recv_calls_at_shutdown_send, 0) << "half-closed before reading the answer";
}

TEST_F(UploadTest, AnswersAndTheirOutcomes) {
  const std::string long_reason(1000, 'x');
  // Builds about 30 KB of headers, far more than one receive can deliver, to show that an answer's
  // header block may be much longer than the body it accepts.
  std::string long_block;
  for (int i = 0; i < 20; ++i)
    long_block += "X-Header-" + std::to_string(i) + ": " + std::string(1500, 'h') + "\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    int32_t result;
    std::vector<std::string> boxes;
  };
  // Success needs less than a complete answer: a server that closes without a byte, or right after
  // a good status line, counts as 1, while a status line cut off by the close is an error. The
  // body limit is bracketed by 1024 bytes, which pass, and 2000, which overflow. The cut status
  // text is "500 " plus 370 of the 1000 x's, 374 characters in all. In the long header case the
  // final "\r\n" is a chunk of its own, so the blank line that ends the headers spans two
  // receives.
  const Case cases[] = {
      {"created", {"HTTP/1.0 201 Created\r\n\r\n"}, 1, {}},
      {"closed without answering", {}, 1, {}},
      {"not found", {"HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\n<html>"}, 0, {"404 Not Found"}},
      {"unauthorized",
       {"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n"},
       0,
       {"401 Unauthorized"}},
      {"status line split across receives",
       {"HTTP/1.0 40", "9 Conf", "lict\r\n\r\n"},
       0,
       {"409 Conflict"}},
      {"redirect", {"HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n"}, 0, {"302 Found"}},
      {"body within the answer buffer",
       {"HTTP/1.0 200 OK\r\n\r\n" + std::string(1024, 'b')},
       1,
       {}},
      {"body beyond the answer buffer",
       {"HTTP/1.0 200 OK\r\n\r\n" + std::string(2000, 'b')},
       0,
       {"Read Overflow"}},
      {"a long status line is cut",
       {"HTTP/1.0 500 " + long_reason + "\r\n\r\n"},
       0,
       {("500 " + long_reason).substr(0, 374)}},
      {"a long header block",
       {"HTTP/1.0 201 Created\r\n" + long_block.substr(0, 4000), long_block.substr(4000), "\r\n"},
       1,
       {}},
      {"a header block without end",
       {"HTTP/1.0 201 Created\r\n" + std::string(70000, 'h')},
       0,
       {"Invalid HTTP response"}},
      {"no status line", {"garbage\r\n\r\n"}, 0, {"Invalid HTTP response"}},
      {"closed inside the status line", {"HTTP/1.0 20"}, 0, {"Invalid HTTP response"}},
      {"closed after a good status line", {"HTTP/1.0 201 Created\r\n"}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh script also rewinds next_chunk and clears recv_calls and the sent bytes, which
    // assigning chunks alone would leave as they were.
    Script() = FakeSocketScript{};
    for (const std::string& chunk : c.chunks) {
      // The fake hands out at most 4096 bytes a receive, as the engine asks for.
      for (size_t at = 0; at < chunk.size(); at += 4096)
        Script().chunks.push_back(chunk.substr(at, 4096));
    }
    // Boxes pile up on the platform object, so without this each case would also see the texts of
    // the cases before it.
    platform_->boxes.clear();
    EXPECT_EQ(Upload("hello"), c.result);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(Script().open_sockets, 0) << "the connection is closed";
    EXPECT_EQ(Sockets().module, nullptr) << "the socket library is released";
  }
}

TEST_F(UploadTest, AFailedStatusEndsTheExchangeAtOnce) {
  Script().chunks = {"HTTP/1.0 401 Unauthorized\r\n",
                     "WWW-Authenticate: Basic realm=\"r\"\r\n\r\n"};
  EXPECT_EQ(Upload("hello"), 0);
  // The second chunk stays unread: the status line alone settles the failure. Two sends are the
  // header and the five-byte body, so a repeated request would show up as more.
  EXPECT_EQ(Script().recv_calls, 1);
  EXPECT_EQ(Counts().send_sizes.size(), 2u) << "the request is not repeated";
}

TEST_F(UploadTest, SocketFailuresNameTheCall) {
  Script().connect_error = WSAECONNREFUSED;
  EXPECT_EQ(Upload("hello"), 0);
  Script() = FakeSocketScript{};
  // Receive 0 delivers part of the status line and receive 1 fails, so the error strikes in the
  // middle of an answer. The boxes are not cleared between the uploads, hence both texts in order.
  Script().chunks = {"HTTP/1.0 2"};
  Script().recv_error_at = 1;
  EXPECT_EQ(Upload("hello"), 0);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Error: connect(), host 127.0.0.1, error 10061: unknown",
                                      "Error: recv(), host 127.0.0.1, error 10054: unknown"}));
}

TEST_F(UploadTest, LocalFailuresSendNothing) {
  EXPECT_EQ(Upload(""), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"GetEOF() error"});
  EXPECT_TRUE(Script().sent.empty());
  platform_->boxes.clear();
  // A missing local file, a .txt URL and null arguments are refused without a box, unlike the
  // empty file above. Clearing the boxes first is what makes that difference visible.
  EXPECT_EQ(SendVXViaHTTP("http://127.0.0.1/up/doc.vx", "c:\\up\\missing.vx", ""), 0);
  EXPECT_EQ(SendVXViaHTTP("http://127.0.0.1/up/doc.txt", "c:\\up\\doc.vx", ""), 0);
  EXPECT_EQ(SendVXViaHTTP(nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(platform_->boxes.empty());
  EXPECT_TRUE(Script().sent.empty());
}

TEST_F(UploadTest, AFileOf2GiBOrMoreIsRefusedBeforeAnythingIsSent) {
  // The sizes catch two ways of squeezing a length into 32 bits: 2^31 would turn negative as a
  // signed value, and 2^32 + 5 would be cut to 5, a believable length for a request that then
  // sends the wrong amount.
  for (off_t size : {off_t{1} << 31, (off_t{1} << 32) + 5}) {
    SCOPED_TRACE(size);
    Script() = FakeSocketScript{};
    Script().chunks = {"HTTP/1.0 201 Created\r\n\r\n"};
    platform_->boxes.clear();
    const std::string file = LocalFile("big.vx", "");
    // Extending the empty file with truncate gives it the size without writing the data, so the
    // test needs no gigabytes of disk space.
    ASSERT_EQ(truncate(Host("drive_c/up/big.vx").c_str(), size), 0);  // sparse
    EXPECT_EQ(SendVXViaHTTP("http://127.0.0.1/up/big.vx", file.c_str(), ""), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"file too large to send (2 GB or more)"});
    EXPECT_TRUE(Script().sent.empty());
    EXPECT_EQ(Script().recv_calls, 0);
    EXPECT_EQ(Script().open_sockets, 0);
    EXPECT_EQ(Sockets().module, nullptr);
  }
}

TEST_F(UploadTest, ARequestThatDoesNotFitIsNotSent) {
  // The value is 5006 characters long. The request must be refused whole, since a header cut to
  // fit would reach the server with a damaged credential.
  const std::string authorization = "Basic " + std::string(5000, 'a');
  EXPECT_EQ(Upload("hello", authorization.c_str()), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Request too long"});
  EXPECT_TRUE(Script().sent.empty());
  EXPECT_EQ(Script().open_sockets, 0);
}

TEST_F(UploadTest, EscDuringTheBodyStopsAfterTheChunkSilently) {
  platform_->escape_down = true;
  EXPECT_EQ(Upload(Content(48213)), 0);
  // The header's size is taken from the recorded list itself, because only the shape matters here:
  // one header, one full chunk, and none of the remaining eleven.
  EXPECT_EQ(Counts().send_sizes, (std::vector<int>{Counts().send_sizes[0], 4096}));
  EXPECT_TRUE(platform_->boxes.empty());
  EXPECT_EQ(Script().open_sockets, 0);
  EXPECT_EQ(Sockets().module, nullptr);
}

TEST_F(UploadTest, EscBeforeAReceiveEndsTheExchangeSilently) {
  // Once received, this answer would put up a "404 Not Found" box, so the empty box list confirms
  // that it was never looked at.
  Script().chunks = {"HTTP/1.0 404 Not Found\r\n\r\n"};
  platform_->escape_down_from_read = 1;  // the body's check reads it up, the receive's down
  EXPECT_EQ(Upload("hello"), 0);
  EXPECT_EQ(Script().recv_calls, 0);
  EXPECT_TRUE(platform_->boxes.empty());
  EXPECT_EQ(platform_->escape_reads, 3) << "read once more to consume the press";
}

TEST_F(UploadTest, EveryUploadStartsAndReleasesTheSocketLibrary) {
  Script().chunks = {"HTTP/1.0 201 Created\r\n\r\n"};
  EXPECT_EQ(Upload("one"), 1);
  Script().chunks = {"HTTP/1.0 201 Created\r\n\r\n"};
  // Assigning chunks does not rewind the script. Without this the second upload would find its
  // single chunk already passed and see a closed connection, which also returns 1 and would hide
  // the mistake.
  Script().next_chunk = 0;
  EXPECT_EQ(Upload("two"), 1);
  EXPECT_EQ(Counts().loads, 2);
  EXPECT_EQ(Counts().startups, 2);
  EXPECT_EQ(Counts().frees, 2);
  EXPECT_EQ(Counts().cleanups, 0) << "an upload releases without the clean-up call";
}

TEST_F(UploadTest, RangeModeReadsTheWholeAnswerUntilClose) {
  const char* url = "http://127.0.0.1/cgi/nbweb.cgi/doc.vx";
  // The two chunks add up to a body of 1000 bytes, which fits; the second round's 600 + 600 = 1200
  // does not. The overflow can arise only if reading goes on after the chunk that ended the
  // headers.
  Script().chunks = {"HTTP/1.0 200 OK\r\n\r\n" + std::string(600, 'a'), std::string(400, 'b')};
  EXPECT_EQ(Upload("hello", "", url), 1);
  EXPECT_EQ(Script().sent.substr(0, 40), "PUT /cgi/nbweb.cgi/doc.vx HTTP/1.0\r\nUser");
  Script() = FakeSocketScript{};
  Script().chunks = {"HTTP/1.0 200 OK\r\n\r\n" + std::string(600, 'a'), std::string(600, 'b')};
  EXPECT_EQ(Upload("hello", "", url), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Read Overflow"});
}

// ---- credentials ----

TEST(RealmTest, FindsTheQuotedRealm) {
  struct Case {
    const char* text;
    const char* realm;  // nullptr: none
  };
  // The header name must stand at the start of a line and match in case, and CR, LF or both end a
  // line. The realm is the first quoted string on that line, even without "realm=" before it. An
  // empty string, a quote left open at the line end or a quoted string on a later line gives none.
  const Case cases[] = {
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Basic realm=\"Uploads\"\r\n\r\n", "Uploads"},
      {"HTTP/1.0 401 x\nWWW-Authenticate:Basic realm=\"a b\"\n", "a b"},
      {"HTTP/1.0 401 x\rWWW-Authenticate: \"first\" \"second\"\r", "first"},
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Basic realm=\"\"\r\n", nullptr},
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Basic realm=\"open\r\n\"\r\n", nullptr},
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Basic\r\nX: \"q\"\r\n", nullptr},
      {"HTTP/1.0 401 x\r\nwww-authenticate: Basic realm=\"r\"\r\n", nullptr},
      {"HTTP/1.0 401 x\r\n X-WWW-Authenticate: Basic realm=\"r\"\r\n", nullptr},
      {"WWW-Authenticate", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> realm = RealmOf(c.text);
    if (c.realm == nullptr)
      EXPECT_FALSE(realm) << c.text;
    else
      EXPECT_EQ(realm.value_or("(none)"), c.realm) << c.text;
  }
}

// The prompt is installed as a plain function pointer and cannot carry state, so its calls are
// counted in a global.
int g_prompts = 0;
// Puts the realm into the password so that the encoded pair reveals which realm was asked for:
// realm "r" gives user:pw-r.
bool AnsweringPrompt(const char* realm, std::string* user, std::string* password) {
  ++g_prompts;
  *user = "user";
  *password = std::string("pw-") + realm;
  return true;
}

TEST_F(UploadTest, TheLibraryHasNoCredentialsToGive) {
  HttpStream stream;
  stream.SetName("http://127.0.0.1/a.vx", 0);
  // With no prompt installed by this test, even a well-formed challenge yields nothing, and no
  // entry is left in the cache.
  EXPECT_FALSE(FindCredentials(stream, "WWW-Authenticate: Basic realm=\"r\"\r\n", false));
  EXPECT_EQ(CachedCredentialsCount(), 0);
}

TEST_F(UploadTest, APromptsCredentialsAreCachedByHostPortAndRealm) {
  g_prompts = 0;
  SetCredentialsPromptForTesting(&AnsweringPrompt);
  HttpStream stream;
  stream.SetName("http://127.0.0.1:81/a.vx", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  const char* answer = "HTTP/1.0 401 x\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n";
  EXPECT_EQ(FindCredentials(stream, answer, false).value_or(""), "dXNlcjpwdy1y");  // user:pw-r
  EXPECT_EQ(FindCredentials(stream, answer, false).value_or(""), "dXNlcjpwdy1y");
  EXPECT_EQ(g_prompts, 1) << "the second answer came from the cache";
  // The last argument, when true, passes over the cached pair and asks again, as is needed after
  // the server has rejected that pair.
  EXPECT_TRUE(FindCredentials(stream, answer, true));
  EXPECT_EQ(g_prompts, 2) << "asking again goes to the prompt";
  EXPECT_EQ(CachedCredentialsCount(), 1) << "and replaces the pair";
  // Realm "r" already holds one entry, so r0 to r6 fill the cache to eight. r7 to r9 still get
  // their credentials from the prompt but are not stored.
  for (int i = 0; i < 10; ++i) {
    std::string other = "WWW-Authenticate: Basic realm=\"r" + std::to_string(i) + "\"\r\n";
    EXPECT_TRUE(FindCredentials(stream, other, false));
  }
  EXPECT_EQ(CachedCredentialsCount(), 8) << "a full cache stores nothing more";
}

TEST_F(UploadTest, A401WithCredentialsRetriesOnANewConnection) {
  g_prompts = 0;
  SetCredentialsPromptForTesting(&AnsweringPrompt);
  const std::string challenge =
      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n";
  Script().chunks = {challenge};
  HttpStream stream;
  stream.SetName("http://127.0.0.1/a.vx", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  char buffer[64];
  uint32_t read = 0;
  EXPECT_TRUE(stream.Read(buffer, sizeof buffer, &read)) << "the retry's server closes at once";
  // This refers to the live script, so the checks on it must come before the script is replaced
  // below.
  const std::string& sent = Script().sent;
  // Searching from 1 skips the GET at the very start and finds the retry. The first Authorization
  // lying beyond it shows that the first request carried none.
  size_t second = sent.find("GET ", 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(sent.find("Authorization"),
            sent.find("\r\nAuthorization: Basic dXNlcjpwdy1y\r\n\r\n") + 2);
  EXPECT_GT(sent.find("Authorization"), second);
  EXPECT_EQ(Counts().shutdown_both, 1);

  Script() = FakeSocketScript{};
  // The upload is challenged too, but its retry must repeat the caller's header, not the pair
  // cached for the same realm by the read above.
  Script().chunks = {challenge, "HTTP/1.0 201 Created\r\n\r\n"};
  EXPECT_EQ(Upload("hello", "Basic Y2FsbGVyOnZhbHVl"), 1);
  std::string put =
      "PUT /up/doc.vx HTTP/1.0\r\nUser-agent: Nimbrel/2.0\r\nContent-length: 5\r\n"
      "Authorization: Basic Y2FsbGVyOnZhbHVl\r\n\r\nhello";
  EXPECT_EQ(Script().sent, put + put) << "sent again in full with the caller's value";
}

TEST_F(UploadTest, APromptThatKeepsAnsweringIsTriedAtMostThreeTimes) {
  const std::string challenge =
      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n";
  auto count = [](const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++found;
    return found;
  };
  struct Case {
    const char* what;
    bool upload;
  };
  for (const Case& c : {Case{"read", false}, Case{"upload", true}}) {
    SCOPED_TRACE(c.what);
    g_prompts = 0;
    SetCredentialsPromptForTesting(&AnsweringPrompt);
    Script() = FakeSocketScript{};
    // Twenty challenges are far more than the retries can use up. With too few, a later connection
    // would close without an answer, which counts as success, and the limit would not be what
    // ended the loop.
    Script().chunks.assign(20, challenge);  // every connection is answered 401
    Counts() = SocketCallCounts{};
    platform_->boxes.clear();
    if (c.upload) {
      EXPECT_EQ(Upload("hello", "Basic Y2FsbGVyOnZhbHVl"), 0);
      EXPECT_EQ(count(Script().sent, "PUT "), 1u + kMaxCredentialRetries);
    } else {
      HttpStream stream;
      stream.SetName("http://127.0.0.1/a.vx", 0);
      ASSERT_TRUE(stream.Open(kModeRead));
      char buffer[64];
      uint32_t read = 0;
      EXPECT_FALSE(stream.Read(buffer, sizeof buffer, &read));
      EXPECT_EQ(count(Script().sent, "GET "), 1u + kMaxCredentialRetries);
      EXPECT_EQ(count(Script().sent, "Authorization: Basic dXNlcjpwdy1y"),
                size_t{kMaxCredentialRetries});
    }
    // The first lookup finds an empty cache and prompts, and each later one asks again because the
    // pair was refused. Only the last 401 puts up a box.
    EXPECT_EQ(g_prompts, kMaxCredentialRetries) << "the first from the cache or the prompt";
    EXPECT_EQ(Script().recv_calls, 1 + kMaxCredentialRetries);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"401 Unauthorized"});
    EXPECT_EQ(Script().open_sockets, 0);
    // The round leaves a pair cached for this realm. If it stayed, the next round's first retry
    // would use it and the prompt count would be one short.
    FreeCredentialsCache();
  }
}

}  // namespace
}  // namespace nb::supportlib::testing
