// Writing profile files: creating files and sections, where new lines go, deletes, refusals,
// atomic replacement that keeps every other byte, read-only files and the writer lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/profile/profile_file.h"
#include "tests/platform/profile/profile_world.h"

namespace nb::profile::testing {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Polls condition until it holds or the limit passes; whether it held.
bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  // The condition is tested before the deadline, so it is checked at least once even with a limit
  // of zero.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether a thread of this process is inside a sleep call (from /proc/self/task/<tid>/syscall,
// whose first field is the number of the call it is blocked in).
bool IsSleeping(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  // For a thread that is not blocked the file holds a word instead of a number, so the extraction
  // fails and the thread counts as awake.
  if (!(in >> number))
    return false;
#ifdef SYS_nanosleep
  // Not every architecture has this call, and a library sleep may use either of the two.
  if (number == SYS_nanosleep)
    return true;
#endif
  return number == SYS_clock_nanosleep;
}

class ProfileWriteTest : public ProfileWorldTest {
 protected:
  std::string Content(const char* name) {
    // The marker keeps a missing file apart from an empty one in comparisons.
    return ReadHostFile(WindowsFile(name)).value_or("<none>");
  }
  // Lists the whole folder, so that leftover temporary or lock files show up too.
  std::set<std::string> WindowsDirEntries() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host("drive_c/windows"))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(ProfileWriteTest, CreatesTheFileAndSectionsAtTheEnd) {
  EXPECT_EQ(WritePrivateProfileStringA("Settings", "InputDir", "c:\\in", "nbostrel.ini"), 1);
  EXPECT_EQ(WritePrivateProfileStringA("Settings", "OutputDir", "c:\\out", "nbostrel.ini"), 1);
  // The file name in capitals finds the file made above and creates no second one.
  EXPECT_EQ(WritePrivateProfileStringA("Maker", "Saved", "1", "NBOSTREL.INI"), 1);
  // A match in another case replaces the value in place and keeps the spelling already in the
  // file.
  EXPECT_EQ(WritePrivateProfileStringA("settings", "inputdir", "c:\\new", "nbostrel.ini"), 1);
  EXPECT_EQ(Content("nbostrel.ini"),
            "[Settings]\r\nInputDir=c:\\new\r\nOutputDir=c:\\out\r\n[Maker]\r\nSaved=1\r\n");
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", "c:\\conf\\a.ini"), 0);  // no folder
  // The write does not create a missing folder; it fails with error 3 until the folder exists.
  EXPECT_EQ(LastError(), 3u);
  fs::create_directories(Host("drive_c/conf"));
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", "c:\\conf\\a.ini"), 1);
  EXPECT_EQ(ReadHostFile(Host("drive_c/conf/a.ini")), "[s]\r\nk=v\r\n");
}

TEST_F(ProfileWriteTest, KeepsCommentsOrderAndLineEndsAndLeavesNoTemporaryFiles) {
  const std::string before =
      "; nbostrel settings\r\n"
      "[Settings]\r\n"
      "  Period = 15 ; seconds\r\n"
      "Mode=0\r\n"
      "\r\n"
      "; document types\r\n"
      "[.doc]\r\n"
      "Skip=0\r\n";
  WriteHostFile(WindowsFile("nbostrel.ini"), before);
  // Everything up to and including the equals sign stays, with its blanks; all that follows is
  // replaced, so the remark after 15 goes too.
  ASSERT_EQ(WritePrivateProfileStringA("SETTINGS", "period", "30", "nbostrel.ini"), 1);
  // A new key goes behind the last line with text in its section, so WorkDir comes after Mode and
  // before the blank line.
  ASSERT_EQ(WritePrivateProfileStringA("Settings", "WorkDir", "c:\\work", "nbostrel.ini"), 1);
  // Deleting the last key leaves the section's header standing.
  ASSERT_EQ(WritePrivateProfileStringA(".doc", "Skip", nullptr, "nbostrel.ini"), 1);
  EXPECT_EQ(Content("nbostrel.ini"),
            "; nbostrel settings\r\n"
            "[Settings]\r\n"
            "  Period =30\r\n"
            "Mode=0\r\n"
            "WorkDir=c:\\work\r\n"
            "\r\n"
            "; document types\r\n"
            "[.doc]\r\n");
  // The lock file stays beside the profile file after the writes; nothing else may be left.
  EXPECT_EQ(WindowsDirEntries(), (std::set<std::string>{"nbostrel.ini", ".nbostrel.ini.lock"}));
}

TEST_F(ProfileWriteTest, NullValueDeletesTheKeyNullKeyTheSection) {
  WriteHostFile(WindowsFile("d.ini"), "[a]\nx=1\ny=2\n; note\n[b]\nz=3\n[A]\nw=4\n");
  EXPECT_EQ(WritePrivateProfileStringA("a", "x", nullptr, "d.ini"), 1);
  EXPECT_EQ(Content("d.ini"), "[a]\ny=2\n; note\n[b]\nz=3\n[A]\nw=4\n");
  // An empty value is not a delete: the key stays with nothing after its equals sign.
  EXPECT_EQ(WritePrivateProfileStringA("a", "y", "", "d.ini"), 1);
  EXPECT_EQ(Content("d.ini"), "[a]\ny=\n; note\n[b]\nz=3\n[A]\nw=4\n");
  // A null key removes both [a] and [A] with the comment inside, and the value given is ignored.
  EXPECT_EQ(WritePrivateProfileStringA("A", nullptr, "ignored", "d.ini"), 1);
  EXPECT_EQ(Content("d.ini"), "[b]\nz=3\n");
  // Deleting a key that is not there succeeds and leaves the file as it was.
  EXPECT_EQ(WritePrivateProfileStringA("b", "missing", nullptr, "d.ini"), 1);
  EXPECT_EQ(Content("d.ini"), "[b]\nz=3\n");
  // Deleting from a missing file succeeds without creating it.
  EXPECT_EQ(WritePrivateProfileStringA("b", "z", nullptr, "none.ini"), 1);
  EXPECT_EQ(WritePrivateProfileStringA("b", nullptr, nullptr, "none.ini"), 1);
  EXPECT_FALSE(fs::exists(WindowsFile("none.ini")));
}

TEST_F(ProfileWriteTest, NullSectionWritesNothing) {
  WriteHostFile(WindowsFile("f.ini"), "[a]\nx=1\n");
  EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "f.ini"), 0);
  EXPECT_EQ(WritePrivateProfileStringA(nullptr, "x", "2", "f.ini"), 0);
  // A null file name is refused like a null section.
  EXPECT_EQ(WritePrivateProfileStringA("a", "x", "2", nullptr), 0);
  EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "new.ini"), 0);
  EXPECT_EQ(Content("f.ini"), "[a]\nx=1\n");
  EXPECT_FALSE(fs::exists(WindowsFile("new.ini")));
}

TEST_F(ProfileWriteTest, RefusesTextThatWouldInjectLines) {
  WriteHostFile(WindowsFile("r.ini"), "[a]\nx=1\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each case would read back as something else: a line break starts a new line, an equals sign
  // ends the key early, a leading semicolon makes a comment, and a bracket closes the header too
  // soon. Empty keys and sections are refused as well.
  const std::vector<Case> cases = {
      {"a", "x", "1\r\n[evil]\r\nk=v"},
      {"a", "x", "1\nx2=2"},
      {"a", "x=y", "1"},
      {"a", "", "1"},
      {"a", ";x", "1"},
      {"a]b", "x", "1"},
      {"a\nb", "x", "1"},
      {"", "x", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, "r.ini"), 0) << c.value;
    EXPECT_EQ(LastError(), 87u);
    // The refusal must come before the file is created, which the check after the loop confirms.
    EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, "new.ini"), 0);
  }
  EXPECT_EQ(Content("r.ini"), "[a]\nx=1\n");
  EXPECT_FALSE(fs::exists(WindowsFile("new.ini")));
}

TEST_F(ProfileWriteTest, NewFilesNeedANameTheOldPlatformCouldHold) {
  for (const char* name : {"a*b.ini", "a?b.ini", "a|b.ini", "a<b.ini", "a\"b.ini", "a\tb.ini"}) {
    EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", name), 0) << name;
    EXPECT_EQ(LastError(), 123u) << name;
  }
  // A trailing dot is dropped; a file a host program made under such a name is written.
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", "dotted.ini."), 1);
  EXPECT_EQ(Content("dotted.ini"), "[s]\r\nk=v\r\n");
  WriteHostFile(WindowsFile("host*made.ini"), "[s]\nk=1\n");
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "2", "host*made.ini"), 1);
  EXPECT_EQ(Content("host*made.ini"), "[s]\nk=2\n");
  for (const std::string& entry : WindowsDirEntries())
    EXPECT_EQ(entry.find("a*b"), std::string::npos) << entry;  // no lock file either
}

TEST_F(ProfileWriteTest, ReadOnlyFilesAreNotWritten) {
  const std::string before = "[a]\nx=1\n";
  WriteHostFile(WindowsFile("ro.ini"), before);
  // Replacing a file by a rename needs write rights on the folder, not on the file, so the rename
  // itself would not stop at this mode.
  ASSERT_EQ(chmod(WindowsFile("ro.ini").c_str(), 0444), 0);
  EXPECT_EQ(WritePrivateProfileStringA("a", "x", "2", "ro.ini"), 0);
  EXPECT_EQ(LastError(), 5u);
  EXPECT_EQ(WritePrivateProfileStringA("a", "x", nullptr, "ro.ini"), 0);
  EXPECT_EQ(WritePrivateProfileStringA("a", nullptr, nullptr, "ro.ini"), 0);
  // The literal holds one NUL and c_str adds another, which together close the list.
  EXPECT_EQ(WritePrivateProfileSectionA("a", "y=2\0"s.c_str(), "ro.ini"), 0);
  EXPECT_EQ(Content("ro.ini"), before);
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("a", "x", "", buffer, sizeof buffer, "ro.ini"), 1u);

  // A mode other than the common 0644, so that a replacement made with default permissions would
  // be noticed below.
  ASSERT_EQ(chmod(WindowsFile("ro.ini").c_str(), 0640), 0);
  EXPECT_EQ(WritePrivateProfileStringA("a", "x", "2", "ro.ini"), 1);
  EXPECT_EQ(Content("ro.ini"), "[a]\nx=2\n");
  struct stat st {};
  ASSERT_EQ(stat(WindowsFile("ro.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // permissions survive the replacement
}

TEST_F(ProfileWriteTest, FilesThisPlatformCannotWriteFaithfullyAreLeftAlone) {
  // FF FE is the UTF-16 little-endian byte order mark, and each character takes two bytes.
  // Single-byte text added to such a file would spoil it, so the write must fail and change
  // nothing.
  const std::string utf16 = "\xFF\xFE[\0s\0]\0\r\0\n\0"s;
  WriteHostFile(WindowsFile("u.ini"), utf16);
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", "u.ini"), 0);
  EXPECT_EQ(Content("u.ini"), utf16);

  // Binary junk is no obstacle: every byte outside the edit stays.
  const std::string junk = "\x01\x02\0\xFF\n[s]\nk=1\n\0\0tail"s;
  WriteHostFile(WindowsFile("j.ini"), junk);
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "2", "j.ini"), 1);
  EXPECT_EQ(Content("j.ini"), "\x01\x02\0\xFF\n[s]\nk=2\n\0\0tail"s);
}

TEST_F(ProfileWriteTest, WritesGoThroughASymbolicLinkToItsTarget) {
  WriteHostFile(Host("drive_c/shared.ini"), "[a]\nx=1\n");
  // The target is relative to the link's own folder and so leads to drive_c/shared.ini.
  ASSERT_EQ(symlink("../shared.ini", WindowsFile("link.ini").c_str()), 0);
  EXPECT_EQ(WritePrivateProfileStringA("a", "x", "2", "link.ini"), 1);
  // A replacement put over the link's name would turn the link into a plain file and leave the
  // target with its old text.
  EXPECT_TRUE(fs::is_symlink(WindowsFile("link.ini")));
  EXPECT_EQ(ReadHostFile(Host("drive_c/shared.ini")), "[a]\nx=2\n");
}

TEST_F(ProfileWriteTest, WriteSectionReplacesItsKeys) {
  WriteHostFile(WindowsFile("w.ini"), "[Seq]\r\na=1\r\n; keep me\r\nb=2\r\n[Next]\r\nc=3\r\n");
  // The new keys go right below the header and the old ones disappear, while the comment stays.
  // The blanks before xls and before its equals sign are dropped, the one after it is kept, and
  // bare gains an equals sign.
  EXPECT_EQ(WritePrivateProfileSectionA("seq", "doc=1\0 xls = 2\0bare\0"s.c_str(), "w.ini"), 1);
  EXPECT_EQ(Content("w.ini"),
            "[Seq]\r\ndoc=1\r\nxls= 2\r\nbare=\r\n; keep me\r\n[Next]\r\nc=3\r\n");
  EXPECT_EQ(WritePrivateProfileSectionA("New", "k=v\0"s.c_str(), "w.ini"), 1);
  // One entry with a line break in it makes the whole call fail.
  EXPECT_EQ(WritePrivateProfileSectionA("Next", "ok=1\0bad\nkey=2\0"s.c_str(), "w.ini"), 0);
  // A null list removes the section with its header.
  EXPECT_EQ(WritePrivateProfileSectionA("Next", nullptr, "w.ini"), 1);
  EXPECT_EQ(Content("w.ini"), "[Seq]\r\ndoc=1\r\nxls= 2\r\nbare=\r\n; keep me\r\n[New]\r\nk=v\r\n");
  char buffer[64];
  // Reading drops the blank after the equals sign, so doc=1, xls=2 and bare= take 6 bytes each
  // with their NULs, 18 in all.
  EXPECT_EQ(GetPrivateProfileSectionA("seq", buffer, sizeof buffer, "w.ini"), 18u);
}

TEST_F(ProfileWriteTest, AWriterWaitsForTheLockAndGivesUpAfterTheWait) {
  WriteHostFile(WindowsFile("l.ini"), "[a]\nx=1\n");
  const int holder = open(WindowsFile(".l.ini.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(holder, 0);
  // flock belongs to the open file, not to the process, so this lock also holds off a writer in
  // the same process that opens the lock file itself.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  // A short wait, because this first write is meant to run into the limit.
  SetLockWait(std::chrono::milliseconds(200));
  // The name in capitals must lead to the same lock file, or the write would not wait at all.
  EXPECT_EQ(WritePrivateProfileStringA("a", "x", "2", "L.INI"), 0);
  EXPECT_EQ(LastError(), 32u);
  EXPECT_EQ(Content("l.ini"), "[a]\nx=1\n");

  // Released while the writer waits: the write goes through. The lock is released only once
  // the writer is seen pausing between its attempts, the one sleep on its way.
  SetLockWait(std::chrono::seconds(10));
  std::atomic<pid_t> writer_thread{0};
  // The call returns 0 or 1, so -1 means that it has not returned yet.
  std::atomic<int32_t> written{-1};
  std::thread writer([&] {
    // Stored before the write starts, since the main thread needs this id to look up the writer
    // under /proc.
    writer_thread = static_cast<pid_t>(syscall(SYS_gettid));
    written = WritePrivateProfileStringA("a", "x", "3", "l.ini");
  });
  const bool waiting = WaitUntil(std::chrono::seconds(10),
                                 [&] { return writer_thread != 0 && IsSleeping(writer_thread); });
  // Not an ASSERT: leaving the test here would destroy a thread that has not been joined, which
  // ends the whole program.
  EXPECT_TRUE(waiting);
  EXPECT_EQ(written, -1);  // still waiting for the lock
  flock(holder, LOCK_UN);
  writer.join();
  close(holder);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(Content("l.ini"), "[a]\nx=3\n");
}

}  // namespace
}  // namespace nb::profile::testing
