// The PE writer's image structure, version numbers as text, and the atomic file write.
#include "platform/version/pe_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/version/le_bytes.h"
#include "tests/platform/version/version_test_world.h"

namespace nb::version::testing {
namespace {

TEST(PeWriterTest, ImageHasTheStandardHeadersAndOneResourceSection) {
  for (const PeKind kind : {PeKind::kPe32, PeKind::kPe32Plus}) {
    const auto image = BuildVersionLibrary(DriverPlan("2.1.0"), kind);
    ASSERT_TRUE(image.ok());
    const bool wide = kind == PeKind::kPe32Plus;
    EXPECT_EQ(image->substr(0, 2), "MZ");
    EXPECT_EQ(LoadU32(*image, 0x3C), kPeHeaderOffset);
    EXPECT_EQ(image->substr(kPeHeaderOffset, 4), std::string("PE\0\0", 4));
    // The 4-byte signature is followed by the 20-byte file header and then the optional header,
    // whose length stands at offset 16 of the file header.
    const uint32_t file_header = kPeHeaderOffset + 4;
    EXPECT_EQ(LoadU16(*image, file_header), wide ? 0x8664 : 0x014C);
    EXPECT_EQ(LoadU16(*image, file_header + 2), 1);
    // 0x2000 marks a DLL and 0x0002 an executable image; both bits must be set.
    EXPECT_EQ(LoadU16(*image, file_header + 18).value() & 0x2002, 0x2002);  // a library image
    const uint32_t optional = file_header + 20;
    const uint16_t optional_size = *LoadU16(*image, file_header + 16);
    EXPECT_EQ(LoadU16(*image, optional), wide ? 0x20B : 0x10B);
    // The data directories start at 96 in a PE32 optional header and at 112 in PE32+. The resource
    // directory is entry 2 of 8 bytes each, hence 96 + 16 = 112 and 112 + 16 = 128.
    const uint32_t resource_entry = optional + (wide ? 128 : 112);
    EXPECT_EQ(LoadU32(*image, resource_entry), kResourceSectionRva);
    const uint32_t section = optional + optional_size;
    EXPECT_EQ(image->substr(section, 8), std::string(".rsrc\0\0\0", 8));
    // The section's virtual size must equal the size given in the resource directory entry.
    EXPECT_EQ(LoadU32(*image, section + 8), LoadU32(*image, resource_entry + 4));
    EXPECT_EQ(LoadU32(*image, section + 12), kResourceSectionRva);
    EXPECT_EQ(LoadU32(*image, section + 20), kResourceSectionFileOffset);
    EXPECT_EQ(image->size() % 0x200, 0u);
    // The raw data of the single section must run exactly to the end of the file.
    EXPECT_EQ(image->size(), kResourceSectionFileOffset + *LoadU32(*image, section + 16));
    EXPECT_NE(LoadU32(*image, optional + 64), 0u);  // checksum filled in
    // The resource data entry points at the VS_VERSIONINFO, by image RVA.
    EXPECT_EQ(LoadU32(*image, kResourceSectionFileOffset + 72), kResourceSectionRva + 88);
    // Three 16-bit fields (length, value length, type) come before the key, which is UTF-16, so
    // each letter is followed by a zero byte.
    EXPECT_EQ(image->substr(kResourceSectionFileOffset + 88 + 6, 6), std::string("V\0S\0_\0", 6));
  }
}

// The same plan must give the same bytes, so nothing that changes between runs may enter the
// image.
TEST(PeWriterTest, OutputIsRepeatable) {
  EXPECT_EQ(*BuildVersionLibrary(DriverPlan("2.0.48")), *BuildVersionLibrary(DriverPlan("2.0.48")));
}

TEST(PeWriterTest, RefusesWhatTheFormatCannotHold) {
  VersionInfoPlan plan = DriverPlan("2.1.0");
  // 40000 characters take 80000 bytes in UTF-16, more than the 65535 that a node's 16-bit length
  // can express.
  plan.string_tables[0].strings.push_back({"Comments", std::string(40000, 'x')});
  EXPECT_FALSE(BuildVersionInfo(plan).ok());
  PeImagePlan twice;
  // Two resources with the same type, ID and language would need the same directory entry.
  twice.resources = {{16, 1, 0x0409, "a"}, {16, 1, 0x0409, "b"}};
  EXPECT_FALSE(BuildPeImage(twice).ok());
}

TEST(VersionNumberTest, ParsesOneToFourParts) {
  const struct {
    const char* text;
    std::optional<VersionNumber> number;
  } cases[] = {
      {"2.0.48", VersionNumber{2, 0, 48, 0}},
      {"2.1.0.7", VersionNumber{2, 1, 0, 7}},
      {"3", VersionNumber{3, 0, 0, 0}},
      {"65535.65535.65535.65535", VersionNumber{65535, 65535, 65535, 65535}},
      {"65536", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {"", std::nullopt},
      {"2.x", std::nullopt},
      {"-1", std::nullopt},
      {" 2", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseVersionNumber(c.text);
    // Fatal on purpose: the comparison below reads c.number, which is empty for text that must be
    // refused.
    ASSERT_EQ(parsed.ok(), c.number.has_value()) << c.text;
    if (parsed.ok()) {
      EXPECT_EQ(*parsed, *c.number) << c.text;
    }
  }
  // Formatting writes all four parts, even a zero at the end.
  EXPECT_EQ(FormatVersionNumber({2, 0, 48, 0}), "2.0.48.0");
}

class AtomicWriteTest : public VersionWorld {};

TEST_F(AtomicWriteTest, ReplacesTheFileAndLeavesNoTemporary) {
  const std::string path = HostPath("nbmaker.drv");
  ASSERT_TRUE(WriteHostFileAtomically(path, "old contents").ok());
  ASSERT_TRUE(WriteHostFileAtomically(path, "new").ok());
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "new");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask drops the file type bits and leaves the permissions, which must let everyone read the
  // file.
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  // Only nbmaker.drv may be in the folder; a temporary left by either write would raise the count.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(root_ + "/drive_c/windows/system32")) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(WriteHostFileAtomically(root_ + "/missing/nbmaker.drv", "x").code(), 76);
}

}  // namespace
}  // namespace nb::version::testing
