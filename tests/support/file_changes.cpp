// Test helpers for file changes and settled stamps (file_changes.h).
#include "tests/support/file_changes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/base/file_stamp.h"

namespace nb::testing {
namespace {

// Changes files through plain host calls and tells when a file's stamp has settled, so cache tests
// can time their changes. A file is either overwritten in place, keeping its inode, or replaced by
// a rename, which gives it a new one. This limit bounds both the wait for a stamp and the wait for
// a child.
constexpr auto kLongestWait = std::chrono::seconds(10);

// Writes from offset 0 and leaves any bytes beyond the text; a short write counts as failure.
bool WriteAll(int fd, std::string_view text) {
  return pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace

bool WaitUntilSettled(const std::string& host_path) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  while (std::chrono::steady_clock::now() < deadline) {
    // Read before the stat, so that a change landing between the two is not judged against a later
    // time.
    const timespec before = CoarseNow();
    struct stat st {};
    if (stat(host_path.c_str(), &st) == 0 && IsSettled(st, before))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool StillUnsettled(const std::string& host_path) {
  const timespec before = CoarseNow();
  struct stat st {};
  return stat(host_path.c_str(), &st) == 0 && !IsSettled(st, before);
}

bool OverwriteInPlace(const std::string& host_path, std::string_view text) {
  const int fd = open(host_path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = WriteAll(fd, text);
  return close(fd) == 0 && written;
}

bool ReplaceByRename(const std::string& host_path, std::string_view text) {
  const std::string temp = host_path + ".replacement";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  const bool written = WriteAll(fd, text);
  // Renames only after a complete write and a clean close. The temporary file lies in the same
  // directory, so the rename swaps the file in one step.
  return close(fd) == 0 && written && std::rename(temp.c_str(), host_path.c_str()) == 0;
}

bool PutBackModificationTime(const std::string& host_path, const struct stat& before) {
  // The access time goes back as well, but the kernel still moves the change time to now.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  return utimensat(AT_FDCWD, host_path.c_str(), times, 0) == 0;
}

int WaitForChild(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // No such child to wait for, so looping on would be pointless.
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

}  // namespace nb::testing
