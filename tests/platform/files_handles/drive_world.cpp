// The handle and stream tests' scratch world.
#include "tests/platform/files_handles/drive_world.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace nb::testing {
namespace {

// Sets up and removes a temporary world whose d: drive is declared as a CD-ROM, and lets a test
// change the process's time zone. SetUp creates the root before the helpers that build paths on
// it, then sets NB_WORLD and the current directory. TearDown undoes these process-wide settings,
// leaving the world before its tree is deleted, because later tests in the same process would
// otherwise inherit them.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  chmod(path, 0700);
  return remove(path);
}

}  // namespace

void DriveWorldTest::SetUp() {
  char pattern[] = "/tmp/nb-streams-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  saved_cwd_ = cwd;
  // The second value after the comma marks d: as a CD-ROM drive; the other two entries have just a
  // folder.
  WriteFile("drives.ini", "[Drives]\nc=drive_c\nz=/\nd=cdrom_d,cdrom\n");
  MakeDir("drive_c");
  MakeDir("cdrom_d");
  ASSERT_EQ(setenv("NB_WORLD", root_.c_str(), 1), 0);
  ASSERT_EQ(chdir(Host("drive_c").c_str()), 0);
}

void DriveWorldTest::TearDown() {
  if (zone_changed_) {
    // An unset TZ and an empty one mean different things, so the flag decides between restoring
    // the text and removing the variable.
    if (had_zone_)
      setenv("TZ", saved_zone_.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it last read, so changing the variable back needs this call to
    // take effect.
    tzset();
  }
  if (!saved_cwd_.empty())
    (void)chdir(saved_cwd_.c_str());
  // The root is empty when SetUp failed early, and then there is nothing to remove.
  if (!root_.empty())
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  unsetenv("NB_WORLD");
}

std::string DriveWorldTest::Host(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void DriveWorldTest::MakeDir(std::string_view relative) const {
  std::string path = root_;
  std::stringstream parts{std::string(relative)};
  std::string part;
  while (std::getline(parts, part, '/')) {
    path += "/" + part;
    // Folders that exist already make this fail harmlessly, so calls may share parents.
    mkdir(path.c_str(), 0777);
  }
}

void DriveWorldTest::WriteFile(std::string_view relative, std::string_view content) const {
  std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << relative;
}

std::string DriveWorldTest::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::ostringstream content;
  // A missing file yields an empty string, the same as an empty file.
  content << in.rdbuf();
  return content.str();
}

bool DriveWorldTest::Exists(std::string_view relative) const {
  struct stat st {};
  return lstat(Host(relative).c_str(), &st) == 0;
}

void DriveWorldTest::SetHostWritable(std::string_view relative, bool writable) const {
  struct stat st {};
  ASSERT_EQ(stat(Host(relative).c_str(), &st), 0);
  // Just the owner's write bit changes: 0644 becomes 0444. The other permissions stay as they are.
  const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t{S_IWUSR});
  ASSERT_EQ(chmod(Host(relative).c_str(), mode & 07777), 0);
}

void DriveWorldTest::SetTimeZone(const char* zone) {
  // The original zone is saved on the first call alone. A second call would otherwise store the
  // first test zone as the one to restore.
  if (!zone_changed_) {
    const char* current = getenv("TZ");
    had_zone_ = current != nullptr;
    saved_zone_ = current != nullptr ? current : "";
    zone_changed_ = true;
  }
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace nb::testing
