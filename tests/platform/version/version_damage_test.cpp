// Damaged, truncated and foreign files: every one gives a failure, never a crash, a loop or a
// read outside the input (run under the address sanitizer).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "platform/version/le_bytes.h"
#include "platform/version/pe_writer.h"
#include "platform/version/version.h"
#include "platform/version/version_block.h"
#include "platform/version/version_reader.h"
#include "platform/version/version_tree.h"
#include "tests/platform/version/version_test_world.h"

namespace nb::version::testing {
namespace {

// A single resource has three directory levels (type, name, language), each with a 16-byte header
// and one 8-byte entry. They start at 0, 24 and 48 in the section, so the data entry lies at 72.
// It takes 16 bytes, which puts the version data at 88.
constexpr uint32_t kSection = kResourceSectionFileOffset;
constexpr uint32_t kDataEntry = kSection + 72;  // the one data entry of a single resource
constexpr uint32_t kData = kSection + 88;

// Reads from a heap copy of exactly the given bytes, so the sanitizer sees any over-read.
Result<std::string> ReadExact(std::string_view bytes) {
  const auto copy = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), copy.get());
  // The result owns its string, so it stays valid after the heap copy is freed on return.
  return ReadVersionResource(std::string_view(copy.get(), bytes.size()));
}

// Builds the caller block and runs the usual queries over an exact heap copy of it.
void QueryEverything(const std::string& info) {
  // Damaged input may be refused here, and then there is nothing to query.
  const auto block = BuildQueryBlock(info);
  if (!block.ok())
    return;
  const auto copy = std::make_unique<char[]>(block->size());
  std::copy(block->begin(), block->end(), copy.get());
  const std::string_view exact(copy.get(), block->size());
  // The answers are ignored, since only the walk itself is under test. The paths cover the root, a
  // binary value, strings and a table node without a value, so that each level of the tree is
  // visited.
  for (const char* path :
       {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\FileVersion",
        "\\StringFileInfo\\040904E4\\CompanyName", "\\StringFileInfo\\040904E4"}) {
    (void)QueryBlock(exact, path);
  }
}

std::string DriverImage(PeKind kind = PeKind::kPe32) {
  VersionInfoPlan plan = DriverPlan("2.0.48");
  // A second table and translation give the walk siblings to step over. They follow the first
  // table, so the fixed offsets used by the patches below still hold.
  plan.string_tables.push_back({"040704B0", {{"Comments", "odd"}, {"FileVersion", "2.1.0"}}});
  plan.translations.push_back({0x0407, 0x04B0});
  auto image = BuildVersionLibrary(plan, kind);
  // EXPECT is used because the fatal ASSERT macros only work in functions returning void. On
  // failure the empty string makes the caller's own check fail.
  EXPECT_TRUE(image.ok());
  return image.ok() ? *image : std::string();
}

// GoogleTest accepts only letters, digits and underscores in these names, so the kind is spelled
// out as a word.
std::string KindName(const ::testing::TestParamInfo<PeKind>& param_info) {
  return param_info.param == PeKind::kPe32 ? "Pe32" : "Pe32Plus";
}

class TruncationTest : public VersionWorld, public ::testing::WithParamInterface<PeKind> {};

TEST_P(TruncationTest, EveryPrefixOfTheFileFailsUntilTheDataIsWhole) {
  const std::string image = DriverImage(GetParam());
  const auto whole = ReadExact(image);
  ASSERT_TRUE(whole.ok());
  // File offset just past the version data. The file itself goes on with padding up to its
  // alignment, and a cut inside that padding must still read as whole.
  const std::size_t data_end = kData + whole->size();
  for (std::size_t length = 0; length < image.size(); ++length) {
    const std::string_view prefix(image.data(), length);
    const auto info = ReadExact(prefix);
    ASSERT_EQ(info.ok(), length >= data_end) << length;
    if (info.ok()) {
      EXPECT_EQ(*info, *whole);
    }
    // The same through the file calls.
    const std::string path = Stage(prefix, "cut.drv");
    // A size of 0 is how this call reports failure, so it must turn nonzero at the same length at
    // which the reader succeeds.
    EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), nullptr) != 0, length >= data_end) << length;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TruncationTest, ::testing::Values(PeKind::kPe32, PeKind::kPe32Plus),
                         KindName);

TEST(VersionTreeDamageTest, EveryShortenedRootFailsOrReadsSafely) {
  const std::string image = DriverImage();
  const auto whole = ReadVersionResource(image);
  ASSERT_TRUE(whole.ok());
  for (std::size_t length = 0; length < whole->size(); ++length) {
    // Each round needs its own copy because StoreU16 below overwrites the root length. Lengths 0
    // and 1 have no room for that field and are queried as they are.
    std::string info = whole->substr(0, length);
    // Cut without fixing the length: always damaged.
    EXPECT_FALSE(ValidateVersionInfo(info).ok()) << length;
    // Cut with the root's length made to fit: children are cut instead.
    if (length >= 2)
      StoreU16(info, 0, static_cast<uint16_t>(length));
    // No verdict is asserted, because a cut can fall on a boundary between children and leave a
    // readable tree. The queries only have to end without reading outside the copy.
    QueryEverything(info);
  }
}

// One patch of a good image, and the words of the reader's complaint.
struct Patch {
  const char* name;
  uint32_t offset;
  uint32_t value;
  int width;  // 2 or 4 bytes
  const char* complaint;
};

class PatchTest : public ::testing::TestWithParam<Patch> {};

// GoogleTest finds this overload by argument lookup and prints the patch name; otherwise it would
// dump the raw bytes of the struct.
void PrintTo(const Patch& patch, std::ostream* out) {
  *out << patch.name;
}

std::string PatchName(const ::testing::TestParamInfo<Patch>& param_info) {
  return param_info.param.name;
}

TEST_P(PatchTest, DamagedImageIsRefused) {
  std::string image = DriverImage();
  const Patch& patch = GetParam();
  // The width matters: a 4-byte store over a 16-bit field would also change its neighbour, and
  // another check might then refuse the image.
  if (patch.width == 2) {
    StoreU16(image, patch.offset, static_cast<uint16_t>(patch.value));
  } else {
    StoreU32(image, patch.offset, patch.value);
  }
  const auto info = ReadExact(image);
  ASSERT_FALSE(info.ok());
  // Matching the words shows that the intended check refused the image and not one that happened
  // to run earlier.
  EXPECT_NE(info.error().description.find(patch.complaint), std::string::npos)
      << info.error().description;
}

constexpr uint32_t kFileHeader = kPeHeaderOffset + 4;
constexpr uint32_t kOptionalHeader = kFileHeader + 20;
// 224 is the length of a PE32 optional header, 96 bytes plus 16 directories of 8. It fits because
// DriverImage builds PE32 by default.
constexpr uint32_t kSectionTable = kOptionalHeader + 224;

// Values are stored little-endian, so 0x4D5A puts "ZM" at the top of the file. A directory count
// of 2 leaves out the resource entry, which has index 2, and a header size of 100 ends before that
// entry at 112. An offset of 0xFFFFFFFF would wrap to a small number in 32-bit sums: adding 4
// gives 3. A count of 0xFFFF sections asks for a table of 65535 * 40 bytes, far more than the file
// has.
INSTANTIATE_TEST_SUITE_P(
    Headers, PatchTest,
    ::testing::Values(
        Patch{"NoMz", 0, 0x4D5A, 2, "not a PE file"},
        Patch{"NewHeaderPastEnd", 0x3C, 0x7FFFFFF0, 4, "not a PE file"},
        Patch{"NewHeaderAtTop", 0x3C, 0xFFFFFFFF, 4, "not a PE file"},
        Patch{"NeFile", kPeHeaderOffset, 0x454E, 4, "not a PE file"},
        Patch{"UnknownOptionalMagic", kOptionalHeader, 0x107, 2, "unknown optional header"},
        Patch{"TooFewDirectories", kOptionalHeader + 92, 2, 4, "no resource directory"},
        Patch{"OptionalHeaderTooSmall", kFileHeader + 16, 100, 2, "no resource directory"},
        Patch{"NoResourceDirectory", kOptionalHeader + 112, 0, 4, "no resource directory"},
        Patch{"ManySections", kFileHeader + 2, 0xFFFF, 2, "section table"},
        Patch{"ResourceRvaOutsideSections", kOptionalHeader + 112, 0x9000, 4, "outside the file"},
        Patch{"SectionRawPastEnd", kSectionTable + 20, 0x7FFFFFFF, 4, "outside the file"}),
    PatchName);

// In a directory, offset 14 holds the count of ID entries, 16 the first entry's ID and 20 its
// target. The top bit of a target means a subdirectory, so 0x80000000 leads back to the root and
// would loop if followed blindly. 0x80000030 is offset 48, the language directory pointing to
// itself where a data entry belongs. A level with no entries counts as having no version, not as
// damage.
INSTANTIATE_TEST_SUITE_P(
    Directory, PatchTest,
    ::testing::Values(
        Patch{"TypeIsNotVersion", kSection + 16, 10, 4, "no version resource"},
        Patch{"TypeEntryCountPastEnd", kSection + 14, 0xFFFF, 2, "damaged resource directory"},
        Patch{"TypePointsToItself", kSection + 20, 0x80000000, 4, "damaged resource directory"},
        Patch{"TypePointsToData", kSection + 20, 72, 4, "damaged resource directory"},
        Patch{"NamePointsToRoot", kSection + 24 + 20, 0x80000000, 4, "damaged resource directory"},
        Patch{"NoNames", kSection + 24 + 14, 0, 2, "no version resource"},
        Patch{"NoLanguages", kSection + 48 + 14, 0, 2, "no version resource"},
        Patch{"LanguagePointsToDirectory", kSection + 48 + 20, 0x80000030, 4,
              "damaged resource directory"},
        Patch{"SubdirectoryPastEnd", kSection + 20, 0xFFFFFFFF, 4, "damaged resource directory"},
        Patch{"DataEntryPastEnd", kSection + 48 + 20, 0x7FFFFFF0, 4, "data entry"}),
    PatchName);

// Root header and key take 6 + 32 bytes, padded to 40, and the fixed info of 52 ends at 92. A
// table's header and key take 6 + 18 = 24, so the first string is at 128 + 24. A root length of 10
// leaves room for two key characters, a string length of 8 for one, so neither key can end in a
// NUL. A table length of zero must be refused, as a walk by lengths would not advance.
INSTANTIATE_TEST_SUITE_P(
    Data, PatchTest,
    ::testing::Values(Patch{"DataSizePastEnd", kDataEntry + 4, 0x10000, 4, "outside the file"},
                      Patch{"DataSizeHuge", kDataEntry + 4, 0xFFFFFFFF, 4, "outside the file"},
                      Patch{"DataRvaPastSection", kDataEntry, 0x11000, 4, "outside the file"},
                      Patch{"DataRvaBelowSections", kDataEntry, 0x10, 4, "outside the file"},
                      Patch{"DataTooShort", kDataEntry + 4, 4, 4, "too short"},
                      Patch{"RootLongerThanData", kData, 0xFFFF, 2, "root length"},
                      Patch{"RootCutInItsKey", kData, 10, 2, "root node"},
                      Patch{"RootKey", kData + 6, 'X', 2, "root key"},
                      // StringFileInfo starts at 92; its first table at 92 + 36.
                      Patch{"StringFileInfoTooLong", kData + 92, 0x7000, 2, "root children"},
                      Patch{"TableLengthZero", kData + 128, 0, 2, "StringFileInfo"},
                      Patch{"StringValueTooLong", kData + 128 + 24 + 2, 0x4000, 2, "string table"},
                      Patch{"KeyWithoutNul", kData + 128 + 24, 8, 2, "string table"}),
    PatchName);

TEST(VersionTreeDamageTest, ZeroPaddingAfterTheLastChildIsAccepted) {
  std::string info = *BuildVersionInfo(DriverPlan("2.1.0"));
  info.append(8, '\0');
  // The root length has to take in the appended zeros; otherwise they would lie outside the tree
  // and the check of the children would not see them.
  StoreU16(info, 0, static_cast<uint16_t>(info.size()));
  ASSERT_TRUE(ValidateVersionInfo(info).ok());
  const auto block = BuildQueryBlock(info);
  ASSERT_TRUE(block.ok());
  const auto text = QueryBlock(*block, "\\StringFileInfo\\040904E4\\FileVersion");
  ASSERT_TRUE(text.has_value());
  EXPECT_STREQ(text->data, "2.1.0");
  // Anything but zeros there is a damaged child.
  info[info.size() - 3] = 'x';
  EXPECT_FALSE(ValidateVersionInfo(info).ok());
}

TEST(VersionReaderTest, FindsVersionAmongOtherResourcesAndTakesTheFirstNameAndLanguage) {
  const auto info_of = [](const char* text) { return *BuildVersionInfo(DriverPlan(text)); };
  PeImagePlan plan;
  // Listed out of order on purpose. Taking the first version resource as listed would give 3.0.0,
  // and going by ID alone could give 2.0.0.
  plan.resources = {{24, 1, 0x0409, "<manifest/>"},
                    {16, 2, 0x0409, info_of("3.0.0")},
                    {16, 1, 0x0409, info_of("2.0.0")},
                    {16, 1, 0x0407, info_of("1.0.0")},
                    {10, 7, 0x0409, "raw data"}};
  const auto image = BuildPeImage(plan);
  ASSERT_TRUE(image.ok());
  const auto info = ReadExact(*image);
  ASSERT_TRUE(info.ok()) << info.error().description;
  EXPECT_EQ(*info, info_of("1.0.0"));  // ID 1 before 2, language 0x0407 before 0x0409
}

class ForeignFileTest : public VersionWorld {};

TEST_F(ForeignFileTest, NonLibrariesAndMissingFilesHaveNoVersion) {
  // The smallest frame that leads to an NE header: "MZ" at 0 and the offset of the new header,
  // 0x40, at 0x3C.
  std::string ne(0x100, '\0');
  StoreU16(ne, 0, 0x5A4D);
  StoreU32(ne, 0x3C, 0x40);
  StoreU16(ne, 0x40, 0x454E);  // "NE": a 16-bit executable
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"empty.drv", ""},
      {"text.drv", "[Settings]\r\nAutoMake=1\r\n"},
      {"mz.drv", "MZ"},
      {"ne.exe", ne},
  };
  for (const auto& file : files) {
    EXPECT_EQ(GetFileVersionInfoSizeA(Stage(file.bytes, file.name).c_str(), nullptr), 0u)
        << file.name;
  }
  // A well-formed image with no resources at all must also report no version, not only files of
  // another format.
  const auto bare = BuildPeImage(PeImagePlan{});
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(GetFileVersionInfoSizeA(Stage(*bare, "bare.drv").c_str(), nullptr), 0u);

  // The codes tell the causes apart: 53 for a missing file in an existing folder, 76 for a missing
  // folder, 75 for a folder in place of a file and 68 for a drive without a mapping. The size call
  // turns such failures into a plain 0.
  EXPECT_EQ(ReadVersionResourceFile("c:\\windows\\system32\\missing.drv").code(), 53);
  EXPECT_EQ(ReadVersionResourceFile("c:\\windows\\nowhere\\missing.drv").code(), 76);
  EXPECT_EQ(ReadVersionResourceFile("c:\\windows\\system32").code(), 75);
  EXPECT_EQ(ReadVersionResourceFile("q:\\unmapped.drv").code(), 68);
  EXPECT_EQ(GetFileVersionInfoSizeA("c:\\windows\\system32\\missing.drv", nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("", nullptr), 0u);
}

TEST_F(ForeignFileTest, PipeIsRefusedWithoutWaitingForAWriter) {
  // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
  // reader that waited would hang the test.
  ASSERT_EQ(mkfifo(HostPath("pipe.drv").c_str(), 0600), 0);
  EXPECT_EQ(ReadVersionResourceFile("c:\\windows\\system32\\pipe.drv").code(), 75);
}

}  // namespace
}  // namespace nb::version::testing
