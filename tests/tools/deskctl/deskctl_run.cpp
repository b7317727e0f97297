// Running deskctl from the tests, and box_peer processes.
#include "tests/tools/deskctl/deskctl_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

// Starts deskctl as a child process, collects its two output streams until both end or the limit
// passes, and turns the result into a ToolRun. BoxPeer drives a helper process by lines of text:
// Launch comes first, then each ShowBox is followed by an Answer once the box has been dealt with.
// The child gets environ as it stands at the call, so an NB_DESKTOP set by a fixture reaches
// deskctl.
extern char** environ;

namespace nb::desktop::testing {

std::vector<std::string> ToolRun::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

ToolRun Deskctl(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  ToolRun run;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> argv{std::string(NB_BIN_DIR) + "/deskctl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv)
    pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends must go, or the reads below would never see end of file
  // after deskctl exits.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }
  const Clock::time_point deadline = Clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0 && Clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Both pipes are polled together so that deskctl cannot block on a full one while the other is
    // read. The timeout is at least 1 ms: left can round down to 0 or turn negative as the
    // deadline passes, and a negative timeout makes poll wait forever.
    if (poll(fds, 2, static_cast<int>(std::max<long long>(left, 1))) <= 0)
      continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
        continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, and the closing loop below skips them.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0)
      close(fd.fd);
  }
  int status = 0;
  if (open_pipes > 0)
    kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  // A deskctl ended by a signal also gives -1, even when both streams had finished.
  run.status = open_pipes == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Hex(HWND hwnd) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
  return text;
}

bool BoxPeer::Launch() {
  return Start({NB_BOX_PEER}) && WaitLine("ready").has_value();
}

bool BoxPeer::ShowBox(unsigned type, const std::string& title, const std::string& text,
                      bool owned) {
  return Send("box " + std::to_string(type) + (owned ? " 1 " : " 0 ") + title + "|" + text);
}

int BoxPeer::Answer(std::chrono::milliseconds limit) {
  const std::optional<std::string> line = WaitLine("answer ", limit);
  // Seven is the length of "answer ", so "answer 7" yields 7, which is IDNO.
  return line ? std::stoi(line->substr(7)) : -1;
}

HWND WaitForBox(const std::string& title) {
  HWND box = nullptr;
  WaitFor([&] {
    box = FindWindowA("#32770", title.c_str());
    return box != nullptr && IsWindowVisible(box);
  });
  return box;
}

}  // namespace nb::desktop::testing
