// A private desktop for one test: desktopd on its own socket in a fresh folder under /tmp, and
// filter_peer processes on it that the test drives line by line. Every wait is bounded; a peer
// that does not answer in time, or dies, fails the test instead of hanging it; the processes end
// with the test process even when it is killed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/window_numbers.h"

namespace nb::supportlib::testing {

inline constexpr std::chrono::seconds kAnswerTimeout{10};

// The built library, as the peers load it.
std::string LibraryPath();

// A WM_COMMAND that reached one of a peer's windows.
struct PostedCommand {
  uint32_t window = 0;
  uint32_t identifier = 0;
  uint32_t code = 0;
  uint32_t control = 0;
};

// One filter_peer process. Commands and their answers as filter_peer's header lists them.
class Peer {
 public:
  // Starts filter_peer with NB_DESKTOP set to desktop_socket and waits for its "ready".
  static std::unique_ptr<Peer> Start(const std::string& desktop_socket);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  pid_t pid() const { return pid_; }

  // Sends a command and returns its answer ("" when none came in time, with a test failure).
  // WM_COMMAND reports that come meanwhile are kept for TakeCommands.
  std::string Call(const std::string& command);
  // The handle a "create" answered (0 on failure), and the style the desktop recorded.
  uint32_t Create(const std::string& window_class, uint32_t style, uint32_t parent,
                  uint32_t identifier, const std::string& caption,
                  uint32_t* recorded_style = nullptr);
  // "result N" of a library command.
  int32_t CallForResult(const std::string& command);

  // Every WM_COMMAND reported up to now: a sync first makes sure that whatever the peer did
  // before is in.
  std::vector<PostedCommand> TakeCommands();

  // Closes its input and waits (bounded) for it to end; kills it when it does not. True when
  // it ended by itself with exit status 0 (the sanitizers make it fail on a fault they found).
  bool Stop();
  // Kills it at once (SIGKILL), as a crash would, and reaps it; it counts as ended on purpose.
  void Crash();

 private:
  Peer() = default;
  std::optional<std::string> ReadLine(std::chrono::steady_clock::time_point deadline);
  std::string NextAnswer();

  pid_t pid_ = -1;
  int to_peer_ = -1;
  int from_peer_ = -1;
  bool ended_cleanly_ = false;
  std::string buffered_;
  std::deque<PostedCommand> commands_;
};

// The fixture: a scratch folder, desktopd on <scratch>/desktop/socket, NB_DESKTOP and NB_WORLD
// set for this process while it lives, peers started on demand and stopped at the end.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new peer on this desktop; with load, it has loaded the library already. NULL (with a
  // test failure) when it did not start.
  Peer* StartPeer(bool load = true);
  // A peer with the library, started with NB_DESKTOP naming a socket nobody serves.
  Peer* StartPeerWithoutDesktop();
  // Ends desktopd (bounded wait).
  void StopDesktop();
  pid_t desktop_pid() const { return desktop_pid_; }

  std::string scratch_;
  std::string socket_;

 private:
  Peer* Keep(std::unique_ptr<Peer> peer, bool load);
  pid_t desktop_pid_ = -1;
  std::vector<std::unique_ptr<Peer>> peers_;
};

// Window styles the tests use.
inline constexpr uint32_t kPopup = wnd::kWsPopup;
inline constexpr uint32_t kChild = wnd::kWsChild;
inline constexpr uint32_t kVisible = wnd::kWsVisible;
inline constexpr uint32_t kSystemModal = wnd::kDsSysModal;
inline constexpr uint32_t kOverlapped = wnd::kWsOverlappedWindow;

}  // namespace nb::supportlib::testing
