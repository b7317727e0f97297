// This process's DDE state and the dispatcher that turns the broker's events into handler calls
// from the message loop.
#include "platform/dde/process_state.h"

#include <unistd.h>

#include <memory>
#include <utility>

#include "platform/base/ansi.h"
#include "platform/dde/dde_protocol.h"
#include "platform/win32/pump.h"

namespace nb::dde::detail {
namespace {

// Frames from the broker enter at Dispatch, which decodes them by type and passes each event to a
// function that finds its conversation or service in the shared ProcessState and runs the handler
// kept there, or, for a transaction's outcome, stores the status. That state belongs to one
// connection, identified by the broker's pid and the client id. Attach records this pair and
// installs Dispatch; until it has, Dispatch drops whatever arrives. Current compares the pair with
// the live connection and wipes the state once they differ, while State starts afresh in a forked
// child.
std::unique_ptr<ProcessState>& Slot() {
  static std::unique_ptr<ProcessState> state;
  return state;
}

// Drops what was tied to the lost connection without running any closed or disconnect handler. The
// pid stays, since the process is the same; a client_id of 0 marks the state as unbound, which
// Current tests.
void Forget(ProcessState& state) {
  state.server_pid = 0;
  state.client_id = 0;
  state.conversations.clear();
  state.services.clear();
  state.awaited.clear();
  state.results.clear();
}

// Empty when the payload does not decode; Dispatch then ignores the frame.
template <typename Event>
std::optional<Event> Decode(const desktop::Frame& frame) {
  return desktop::DecodePayload<Event>(frame.payload);
}

// Handlers are copied before they run: they may end the conversation or service they belong to.
void OnValue(const desktop::DdeValueEvent& event) {
  ProcessState& state = State();
  auto conversation = state.conversations.find(event.conversation);
  if (conversation == state.conversations.end())
    return;  // terminated meanwhile
  // Links are keyed by the lower-cased item, so "JobNotify" and "JOBNOTIFY" share one link; the
  // handler still gets the spelling the event carries.
  auto link = conversation->second.advise.find(AsciiLower(event.item));
  if (link == conversation->second.advise.end() || !link->second)
    return;
  const Conversation::ValueHandler handler = link->second;
  handler(event.item, event.value);
}

void OnClientEnded(uint32_t conversation_id) {
  ProcessState& state = State();
  auto conversation = state.conversations.find(conversation_id);
  if (conversation == state.conversations.end())
    return;
  // Moved out and erased before the call, so the handler finds the conversation already gone and a
  // repeated end event finds nothing: it runs at most once.
  const std::function<void()> on_closed = std::move(conversation->second.on_closed);
  state.conversations.erase(conversation);
  if (on_closed)
    on_closed();
}

void OnConnect(const desktop::DdeConnectEvent& event) {
  ProcessState& state = State();
  auto service = state.services.find(event.service_id);
  if (service == state.services.end())
    return;
  // Recorded before the handler runs, so a handler that looks at the service's conversations
  // already finds this one.
  service->second.conversations.insert(event.conversation);
  const auto on_connect = service->second.handlers.on_connect;
  if (on_connect)
    on_connect(ConnectInfo{event.conversation, event.topic, event.client_pid});
}

void OnServerEnded(const desktop::DdeServerEndedEvent& event) {
  ProcessState& state = State();
  auto service = state.services.find(event.service_id);
  if (service == state.services.end())
    return;
  service->second.conversations.erase(event.conversation);
  const auto on_disconnect = service->second.handlers.on_disconnect;
  if (on_disconnect)
    on_disconnect(event.conversation);
}

// Tells the broker a handler's answer to an execute or a poke (unless it is for later).
void SendAnswer(uint32_t transaction, ExecuteAnswer answer) {
  if (answer == ExecuteAnswer::kLater)
    return;
  if (desktop::Connection* connection = desktop::OpenProcessConnection()) {
    // A broken connection ends the conversation anyway; the client hears of that.
    (void)connection->Notify(
        desktop::DdeAnswerExecuteRequest{transaction, answer == ExecuteAnswer::kAcknowledge});
  }
}

// As the old runtime: no handler, no deal (a service unregistered meanwhile: the broker has
// failed the transaction already).
void OnExecute(const desktop::DdeExecuteEvent& event) {
  ProcessState& state = State();
  auto service = state.services.find(event.service_id);
  if (service == state.services.end())
    return;
  const auto on_execute = service->second.handlers.on_execute;
  ExecuteAnswer answer = ExecuteAnswer::kRefuse;
  if (on_execute)
    answer =
        on_execute(ExecuteCall{event.conversation, event.transaction, event.topic, event.command});
  // The handler may have destroyed the service, leaving the iterator dangling, so only the event
  // is used from here on.
  SendAnswer(event.transaction, answer);
}

// Takes the same path as an execute: without a handler the poke is refused, and for an unknown
// service no answer is sent.
void OnPoke(const desktop::DdePokeEvent& event) {
  ProcessState& state = State();
  auto service = state.services.find(event.service_id);
  if (service == state.services.end())
    return;
  const auto on_poke = service->second.handlers.on_poke;
  ExecuteAnswer answer = ExecuteAnswer::kRefuse;
  if (on_poke)
    answer = on_poke(
        PokeCall{event.conversation, event.transaction, event.topic, event.item, event.value});
  SendAnswer(event.transaction, answer);
}

void Dispatch(const desktop::Frame& frame) {
  if (!Current())
    return;
  switch (frame.type) {
    case desktop::kDdeValueEvent:
      if (auto event = Decode<desktop::DdeValueEvent>(frame))
        OnValue(*event);
      return;
    case desktop::kDdeExecuteResultEvent:
      if (auto event = Decode<desktop::DdeExecuteResultEvent>(frame)) {
        ProcessState& state = State();
        // Only awaited transactions get a result stored; an outcome nobody waits for is dropped,
        // so results does not pile up entries. No handler runs here.
        if (state.awaited.count(event->transaction) != 0)
          state.results[event->transaction] = event->status;
      }
      return;
    case desktop::kDdeClientEndedEvent:
      if (auto event = Decode<desktop::DdeClientEndedEvent>(frame))
        OnClientEnded(event->conversation);
      return;
    case desktop::kDdeConnectEvent:
      if (auto event = Decode<desktop::DdeConnectEvent>(frame))
        OnConnect(*event);
      return;
    case desktop::kDdeExecuteEvent:
      if (auto event = Decode<desktop::DdeExecuteEvent>(frame))
        OnExecute(*event);
      return;
    case desktop::kDdePokeEvent:
      if (auto event = Decode<desktop::DdePokeEvent>(frame))
        OnPoke(*event);
      return;
    case desktop::kDdeServerEndedEvent:
      if (auto event = Decode<desktop::DdeServerEndedEvent>(frame))
        OnServerEnded(*event);
      return;
    default:
      return;  // a newer server's event: not ours to guess at
  }
}

}  // namespace

// In a forked child the old state is destroyed and replaced, so a reference obtained before the
// fork must not be used there afterwards.
ProcessState& State() {
  std::unique_ptr<ProcessState>& slot = Slot();
  if (!slot || slot->pid != getpid()) {
    // First use, or a forked child: the parent's conversations are not this process's.
    slot = std::make_unique<ProcessState>();
    slot->pid = getpid();
  }
  return *slot;
}

// More than a test: a mismatch also clears the state. With pid 410 and client 3 recorded, a
// connection to a broker with pid 522 gives false and forgets all conversations and services, even
// if the client id is 3 again.
bool Current() {
  ProcessState& state = State();
  const desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection != nullptr && state.client_id != 0 &&
      connection->server_pid() == state.server_pid && connection->client_id() == state.client_id) {
    return true;
  }
  if (state.client_id != 0)
    Forget(state);
  return false;
}

Result<desktop::Connection*> Attach() {
  Result<desktop::Connection*> connection = win32::Desktop();
  if (!connection.ok())
    return connection.error();
  if (!Current()) {
    ProcessState& state = State();
    // Current has already cleared anything stale, so the new pair is recorded over an empty state.
    state.server_pid = connection.value()->server_pid();
    state.client_id = connection.value()->client_id();
    // The range begins at the event numbers, so the request types below them do not reach
    // Dispatch.
    win32::SetDesktopEventHandler(static_cast<uint16_t>(desktop::kDdeFirst + desktop::kEventBase),
                                  desktop::kDdeLast, Dispatch);
  }
  return connection;
}

// Turns a failed call into a run-time error. Broker statuses that already are run-time error
// numbers keep their code; without_desktop is the code to report when there is no connection, and
// 0 passes the original failure on. With 282, for example, a missing desktop reads as no partner.
RtError FromCall(const RtError& failure, int without_desktop) {
  switch (failure.code) {
    case desktop::kDdeOutOfMemory:
    case desktop::kDdeNoMoreChannels:
    case desktop::kDdeNoPartner:
    case desktop::kDdeChannelLocked:
    case desktop::kDdeRefused:
    case desktop::kDdeTimedOut:
    case desktop::kDdePartnerQuit:
      return MakeRtError(failure.code);
    case desktop::kInvalidParameter:
      return MakeRtError(kErrInvalidCall);
    case desktop::kDdeAlreadyExists:
      // 183 is a window system number rather than a run-time error, so it carries its own text.
      return RtError{desktop::kDdeAlreadyExists, "DDE service name already registered"};
    case desktop::kErrNotConnected:
      return without_desktop == 0 ? failure : MakeRtError(without_desktop);
    case desktop::kErrTimeout:
      return MakeRtError(kErrDdeTimeout);
    default:
      return failure;
  }
}

}  // namespace nb::dde::detail
