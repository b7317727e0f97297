// The fixture of the HTTP engine's tests: a scratch world (c: is its drive_c), the socket
// library found in the build's library folder, a recording platform in place of the desktop
// (or a fake socket library with it), and everything process-wide put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/platform/files_handles/drive_world.h"
#include "tests/supportlib/upload/test_platform.h"

namespace nb::supportlib::testing {

class HttpTest : public nb::testing::DriveWorldTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes content to c:\up\<name> and returns that drive path.
  std::string LocalFile(std::string_view name, std::string_view content);
  static std::string Url(uint16_t port, std::string_view path);
  // The texts of the boxes shown so far, and whether each was a task-modal OK box with title.
  std::vector<std::string> BoxTexts(std::string_view title = "TCP/IP-Error") const;

  // Replaced by FakeHttpTest.
  virtual std::unique_ptr<RecordingPlatform> MakePlatform();
  std::unique_ptr<RecordingPlatform> platform_;
};

// The same with the fake socket library: Script() plays the server.
class FakeHttpTest : public HttpTest {
 protected:
  std::unique_ptr<RecordingPlatform> MakePlatform() override;
};

// A status display that records what it is given.
struct StatusLine {
  std::string text;
  int32_t part = 0;
  int32_t whole = 0;
};

}  // namespace nb::supportlib::testing
