// Uploads with SendVXViaHTTP to a real nginx: documents that land byte for byte (small, 48213
// bytes, large), the Authorization value as sent, and the boxes of a 401, a 404 and a 409.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "supportlib/exports.h"
#include "supportlib/http/socket_layer.h"
#include "tests/supportlib/upload/http_fixture.h"
#include "tests/supportlib/upload/nginx_server.h"

namespace nb::supportlib::testing {
namespace {

// Sends generated documents through SendVXViaHTTP to a real nginx and compares what the server
// stored, logged or refused. The fixture starts the server after the base set-up and stops it
// before the base tear-down, so each test has its own document root. Upload() writes the content
// to a local file and passes that file's path with the server's URL; it returns 1 for a stored
// document and 0 for a refused one, which also shows a box. The content depends on size and seed
// alone, so a failing run can be repeated.
std::string RandomContent(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string content(size, '\0');
  for (char& c : content)
    c = static_cast<char>(generator() & 0xFF);
  return content;
}

class NginxUploadTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    // A fatal failure here skips the test body but not TearDown(), so Stop() also runs for a
    // server that never came up.
    ASSERT_TRUE(nginx_.Start()) << nginx_.error();
  }
  void TearDown() override {
    nginx_.Stop();
    HttpTest::TearDown();
  }
  int32_t Upload(const std::string& path, const std::string& content,
                 const std::string& authorization = "") {
    // The temporary strings live until the end of this full expression, so the three pointers stay
    // valid for the whole call.
    return SendVXViaHTTP(nginx_.Url(path).c_str(), LocalFile("doc.vx", content).c_str(),
                         authorization.c_str());
  }

  NginxServer nginx_;
};

TEST_F(NginxUploadTest, DocumentsLandByteForByte) {
  struct Case {
    const char* path;
    size_t size;
  };
  for (const Case& c :
       {Case{"/up/small.vx", 5}, Case{"/up/doc.vx", 48213}, Case{"/up/sub/large.vx", 20u << 20},
        Case{"/up/one.vx", 1}, Case{"/up/chunk.vx", 4096}}) {
    SCOPED_TRACE(c.path);
    // The size doubles as the seed, so a document from another case cannot pass for this one.
    const std::string content = RandomContent(c.size, static_cast<unsigned>(c.size));
    EXPECT_EQ(Upload(c.path, content), 1);
    EXPECT_EQ(nginx_.ReadDocument(c.path), content);
  }
  // 1000 bytes replace 48213: an equal read shows that nothing of the longer document's tail is
  // left.
  const std::string replacement = RandomContent(1000, 7);
  EXPECT_EQ(Upload("/up/doc.vx", replacement), 1) << "replacing answers 204";
  EXPECT_EQ(nginx_.ReadDocument("/up/doc.vx"), replacement);
  EXPECT_TRUE(platform_->boxes.empty());
  // The test releases nothing itself, so a null module means that the uploads let go of the socket
  // library.
  EXPECT_EQ(Sockets().module, nullptr);
}

TEST_F(NginxUploadTest, TheAuthorizationValueIsSentUnchanged) {
  const std::string authorization = NginxServer::GoodAuthorization();
  const std::string content = RandomContent(48213, 3);
  EXPECT_EQ(Upload("/secure/doc.vx", content, authorization), 1);
  EXPECT_EQ(nginx_.ReadDocument("/secure/doc.vx"), content);
  // nginx writes its access log after the answer has gone out: wait for the line, bounded.
  const std::string line = "PUT /secure/doc.vx 201 \"" + authorization + "\"";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (nginx_.AccessLog().find(line) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(nginx_.AccessLog().find(line), std::string::npos) << nginx_.AccessLog();
  EXPECT_TRUE(platform_->boxes.empty());
}

TEST_F(NginxUploadTest, RefusedUploadsShowTheStatusText) {
  struct Case {
    const char* path;
    std::string authorization;
    const char* text;
  };
  const Case cases[] = {
      {"/secure/doc.vx", "", "401 Unauthorized"},
      {"/secure/doc.vx", "Basic " + std::string("dXBsb2FkZXI6d3Jvbmc="), "401 Unauthorized"},
      {"/missing/doc.vx", "", "404 Not Found"},
      {"/up/no-such-folder/doc.vx", "", "409 Conflict"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The platform keeps its boxes across cases; without this the second case would also see the
    // first one's.
    platform_->boxes.clear();
    EXPECT_EQ(Upload(c.path, RandomContent(48213, 5), c.authorization), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.text});
  }
  // Both 401 cases aimed at this path, so a refused upload must leave no document there.
  EXPECT_FALSE(std::ifstream(nginx_.DocumentPath("/secure/doc.vx")).good());
}

}  // namespace
}  // namespace nb::supportlib::testing
