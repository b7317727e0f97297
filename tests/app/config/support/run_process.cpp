// Direct process start with posix_spawn, pipes read with poll() until a deadline.
#include "tests/app/config/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Starts a child process with its output and error tied to two pipes, gathers what arrives there,
// and then reaps the child. The environment and argument lists are built as strings first and
// turned into null-terminated pointer arrays for posix_spawn. One deadline covers both the reading
// loop and the wait after it; whichever passes it first kills the child and sets timed_out, which
// makes the final waitpid block. Failures before the start come back in error with started still
// false.
extern char** environ;

namespace nb::testing {
namespace {

std::vector<std::string> ChangedEnvironment(const std::vector<EnvChange>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    bool replaced = false;
    for (const EnvChange& change : changes) {
      // Comparing with the equals sign included keeps longer names apart: a change of PATH drops
      // PATH=/bin but leaves PATH_X=1.
      if (text.compare(0, change.first.size() + 1, change.first + "=") == 0)
        replaced = true;
    }
    if (!replaced)
      env.push_back(text);
  }
  for (const EnvChange& change : changes) {
    if (change.second)
      env.push_back(change.first + "=" + *change.second);
  }
  return env;
}

// The pointers lead into the strings of texts, so that vector must outlive them and stay
// unchanged; the closing null marks the end for posix_spawn.
std::vector<char*> PointersOf(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseBoth(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0)
      close(fds[i]);
    fds[i] = -1;
  }
}

}  // namespace

std::string BinPath(const std::string& name) {
  const char* dir = std::getenv("NB_BIN_DIR");
#ifdef NB_BIN_DIR
  if (dir == nullptr || *dir == '\0')
    dir = NB_BIN_DIR;
#endif
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<EnvChange>& env_changes,
                         const std::string& working_folder, std::chrono::milliseconds timeout) {
  ProcessResult result;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    // errno is read before the closes below, which may overwrite it.
    result.error = std::string("pipe: ") + std::strerror(errno);
    CloseBoth(out_pipe);
    CloseBoth(err_pipe);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_CLOEXEC closes the original pipe ends at exec; the copies made by dup2 do not carry the flag
  // and stay open in the child.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  if (!working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChangedEnvironment(env_changes);
  std::vector<char*> arg_pointers = PointersOf(args);
  std::vector<char*> env_pointers = PointersOf(env);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                  env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or read would not report the end of the output even after
  // the child has closed its own.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    result.error = "posix_spawn " + argv[0] + ": " + std::strerror(spawned);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast cuts off parts of a millisecond, so 0.9 ms left counts as 0 and ends the loop here.
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file or a real error: the -1 makes poll skip this entry and keeps the clean-up
        // loop from closing it again.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0)
      close(fd.fd);
  }
  // The child may outlive its pipes: poll for its end until the same deadline, then kill it.
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, result.timed_out ? 0 : WNOHANG);
    if (done == pid)
      break;
    if (done < 0 && errno != EINTR)
      break;
    if (!result.timed_out && std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      // In the next round waitpid blocks, since timed_out is now set; SIGKILL cannot be caught, so
      // the wait is for the kill to take effect.
      continue;
    }
    if (done == 0)
      poll(nullptr, 0, 5);
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace nb::testing
