// Test support for the desktop: scratch world, private desktopd, watchdog, helper processes.
#include "tests/support/desktop_world.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win32/pump.h"
#include "tests/support/descriptor_leaks.h"

// Runs each desktop test against a desktopd of its own in a scratch world. SetUp sets the
// environment, spawns the server and waits until its socket accepts a connection; TearDown checks
// for leaked descriptors, stops the server and removes the world. Child drives further programs
// through two pipes, one line at a time. Both rest on Spawn and Reap, and descriptors are opened
// close-on-exec so that a started program receives just the ones handed to it. Waits for programs
// and conditions have deadlines, with an alarm behind them.
extern char** environ;

namespace nb::desktop::testing {
namespace {

// When alarm runs out, the default action of SIGALRM ends the test process.
constexpr unsigned kWatchdogSeconds = 90;

// Never negative, because poll takes a negative timeout as "wait forever".
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Tries a real connection, since a socket file can exist before anyone listens on it. The address
// starts zeroed and at most size - 1 bytes are copied, so the path stays NUL-terminated.
bool CanConnect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A negative descriptor leaves that stream inherited. The copies dup2 makes are not close-on-exec,
// so they survive into the program while the close-on-exec originals vanish. The first argument
// must be a path, as posix_spawn does not search PATH. Returns -1 when the program cannot be
// started.
pid_t Spawn(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd, int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  if (stdout_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  if (stderr_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  // posix_spawn wants pointers to writable text; args points into this copy, which must stay
  // unchanged until the call is done.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& arg : copy)
    args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for a child to end; kills it when it outlives the limit.
int Reap(pid_t pid, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // A normal exit gives its own status, death by a signal 128 plus its number (SIGTERM, 15, gives
  // 143), and a child that had to be killed here gives -1.
  int status = 0;
  while (Clock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  // Collects the killed child, which would otherwise remain as a zombie.
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace

// The condition is tested before the clock, so it is tried at least once even with a zero limit,
// and once more after the last sleep.
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (cond())
      return true;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// For a blocked thread the kernel's file starts with the number of the system call it sleeps in.
// The file is opened anew on every try to get the current state.
bool WaitUntilThreadPolls(pid_t tid, std::chrono::milliseconds limit) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  return WaitFor(
      [&] {
        std::ifstream file(path);
        long number = -1;
        if (!(file >> number))
          return false;  // "running", or unreadable
#ifdef SYS_poll
        if (number == SYS_poll)
          return true;
#endif
        // Checked as well because some architectures have no poll system call and the C library
        // uses ppoll instead.
        return number == SYS_ppoll;
      },
      limit);
}

// Kills a program that was not stopped, so a test that fails early leaves no process behind.
Child::~Child() {
  if (pid_ > 0)
    Kill();
  if (to_child_ >= 0)
    close(to_child_);
  if (from_child_ >= 0)
    close(from_child_);
}

// The child gets the read end of one pipe and the write end of the other. Close-on-exec keeps the
// opposite ends out of it; holding the write end of its own input, it would never see that input
// end.
bool Child::Start(const std::vector<std::string>& argv) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
    return false;
  pid_ = Spawn(argv, in_pipe[0], out_pipe[1], -1);
  // The parent must drop the child's ends: while it kept a write end of the output pipe, ReadLine
  // could not see end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  return pid_ > 0;
}

// One read may bring several lines or part of one, so the surplus waits in buffer_ for the next
// call. The limit covers the whole line, not each read. A last piece without a newline is not
// returned.
std::optional<std::string> Child::ReadLine(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    pollfd wait_for{from_child_, POLLIN, 0};
    if (poll(&wait_for, 1, RemainingMs(deadline)) <= 0)
      return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(from_child_, chunk, sizeof chunk);
    if (n <= 0)
      return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

// The limit is shared by all the lines read. The matching line is returned and not stored, while
// those passed over stay in seen_ in order, also when the wait fails.
std::optional<std::string> Child::WaitLine(const std::string& prefix,
                                           std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    std::optional<std::string> line =
        ReadLine(std::chrono::milliseconds(std::max(1, RemainingMs(deadline))));
    if (!line)
      return std::nullopt;
    if (line->rfind(prefix, 0) == 0)
      return line;
    seen_.push_back(*line);
  }
}

// Looks only at lines WaitLine has already put aside; it never reads from the pipe.
std::optional<std::string> Child::TakeSeen(const std::string& prefix) {
  for (auto at = seen_.begin(); at != seen_.end(); ++at) {
    if (at->rfind(prefix, 0) == 0) {
      std::string line = *at;
      seen_.erase(at);
      return line;
    }
  }
  return std::nullopt;
}

bool Child::Send(const std::string& line) {
  const std::string text = line + "\n";
  // A partial write counts as failure.
  return write(to_child_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Returns -1 when nothing is running. The output pipe stays open, so lines the program wrote
// before it ended can still be read.
int Child::Stop(std::chrono::milliseconds limit) {
  if (pid_ <= 0)
    return -1;
  if (to_child_ >= 0) {
    // End of input is the child's cue to finish, so this has to come before the wait.
    close(to_child_);
    to_child_ = -1;
  }
  const int status = Reap(pid_, limit);
  // Forgotten once collected, because the system may give the number to another process, which
  // Kill would then hit.
  pid_ = -1;
  return status;
}

void Child::Kill() {
  if (pid_ <= 0)
    return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string DesktopTest::BinPath(const std::string& name) {
  return std::string(NB_BIN_DIR) + "/" + name;
}

void DesktopTest::SetUp() {
  alarm(kWatchdogSeconds);  // a hung test dies instead of stalling the run
  char pattern[] = "/tmp/nb-desktop-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  socket_path_ = root_ + "/desktop/socket";
  // Must be set before the spawn, as the server takes its environment from this process.
  setenv("NB_WORLD", root_.c_str(), 1);
  unsetenv("NB_DESKTOP");
  const int log = open((root_ + "/desktopd.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // A lifeline: should this process die, the server's standard input ends and it stops too.
  int lifeline[2];
  ASSERT_EQ(pipe2(lifeline, O_CLOEXEC), 0);
  server_pid_ = Spawn({BinPath("desktopd"), "--lifeline"}, lifeline[0], -1, log);
  // Only the write end is kept, and the server's standard input ends when that closes.
  close(lifeline[0]);
  lifeline_ = lifeline[1];
  close(log);
  ASSERT_GT(server_pid_, 0);
  ASSERT_TRUE(WaitFor([&] { return CanConnect(socket_path_); })) << ServerLog();
}

// Looks from two sides: a freshly started program reports what it inherited, and desktopd, which
// was started earlier, is inspected from outside.
void DesktopTest::ExpectNoDescriptorLeaks() {
  Child report;
  ASSERT_TRUE(report.Start({nb::testing::FdReportProgram()}));
  const std::optional<std::string> line = report.ReadLine();
  ASSERT_TRUE(line.has_value()) << "fd_report said nothing";
  EXPECT_THAT(nb::testing::LeaksInFdReport(*line), ::testing::IsEmpty())
      << "descriptors a child of the test inherited";
  EXPECT_EQ(report.Stop(), 0);
  if (server_pid_ > 0) {
    EXPECT_THAT(nb::testing::DescriptorsSharedWith(server_pid_), ::testing::IsEmpty())
        << "pipes and sockets of the test that desktopd holds";
  }
}

void DesktopTest::TearDown() {
  // Has to come before the reset, or connections that could have leaked would already be closed.
  ExpectNoDescriptorLeaks();
  win32::ResetProcessState();
  if (server_pid_ > 0) {
    kill(server_pid_, SIGTERM);
    // Demands a clean exit: a server that merely died of SIGTERM would give 143.
    EXPECT_EQ(Reap(server_pid_, std::chrono::seconds(5)), 0) << ServerLog();
  }
  // Closed only after the server has ended, so that SIGTERM and not the end of its input is what
  // stops it.
  if (lifeline_ >= 0)
    close(lifeline_);
  // Selects the overload that reports errors instead of throwing them.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  unsetenv("NB_WORLD");
  // Cancelled last, so the watchdog covers the cleanup too.
  alarm(0);
}

std::string DesktopTest::ServerLog() const {
  std::ifstream file(root_ + "/desktopd.log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Finds the first server's socket through NB_WORLD, which it inherits. The status is -1 when it is
// still running after five seconds and has to be killed.
std::pair<int, std::string> DesktopTest::RunSecondServer() {
  const std::string log_path = root_ + "/second.log";
  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = Spawn({BinPath("desktopd")}, -1, -1, log);
  close(log);
  const int status = Reap(pid, std::chrono::seconds(5));
  // Read after the process has ended, so the text is complete.
  std::ifstream file(log_path);
  std::stringstream text;
  text << file.rdbuf();
  return {status, text.str()};
}

}  // namespace nb::desktop::testing
