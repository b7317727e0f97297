// Test support for the desktop: a scratch world with its own desktopd (so tests run in
// parallel), a watchdog that ends a hung test, and helper processes driven over pipes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nb::desktop::testing {

using Clock = std::chrono::steady_clock;

// Polls cond until it holds or the time is up; true when it held.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// Waits (bounded) until thread tid of this process sleeps in poll: a call that waits there for
// the desktop's answer (NbWaitForProcessIdle, ...) has sent its request. True when it does.
bool WaitUntilThreadPolls(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A started program with its standard input and output on pipes (standard error inherited).
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Start(const std::vector<std::string>& argv);
  // The next output line, waiting at most limit.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads lines until one starts with prefix (the lines before it are kept in seen()).
  std::optional<std::string> WaitLine(const std::string& prefix,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Takes the first line kept in seen() that starts with prefix.
  std::optional<std::string> TakeSeen(const std::string& prefix);
  bool Send(const std::string& line);
  // Closes its input, waits (bounded) for it to exit, kills it when it does not.
  int Stop(std::chrono::milliseconds limit = std::chrono::seconds(5));
  void Kill();
  pid_t pid() const { return pid_; }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
  std::vector<std::string> seen_;
};

// A fresh world (NB_WORLD) with a desktopd serving its default socket for the fixture's life.
// When a test ends, its children must not have inherited its descriptors: a child started then
// gets none beyond 0-2, and desktopd holds none of the test's pipes or sockets.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts another desktopd on the same socket; its exit status and error output.
  std::pair<int, std::string> RunSecondServer();
  std::string ServerLog() const;
  static std::string BinPath(const std::string& name);
  // The leak checks TearDown makes, while the test's connection and pipes are still open.
  void ExpectNoDescriptorLeaks();

  std::string root_;
  std::string socket_path_;
  pid_t server_pid_ = -1;
  int lifeline_ = -1;  // the server's standard input: it stops when this closes
};

}  // namespace nb::desktop::testing
