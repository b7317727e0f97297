// The HTTP tests' fixture.
#include "tests/supportlib/upload/http_fixture.h"

#include <stdlib.h>

#include "platform/winsock/winsock.h"
#include "supportlib/http/credentials.h"
#include "supportlib/http/socket_layer.h"

namespace nb::supportlib::testing {

// MakePlatform is virtual, and calling it here rather than in a constructor lets FakeHttpTest's
// override supply the platform. The base SetUp has to come first, because MakeDir works inside the
// world it prepares.
void HttpTest::SetUp() {
  DriveWorldTest::SetUp();
  setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1);
  // A time-out inherited from the caller's environment would change the stall tests, so each test
  // starts without one and sets its own bound after this.
  unsetenv("NB_SOCKET_TIMEOUT_MS");
  MakeDir("drive_c/up");
  platform_ = MakePlatform();
}

void HttpTest::TearDown() {
  UnloadSockets();
  FreeCredentialsCache();
  SetCredentialsPromptForTesting(nullptr);
  SetStatusDisplayForTesting(nullptr);
  platform_.reset();
  unsetenv("NB_LIBRARY_PATH");
  unsetenv("NB_SOCKET_TIMEOUT_MS");
  DriveWorldTest::TearDown();
}

std::unique_ptr<RecordingPlatform> HttpTest::MakePlatform() {
  return std::make_unique<RecordingPlatform>();
}

std::unique_ptr<RecordingPlatform> FakeHttpTest::MakePlatform() {
  return std::make_unique<FakeSocketPlatform>();
}

std::string HttpTest::LocalFile(std::string_view name, std::string_view content) {
  WriteFile("drive_c/up/" + std::string(name), content);
  return "c:\\up\\" + std::string(name);
}

std::string HttpTest::Url(uint16_t port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// The checks are EXPECTs inside the loop, so a box with the wrong title or type fails the test but
// its text is still returned, in the order shown.
std::vector<std::string> HttpTest::BoxTexts(std::string_view title) const {
  std::vector<std::string> texts;
  for (const RecordedBox& box : platform_->boxes) {
    EXPECT_EQ(box.title, title) << box.text;
    EXPECT_EQ(box.type, 0x2000u) << "task-modal OK box: " << box.text;
    texts.push_back(box.text);
  }
  return texts;
}

}  // namespace nb::supportlib::testing
