// The files_holder helper process.
#include "tests/platform/files/holder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

// Runs the helper as a child process with its standard input and output on two pipes. Start spawns
// it and collects its first line until a deadline; Stop closes the input, which is the signal to
// exit, and then reaps the child. The process id and the two pipe ends are kept between the calls,
// with -1 for none, so Stop may be called repeatedly and the destructor can rely on it.
extern char** environ;

namespace nb::files::testing {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative, because poll takes a negative timeout as waiting forever.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

HolderProcess::~HolderProcess() {
  Stop();
}

bool HolderProcess::Start(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 stay
  // open. If the child inherited the write end of its own input, it would never see that input
  // close.
  if (pipe2(in_pipe, O_CLOEXEC) != 0)
    return false;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<std::string> argv_text{NB_FILES_HOLDER};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers refer to the strings in argv_text, which must not change until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // With this copy still open, a child that died early would not give end of file on the read
  // below.
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  // The pipe ends are already in the members, so Stop still closes them.
  if (spawned != 0) {
    pid_ = -1;
    return false;
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  first_line_.clear();
  while (first_line_.find('\n') == std::string::npos) {
    pollfd wait_for{from_child_, POLLIN, 0};
    // One deadline covers all rounds, so output arriving in small pieces can't extend the wait.
    if (poll(&wait_for, 1, RemainingMs(deadline)) <= 0)
      break;
    char buffer[128];
    const ssize_t got = read(from_child_, buffer, sizeof buffer);
    if (got <= 0)
      break;
    first_line_.append(buffer, static_cast<std::size_t>(got));
  }
  if (const std::size_t end = first_line_.find('\n'); end != std::string::npos) {
    first_line_.resize(end);
  }
  return first_line_ == "ready";
}

void HolderProcess::Stop() {
  if (to_child_ >= 0)
    close(to_child_);
  to_child_ = -1;
  if (pid_ > 0) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // Zero means still running; an error ends the loop as well.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        // After SIGKILL a blocking wait is needed to leave no zombie.
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  pid_ = -1;
  if (from_child_ >= 0)
    close(from_child_);
  from_child_ = -1;
}

}  // namespace nb::files::testing
