// Rename, copy, delete and the directory operations, with the error numbers the program
// tests (53, 58, 74, 75, 76).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/platform/files/scratch_world.h"

namespace nb::files {
namespace {

// Two folders, In with a.txt and b.txt and an empty Out, are set up before the tests run the
// operations on drive paths. Tables pair paths with expected codes, 0 meaning success, and the
// host files are then inspected to show that a refused operation changed nothing and a successful
// one left the right names. Drives c: and d: lie in one world folder, so rules that depend on the
// drive letter can be told from rules of the host file system.
class OpsTest : public testing::ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    MakeDir("drive_c/In");
    MakeDir("drive_c/Out");
    WriteFile("drive_c/In/a.txt", "alpha");
    WriteFile("drive_c/In/b.txt", "beta");
  }

  // Every name in a host folder, hidden ones included.
  std::vector<std::string> RawNames(std::string_view relative) const {
    std::vector<std::string> names;
    DIR* dir = opendir(Host(relative).c_str());
    // A folder that can't be opened gives an empty list, the same as an empty folder.
    if (dir == nullptr)
      return names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(dir);
    return names;
  }
};

TEST_F(OpsTest, RenameReportsTheProgramsErrorNumbers) {
  struct Case {
    const char* from;
    const char* to;
    int code;
  };
  // The rows also fix the order of the checks. In the last one the source is missing and the
  // drives differ, and the drive error wins. A missing last component gives kErrFileNotFound,
  // while a missing folder on either side gives kErrPathNotFound.
  const Case cases[] = {
      {R"(c:\in\a.txt)", R"(c:\in\b.txt)", kErrFileExists},
      {R"(c:\in\A.TXT)", R"(c:\IN\B.Txt)", kErrFileExists},
      {R"(c:\in\missing.txt)", R"(c:\out\x.txt)", kErrFileNotFound},
      {R"(c:\nowhere\a.txt)", R"(c:\out\x.txt)", kErrPathNotFound},
      {R"(c:\in\a.txt)", R"(c:\nowhere\a.txt)", kErrPathNotFound},
      // Different letters, although both folders lie on one host file system.
      {R"(c:\in\a.txt)", R"(d:\a.txt)", kErrRenameAcrossDrives},
      {R"(c:\in\missing.txt)", R"(d:\a.txt)", kErrRenameAcrossDrives},
  };
  for (const Case& c : cases) {
    Status status = Rename(c.from, c.to);
    EXPECT_EQ(status.code(), c.code) << c.from << " -> " << c.to;
  }
  // The failed renames onto b.txt must have neither replaced it nor removed a.txt.
  EXPECT_EQ(ReadFile("drive_c/In/a.txt"), "alpha");
  EXPECT_EQ(ReadFile("drive_c/In/b.txt"), "beta");
  EXPECT_EQ(Rename(R"(c:\in\a.txt)", R"(d:\a.txt)").error().description,
            "Can't rename with different drive");
}

TEST_F(OpsTest, RenameMovesIntoCaseInsensitiveFoldersUnderTheWrittenName) {
  ASSERT_TRUE(Rename(R"(c:\IN\A.TXT)", R"(c:\out\Moved.Txt)"));
  EXPECT_FALSE(Exists("drive_c/In/a.txt"));
  EXPECT_EQ(ReadFile("drive_c/Out/Moved.Txt"), "alpha");
}

TEST_F(OpsTest, RenameOntoItselfChangesOnlyTheCase) {
  ASSERT_TRUE(Rename(R"(c:\in\a.txt)", R"(c:\in\a.txt)"));
  EXPECT_EQ(ReadFile("drive_c/In/a.txt"), "alpha");
  // Looked up without regard to case, the target A.TXT is the source itself. It must not count as
  // an existing file, or a change of case would end in kErrFileExists.
  ASSERT_TRUE(Rename(R"(c:\in\a.txt)", R"(c:\in\A.TXT)"));
  EXPECT_FALSE(Exists("drive_c/In/a.txt"));
  EXPECT_EQ(ReadFile("drive_c/In/A.TXT"), "alpha");
}

TEST_F(OpsTest, RenameMovesFolders) {
  MakeDir("drive_c/In/sub");
  ASSERT_TRUE(Rename(R"(c:\in\sub)", R"(c:\out\sub2)"));
  EXPECT_TRUE(Exists("drive_c/Out/sub2"));
}

// A drive whose folders lie on two host file systems (here a link from drive_c into /dev/shm):
// the old platform had one volume per drive, so the move still succeeds.
TEST_F(OpsTest, RenameWithinADriveAcrossHostFileSystems) {
  // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/dev/shm/nb-files-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    GTEST_SKIP() << "no /dev/shm";
  const std::string other = pattern;
  struct stat here {};
  struct stat there {};
  ASSERT_EQ(stat(Host("drive_c").c_str(), &here), 0);
  ASSERT_EQ(stat(other.c_str(), &there), 0);
  // With equal device numbers a plain host rename would work and the test would prove nothing. The
  // folder is removed first because the skip leaves the function at once.
  if (here.st_dev == there.st_dev) {
    rmdir(other.c_str());
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  // The link puts a second file system below c:, so source and target share a drive letter but not
  // a device.
  ASSERT_EQ(symlink(other.c_str(), Host("drive_c/shm").c_str()), 0);
  // A host rename can't cross devices, so the content has to be carried over. The read-only bit
  // shows whether the attributes come along.
  ASSERT_TRUE(SetAttributes(R"(c:\in\a.txt)", kAttrReadOnly));
  EXPECT_TRUE(Rename(R"(c:\in\a.txt)", R"(c:\shm\a.txt)"));
  EXPECT_FALSE(Exists("drive_c/In/a.txt"));
  EXPECT_EQ(ReadFile("drive_c/shm/a.txt"), "alpha");
  EXPECT_EQ(*GetAttributes(R"(c:\shm\a.txt)"), kAttrReadOnly);
  EXPECT_EQ(Rename(R"(c:\in\b.txt)", R"(c:\shm\a.txt)").code(), kErrFileExists);
  ASSERT_TRUE(SetAttributes(R"(c:\shm\a.txt)", kAttrNormal));
  // The folder lies outside the world root, so the test removes it itself, contents first because
  // rmdir needs an empty folder.
  unlink((other + "/a.txt").c_str());
  rmdir(other.c_str());
}

TEST_F(OpsTest, CopyReportsTheProgramsErrorNumbers) {
  MakeDir("drive_c/In/folder");
  WriteFile("drive_c/Out/locked.txt", "locked");
  ASSERT_TRUE(SetAttributes(R"(c:\out\locked.txt)", kAttrReadOnly));
  struct Case {
    const char* from;
    const char* to;
    int code;
  };
  // A missing source name is kErrFileNotFound, a missing folder on either side is
  // kErrPathNotFound. A folder as source or target and a read-only target give kErrPathFileAccess,
  // the last of these even when the name is written in another case.
  const Case cases[] = {
      {R"(c:\in\missing.txt)", R"(c:\out\x.txt)", kErrFileNotFound},
      {R"(c:\nowhere\a.txt)", R"(c:\out\x.txt)", kErrPathNotFound},
      {R"(c:\in\a.txt)", R"(c:\nowhere\x.txt)", kErrPathNotFound},
      {R"(c:\in\a.txt)", R"(c:\out\LOCKED.TXT)", kErrPathFileAccess},
      {R"(c:\in\folder)", R"(c:\out\folder)", kErrPathFileAccess},
      {R"(c:\in\a.txt)", R"(c:\in\folder)", kErrPathFileAccess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Copy(c.from, c.to).code(), c.code) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(ReadFile("drive_c/Out/locked.txt"), "locked");
}

TEST_F(OpsTest, CopyKeepsTheSourceItsTimesAndItsReadOnlyBit) {
  // The first entry is the access time and the second the modification time. The second is the one
  // compared after the copy.
  struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("drive_c/In/a.txt").c_str(), times, 0), 0);
  ASSERT_TRUE(SetAttributes(R"(c:\in\a.txt)", kAttrReadOnly));
  // Unlike a rename, a copy may go to another drive.
  ASSERT_TRUE(Copy(R"(c:\in\a.txt)", R"(d:\Copy.txt)"));
  EXPECT_EQ(ReadFile("drive_c/In/a.txt"), "alpha");
  EXPECT_EQ(ReadFile("drive_d/Copy.txt"), "alpha");
  EXPECT_EQ(*GetAttributes(R"(d:\copy.txt)"), kAttrReadOnly);
  struct stat st {};
  ASSERT_EQ(stat(Host("drive_d/Copy.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
}

TEST_F(OpsTest, CopyReplacesAnExistingFileUnderItsStoredName) {
  // The old content is 26 bytes and the new 5, so a copy that overwrote without cutting the file
  // would leave a visible tail.
  WriteFile("drive_c/Out/Target.TXT", "old content that is longer");
  ASSERT_TRUE(Copy(R"(c:\in\a.txt)", R"(c:\out\target.txt)"));
  EXPECT_EQ(ReadFile("drive_c/Out/Target.TXT"), "alpha");
  // One entry in the raw listing shows that target.txt was matched to Target.TXT and no second
  // spelling appeared.
  EXPECT_EQ(RawNames("drive_c/Out"), std::vector<std::string>{"Target.TXT"});
}

TEST_F(OpsTest, CopyOntoItselfLeavesTheFileAlone) {
  // Both paths lead to one file. Emptying the target before reading the source would lose the
  // content.
  ASSERT_TRUE(Copy(R"(c:\in\a.txt)", R"(c:\IN\A.txt)"));
  EXPECT_EQ(ReadFile("drive_c/In/a.txt"), "alpha");
}

TEST_F(OpsTest, CopyLeavesNoTemporaryFileBehind) {
  ASSERT_TRUE(Copy(R"(c:\in\a.txt)", R"(c:\out\a.txt)"));
  ASSERT_TRUE(WriteFileAtomically(R"(c:\out\w.txt)", "written"));
  // Here a.txt is a file used as a folder, which counts as a missing path. The failed copy must
  // not leave a partial file either.
  EXPECT_EQ(Copy(R"(c:\in\a.txt)", R"(c:\out\a.txt\x)").code(), kErrPathNotFound);
  std::vector<std::string> names = RawNames("drive_c/Out");
  // readdir gives no promised order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "w.txt"}));
}

TEST_F(OpsTest, DeleteReportsTheProgramsErrorNumbers) {
  MakeDir("drive_c/In/folder");
  struct Case {
    const char* path;
    int code;
  };
  const Case cases[] = {
      {R"(c:\in\missing.txt)", kErrFileNotFound},
      {R"(c:\nowhere\a.txt)", kErrPathNotFound},
      {R"(c:\in\folder)", kErrPathFileAccess},
      {R"(c:\IN\A.TXT)", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Delete(c.path).code(), c.code) << c.path;
  EXPECT_FALSE(Exists("drive_c/In/a.txt"));
}

TEST_F(OpsTest, DirectoriesAreMadeAndRemoved) {
  MakeDir("drive_c/In/full");
  WriteFile("drive_c/In/full/inside.txt", "x");
  struct Case {
    const char* name;
    Status status;
    int code;
  };
  // The calls run while the array is being filled, in row order, so the rows build on each other:
  // New must exist before the second row tries it again, and the last row removes it under another
  // spelling. For directories a missing last component is kErrPathNotFound, not kErrFileNotFound.
  const Case cases[] = {
      {"make new", MakeDirectory(R"(c:\in\New)"), 0},
      {"make existing (other case)", MakeDirectory(R"(c:\IN\NEW)"), kErrPathFileAccess},
      {"make over a file", MakeDirectory(R"(c:\in\a.txt)"), kErrPathFileAccess},
      {"make below a missing folder", MakeDirectory(R"(c:\nowhere\New)"), kErrPathNotFound},
      {"remove not empty", RemoveDirectory(R"(c:\in\full)"), kErrPathFileAccess},
      {"remove a file", RemoveDirectory(R"(c:\in\a.txt)"), kErrPathFileAccess},
      {"remove missing", RemoveDirectory(R"(c:\in\gone)"), kErrPathNotFound},
      {"remove below a missing folder", RemoveDirectory(R"(c:\nowhere\gone)"), kErrPathNotFound},
      {"remove a drive root", RemoveDirectory(R"(d:\)"), kErrPathFileAccess},
      {"remove new (other case)", RemoveDirectory(R"(c:\in\nEw)"), 0},
  };
  // By now the operations are done; the loop just compares the stored results.
  for (const Case& c : cases)
    EXPECT_EQ(c.status.code(), c.code) << c.name;
  EXPECT_FALSE(Exists("drive_c/In/New"));
  EXPECT_TRUE(Exists("drive_c/In/full/inside.txt"));
}

}  // namespace
}  // namespace nb::files
