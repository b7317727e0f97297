// The desktop loop, the live channel's messages and the input queue (hub.h).
#include "tools/deskview/hub.h"

namespace deskview {
namespace {

// Turns repeated desktop readings into numbered messages and runs input between the readings, all
// on the thread that calls Run. HTTP threads meet it only under mutex_: Follow waits on changed_
// for messages, and Do queues a Job and waits on jobs_changed_ for its result. Numbers grow by one
// per message, which lets a channel tell what it has missed.
constexpr std::size_t kKeptMessages = 2000;

// Formats one server-sent event; the blank line at the end is what makes the browser deliver it.
// The data must hold no line break, as that would end the data field early.
std::string EventText(const std::string& name, uint64_t seq, const std::string& data) {
  return "event: " + name + "\nid: " + std::to_string(seq) + "\ndata: " + data + "\n\n";
}

}  // namespace

nb::Status Hub::Run() {
  DesktopState shown;
  bool first = true;
  auto next_read = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Wakes for a stop, for queued input, or when the next reading is due, so input does not
      // wait out the period.
      jobs_changed_.wait_until(lock, next_read, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_)
        break;
    }
    RunJobs();
    // Woken early by input: with a 40 ms period, a job at 10 ms runs at once and the reading still
    // waits for 40 ms.
    if (std::chrono::steady_clock::now() < next_read)
      continue;
    next_read = std::chrono::steady_clock::now() + period_;
    nb::Result<DesktopState> state = ReadDesktop(connection_);
    if (!state.ok()) {
      std::lock_guard lock(mutex_);
      ended_ = true;
      ++last_seq_;
      recent_.push_back({last_seq_, EventText("ended", last_seq_, "{}")});
      changed_.notify_all();
      // Jobs still queued will not run any more, so their callers get the desktop's error now
      // instead of waiting for their limit.
      for (const std::shared_ptr<Job>& job : jobs_) {
        job->done = true;
        job->result = state.error();
      }
      jobs_.clear();
      jobs_changed_.notify_all();
      return state.error();
    }
    const std::vector<Change> changes = first ? std::vector<Change>{} : Diff(shown, state.value());
    if (first || !changes.empty())
      Publish(state.value(), changes);
    shown = std::move(state.value());
    first = false;
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
  return nb::Ok();
}

void Hub::Stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  jobs_changed_.notify_all();
  changed_.notify_all();
}

// The snapshot text is built before the lock is taken, to keep HTTP threads from waiting on it.
void Hub::Publish(const DesktopState& state, const std::vector<Change>& changes) {
  std::string snapshot = StateJson(state);
  std::lock_guard lock(mutex_);
  for (const Change& change : changes) {
    ++last_seq_;
    recent_.push_back({last_seq_, EventText(change.event, last_seq_, change.data)});
  }
  if (changes.empty())
    ++last_seq_;  // the first reading: a state to start from
  while (recent_.size() > kKeptMessages)
    recent_.pop_front();
  // Carries the number of the last change it already includes, so a channel that starts from it
  // goes on with the next one.
  snapshot_ = EventText("snapshot", last_seq_, snapshot);
  changed_.notify_all();
}

bool Hub::Follow(uint64_t& next, std::string& out, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit,
                    [&] { return stopping_ || ended_ || (last_seq_ > 0 && next <= last_seq_); });
  if (last_seq_ > 0 && next <= last_seq_) {
    // True when nothing after next has been dropped. If the oldest kept message is 501, a channel
    // at 501 gets the single messages, and one at 400 gets the snapshot.
    const bool kept = next > 0 && !recent_.empty() && recent_.front().seq <= next;
    if (!kept) {
      out += snapshot_;
      next = last_seq_ + 1;
      for (const Message& message : recent_) {
        if (ended_ && message.seq == last_seq_)
          out += message.text;  // why the channel ends
      }
    } else {
      for (const Message& message : recent_) {
        if (message.seq >= next)
          out += message.text;
      }
      next = last_seq_ + 1;
    }
  }
  return !(stopping_ || ended_);
}

nb::Status Hub::Do(const Input& input, std::chrono::milliseconds limit) {
  auto job = std::make_shared<Job>();
  job->input = input;
  std::unique_lock lock(mutex_);
  if (stopping_ || ended_)
    return nb::RtError{nb::desktop::kErrNotConnected, "the desktop went away"};
  jobs_.push_back(job);
  jobs_changed_.notify_all();
  if (!jobs_changed_.wait_for(lock, limit, [&] { return job->done; })) {
    // Removes a job that has not started. If RunJobs has already taken it, there is nothing to
    // erase and the input is still carried out; the shared pointer keeps the Job alive for that.
    std::erase(jobs_, job);
    return nb::RtError{nb::desktop::kErrTimeout, "the desktop did not answer in time"};
  }
  return job->result;
}

void Hub::RunJobs() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty())
        return;
      job = jobs_.front();
      jobs_.pop_front();
    }
    // Runs without the lock, so channels and new input are not held up while the desktop answers.
    nb::Status result = Act(connection_, job->input);
    std::lock_guard lock(mutex_);
    job->result = std::move(result);
    job->done = true;
    jobs_changed_.notify_all();
  }
}

}  // namespace deskview
