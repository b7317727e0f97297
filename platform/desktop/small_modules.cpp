// desktopd's clipboard (text) and idle tracking (which processes wait for input with nothing
// queued, and requests that wait for a process to do so).
#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {
namespace {

// Keeps one clipboard text for the whole desktop, and holds back replies to wait requests until
// the process they name goes idle. Idle reports set a flag on the reporting connection, and each
// wait is judged from those flags by pid. A wait that can't be settled at once is stored under its
// own key and ends by an idle report, the loss of a connection or its timer, whichever comes
// first.
constexpr uint32_t kMaxIdleWaitMs = 24u * 3600u * 1000u;

}  // namespace

void ClipboardModule::OnMessage(ClientConn& client, const Frame& frame) {
  switch (frame.type) {
    case kSetClipboard: {
      std::optional<SetClipboardRequest> request =
          context_.Decode<SetClipboardRequest>(client, frame);
      if (!request)
        return;
      text_ = std::move(request->text);
      context_.ReplyOk(client, frame, Empty{});
      return;
    }
    case kGetClipboard:
      if (!context_.Decode<GetClipboardRequest>(client, frame))
        return;
      // The flag tells a clipboard never set from one set to empty text, since both send an empty
      // string.
      context_.ReplyOk(client, frame, ClipboardReply{text_.has_value(), text_.value_or("")});
      return;
    default:
      context_.Drop(client, "unknown clipboard message type " + std::to_string(frame.type));
  }
}

// One process may have several connections: a single idle one makes it idle, and it is busy only
// when none of them is.
IdleModule::ProcessState IdleModule::StateOf(uint32_t pid, const ClientConn* leaving) const {
  ProcessState state = ProcessState::kAbsent;
  for (ClientConn* client : context_.Clients()) {
    if (client == leaving || static_cast<uint32_t>(client->pid) != pid)
      continue;
    if (client->idle)
      return ProcessState::kIdle;
    state = ProcessState::kBusy;
  }
  return state;
}

void IdleModule::Answer(uint64_t waiter_key, uint32_t outcome) {
  auto found = waiters_.find(waiter_key);
  if (found == waiters_.end())
    return;
  // Copied because the erase destroys the stored waiter, whose fields are still needed for the
  // reply.
  const Waiter waiter = found->second;
  waiters_.erase(found);
  if (waiter.timer != 0)
    context_.CancelTimer(waiter.timer);
  if (ClientConn* client = context_.FindClient(waiter.client_id))
    context_.SendReply(*client, kWaitIdle, waiter.request_id, kOk,
                       EncodePayload(ValueReply{outcome}));
}

void IdleModule::Reconsider(uint32_t pid, const ClientConn* leaving) {
  const ProcessState state = StateOf(pid, leaving);
  if (state == ProcessState::kBusy)
    return;
  // Keys are gathered first because Answer erases from waiters_, which would invalidate the loop's
  // iterator.
  std::vector<uint64_t> answered;
  for (const auto& [key, waiter] : waiters_) {
    if (waiter.pid == pid)
      answered.push_back(key);
  }
  for (uint64_t key : answered)
    Answer(key, state == ProcessState::kIdle ? kIdleReady : kIdleNoProcess);
}

void IdleModule::OnMessage(ClientConn& client, const Frame& frame) {
  switch (frame.type) {
    case kIdleReport: {
      std::optional<IdleReportRequest> note = context_.Decode<IdleReportRequest>(client, frame);
      if (!note)
        return;
      // An idle report written before the client read everything sent to it is out of date.
      if (note->idle && note->frames_received < client.frames_sent)
        return;
      client.idle = note->idle;
      if (client.idle)
        Reconsider(static_cast<uint32_t>(client.pid), nullptr);
      return;
    }
    case kWaitIdle: {
      std::optional<WaitIdleRequest> request = context_.Decode<WaitIdleRequest>(client, frame);
      if (!request)
        return;
      const ProcessState state = StateOf(request->pid, nullptr);
      if (state == ProcessState::kIdle) {
        context_.ReplyOk(client, frame, ValueReply{kIdleReady});
        return;
      }
      // wait_for_connect matters only here: once stored, such a waiter also gets kIdleNoProcess if
      // the process connects and then goes away.
      if (state == ProcessState::kAbsent && !request->wait_for_connect) {
        context_.ReplyOk(client, frame, ValueReply{kIdleNoProcess});
        return;
      }
      const uint64_t key = next_waiter_key_++;
      Waiter waiter;
      waiter.client_id = client.id;
      waiter.request_id = frame.request_id;
      waiter.pid = request->pid;
      waiter.wait_for_connect = request->wait_for_connect;
      // A request for 100000000 ms is cut to 86400000.
      const uint32_t limit = std::min(request->timeout_ms, kMaxIdleWaitMs);
      waiter.timer =
          context_.AddTimer(Clock::now() + std::chrono::milliseconds(limit), [this, key] {
            auto found = waiters_.find(key);
            if (found != waiters_.end()) {
              // The timer has already fired, so zero keeps Answer from cancelling it.
              found->second.timer = 0;
              Answer(key, kIdleTimedOut);
            }
          });
      waiters_.emplace(key, waiter);
      return;
    }
    default:
      context_.Drop(client, "unknown idle message type " + std::to_string(frame.type));
  }
}

void IdleModule::OnClientReady(ClientConn& client) {
  // A new connection counts as busy until its first accepted idle report, so connecting alone
  // answers no waiter.
  client.idle = false;
}

void IdleModule::OnClientGone(ClientConn& client) {
  std::vector<uint64_t> orphaned;
  for (const auto& [key, waiter] : waiters_) {
    if (waiter.client_id == client.id)
      orphaned.push_back(key);
  }
  for (uint64_t key : orphaned) {
    if (waiters_[key].timer != 0)
      context_.CancelTimer(waiters_[key].timer);
    waiters_.erase(key);
  }
  // Passing the client as leaving keeps its own flag from counting; another connection with the
  // same pid can still keep the process present.
  Reconsider(static_cast<uint32_t>(client.pid), &client);
}

}  // namespace nb::desktop::server
