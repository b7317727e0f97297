// Starting and stopping a benchmark's private desktop and its peer process.
#include "bench/support/private_desktop.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/win32/pump.h"

// Start makes a scratch folder, exports it through NB_WORLD and returns once the spawned desktopd
// accepts a connection. StartPeer then forks a child, which inherits that variable, and takes one
// value back from it through a pipe. Stop ends the peer before desktopd and removes the folder
// last; it can run twice, as each step resets its field.
extern char** environ;

namespace nb::bench {
namespace {

// Waits (up to 10 s) until the desktop's socket takes connections.
bool WaitForSocket(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    // Each try takes a new socket, since a socket whose connect failed can't portably be reused.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (ok)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void Reap(pid_t& pid, int signal_number) {
  // The guard matters: kill with -1 would signal every process this user may signal.
  if (pid > 0) {
    kill(pid, signal_number);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

}  // namespace

bool PrivateDesktop::Start(const char* desktopd_path, std::string_view name) {
  std::string pattern = "/tmp/nb-bench-" + std::string(name) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    return false;
  world_ = pattern;
  setenv("NB_WORLD", world_.c_str(), 1);
  char* args[] = {const_cast<char*>(desktopd_path), nullptr};
  if (posix_spawn(&desktopd_, desktopd_path, nullptr, nullptr, args, environ) != 0) {
    // A failed spawn leaves the pid unspecified; -1 makes Stop skip it and still remove the
    // folder.
    desktopd_ = -1;
    return false;
  }
  return WaitForSocket(world_ + "/desktop/socket");
}

std::optional<uint32_t> PrivateDesktop::StartPeer(void (*run)(int report_fd)) {
  int report[2];
  if (pipe(report) != 0)
    return std::nullopt;
  peer_ = fork();
  if (peer_ == 0) {
    close(report[0]);
    run(report[1]);
    _exit(0);
  }
  // With the parent's write end closed, a peer that dies unreported gives end of file, not an
  // endless read.
  close(report[1]);
  uint32_t value = 0;
  const bool got = peer_ > 0 && read(report[0], &value, sizeof value) == sizeof value;
  close(report[0]);
  if (!got)
    return std::nullopt;
  return value;
}

void PrivateDesktop::Stop() {
  nb::win32::ResetProcessState();
  Reap(peer_, SIGKILL);
  Reap(desktopd_, SIGTERM);
  if (!world_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(world_, ignored);
    world_.clear();
  }
}

void ReportReady(int report_fd, uint32_t value) {
  if (write(report_fd, &value, sizeof value) != sizeof value)
    _exit(1);
  close(report_fd);
}

}  // namespace nb::bench
