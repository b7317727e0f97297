// Attributes as the old platform reports them, and read-only enforced by the stand-in itself
// (so that it holds when the tests run as root).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/files/files.h"
#include "tests/platform/files/scratch_world.h"

namespace nb::files {
namespace {

// Checks file attributes from both sides: set through the host and read with GetAttributes, or set
// with SetAttributes and read back as host permission bits. Files are made in a scratch world by
// paths such as drive_c/a.txt and then used through drive paths such as c:\a.txt. The later tests
// set read-only first, try an operation, and clear the attribute again to show that it alone stood
// in the way.
class AttributesTest : public testing::ScratchWorldTest {
 protected:
  mode_t HostMode(std::string_view relative) const {
    // The struct starts zeroed and the check is not fatal, so a failed stat is reported and the
    // mode comes back as 0.
    struct stat st {};
    EXPECT_EQ(stat(Host(relative).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
};

TEST_F(AttributesTest, ReportsDirectoryReadOnlyHiddenAndNormal) {
  WriteFile("drive_c/plain.txt", "x");
  WriteFile("drive_c/locked.txt", "x");
  SetHostWritable("drive_c/locked.txt", false);
  WriteFile("drive_c/.secret", "x");
  WriteFile("drive_c/.secret-locked", "x");
  SetHostWritable("drive_c/.secret-locked", false);
  MakeDir("drive_c/folder");
  MakeDir("drive_c/locked-folder");
  SetHostWritable("drive_c/locked-folder", false);
  struct Case {
    const char* path;
    uint32_t attributes;
  };
  // Hidden comes from the leading dot and read-only from the missing host write permission, and
  // the two combine. kAttrNormal stands alone, for a file with nothing else to report. LOCKED.TXT
  // also shows that lookup ignores case.
  const Case cases[] = {
      {R"(c:\plain.txt)", kAttrNormal}, {R"(c:\LOCKED.TXT)", kAttrReadOnly},
      {R"(c:\.secret)", kAttrHidden},   {R"(c:\.secret-locked)", kAttrHidden | kAttrReadOnly},
      {R"(c:\folder)", kAttrDirectory}, {R"(c:\locked-folder)", kAttrDirectory | kAttrReadOnly},
      {R"(c:\)", kAttrDirectory},
  };
  for (const Case& c : cases) {
    Result<uint32_t> attributes = GetAttributes(c.path);
    ASSERT_TRUE(attributes) << c.path;
    EXPECT_EQ(*attributes, c.attributes) << c.path;
  }
}

TEST_F(AttributesTest, SetsAndClearsReadOnly) {
  WriteFile("drive_c/a.txt", "x");
  // A fixed starting mode makes the results below independent of the umask.
  ASSERT_EQ(chmod(Host("drive_c/a.txt").c_str(), 0664), 0);
  ASSERT_TRUE(SetAttributes(R"(c:\A.TXT)", kAttrReadOnly | kAttrArchive));
  // Taking every write bit from 0664 leaves 0444. The archive bit is accepted but not kept, as the
  // next check shows.
  EXPECT_EQ(HostMode("drive_c/a.txt"), 0444u);
  EXPECT_EQ(*GetAttributes(R"(c:\a.txt)"), kAttrReadOnly);
  ASSERT_TRUE(SetAttributes(R"(c:\a.txt)", kAttrNormal));
  // Clearing read-only gives write permission back to the owner alone: 0444 becomes 0644, not the
  // 0664 it began with.
  EXPECT_EQ(HostMode("drive_c/a.txt"), 0644u);
  ASSERT_TRUE(SetAttributes(R"(c:\a.txt)", kAttrReadOnly));
  // Zero clears read-only just as kAttrNormal does.
  ASSERT_TRUE(SetAttributes(R"(c:\a.txt)", 0));
  EXPECT_EQ(*GetAttributes(R"(c:\a.txt)"), kAttrNormal);
  // A missing file in an existing folder and a missing folder have different codes.
  EXPECT_EQ(SetAttributes(R"(c:\missing.txt)", kAttrNormal).code(), kErrFileNotFound);
  EXPECT_EQ(SetAttributes(R"(c:\nowhere\a.txt)", kAttrNormal).code(), kErrPathNotFound);
}

// Each operation that would change or remove a read-only file fails, whoever runs the test.
TEST_F(AttributesTest, ReadOnlyFilesResistChangeUntilCleared) {
  struct Case {
    const char* name;
    std::function<int()> operation;
    int code;
  };
  // Rename is the odd one: it reports that the target exists, not that access failed. The last
  // case is the control, showing that the attribute leaves reading alone.
  const Case cases[] = {
      {"delete", [] { return Delete(R"(c:\locked.txt)").code(); }, kErrPathFileAccess},
      {"open for writing",
       [] {
         return Open(R"(c:\locked.txt)", Access::kWrite, kShareReadWrite,
                     Disposition::kOpenExisting)
             .code();
       },
       kErrPathFileAccess},
      {"open for reading and writing",
       [] {
         return Open(R"(c:\locked.txt)", Access::kReadWrite, kShareReadWrite,
                     Disposition::kOpenAlways)
             .code();
       },
       kErrPathFileAccess},
      {"create always",
       [] {
         // Only read access is asked for here, so the refusal has to come from the disposition,
         // which would empty the file.
         return Open(R"(c:\locked.txt)", Access::kRead, kShareReadWrite, Disposition::kCreateAlways)
             .code();
       },
       kErrPathFileAccess},
      {"copy over", [] { return Copy(R"(c:\other.txt)", R"(c:\locked.txt)").code(); },
       kErrPathFileAccess},
      {"write atomically", [] { return WriteFileAtomically(R"(c:\locked.txt)", "new").code(); },
       kErrPathFileAccess},
      {"rename over", [] { return Rename(R"(c:\other.txt)", R"(c:\locked.txt)").code(); },
       kErrFileExists},
      {"open for reading",
       [] {
         return Open(R"(c:\locked.txt)", Access::kRead, kShareReadWrite, Disposition::kOpenExisting)
             .code();
       },
       0},
  };
  // Both files are written anew each round, so a case can't be affected by what an earlier one
  // did.
  for (const Case& c : cases) {
    WriteFile("drive_c/locked.txt", "original");
    WriteFile("drive_c/other.txt", "other");
    ASSERT_TRUE(SetAttributes(R"(c:\locked.txt)", kAttrReadOnly));
    EXPECT_EQ(c.operation(), c.code) << c.name;
    // The code alone is not enough: an operation could fail after it had already truncated or
    // replaced the file.
    EXPECT_EQ(ReadFile("drive_c/locked.txt"), "original") << c.name;
    // Cleared so that the next round can write the file again when the tests don't run as root.
    ASSERT_TRUE(SetAttributes(R"(c:\locked.txt)", kAttrNormal));
  }
  ASSERT_TRUE(SetAttributes(R"(c:\locked.txt)", kAttrReadOnly));
  ASSERT_TRUE(SetAttributes(R"(c:\locked.txt)", kAttrNormal));
  EXPECT_TRUE(Delete(R"(c:\locked.txt)"));
  EXPECT_FALSE(Exists("drive_c/locked.txt"));
}

TEST_F(AttributesTest, ReadOnlyFilesMayBeRenamedAndStayReadOnly) {
  WriteFile("drive_c/locked.txt", "x");
  ASSERT_TRUE(SetAttributes(R"(c:\locked.txt)", kAttrReadOnly));
  // The attribute protects the file, not its name, and moves along with it.
  ASSERT_TRUE(Rename(R"(c:\locked.txt)", R"(c:\moved.txt)"));
  EXPECT_EQ(*GetAttributes(R"(c:\moved.txt)"), kAttrReadOnly);
}

TEST_F(AttributesTest, ReadOnlyFoldersCannotBeRemoved) {
  MakeDir("drive_c/keep");
  ASSERT_TRUE(SetAttributes(R"(c:\keep)", kAttrReadOnly));
  // The folder is empty, so read-only is the only reason left to refuse; the removal after
  // clearing confirms it.
  EXPECT_EQ(RemoveDirectory(R"(c:\keep)").code(), kErrPathFileAccess);
  ASSERT_TRUE(SetAttributes(R"(c:\keep)", kAttrNormal));
  EXPECT_TRUE(RemoveDirectory(R"(c:\keep)"));
}

}  // namespace
}  // namespace nb::files
