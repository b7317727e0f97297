// Profile files kept between reads: a kept document is used while its file is unchanged, and
// never after a change, however it was made (in place at the same size within one clock tick,
// with its modification time put back, by another process, by a rename, by this process), nor
// after its folder changed so that the name now means another file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/base/file_check_scope.h"
#include "platform/files/path_lookup.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_cache.h"
#include "tests/platform/profile/profile_world.h"

namespace nb::profile::testing {
namespace {

// Waits up to ten seconds for a child; kills it when it overstays. Its exit status, or -1.
int WaitForChild(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0)
      return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class ProfileCacheTest : public ProfileWorldTest {
 protected:
  void TearDown() override {
    ForgetKeptProfiles();
    ProfileWorldTest::TearDown();
  }

  std::string Read(const char* key, const char* file = "kept.ini") {
    char buffer[64];
    const uint32_t n = GetPrivateProfileStringA("s", key, "<none>", buffer, sizeof buffer, file);
    return std::string(buffer, n);
  }

  // Waits (bounded) until a host file's stamp has settled, so that a read may keep it.
  static bool WaitUntilSettled(const std::string& host_path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const timespec before = CoarseNow();
      struct stat st {};
      if (stat(host_path.c_str(), &st) == 0 && IsSettled(st, before))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Rewrites a file in place with plain host calls: same inode, no truncation.
  static void OverwriteInPlace(const std::string& host_path, std::string_view text) {
    const int fd = open(host_path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    close(fd);
  }

  // Whether two reads in a row give the very same kept document.
  static bool IsKept(const char* file) {
    Result<std::shared_ptr<const Document>> first = CurrentDocument(file);
    Result<std::shared_ptr<const Document>> second = CurrentDocument(file);
    return first && second && first->get() == second->get();
  }
};

TEST_F(ProfileCacheTest, AnUnchangedSettledFileIsKept) {
  WriteHostFile(WindowsFile("kept.ini"), "[s]\nk=1\n");
  ASSERT_TRUE(WaitUntilSettled(WindowsFile("kept.ini")));
  ASSERT_TRUE(WaitUntilSettled(Host("drive_c/windows")));
  EXPECT_EQ(Read("k"), "1");
  EXPECT_TRUE(IsKept("kept.ini"));
  EXPECT_TRUE(IsKept("C:\\WINDOWS\\KEPT.INI"));
}

TEST_F(ProfileCacheTest, AFileChangedMomentsAgoIsReadAfreshEveryTime) {
  // Rewritten in place at the same size with no pause: every stamp may be equal to the last
  // one, so nothing read meanwhile may be kept.
  const std::string host = WindowsFile("kept.ini");
  WriteHostFile(host, "[s]\nk=000\n");
  for (int round = 0; round < 200; ++round) {
    char value[4];
    std::snprintf(value, sizeof value, "%03d", round);
    OverwriteInPlace(host, "[s]\nk=" + std::string(value) + "\n");
    ASSERT_EQ(Read("k"), value) << round;
  }
}

TEST_F(ProfileCacheTest, InPlaceWritesOfTheSameSizeAreSeenAtOnce) {
  const std::string host = WindowsFile("kept.ini");
  WriteHostFile(host, "[s]\nk=aaa\n");
  ASSERT_TRUE(WaitUntilSettled(host));
  EXPECT_EQ(Read("k"), "aaa");
  ASSERT_TRUE(IsKept("kept.ini"));

  OverwriteInPlace(host, "[s]\nk=bbb\n");
  EXPECT_EQ(Read("k"), "bbb");

  // With its modification time put back as it was: the change time still tells.
  ASSERT_TRUE(WaitUntilSettled(host));
  EXPECT_EQ(Read("k"), "bbb");
  struct stat before {};
  ASSERT_EQ(stat(host.c_str(), &before), 0);
  OverwriteInPlace(host, "[s]\nk=ccc\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  EXPECT_EQ(Read("k"), "ccc");
}

TEST_F(ProfileCacheTest, AWriteByAnotherProcessIsSeenByTheNextRead) {
  const std::string host = WindowsFile("kept.ini");
  WriteHostFile(host, "[s]\nk=parent\n");
  ASSERT_TRUE(WaitUntilSettled(host));
  ASSERT_TRUE(WaitUntilSettled(Host("drive_c/windows")));
  EXPECT_EQ(Read("k"), "parent");

  for (const char* value : {"child1", "child2"}) {  // same size: only the stamp tells
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      _exit(WritePrivateProfileStringA("s", "k", value, "kept.ini") == 1 ? 0 : 1);
    ASSERT_EQ(WaitForChild(child), 0);
    EXPECT_EQ(Read("k"), value);
  }
}

TEST_F(ProfileCacheTest, AReplacementRenamedIntoPlaceIsSeen) {
  const std::string host = WindowsFile("kept.ini");
  WriteHostFile(host, "[s]\nk=old\n");
  // The replacement is written before the first read, so its times are no newer than the
  // original's; only its inode tells it apart.
  WriteHostFile(WindowsFile("kept.new"), "[s]\nk=new\n");
  ASSERT_TRUE(WaitUntilSettled(host));
  ASSERT_TRUE(WaitUntilSettled(WindowsFile("kept.new")));
  EXPECT_EQ(Read("k"), "old");
  ASSERT_TRUE(IsKept("kept.ini"));
  ASSERT_EQ(std::rename(WindowsFile("kept.new").c_str(), host.c_str()), 0);
  EXPECT_EQ(Read("k"), "new");
}

TEST_F(ProfileCacheTest, WritesOfThisProcessAreSeen) {
  WriteHostFile(WindowsFile("kept.ini"), "[s]\nk=1\n");
  ASSERT_TRUE(WaitUntilSettled(WindowsFile("kept.ini")));
  EXPECT_EQ(Read("k"), "1");
  ASSERT_EQ(WritePrivateProfileStringA("s", "k", "2", "kept.ini"), 1);
  EXPECT_EQ(Read("k"), "2");
  ASSERT_EQ(WritePrivateProfileStringA("s", "k", nullptr, "kept.ini"), 1);
  EXPECT_EQ(Read("k"), "<none>");
  // A new file of this process, where a missing one was read before.
  EXPECT_EQ(Read("k", "fresh.ini"), "<none>");
  ASSERT_EQ(WritePrivateProfileStringA("s", "k", "3", "fresh.ini"), 1);
  EXPECT_EQ(Read("k", "fresh.ini"), "3");
}

TEST_F(ProfileCacheTest, TheNameFollowsChangesOfItsFolder) {
  // Found without regard to case: the exact spelling, created later, is the file meant.
  WriteHostFile(WindowsFile("MIXED.INI"), "[s]\nk=upper\n");
  ASSERT_TRUE(WaitUntilSettled(WindowsFile("MIXED.INI")));
  ASSERT_TRUE(WaitUntilSettled(Host("drive_c/windows")));
  EXPECT_EQ(Read("k", "mixed.ini"), "upper");
  EXPECT_TRUE(IsKept("mixed.ini"));
  WriteHostFile(WindowsFile("mixed.ini"), "[s]\nk=exact\n");
  EXPECT_EQ(Read("k", "mixed.ini"), "exact");

  // Missing, then created by a host program in other case.
  ASSERT_TRUE(WaitUntilSettled(Host("drive_c/windows")));
  EXPECT_EQ(Read("k", "later.ini"), "<none>");
  EXPECT_EQ(Read("k", "later.ini"), "<none>");
  WriteHostFile(WindowsFile("LATER.ini"), "[s]\nk=made\n");
  EXPECT_EQ(Read("k", "later.ini"), "made");

  // Removed: the default again.
  ASSERT_TRUE(WaitUntilSettled(WindowsFile("LATER.ini")));
  ASSERT_TRUE(WaitUntilSettled(Host("drive_c/windows")));
  EXPECT_EQ(Read("k", "later.ini"), "made");
  ASSERT_EQ(unlink(WindowsFile("LATER.ini").c_str()), 0);
  EXPECT_EQ(Read("k", "later.ini"), "<none>");
  EXPECT_EQ(LastError(), 2u);
}

TEST_F(ProfileCacheTest, ADifferentDriveMapIsSeen) {
  MakeDir("second_drive_c/windows");
  WriteHostFile(WindowsFile("kept.ini"), "[s]\nk=first\n");
  WriteHostFile(Host("second_drive_c/windows/kept.ini"), "[s]\nk=other\n");
  ASSERT_TRUE(WaitUntilSettled(WindowsFile("kept.ini")));
  EXPECT_EQ(Read("k"), "first");
  WriteHostFile(Host("drives.ini"), "[Drives]\nc=second_drive_c\n");
  EXPECT_EQ(Read("k"), "other");
}

TEST_F(ProfileCacheTest, WithinAScopeAFileIsCheckedOnce) {
  const std::string host = WindowsFile("kept.ini");
  WriteHostFile(host, "[s]\nk=parent\n");
  {
    const FileCheckScope scope;
    EXPECT_EQ(Read("k"), "parent");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      _exit(WritePrivateProfileStringA("s", "k", "child1", "kept.ini") == 1 ? 0 : 1);
    ASSERT_EQ(WaitForChild(child), 0);
    EXPECT_EQ(Read("k"), "parent");  // another process's write: not seen within the scope
    OverwriteInPlace(host, "[s]\nk=host01\n");
    EXPECT_EQ(Read("k"), "parent");  // nor plain host I/O
    {
      const FileCheckScope nested;  // the outer scope counts
      EXPECT_EQ(Read("k"), "parent");
    }
    EXPECT_EQ(Read("k"), "parent");
    // Another thread outside any scope checks as always.
    std::string other_thread;
    std::thread([&] { other_thread = Read("k"); }).join();
    EXPECT_EQ(other_thread, "host01");
  }
  EXPECT_EQ(Read("k"), "host01");  // the first read after the scope checks again
}

TEST_F(ProfileCacheTest, WithinAScopeAWriteOfThisProcessIsSeen) {
  const std::string host = WindowsFile("kept.ini");
  WriteHostFile(host, "[s]\nk=first\n");
  WriteHostFile(WindowsFile("other.ini"), "[s]\nk=one\n");
  const FileCheckScope scope;
  EXPECT_EQ(Read("k"), "first");
  EXPECT_EQ(Read("k", "other.ini"), "one");
  ASSERT_EQ(WritePrivateProfileStringA("s", "k", "second", "kept.ini"), 1);
  EXPECT_EQ(Read("k"), "second");
  // The write starts the scope afresh: every file is checked once more on its next read, and
  // from then on kept as read.
  OverwriteInPlace(WindowsFile("other.ini"), "[s]\nk=two\n");
  EXPECT_EQ(Read("k", "other.ini"), "two");
  OverwriteInPlace(WindowsFile("other.ini"), "[s]\nk=six\n");
  EXPECT_EQ(Read("k", "other.ini"), "two");
}

}  // namespace
}  // namespace nb::profile::testing
