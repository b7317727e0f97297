// A scratch world for the version tests (drives c=drive_c, z=/), and helpers that read a
// file's block through the platform calls into memory of exactly the reported size.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/version/pe_writer.h"

namespace nb::version::testing {

class VersionWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes as c:\windows\system32\<name> and returns that drive path.
  std::string Stage(std::string_view bytes, const std::string& name = "nbmaker.drv");
  std::string HostPath(const std::string& name) const;

  std::string root_;
};

// A caller's block, allocated at exactly the size GetFileVersionInfoSizeA reported, so that a
// read past it is caught by the address sanitizer.
struct CallerBlock {
  std::unique_ptr<unsigned char[]> bytes;
  uint32_t size = 0;
  const void* data() const { return bytes.get(); }
};
std::optional<CallerBlock> ReadCallerBlock(const std::string& drive_path);

// VerQueryValueA of a String value: the text, checked to lie inside the block with its NUL at
// the reported length; nullopt when the query fails.
std::optional<std::string> QueryText(const CallerBlock& block, const std::string& path);

// VerQueryValueA of a binary value, checked to lie inside the block.
std::optional<std::string> QueryBytes(const CallerBlock& block, const std::string& path);

// A plan like the Maker's driver file: version, one 040904E4 table with CompanyName and
// FileVersion, translation 0409:04E4.
VersionInfoPlan DriverPlan(const std::string& version_text);

}  // namespace nb::version::testing
