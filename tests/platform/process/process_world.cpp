// The process tests' scratch world.
#include "tests/platform/process/process_world.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nb::process::testing {
namespace {

// Builds and removes the scratch world a process test runs in. SetUp creates a temporary folder,
// saves the current directory and PATH, which belong to the whole process, and only then changes
// them and points NB_WORLD at the folder. TearDown puts both back and deletes the tree through
// RemoveEntry. The file helpers take paths relative to root_, so they need SetUp to have set it.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

void ProcessWorldTest::SetUp() {
  char pattern[] = "/tmp/nb-process-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  saved_cwd_ = cwd;
  if (const char* path = std::getenv("PATH")) {
    had_path_ = true;
    saved_path_ = path;
  }
  WriteFile("drives.ini", "[Drives]\nc=drive_c\nz=/\n");
  MakeDir("drive_c/windows/system32");
  MakeDir("caller");
  places_.caller_directory = Host("caller");
  ASSERT_EQ(setenv("NB_WORLD", root_.c_str(), 1), 0);
  ASSERT_EQ(setenv("PATH", "", 1), 0);
  ASSERT_EQ(chdir(Host("drive_c").c_str()), 0);
}

void ProcessWorldTest::TearDown() {
  if (!saved_cwd_.empty())
    (void)chdir(saved_cwd_.c_str());
  if (had_path_)
    setenv("PATH", saved_path_.c_str(), 1);
  // FTW_DEPTH visits a folder's contents before the folder, since remove() takes only empty ones;
  // FTW_PHYS keeps the walk from following symbolic links out of the world.
  if (!root_.empty())
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  unsetenv("NB_WORLD");
}

std::string ProcessWorldTest::Host(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void ProcessWorldTest::MakeDir(std::string_view relative) const {
  std::string path = root_;
  std::stringstream parts{std::string(relative)};
  std::string part;
  while (std::getline(parts, part, '/')) {
    path += "/" + part;
    // The result is ignored because leading parts often exist already, as drive_c does for a
    // second path below it.
    mkdir(path.c_str(), 0777);
  }
}

void ProcessWorldTest::WriteFile(std::string_view relative, std::string_view content,
                                 mode_t mode) const {
  {
    // The inner block closes the stream, so the content is written out before the mode changes.
    std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
  }
  ASSERT_EQ(chmod(Host(relative).c_str(), mode), 0) << relative;
}

void ProcessWorldTest::InstallProgram(std::string_view relative, const std::string& source) const {
  std::ifstream in(source, std::ios::binary);
  ASSERT_TRUE(in.good()) << source;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  WriteFile(relative, bytes.str(), 0755);
}

void ProcessWorldTest::Remove(std::string_view relative) const {
  ASSERT_EQ(remove(Host(relative).c_str()), 0) << relative;
}

std::string ProcessWorldTest::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace nb::process::testing
