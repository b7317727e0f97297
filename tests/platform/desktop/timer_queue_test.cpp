// desktopd's timer queue on a clock the test moves: due order, cancelled timers neither run nor
// stay behind (a module sets and cancels one per key), actions that set and cancel timers, and the
// loop's wait until the next one.
#include "platform/desktop/timer_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace nb::desktop::server {
namespace {

using std::chrono::milliseconds;

class TimerQueueTest : public ::testing::Test {
 protected:
  TimerQueue::TimerId Note(milliseconds after, std::string name) {
    return queue_.Add(start_ + after, [this, name] { ran_.push_back(name); });
  }

  const Clock::time_point start_ = Clock::now();
  TimerQueue queue_;
  std::vector<std::string> ran_;
};

TEST_F(TimerQueueTest, RunsDueTimersInDueOrderThenSettingOrder) {
  Note(milliseconds(30), "c");
  Note(milliseconds(10), "a");
  Note(milliseconds(20), "b1");
  Note(milliseconds(20), "b2");
  Note(milliseconds(50), "later");
  queue_.RunDue(start_ + milliseconds(5));
  EXPECT_TRUE(ran_.empty());
  queue_.RunDue(start_ + milliseconds(30));
  EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b1", "b2", "c"}));
  EXPECT_EQ(queue_.size(), 1u);
}

TEST_F(TimerQueueTest, CancelledTimersNeitherRunNorAccumulate) {
  // An acknowledgement timer per key, each cancelled when its key is acknowledged.
  for (int key = 0; key < 100000; ++key)
    queue_.Cancel(Note(milliseconds(5), "key " + std::to_string(key)));
  EXPECT_EQ(queue_.size(), 0u);
  Note(milliseconds(20), "short");
  EXPECT_EQ(queue_.MillisecondsUntilNext(start_, 60000), 21);
  queue_.RunDue(start_ + milliseconds(20));
  EXPECT_EQ(ran_, (std::vector<std::string>{"short"}));
  EXPECT_EQ(queue_.size(), 0u);
  // Cancelling one that ran, or again, or one never set, changes nothing.
  const TimerQueue::TimerId kept = Note(milliseconds(40), "kept");
  queue_.Cancel(kept - 1);
  queue_.Cancel(kept + 1000);
  queue_.RunDue(start_ + milliseconds(40));
  EXPECT_EQ(ran_.back(), "kept");
}

TEST_F(TimerQueueTest, ActionsMaySetAndCancelTimers) {
  TimerQueue::TimerId doomed = 0;
  queue_.Add(start_ + milliseconds(10), [&] {
    ran_.push_back("first");
    queue_.Cancel(doomed);
    queue_.Add(start_ + milliseconds(15), [&] { ran_.push_back("set by first"); });
    queue_.Add(start_ + milliseconds(99), [&] { ran_.push_back("not yet"); });
  });
  doomed = Note(milliseconds(12), "doomed");
  queue_.RunDue(start_ + milliseconds(20));
  EXPECT_EQ(ran_, (std::vector<std::string>{"first", "set by first"}));
  EXPECT_EQ(queue_.size(), 1u);
}

TEST_F(TimerQueueTest, WaitUntilTheNextTimer) {
  struct Case {
    const char* name;
    int due_in_ms;  // < 0: no timer
    int expected;
  };
  const Case cases[] = {
      {"none set", -1, 60000},
      {"due now", 0, 0},
      {"ahead", 10, 11},
      {"beyond the longest", 90000, 60000},
  };
  for (const Case& c : cases) {
    TimerQueue queue;
    if (c.due_in_ms >= 0)
      queue.Add(start_ + milliseconds(c.due_in_ms), [] {});
    EXPECT_EQ(queue.MillisecondsUntilNext(start_, 60000), c.expected) << c.name;
  }
  TimerQueue overdue;
  overdue.Add(start_, [] {});
  EXPECT_EQ(overdue.MillisecondsUntilNext(start_ + milliseconds(5), 60000), 0);
  // A cancelled earlier timer does not shorten the wait.
  TimerQueue queue;
  queue.Cancel(queue.Add(start_ + milliseconds(1), [] {}));
  queue.Add(start_ + milliseconds(500), [] {});
  EXPECT_EQ(queue.MillisecondsUntilNext(start_, 60000), 501);
}

}  // namespace
}  // namespace nb::desktop::server
