// The world: its root, the drive map of drives.ini, drive-path parsing and the two-way mapping
// between drive paths and host paths, and the Windows/system directory calls.
#include "platform/world/world.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace nb::world {
namespace {

// Exercises the world library against a scratch world that each test gets for itself. SetUp
// creates the directory under /tmp, points NB_WORLD at it and moves into its drive_c, so relative
// paths start on drive c. Tests then optionally write a drives.ini and compare the library's
// answers with expected values, often from a table of cases. The environment and the current
// directory belong to the whole process, so tests in one process must run one after another, and
// TearDown puts the directory back before it deletes the tree.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array, and it holds the real
    // name afterwards.
    char pattern[] = "/tmp/nb-world-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Kept so that TearDown can leave the scratch tree before removing it.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(setenv("NB_WORLD", root_.c_str(), 1), 0);
    MakeDirs("drive_c/conv/in");
    ChangeDirectory("drive_c");
  }
  void TearDown() override {
    (void)chdir(saved_cwd_.c_str());
    // FTW_DEPTH visits the contents before their directory, which remove needs because it fails on
    // a directory that is not empty. FTW_PHYS does not follow symbolic links, so nothing outside
    // the tree is deleted.
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    unsetenv("NB_WORLD");
  }

  // Replaces the whole file, so a test that calls this twice leaves only the second text.
  void WriteDrives(const std::string& text) const {
    std::ofstream out(root_ + "/drives.ini", std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Creates each level in turn: "drive_c/conv/in" makes drive_c, then drive_c/conv, then
  // drive_c/conv/in. The result of mkdir is not checked, so levels that already exist do no harm.
  void MakeDirs(const std::string& relative) const {
    std::string path = root_;
    std::size_t start = 0;
    // After the last part start becomes size + 1, which ends the loop.
    while (start <= relative.size()) {
      std::size_t end = relative.find('/', start);
      if (end == std::string::npos)
        end = relative.size();
      path += "/" + relative.substr(start, end - start);
      mkdir(path.c_str(), 0777);
      start = end + 1;
    }
  }
  // A failed ASSERT here returns from this helper only; the calling test goes on with the failure
  // recorded.
  void ChangeDirectory(const std::string& relative) const {
    ASSERT_EQ(chdir((root_ + "/" + relative).c_str()), 0) << relative;
  }

  std::string root_;
  std::string saved_cwd_;
};

struct Mapping {
  char letter;
  std::string host_root;  // "@" stands for the world root
  bool cdrom;
};

TEST_F(WorldTest, ParsesTheDriveMap) {
  struct Case {
    const char* name;
    const char* drives_ini;  // nullptr: no file
    std::vector<Mapping> map;
  };
  // Without a [Drives] section the default map applies, but a section that is present and empty
  // means no drives at all. Relative roots hang off the world root and are tidied as text:
  // "./sub/../data//x/" becomes "@/data/x". Only a trailing "cdrom" is a flag, so "a,b" stays a
  // directory name.
  const Case cases[] = {
      {"no file", nullptr, {{'c', "@/drive_c", false}, {'z', "/", false}}},
      {"no [Drives] section", "[Other]\nd=data\n", {{'c', "@/drive_c", false}, {'z', "/", false}}},
      {"empty section", "[Drives]\n", {}},
      {"relative, absolute and cdrom",
       "[Drives]\nc=drive_c\nd=/mnt/data/\ne=media,cdrom\n",
       {{'c', "@/drive_c", false}, {'d', "/mnt/data", false}, {'e', "@/media", true}}},
      {"case, blanks and CRLF",
       "[drives]\r\n C = Drive_C \r\n\te=media , CDROM\r\n",
       {{'c', "@/Drive_C", false}, {'e', "@/media", true}}},
      {"bad lines are skipped",
       "[Drives]\nno equals sign\ncc=x\n1=x\nd=\ne= , "
       "cdrom\n;c=comment\n=x\nf=ok\n[Other]\ng=skip\n",
       {{'f', "@/ok", false}}},
      {"a later line replaces an earlier one",
       "[Drives]\nc=one\nz=/\nc=two\n",
       {{'c', "@/two", false}, {'z', "/", false}}},
      {"a comma that is no cdrom flag", "[Drives]\nd=a,b\n", {{'d', "@/a,b", false}}},
      {"root with dots and doubled slashes",
       "[Drives]\nd=./sub/../data//x/\ne=//srv//f/.\nz=/\n",
       {{'d', "@/data/x", false}, {'e', "/srv/f", false}, {'z', "/", false}}},
  };
  for (const Case& c : cases) {
    if (c.drives_ini == nullptr) {
      // Fails harmlessly when no drives.ini exists yet, as in the first case.
      unlink((root_ + "/drives.ini").c_str());
    } else {
      WriteDrives(c.drives_ini);
    }
    Result<std::vector<DriveMapping>> map = LoadDriveMap();
    ASSERT_TRUE(map) << c.name;
    // Stops the test on a size mismatch, because the loop below indexes both lists. The order of
    // the drives is checked too.
    ASSERT_EQ(map->size(), c.map.size()) << c.name;
    for (std::size_t i = 0; i < c.map.size(); ++i) {
      std::string expected_root = c.map[i].host_root;
      // "@/drive_c" becomes the scratch root followed by "/drive_c"; a root such as "/mnt/data" is
      // compared as it stands.
      if (expected_root[0] == '@')
        expected_root = root_ + expected_root.substr(1);
      EXPECT_EQ((*map)[i].letter, c.map[i].letter) << c.name;
      EXPECT_EQ((*map)[i].host_root, expected_root) << c.name;
      EXPECT_EQ((*map)[i].cdrom, c.map[i].cdrom) << c.name;
    }
  }
}

// The two writes follow each other closely, so a map remembered from the first read must not be
// returned for the second.
TEST_F(WorldTest, RereadsTheMapWhenTheFileChanges) {
  WriteDrives("[Drives]\nc=one\n");
  EXPECT_EQ(LoadDriveMap()->at(0).host_root, root_ + "/one");
  WriteDrives("[Drives]\nc=two\ne=disc,cdrom\n");
  EXPECT_EQ(LoadDriveMap()->at(0).host_root, root_ + "/two");
  // The letter is matched without regard to case, and a letter missing from the map is simply not
  // a CD-ROM drive.
  EXPECT_TRUE(IsCdromDrive('E'));
  EXPECT_FALSE(IsCdromDrive('c'));
  EXPECT_FALSE(IsCdromDrive('q'));
}

TEST_F(WorldTest, TheRootComesFromNbWorld) {
  EXPECT_EQ(*WorldRoot(), root_);
  // The value is normalised: the ".." cancels drive_c and the trailing slash goes, leaving the
  // root itself.
  ASSERT_EQ(setenv("NB_WORLD", (root_ + "/drive_c/../").c_str(), 1), 0);
  EXPECT_EQ(*WorldRoot(), root_);
  ChangeDirectory("drive_c");
  // A relative value is resolved against the current directory, here drive_c.
  ASSERT_EQ(setenv("NB_WORLD", "./conv", 1), 0);
  EXPECT_EQ(*WorldRoot(), root_ + "/drive_c/conv");
  // An empty value counts as no world, just like an unset one.
  ASSERT_EQ(setenv("NB_WORLD", "", 1), 0);
  EXPECT_EQ(WorldRoot().code(), kErrPathNotFound);
  unsetenv("NB_WORLD");
  EXPECT_EQ(WorldRoot().code(), kErrPathNotFound);
  // Without a world the call fails instead of falling back to the default map.
  EXPECT_EQ(LoadDriveMap().code(), kErrPathNotFound);
}

TEST_F(WorldTest, ParsesDrivePaths) {
  // Two levels deep, so the cases without a drive letter start from conv and in.
  ChangeDirectory("drive_c/conv/in");
  struct Case {
    const char* text;
    char letter;
    std::vector<std::string> components;
  };
  // Dots are resolved while parsing and ".." stops at the drive root, so four of them from conv\in
  // leave no components. A path with a letter starts at that drive's root even without a slash:
  // "D:a\b" gives a and b. The letter need not be mapped, since the default map has no d.
  const Case cases[] = {
      {R"(c:\a\b)", 'c', {"a", "b"}},
      {"C:/a/b/", 'c', {"a", "b"}},
      {R"(c:\a/.\b\..\c)", 'c', {"a", "c"}},
      {R"(c:\..\..\a)", 'c', {"a"}},
      {"c:", 'c', {}},
      {R"(D:a\b)", 'd', {"a", "b"}},
      {"x.txt", 'c', {"conv", "in", "x.txt"}},
      {R"(..\out\x.txt)", 'c', {"conv", "out", "x.txt"}},
      {R"(..\..\..\..)", 'c', {}},
      {".", 'c', {"conv", "in"}},
      {R"(\top)", 'c', {"top"}},
      {"/top/", 'c', {"top"}},
  };
  for (const Case& c : cases) {
    Result<DrivePath> parsed = ParseDrivePath(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->letter, c.letter) << c.text;
    EXPECT_EQ(parsed->components, c.components) << c.text;
  }
}

// Two leading slashes of either kind mark a network path, not a path on the current drive. A drive
// letter must be one single letter, which rules out "1:", "ab:" and "http:".
TEST_F(WorldTest, RefusesTextsThatAreNoDrivePath) {
  for (const char* text : {R"(\\server\share\x)", "//server/share", "", "1:\\x", "ab:\\x",
                           "http://host/x", R"(\/server)"}) {
    EXPECT_EQ(ParseDrivePath(text).code(), kErrBadFileName) << text;
  }
}

TEST_F(WorldTest, RelativePathsNeedACurrentDirectoryOnADrive) {
  // Leaves out z, which would otherwise cover "/" and give every absolute directory a drive.
  WriteDrives("[Drives]\nc=drive_c\n");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(ParseDrivePath("x.txt").code(), kErrPathNotFound);
  EXPECT_EQ(CurrentDirectoryDrivePath().code(), kErrPathNotFound);
  ChangeDirectory("drive_c/conv");
  EXPECT_EQ(*CurrentDirectoryDrivePath(), R"(c:\conv)");
}

TEST_F(WorldTest, FormatsDrivePaths) {
  // A drive root keeps its backslash, while longer paths get none at the end.
  EXPECT_EQ(FormatDrivePath({'c', {}}), R"(c:\)");
  EXPECT_EQ(FormatDrivePath({'d', {"a", "B c"}}), R"(d:\a\B c)");
}

// The spelling is carried over unchanged: the result says Conv/IN although the directory on disk
// is conv/in.
TEST_F(WorldTest, MapsDrivePathsToHostPathsAsWritten) {
  EXPECT_EQ(*DriveToHostLexical(R"(C:\Conv\IN\x.txt)"), root_ + "/drive_c/Conv/IN/x.txt");
  EXPECT_EQ(*DriveToHostLexical(R"(c:\)"), root_ + "/drive_c");
  EXPECT_EQ(*DriveToHostLexical(R"(z:\etc\hosts)"), "/etc/hosts");
  EXPECT_EQ(*DriveToHostLexical(R"(z:\)"), "/");
  // A well-formed path on an unmapped drive gets its own error, different from the one for a
  // malformed path.
  EXPECT_EQ(DriveToHostLexical(R"(q:\x)").code(), kErrDeviceUnavailable);
}

TEST_F(WorldTest, MapsHostPathsBackByTheLongestMatch) {
  // The roots are nested and the shortest comes first, so taking the first match instead of the
  // longest would answer z for everything.
  WriteDrives("[Drives]\nz=/\nc=drive_c\nd=drive_c/sub\n");
  struct Case {
    std::string host;
    std::string drive_path;
  };
  // Matching goes by whole components, so "subway" belongs to c and not to d, whose root ends in
  // "sub". Dots are resolved before the match: "sub/../x" is on c, and "drive_c/../outside" is on
  // neither c nor d.
  const Case cases[] = {
      {root_ + "/drive_c/sub/x.txt", R"(d:\x.txt)"},
      {root_ + "/drive_c/sub", R"(d:\)"},
      {root_ + "/drive_c/sub/", R"(d:\)"},
      {root_ + "/drive_c/subway", R"(c:\subway)"},
      {root_ + "/drive_c", R"(c:\)"},
      {root_ + "//drive_c//conv/./in", R"(c:\conv\in)"},
      {root_ + "/drive_c/../outside", *HostToDrive(root_ + "/outside")},
      {root_ + "/drive_c/sub/../x", R"(c:\x)"},
      {"/etc/hosts", R"(z:\etc\hosts)"},
      {"/", R"(z:\)"},
  };
  for (const Case& c : cases) {
    Result<std::string> drive_path = HostToDrive(c.host);
    ASSERT_TRUE(drive_path) << c.host;
    EXPECT_EQ(*drive_path, c.drive_path) << c.host;
  }
  EXPECT_NE(*HostToDrive(root_ + "/outside"), R"(c:\outside)");
  EXPECT_EQ(HostToDrive("relative/x").code(), kErrPathNotFound);
  EXPECT_EQ(HostToDrive("").code(), kErrPathNotFound);
  // With z gone, a host path outside drive_c has no drive path, even when it is written as
  // starting inside drive_c.
  WriteDrives("[Drives]\nc=drive_c\n");
  EXPECT_EQ(HostToDrive("/etc").code(), kErrPathNotFound);
  EXPECT_EQ(HostToDrive(root_ + "/drive_c/../etc").code(), kErrPathNotFound);
}

// SetUp creates neither directory, so the names must not depend on finding them there.
TEST_F(WorldTest, NamesTheWindowsAndSystemDirectories) {
  EXPECT_EQ(WindowsDirectory(), R"(c:\windows)");
  EXPECT_EQ(SystemDirectory(), R"(c:\windows\system32)");
  EXPECT_EQ(*WindowsDirectoryHost(), root_ + "/drive_c/windows");
  EXPECT_EQ(*SystemDirectoryHost(), root_ + "/drive_c/windows/system32");
}

// The old calls: the length copied without the NUL, or the size needed with it when the
// buffer is too small (the buffer then left alone), 0 without a world.
TEST_F(WorldTest, DirectoryCallsFollowTheBufferRules) {
  struct Case {
    const char* name;
    uint32_t (*call)(char*, uint32_t);
    std::string text;
  };
  const Case cases[] = {{"windows", GetWindowsDirectoryA, R"(c:\windows)"},
                        {"system", GetSystemDirectoryA, R"(c:\windows\system32)"}};
  for (const Case& c : cases) {
    // Counts no NUL: 10 for c:\windows, so the size needed is 11.
    const auto length = static_cast<uint32_t>(c.text.size());
    char buffer[64];
    EXPECT_EQ(c.call(nullptr, 0), length + 1) << c.name;
    // A marker that shows whether a refused call wrote anything.
    std::memset(buffer, '#', sizeof buffer);
    // One byte short: 10 bytes hold the text but not its NUL, so the call returns 11 and leaves
    // the marker.
    EXPECT_EQ(c.call(buffer, length), length + 1) << c.name;
    EXPECT_EQ(buffer[0], '#') << c.name;
    // The exact fit, 11 bytes for c:\windows, succeeds and returns 10.
    EXPECT_EQ(c.call(buffer, length + 1), length) << c.name;
    EXPECT_STREQ(buffer, c.text.c_str()) << c.name;
    EXPECT_EQ(c.call(buffer, sizeof buffer), length) << c.name;
  }
  unsetenv("NB_WORLD");
  char buffer[64];
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace nb::world
