// The Maker's driver file: its version resource as the platform's reader sees it, and version
// texts that are refused.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "maker/driverfile/driver_file.h"
#include "platform/version/version_reader.h"
#include "platform/version/version_tree.h"

namespace nb::maker {
namespace {

// The string values of block 040904E4 in a driver file's bytes.
std::map<std::string, std::string> Strings(const std::string& image) {
  std::map<std::string, std::string> strings;
  Result<std::string> info = nb::version::ReadVersionResource(image);
  EXPECT_TRUE(info.ok()) << info.error().description;
  if (!info.ok())
    return strings;
  for (const auto& entry : nb::version::ListStrings(*info)) {
    if (entry.block == "040904E4")
      strings[entry.name] = entry.text;
  }
  return strings;
}

TEST(DriverFileTest, TheVersionTextIsTheFileVersionString) {
  for (const char* version : {"2.1", "2.0.49", "1", "65535.0.0.65535"}) {
    Result<std::string> image = BuildDriverFile(version);
    ASSERT_TRUE(image.ok()) << version;
    const std::map<std::string, std::string> strings = Strings(*image);
    EXPECT_EQ(strings.at("FileVersion"), version);
    EXPECT_EQ(strings.at("CompanyName"), "Nimbrel");
    EXPECT_EQ(strings.count("ProductName"), 1u);
  }
}

TEST(DriverFileTest, OtherTextsAreRefused) {
  for (const char* version : {"", "2.x", "2..1", "1.2.3.4.5", "65536", "-1", "2.1 "}) {
    Result<std::string> image = BuildDriverFile(version);
    EXPECT_FALSE(image.ok()) << version;
    EXPECT_EQ(image.code(), kErrInvalidCall) << version;
  }
}

TEST(DriverFileTest, WritingIntoAMissingFolderFails) {
  EXPECT_EQ(WriteDriverFile("/nonexistent-folder/nbmaker.drv", "2.1").code(), kErrPathNotFound);
}

}  // namespace
}  // namespace nb::maker
