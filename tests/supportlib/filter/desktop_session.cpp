// The private desktop and the peers of the filter tests: processes started directly with
// posix_spawn, their standard input and output on pipes, every wait bounded by a deadline.
#include "tests/supportlib/filter/desktop_session.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/descriptor_leaks.h"

// Each test gets its own desktopd, started by SetUp and polled until its socket accepts a
// connection, and peers that the fixture owns and hands out as plain pointers. A command goes to a
// peer as one line on its input; lines are then read from its output until one is not a command
// report, and reports met on the way are queued for TakeCommands. TearDown inspects descriptors
// while the processes still run, then stops the peers before the desktop they use.
extern char** environ;

namespace nb::supportlib::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kDesktopd = std::string(NB_BIN_DIR) + "/desktopd";

// This process's environment with NB_DESKTOP replaced.
std::vector<std::string> EnvironmentWith(const std::string& desktop_socket) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The 11 characters compared include the equals sign, so a variable such as NB_DESKTOP_X is
    // kept. The old entry is dropped because a lookup that takes the first match would miss the
    // one appended below.
    if (std::strncmp(*entry, "NB_DESKTOP=", 11) != 0)
      variables.emplace_back(*entry);
  }
  variables.push_back("NB_DESKTOP=" + desktop_socket);
  return variables;
}

// The pointers lead into the strings' own buffers, so texts must outlive the result and stay
// unchanged; the closing null ends the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts a program directly (no shell), stdin/stdout on the given descriptors when they are not
// -1. The child is sent SIGTERM when this process ends, so that a test killed by its time-out
// leaves no desktop behind.
pid_t Spawn(std::vector<std::string> arguments, std::vector<std::string> environment, int input,
            int output) {
  // Both arrays are built before the fork because allocating memory is not async-signal-safe in
  // the child.
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  // Taken before the fork for the child to compare: if this process ended before prctl took
  // effect, no signal would come, and a different getppid tells the child to quit.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  // The child: only async-signal-safe calls until exec.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
    _exit(127);
  // dup2 leaves close-on-exec off on the copy, so pipe ends made with O_CLOEXEC reach the program
  // only as descriptors 0 and 1.
  if ((input >= 0 && dup2(input, STDIN_FILENO) < 0) ||
      (output >= 0 && dup2(output, STDOUT_FILENO) < 0))
    _exit(127);
  execve(argv[0], argv.data(), envp.data());
  // Reached only when execve failed; the parent still got a valid pid and learns of the failure
  // from exit status 127.
  _exit(127);
}

// Waits up to timeout for the child to end; kills and reaps it when it does not. True when it
// ended by itself with exit status 0.
bool ReapBounded(pid_t pid, std::chrono::milliseconds timeout) {
  // Zero and negative pids address groups of processes in waitpid and kill, so they are refused
  // here.
  if (pid <= 0)
    return false;
  const Clock::time_point deadline = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

bool CanConnect(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// A negative time-out would make poll wait without end, so a deadline already passed gives 0,
// which still lets poll report data that is waiting.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string LibraryPath() {
  return NB_OSAPP_LIBRARY;
}

std::unique_ptr<Peer> Peer::Start(const std::string& desktop_socket) {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
    return nullptr;
  std::unique_ptr<Peer> peer(new Peer());
  peer->pid_ = Spawn({NB_FILTER_PEER}, EnvironmentWith(desktop_socket), input[0], output[1]);
  // The child's ends are closed here at once: while this process held output[1], a peer that died
  // would never show as end of file on from_peer_.
  close(input[0]);
  close(output[1]);
  peer->to_peer_ = input[1];
  peer->from_peer_ = output[0];
  if (peer->pid_ < 0)
    return nullptr;
  const std::optional<std::string> ready = peer->ReadLine(Clock::now() + kAnswerTimeout);
  if (ready != std::optional<std::string>("ready"))
    return nullptr;
  return peer;
}

Peer::~Peer() {
  (void)Stop();
}

bool Peer::Stop() {
  if (pid_ < 0)
    return ended_cleanly_;
  if (to_peer_ >= 0)
    close(to_peer_);
  to_peer_ = -1;
  ended_cleanly_ = ReapBounded(pid_, std::chrono::seconds(5));
  pid_ = -1;
  if (from_peer_ >= 0)
    close(from_peer_);
  from_peer_ = -1;
  return ended_cleanly_;
}

void Peer::Crash() {
  if (pid_ < 0)
    return;
  kill(pid_, SIGKILL);
  (void)ReapBounded(pid_, std::chrono::seconds(5));
  // ReapBounded returns false for a death by signal. Setting true here makes the later Stop in
  // TearDown, which finds pid_ at -1 and returns this value, accept the intended crash.
  ended_cleanly_ = true;
  pid_ = -1;
  for (int* fd : {&to_peer_, &from_peer_}) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
}

// One read may bring several lines: from "ok\ncommand 7 5 0 9\n" this call returns "ok" and the
// rest stays in buffered_ for the next. An interrupted poll is retried with the time left; a
// time-out, an error or end of file gives nothing, even with half a line buffered.
std::optional<std::string> Peer::ReadLine(Clock::time_point deadline) {
  while (true) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    pollfd watched{from_peer_, POLLIN, 0};
    const int ready = poll(&watched, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return std::nullopt;
    char chunk[4096];
    const ssize_t count = read(from_peer_, chunk, sizeof chunk);
    if (count <= 0)
      return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(count));
  }
}

std::string Peer::NextAnswer() {
  // One deadline covers all the lines read below, so a stream of reports cannot prolong the wait.
  const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
  while (true) {
    std::optional<std::string> line = ReadLine(deadline);
    if (!line) {
      ADD_FAILURE() << "peer " << pid_ << " did not answer (it ended, or the time ran out)";
      return "";
    }
    if (line->rfind("command ", 0) != 0)
      return *line;
    // Skips the 8 characters of "command ": "command 7 5 0 9" gives window 7, identifier 5, code 0
    // and control 9.
    std::istringstream fields(line->substr(8));
    PostedCommand command;
    fields >> command.window >> command.identifier >> command.code >> command.control;
    commands_.push_back(command);
  }
}

std::string Peer::Call(const std::string& command) {
  const std::string line = command + "\n";
  if (to_peer_ < 0 ||
      write(to_peer_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ADD_FAILURE() << "cannot write to peer: " << command;
    return "";
  }
  return NextAnswer();
}

uint32_t Peer::Create(const std::string& window_class, uint32_t style, uint32_t parent,
                      uint32_t identifier, const std::string& caption, uint32_t* recorded_style) {
  char style_text[16];
  std::snprintf(style_text, sizeof style_text, "%x", style);
  const std::string answer =
      Call("create " + window_class + " " + style_text + " " + std::to_string(parent) + " " +
           std::to_string(identifier) + " " + (caption.empty() ? "-" : caption));
  std::istringstream fields(answer);
  std::string word;
  uint32_t handle = 0;
  std::string recorded;
  fields >> word >> handle >> recorded;
  EXPECT_EQ(word, "hwnd") << answer;
  EXPECT_NE(handle, 0u) << "creating " << window_class << " failed";
  // The style comes back in hexadecimal; a missing field is read as "0" because stoul throws on an
  // empty string.
  if (recorded_style != nullptr)
    *recorded_style =
        static_cast<uint32_t>(std::stoul(recorded.empty() ? "0" : recorded, nullptr, 16));
  return handle;
}

int32_t Peer::CallForResult(const std::string& command) {
  const std::string answer = Call(command);
  std::istringstream fields(answer);
  std::string word;
  // This value comes back when the answer has no second word, as with the empty answer after a
  // time-out, so it cannot pass for a 0 or -1.
  int32_t value = 0x7FFFFFFF;
  fields >> word >> value;
  EXPECT_EQ(word, "result") << command << " answered " << answer;
  return value;
}

std::vector<PostedCommand> Peer::TakeCommands() {
  // The pipe keeps order, so reports written before the sync answer are read first and queued by
  // NextAnswer on the way.
  EXPECT_EQ(Call("sync"), "sync");
  std::vector<PostedCommand> taken(commands_.begin(), commands_.end());
  commands_.clear();
  return taken;
}

void DesktopTest::SetUp() {
  // A peer that died must fail the test, not end it with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/nb-filter-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  scratch_ = pattern;
  socket_ = scratch_ + "/desktop/socket";
  setenv("NB_WORLD", scratch_.c_str(), 1);
  setenv("NB_DESKTOP", socket_.c_str(), 1);
  desktop_pid_ = Spawn({kDesktopd, "--socket", socket_}, EnvironmentWith(socket_), -1, -1);
  ASSERT_GT(desktop_pid_, 0) << "cannot start " << kDesktopd;
  const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
  while (!CanConnect(socket_)) {
    ASSERT_LT(Clock::now(), deadline) << "desktopd did not come up on " << socket_;
    // waitpid gives 0 while desktopd runs, so one that ended fails the test now instead of at the
    // deadline.
    ASSERT_EQ(waitpid(desktop_pid_, nullptr, WNOHANG), 0) << "desktopd ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void DesktopTest::TearDown() {
  // No pipe or socket of the test (a peer's pipes, its desktop connection) leaked into another
  // of its processes.
  for (const std::unique_ptr<Peer>& peer : peers_) {
    EXPECT_THAT(nb::testing::DescriptorsSharedWith(peer->pid()), ::testing::IsEmpty())
        << "pipes and sockets of the test that filter_peer " << peer->pid() << " holds";
  }
  if (desktop_pid_ > 0) {
    EXPECT_THAT(nb::testing::DescriptorsSharedWith(desktop_pid_), ::testing::IsEmpty())
        << "pipes and sockets of the test that desktopd holds";
  }
  for (const std::unique_ptr<Peer>& peer : peers_)
    EXPECT_TRUE(peer->Stop()) << "a filter_peer crashed, hung or reported a fault";
  peers_.clear();
  StopDesktop();
  unsetenv("NB_DESKTOP");
  unsetenv("NB_WORLD");
  std::error_code ignored;
  // TearDown also runs after a failed SetUp, where scratch_ is empty if mkdtemp made no folder.
  if (!scratch_.empty())
    std::filesystem::remove_all(scratch_, ignored);
}

void DesktopTest::StopDesktop() {
  if (desktop_pid_ <= 0)
    return;
  kill(desktop_pid_, SIGTERM);
  // Only exit status 0 counts, so desktopd must handle SIGTERM and exit; being ended by the signal
  // itself fails the test.
  EXPECT_TRUE(ReapBounded(desktop_pid_, std::chrono::seconds(5)))
      << "desktopd did not stop cleanly";
  desktop_pid_ = -1;
}

Peer* DesktopTest::Keep(std::unique_ptr<Peer> peer, bool load) {
  if (!peer) {
    ADD_FAILURE() << "filter_peer did not start";
    return nullptr;
  }
  if (load && peer->Call("load " + LibraryPath()) != "ok") {
    ADD_FAILURE() << "filter_peer did not load " << LibraryPath();
    return nullptr;
  }
  peers_.push_back(std::move(peer));
  // The pointer stays valid as peers_ grows, since the vector moves the owning pointers and not
  // the peers.
  return peers_.back().get();
}

Peer* DesktopTest::StartPeer(bool load) {
  return Keep(Peer::Start(socket_), load);
}

Peer* DesktopTest::StartPeerWithoutDesktop() {
  return Keep(Peer::Start(scratch_ + "/nobody/socket"), true);
}

}  // namespace nb::supportlib::testing
