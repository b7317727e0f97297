// Query paths of VerQueryValueA, the size/handle protocol of the block, and the lookups a
// caller makes to find a file's version text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/version/le_bytes.h"
#include "platform/version/pe_writer.h"
#include "platform/version/version.h"
#include "tests/platform/version/version_test_world.h"

namespace nb::version::testing {
namespace {

class VersionQueryTest : public VersionWorld {
 protected:
  // Takes a plan through the whole chain: build the image, write it as a file, then read it back
  // through the caller's size and data calls. A failure at any step is recorded and yields an
  // empty block, since a fatal assertion cannot be used in a function that returns a value.
  CallerBlock StageAndRead(const VersionInfoPlan& plan) {
    const auto image = BuildVersionLibrary(plan);
    EXPECT_TRUE(image.ok());
    auto block = ReadCallerBlock(Stage(image.ok() ? *image : std::string()));
    EXPECT_TRUE(block.has_value());
    return block ? std::move(*block) : CallerBlock{};
  }
};

TEST_F(VersionQueryTest, KeysMatchWithoutRegardToCase) {
  const CallerBlock block = StageAndRead(DriverPlan("2.0.48"));
  // The nullopt rows fix the limits of matching: a key must match in full, so "FileVersio" finds
  // nothing; no level may be left out, so a string cannot be reached without its table; and
  // nothing lies below a string.
  const struct {
    const char* path;
    std::optional<std::string> text;
  } cases[] = {
      {"\\StringFileInfo\\040904E4\\FileVersion", "2.0.48"},
      {"\\stringfileinfo\\040904e4\\fileversion", "2.0.48"},
      {"\\STRINGFILEINFO\\040904E4\\COMPANYNAME", "Nimbrel"},
      {"StringFileInfo\\040904E4\\CompanyName", "Nimbrel"},        // leading "\" optional
      {"\\StringFileInfo\\\\040904E4\\CompanyName\\", "Nimbrel"},  // empty parts ignored
      {"\\StringFileInfo\\040904E4\\ProductName", std::nullopt},
      {"\\StringFileInfo\\040704B0\\FileVersion", std::nullopt},
      {"\\StringFileInfo\\040904E4\\FileVersio", std::nullopt},
      {"\\StringFileInfo\\040904E4\\FileVersion\\More", std::nullopt},
      {"\\StringFileInfo\\FileVersion", std::nullopt},
      {"\\Nothing", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QueryText(block, c.path), c.text) << c.path;
}

TEST_F(VersionQueryTest, RootAndBinaryNodes) {
  const CallerBlock block = StageAndRead(DriverPlan("2.1.0"));
  // All three paths have no parts once empty ones are dropped, so each names the root and answers
  // with the fixed info.
  for (const char* root : {"\\", "", "\\\\"}) {
    const auto fixed = QueryBytes(block, root);
    ASSERT_TRUE(fixed.has_value()) << root;
    EXPECT_EQ(fixed->size(), 52u);
    // Offset 8 holds the upper half of the file version, major in the high word and minor in the
    // low one, so 2.1 gives 0x00020001.
    EXPECT_EQ(LoadU32(*fixed, 8), 0x00020001u);
  }
  // One translation entry: language 0x0409, then code page 0x04E4, each stored low byte first.
  EXPECT_EQ(QueryBytes(block, "\\varfileinfo\\TRANSLATION"), std::string("\x09\x04\xE4\x04", 4));
  // Nodes without a value answer with length 0.
  EXPECT_EQ(QueryBytes(block, "\\VarFileInfo"), std::string());
  EXPECT_EQ(QueryBytes(block, "\\StringFileInfo\\040904E4"), std::string());
}

TEST_F(VersionQueryTest, BadFixedInfoSignatureFailsOnlyTheRoot) {
  VersionInfoPlan plan = DriverPlan("2.1.0");
  auto image = BuildVersionLibrary(plan);
  ASSERT_TRUE(image.ok());
  // The fixed info starts 40 bytes into the resource (after header and "VS_VERSION_INFO").
  StoreU32(*image, kResourceSectionFileOffset + 88 + 40, 0xFEEF04BC);
  // The patched value differs from the signature 0xFEEF04BD in its last digit. Reading the block
  // must still succeed, because the signature only matters to a query for the root.
  const auto block = ReadCallerBlock(Stage(*image));
  ASSERT_TRUE(block.has_value());
  EXPECT_FALSE(QueryBytes(*block, "\\").has_value());
  EXPECT_EQ(QueryText(*block, "\\StringFileInfo\\040904E4\\FileVersion"), "2.1.0");
}

TEST_F(VersionQueryTest, NonAsciiTextReadsAsQuestionMarks) {
  VersionInfoPlan plan = DriverPlan("2.1.0");
  // e-acute (2 bytes), euro (3 bytes), a clef outside the BMP (a surrogate pair), a bad byte.
  plan.string_tables[0].strings.push_back(
      {"Comments", "h\xC3\xA9-\xE2\x82\xAC-\xF0\x9D\x84\x9E-\xFF!"});
  plan.string_tables[0].strings.push_back({"Caf\xC3\xA9", "key"});
  plan.string_tables[0].strings.push_back({"\xC5\x81og", "key"});  // U+0141: low byte 'A'
  const CallerBlock block = StageAndRead(plan);
  // One question mark stands for each character, not for each byte or UTF-16 unit: the clef is a
  // surrogate pair and still gives one. The bad byte gives one as well.
  EXPECT_EQ(QueryText(block, "\\StringFileInfo\\040904E4\\Comments"), "h?-?-?-?!");
  // A key beyond ASCII matches no single-byte path, not even its '?' form.
  EXPECT_EQ(QueryText(block, "\\StringFileInfo\\040904E4\\Caf?"), std::nullopt);
  // Comparing only the low byte of each UTF-16 unit would take U+0141 for 'A' and match this path
  // wrongly.
  EXPECT_EQ(QueryText(block, "\\StringFileInfo\\040904E4\\Aog"), std::nullopt);
}

TEST_F(VersionQueryTest, NullArgumentsFail) {
  const CallerBlock block = StageAndRead(DriverPlan("2.1.0"));
  void* buffer = nullptr;
  // Starts nonzero so that the check below can see the failed call reset it.
  uint32_t length = 7;
  EXPECT_EQ(VerQueryValueA(nullptr, "\\", &buffer, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(VerQueryValueA(block.data(), nullptr, &buffer, &length), 0);
  EXPECT_EQ(VerQueryValueA(block.data(), "\\", nullptr, &length), 0);
  // The length pointer is optional; the buffer pointer is not.
  EXPECT_NE(VerQueryValueA(block.data(), "\\", &buffer, nullptr), 0);
  EXPECT_NE(buffer, nullptr);
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
  // The length variable only serves as a non-null buffer here. It is smaller than the 100 bytes
  // claimed, so the call has to fail before it writes.
  EXPECT_EQ(GetFileVersionInfoA(nullptr, 0, 100, &length), 0);
}

TEST_F(VersionQueryTest, BlockSizeIsExactAndSmallerBuffersAreNotTouched) {
  const auto image = BuildVersionLibrary(DriverPlan("2.0.48"));
  ASSERT_TRUE(image.ok());
  const std::string path = Stage(*image);
  EXPECT_NE(GetFileVersionInfoSizeA(path.c_str(), nullptr), 0u);  // handle may be null
  const uint32_t size = GetFileVersionInfoSizeA(path.c_str(), nullptr);

  // The 16 extra bytes act as a guard zone, and the 0xAB fill shows any write.
  std::vector<unsigned char> buffer(size + 16, 0xAB);
  // One byte too few must fail outright, with no partial copy left in the buffer.
  EXPECT_EQ(GetFileVersionInfoA(path.c_str(), 0, size - 1, buffer.data()), 0);
  EXPECT_EQ(GetFileVersionInfoA(path.c_str(), 0, 0, buffer.data()), 0);
  for (const unsigned char byte : buffer)
    ASSERT_EQ(byte, 0xAB);
  EXPECT_EQ(GetFileVersionInfoA(path.c_str(), 0, 0, nullptr), 0);

  // The handle argument is ignored, so 999 works as well as 0, and a buffer larger than needed is
  // accepted.
  EXPECT_NE(GetFileVersionInfoA(path.c_str(), 999, size + 16, buffer.data()), 0);
  for (uint32_t i = size; i < size + 16; ++i)
    EXPECT_EQ(buffer[i], 0xAB) << "wrote past the block";
}

TEST_F(VersionQueryTest, FileGrownSinceTheSizeQueryIsNotOverrun) {
  const auto small = BuildVersionLibrary(DriverPlan("2.0.48"));
  VersionInfoPlan bigger_plan = DriverPlan("2.1.0");
  bigger_plan.string_tables[0].strings.push_back({"Comments", std::string(500, 'x')});
  const auto bigger = BuildVersionLibrary(bigger_plan);
  ASSERT_TRUE(small.ok() && bigger.ok());
  const std::string path = Stage(*small);
  const uint32_t size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_NE(size, 0u);
  // Replaces the file under the same default name after the size was taken, so the path now leads
  // to a larger block.
  Stage(*bigger);
  std::vector<unsigned char> buffer(size, 0xAB);
  // The data call must measure the file again and refuse, neither trusting the earlier size nor
  // cutting the block to fit.
  EXPECT_EQ(GetFileVersionInfoA(path.c_str(), 0, size, buffer.data()), 0);
  for (const unsigned char byte : buffer)
    ASSERT_EQ(byte, 0xAB);
}

TEST_F(VersionQueryTest, DrivePathIsLookedUpWithoutRegardToCase) {
  const auto image = BuildVersionLibrary(DriverPlan("2.0.49"));
  ASSERT_TRUE(image.ok());
  Stage(*image, "NbMaker.Drv");
  // Folder and file names both differ in case from what is on disk, so each part of the path needs
  // the case-blind lookup.
  const auto block = ReadCallerBlock("C:\\WINDOWS\\System32\\nbmaker.drv");
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(QueryText(*block, "\\StringFileInfo\\040904E4\\FileVersion"), "2.0.49");
}

TEST_F(VersionQueryTest, HostRootDriveReachesTheSameFile) {
  const auto image = BuildVersionLibrary(DriverPlan("1.5.99"));
  ASSERT_TRUE(image.ok());
  Stage(*image);
  // The z: drive stands for the host's root folder, so the absolute host path can follow it
  // directly once its slashes are turned into backslashes.
  std::string z_path = "z:" + HostPath("nbmaker.drv");
  for (char& c : z_path) {
    if (c == '/')
      c = '\\';
  }
  const auto block = ReadCallerBlock(z_path);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(QueryText(*block, "\\StringFileInfo\\040904E4\\FileVersion"), "1.5.99");
}

// The version text a caller derives: FileVersion of 040904E4 when that block has a CompanyName,
// else of the block named by the first translation entry (language first, upper-case hex).
std::string VersionTextOf(const std::string& path) {
  const auto block = ReadCallerBlock(path);
  if (!block)
    return "";
  // Only the presence of CompanyName counts. When it is there the translations are not looked at,
  // even if FileVersion is missing and the result is empty.
  if (QueryText(*block, "\\StringFileInfo\\040904E4\\CompanyName")) {
    return QueryText(*block, "\\StringFileInfo\\040904E4\\FileVersion").value_or("");
  }
  const auto translations = QueryBytes(*block, "\\VarFileInfo\\Translation");
  // The first entry takes 4 bytes, and the two LoadU16 results below are dereferenced unchecked,
  // so anything shorter must return here.
  if (!translations || translations->size() < 4)
    return "";
  // Eight hex digits and the NUL. The entry 0x0407, 0x04B0 gives "040704B0"; a table named in
  // lower case is still found because queries ignore case.
  char name[9];
  std::snprintf(name, sizeof name, "%04X%04X", unsigned{*LoadU16(*translations, 0)},
                unsigned{*LoadU16(*translations, 2)});
  return QueryText(*block, std::string("\\StringFileInfo\\") + name + "\\FileVersion").value_or("");
}

TEST_F(VersionQueryTest, WriterStagesEveryPathOfTheVersionTextLookup) {
  const auto table = [](const char* block, bool company, const char* version) {
    StringTable t{block, {}};
    if (company)
      t.strings.push_back({"CompanyName", "Nimbrel"});
    t.strings.push_back({"FileVersion", version});
    return t;
  };
  struct Case {
    const char* name;
    std::vector<StringTable> tables;
    bool has_var_file_info;
    std::vector<Translation> translations;
    const char* expected;
  };
  // In the first case the translation names a table that does not exist, so only the CompanyName
  // route can give 2.0.48. In the second, 1.0 would mean the missing company was overlooked, or
  // that the second translation was used.
  const Case cases[] = {
      {"company in 040904E4",
       {table("040904E4", true, "2.0.48")},
       true,
       {{0x0407, 0x04B0}},
       "2.0.48"},
      {"no company: first translation",
       {table("040904E4", false, "1.0"), table("040704B0", false, "2.1.0")},
       true,
       {{0x0407, 0x04B0}, {0x0409, 0x04E4}},
       "2.1.0"},
      {"translation in lower-case block",
       {table("040904b0", false, "2.0.51")},
       true,
       {{0x0409, 0x04B0}},
       "2.0.51"},
      {"no translation", {table("040704B0", false, "2.1.0")}, false, {}, ""},
      {"empty translation", {table("040704B0", false, "2.1.0")}, true, {}, ""},
      {"translation to a missing block",
       {table("040704B0", false, "2.1.0")},
       true,
       {{0x0409, 0x04E4}},
       ""},
  };
  for (const Case& c : cases) {
    // No case expects 9.9, so a value left over from the base plan cannot pass for a right answer.
    VersionInfoPlan plan = DriverPlan("9.9");
    plan.string_tables = c.tables;
    plan.has_var_file_info = c.has_var_file_info;
    plan.translations = c.translations;
    const auto image = BuildVersionLibrary(plan);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(VersionTextOf(Stage(*image)), c.expected) << c.name;
  }
  // Without any resource no block can be read, and the lookup must end in an empty text.
  PeImagePlan no_resource;
  const auto bare = BuildPeImage(no_resource);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(VersionTextOf(Stage(*bare)), "");
}

}  // namespace
}  // namespace nb::version::testing
