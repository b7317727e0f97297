// The desktop thread's hub: reads the desktop every few milliseconds, keeps the latest state and
// the recent changes as numbered live-channel messages, and runs the page's input on the
// desktop thread (the connection is used from one thread only). HTTP threads wait on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/result.h"
#include "platform/desktop/client.h"
#include "tools/deskview/desktop_view.h"

namespace deskview {

class Hub {
 public:
  explicit Hub(nb::desktop::Connection& connection, std::chrono::milliseconds period)
      : connection_(connection), period_(period) {}

  // The desktop loop: until Stop, or until the desktop goes away (then an error).
  nb::Status Run();
  void Stop();

  // For a live channel: appends to out what comes after message `next` (server-sent events
  // text), first the whole state when next is 0 or its messages were dropped, and moves next
  // on. Waits up to limit for something new; false once the hub has ended (out may then hold the
  // last message, saying why).
  bool Follow(uint64_t& next, std::string& out, std::chrono::milliseconds limit);

  // Runs input on the desktop thread and waits for its outcome (bounded).
  nb::Status Do(const Input& input, std::chrono::milliseconds limit);

 private:
  struct Message {
    uint64_t seq;
    std::string text;
  };
  struct Job {
    Input input;
    bool done = false;
    nb::Status result;
  };
  void Publish(const DesktopState& state, const std::vector<Change>& changes);
  void RunJobs();

  nb::desktop::Connection& connection_;
  const std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable jobs_changed_;
  bool stopping_ = false;
  bool ended_ = false;
  uint64_t last_seq_ = 0;
  std::string snapshot_;  // the whole state as the message numbered last_seq_
  std::deque<Message> recent_;
  std::deque<std::shared_ptr<Job>> jobs_;  // shared: a caller that gave up may go first
};

}  // namespace deskview
