// desktopd's timer queue: an order by due time, and the pending actions by id with their place
// in that order, so a cancel removes both.
#include "platform/desktop/timer_queue.h"

#include <utility>

namespace nb::desktop::server {

TimerQueue::TimerId TimerQueue::Add(Clock::time_point when, std::function<void()> action) {
  const TimerId id = next_id_++;
  // Equal times keep the order of setting: a multimap inserts after its equals.
  const Order::iterator place = order_.emplace(when, id);
  timers_.emplace(id, Pending{place, std::move(action)});
  return id;
}

void TimerQueue::Cancel(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end())
    return;
  order_.erase(found->second.place);
  timers_.erase(found);
}

void TimerQueue::RunDue(Clock::time_point now) {
  while (!order_.empty() && order_.begin()->first <= now) {
    auto found = timers_.find(order_.begin()->second);
    std::function<void()> action = std::move(found->second.action);
    order_.erase(order_.begin());
    timers_.erase(found);
    action();
  }
}

int TimerQueue::MillisecondsUntilNext(Clock::time_point now, int longest) const {
  if (order_.empty())
    return longest;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(order_.begin()->first - now).count();
  if (left <= 0)
    return 0;
  return left >= longest ? longest : static_cast<int>(left) + 1;
}

}  // namespace nb::desktop::server
