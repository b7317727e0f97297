// The file tests' scratch world.
#include "tests/platform/files/scratch_world.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nb::files::testing {
namespace {

// Builds a temporary folder that serves as the world for one test and takes it down again. SetUp
// creates the root, writes drives.ini, points NB_WORLD at the root and moves into drive_c; the
// helpers then turn relative names into host paths below that root. TearDown goes back to the
// saved directory before deleting the tree, and the nftw callback here removes one entry per
// visit.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

void ScratchWorldTest::SetUp() {
  char pattern[] = "/tmp/nb-files-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  saved_cwd_ = cwd;
  // WriteFile builds its path from root_, so the root has to be set before this.
  WriteFile("drives.ini", "[Drives]\nc=drive_c\nd=drive_d\nz=/\n");
  MakeDir("drive_c");
  MakeDir("drive_d");
  ASSERT_EQ(setenv("NB_WORLD", root_.c_str(), 1), 0);
  ASSERT_EQ(chdir(Host("drive_c").c_str()), 0);
}

void ScratchWorldTest::TearDown() {
  if (!saved_cwd_.empty())
    (void)chdir(saved_cwd_.c_str());
  // FTW_DEPTH visits the contents before their folder, so remove finds folders empty. FTW_PHYS
  // keeps the walk from following links out of the world.
  if (!root_.empty())
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  unsetenv("NB_WORLD");
}

std::string ScratchWorldTest::Host(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void ScratchWorldTest::MakeDir(std::string_view relative) const {
  std::string path = root_;
  std::stringstream parts{std::string(relative)};
  std::string part;
  while (std::getline(parts, part, '/')) {
    path += "/" + part;
    // The result is ignored because parents may exist already: for "In/sub" this makes In, then
    // In/sub.
    mkdir(path.c_str(), 0777);
  }
}

void ScratchWorldTest::WriteFile(std::string_view relative, std::string_view content) const {
  std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << relative;
}

std::string ScratchWorldTest::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::ostringstream content;
  // A missing file also reads as "", so tests that care use Exists.
  content << in.rdbuf();
  return content.str();
}

bool ScratchWorldTest::Exists(std::string_view relative) const {
  struct stat st {};
  // lstat looks at the link itself, so a dangling link counts as existing.
  return lstat(Host(relative).c_str(), &st) == 0;
}

void ScratchWorldTest::SetHostWritable(std::string_view relative, bool writable) const {
  struct stat st {};
  ASSERT_EQ(stat(Host(relative).c_str(), &st), 0);
  // Changes the owner's write bit alone: 0644 becomes 0444 and back.
  const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t{S_IWUSR});
  ASSERT_EQ(chmod(Host(relative).c_str(), mode & 07777), 0);
}

}  // namespace nb::files::testing
