// Opens with their dispositions, the OpenFile handle, atomic writes and whole-file reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>

#include "platform/files/files.h"
#include "tests/platform/files/scratch_world.h"

namespace nb::files {
namespace {

// The tests open files by drive paths such as c:\data.bin, use the returned handle and compare
// result codes with the kErr constants. Where content or names matter, they look at the same file
// on the host below drive_c through the fixture's helpers, so a fault in the platform's reading
// can't hide one in its writing. Handles live in local variables, and the share mode they hold
// decides what a later open of the same file may do.
class OpenTest : public testing::ScratchWorldTest {};

TEST_F(OpenTest, DispositionsCreateKeepOrEmpty) {
  struct Case {
    Disposition disposition;
    bool exists_before;
    int code;
    const char* content_after;  // nullptr: no file
  };
  // Covers the four dispositions with the file absent and present. The content afterwards tells
  // keeping from emptying: kOpenAlways leaves "old", kCreateAlways leaves "". A refused kCreateNew
  // must leave the existing file as it was.
  const Case cases[] = {
      {Disposition::kOpenExisting, false, kErrFileNotFound, nullptr},
      {Disposition::kOpenExisting, true, 0, "old"},
      {Disposition::kCreateNew, false, 0, ""},
      {Disposition::kCreateNew, true, kErrFileExists, "old"},
      {Disposition::kCreateAlways, false, 0, ""},
      {Disposition::kCreateAlways, true, 0, ""},
      {Disposition::kOpenAlways, false, 0, ""},
      {Disposition::kOpenAlways, true, 0, "old"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // The index moves on inside this expression, so failure messages show one more than the file
    // name: file0.txt is reported as 1.
    const std::string name = "file" + std::to_string(index++) + ".txt";
    if (c.exists_before)
      WriteFile("drive_c/" + name, "old");
    Result<OpenFile> file = Open("c:\\" + name, Access::kWrite, kShareReadWrite, c.disposition);
    EXPECT_EQ(file.code(), c.code) << index;
    if (c.content_after == nullptr) {
      EXPECT_FALSE(Exists("drive_c/" + name)) << index;
    } else {
      EXPECT_EQ(ReadFile("drive_c/" + name), c.content_after) << index;
    }
    // No disposition creates a missing folder, so the path error comes before the differences
    // between the rows.
    EXPECT_EQ(Open(R"(c:\nowhere\x.txt)", Access::kWrite, kShareReadWrite, c.disposition).code(),
              kErrPathNotFound);
  }
}

TEST_F(OpenTest, ReadsWritesSeeksAndMoves) {
  Result<OpenFile> opened =
      Open(R"(c:\data.bin)", Access::kReadWrite, kShareNone, Disposition::kCreateNew);
  ASSERT_TRUE(opened);
  OpenFile file = std::move(*opened);
  ASSERT_TRUE(file.Write("hello world", 11));
  EXPECT_EQ(*file.Size(), 11u);
  // The write left the position at 11. Going back to 6 leaves 11 - 6 = 5 bytes, so a read of 16
  // returns a short count, and the next one returns 0 as end of file rather than an error.
  EXPECT_EQ(*file.Seek(6), 6u);
  char buffer[16] = {};
  EXPECT_EQ(*file.Read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(*file.Read(buffer, sizeof buffer), 0u);

  OpenFile moved = std::move(file);
  EXPECT_FALSE(file.is_open());  // NOLINT: the moved-from state is what is tested
  EXPECT_TRUE(moved.is_open());
  moved.Close();
  // A closed handle object stays callable: its operations report a code instead of touching a
  // descriptor.
  EXPECT_EQ(moved.Read(buffer, 1).code(), kErrBadFileName);
  EXPECT_EQ(moved.Write("x", 1).code(), kErrBadFileName);
  EXPECT_EQ(moved.Size().code(), kErrBadFileName);
  // Closing released the exclusive share mode.
  EXPECT_TRUE(Open(R"(c:\data.bin)", Access::kRead, kShareReadWrite, Disposition::kOpenExisting));
}

TEST_F(OpenTest, WritingThroughAReadOpenIsABadFileMode) {
  WriteFile("drive_c/a.txt", "x");
  Result<OpenFile> file =
      Open(R"(c:\a.txt)", Access::kRead, kShareReadWrite, Disposition::kOpenExisting);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Write("y", 1).code(), kErrBadFileMode);
}

TEST_F(OpenTest, FoldersCannotBeOpened) {
  MakeDir("drive_c/folder");
  EXPECT_EQ(Open(R"(c:\folder)", Access::kRead, kShareReadWrite, Disposition::kOpenExisting).code(),
            kErrPathFileAccess);
  EXPECT_EQ(ReadWholeFile(R"(c:\folder)").code(), kErrPathFileAccess);
}

TEST_F(OpenTest, AFullDiskIsReportedAsDiskFull) {
  struct stat st {};
  if (stat("/dev/full", &st) != 0)
    GTEST_SKIP() << "no /dev/full";
  // Drive z: is the host root, so this opens /dev/full, a device that refuses writes for lack of
  // space. The error must come from Write itself, not from a later close.
  Result<OpenFile> full =
      Open(R"(z:\dev\full)", Access::kWrite, kShareReadWrite, Disposition::kOpenExisting);
  ASSERT_TRUE(full);
  Status written = full->Write("data", 4);
  EXPECT_EQ(written.code(), kErrDiskFull);
  EXPECT_EQ(written.error().description, "Disk full");
}

TEST_F(OpenTest, WritesAtomicallyAndReadsBack) {
  ASSERT_TRUE(WriteFileAtomically(R"(c:\settings.ini)", "first"));
  EXPECT_EQ(*ReadWholeFile(R"(c:\SETTINGS.INI)"), "first");
  // A mode set by hand shows whether replacing the file carries over its permissions.
  ASSERT_EQ(chmod(Host("drive_c/settings.ini").c_str(), 0640), 0);
  // The name differs in case from the stored settings.ini. The write must find that file and
  // replace it under its stored name, not add Settings.ini beside it.
  ASSERT_TRUE(WriteFileAtomically(R"(c:\Settings.ini)", std::string(100000, 'z')));
  EXPECT_EQ(ReadFile("drive_c/settings.ini"), std::string(100000, 'z'));
  struct stat st {};
  ASSERT_EQ(stat(Host("drive_c/settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(Exists("drive_c/Settings.ini"));
  EXPECT_EQ(WriteFileAtomically(R"(c:\nowhere\x.ini)", "x").code(), kErrPathNotFound);
  EXPECT_EQ(ReadWholeFile(R"(c:\missing.ini)").code(), kErrFileNotFound);
}

}  // namespace
}  // namespace nb::files
