// desktopd's timers: actions due at points of the monotonic clock, run in order of due time (and
// of setting, for equal times). Cancelling takes a timer out at once, so a module that sets and
// cancels a timer per message leaves nothing behind for the loop to walk.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <unordered_map>

#include "platform/desktop/server_module.h"

namespace nb::desktop::server {

class TimerQueue {
 public:
  using TimerId = ServerContext::TimerId;

  TimerId Add(Clock::time_point when, std::function<void()> action);
  // No effect on a timer that has run or was cancelled.
  void Cancel(TimerId id);
  // Runs every timer due at now, those that the actions set for now or earlier included. An
  // action may set and cancel timers.
  void RunDue(Clock::time_point now);
  // Milliseconds until the earliest timer is due, rounded up (0 when one is due), at most
  // longest; longest when none is set.
  int MillisecondsUntilNext(Clock::time_point now, int longest) const;
  // Timers set and not yet run or cancelled.
  std::size_t size() const { return timers_.size(); }

 private:
  using Order = std::multimap<Clock::time_point, TimerId>;
  struct Pending {
    Order::iterator place;
    std::function<void()> action;
  };

  TimerId next_id_ = 1;
  Order order_;
  std::unordered_map<TimerId, Pending> timers_;
};

}  // namespace nb::desktop::server
