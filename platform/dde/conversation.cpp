// The client side of DDE: initiating, advise links, requests, executes and pokes with their
// modal wait, terminating; link topics and link time-outs.
#include <algorithm>
#include <utility>

#include "platform/base/ansi.h"
#include "platform/dde/dde.h"
#include "platform/dde/dde_protocol.h"
#include "platform/dde/process_state.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace nb::dde {
namespace {

using Clock = std::chrono::steady_clock;
namespace desktop = nb::desktop;

// How often a long wait looks at the Esc key (one round trip to the desktop each time).
constexpr std::chrono::milliseconds kEscapeCheckEvery{100};
// The broker ends an execute or a poke at its time-out; this much later the client stops waiting on
// its own (a desktop that stopped answering).
constexpr std::chrono::seconds kBrokerGrace{2};

bool EscapeHeld() {
  // The high bit says the key is down at this moment; the low bit, which can be left from an
  // earlier press, is masked out.
  return (static_cast<unsigned short>(GetAsyncKeyState(VK_ESCAPE)) & 0x8000u) != 0;
}

Status FromStatus(uint32_t status) {
  if (status == desktop::kOk)
    return Ok();
  // A status that arrived in an event is wrapped as a call error, so it is translated in the same
  // way as a failed call.
  return detail::FromCall(RtError{static_cast<int>(status), "DDE"}, kErrDdePartnerQuit);
}

// Waits in a modal loop for the result of a transaction the broker ends at most `limit` from now.
Status WaitForResult(uint32_t transaction, std::chrono::milliseconds limit) {
  detail::ProcessState& state = detail::State();
  const auto arrived = [&state, transaction] {
    return state.results.count(transaction) != 0 || !detail::Current();
  };
  // With a limit of 5 s the broker's own time-out result is due at about 5 s and this wait gives
  // up at 7 s, so normally the broker decides.
  const Clock::time_point backstop = Clock::now() + limit + kBrokerGrace;
  bool first_slice = true;
  for (;;) {
    if (!detail::Current())
      return MakeRtError(kErrDdePartnerQuit);
    // Looked up before the clock and the Esc key, so a result that is already here wins over both.
    if (auto result = state.results.find(transaction); result != state.results.end())
      return FromStatus(result->second);
    const Clock::time_point now = Clock::now();
    if (now >= backstop)
      return MakeRtError(kErrDdeTimeout);
    // Esc is not tested on the first pass, so a key still held from before does not end the wait
    // before any message was pumped. Nothing is sent to the broker on Esc: the owner may still
    // carry out the command.
    if (!first_slice && EscapeHeld())
      return MakeRtError(kErrDdeEscape);
    first_slice = false;
    // The last slice is cut short at the backstop, so the wait does not overrun it.
    const Clock::time_point slice_end = std::min(backstop, now + kEscapeCheckEvery);
    // A false return once the slice is over just means that nothing arrived, and the loop goes on;
    // a false return before that means the pump was stopped.
    if (!win32::PumpUntil(arrived, slice_end) && Clock::now() < slice_end)
      return MakeRtError(kErrDdeTimeout);  // WM_QUIT: it stays posted for the outer loop
  }
}

// The outcome of an execute or poke the broker has (or has not) opened as a transaction.
Status AwaitTransaction(const Result<desktop::DdeTransactionReply>& opened,
                        std::chrono::milliseconds limit) {
  // No transaction was opened, so there is nothing to wait for or to clean up.
  if (!opened.ok())
    return detail::FromCall(opened.error(), kErrDdePartnerQuit);
  const uint32_t transaction = opened->transaction;
  // Entered before the pump runs, because the result can arrive in its very first messages.
  detail::State().awaited.insert(transaction);
  Status outcome = WaitForResult(transaction, limit);
  detail::ProcessState& state = detail::State();
  // Both entries go whatever the outcome, Esc and time-out included, so an abandoned wait leaves
  // nothing behind.
  state.awaited.erase(transaction);
  state.results.erase(transaction);
  return outcome;
}

}  // namespace

// Turns tenths of a second into a duration, reading negative 16-bit values as unsigned: 50 gives 5
// s, -1 becomes 65535 and gives 6553.5 s, and -32768 becomes 32768. Anything below that range or
// above 65535 is held at 65535; 0 stays 0.
std::chrono::milliseconds LinkTimeoutDuration(int tenths) {
  constexpr int kLongest = 65535;
  int count = tenths;
  if (tenths < 0)
    count = tenths >= -32768 ? tenths + 65536 : kLongest;
  return std::chrono::milliseconds(int64_t{std::min(count, kLongest)} * 100);
}

std::optional<LinkTopic> ParseLinkTopic(std::string_view text) {
  // The first bar separates the two, as a service name cannot contain one: "App|a|b" is service
  // "App" with topic "a|b".
  const std::size_t bar = text.find('|');
  // Both parts must be non-empty, so "App", "|topic" and "App|" are all refused.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == text.size())
    return std::nullopt;
  return LinkTopic{std::string(text.substr(0, bar)), std::string(text.substr(bar + 1))};
}

Result<std::unique_ptr<Conversation>> Conversation::Initiate(std::string_view service,
                                                             std::string_view topic) {
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return MakeRtError(kErrDdeNoPartner);  // no desktop: nobody to answer
  Result<desktop::DdeInitiateReply> reply = connection.value()->Call(
      desktop::DdeInitiateRequest{std::string(service), std::string(topic)});
  if (!reply.ok())
    return detail::FromCall(reply.error(), kErrDdeNoPartner);
  std::unique_ptr<Conversation> conversation(new Conversation());
  conversation->id_ = reply->conversation;
  // Names come from the reply, so they show the spelling the owner registered and not the
  // caller's.
  conversation->service_ = reply->service;
  conversation->topic_ = reply->topic;
  conversation->server_pid_ = reply->server_pid;
  // This entry is what makes open() true; without it the methods below would treat the new
  // conversation as ended.
  detail::State().conversations[reply->conversation] = detail::ClientConversation{};
  return conversation;
}

// Destroying the object ends the conversation; Terminate does nothing if it is over already.
Conversation::~Conversation() {
  (void)Terminate();
}

bool Conversation::open() const {
  // Openness is read from the process state, not from a flag in the object, so it turns false as
  // soon as the entry is removed there.
  return detail::Current() && detail::State().conversations.count(id_) != 0;
}

void Conversation::SetClosedHandler(std::function<void()> on_closed) {
  // On a conversation that has already ended the handler is discarded, not called.
  if (!open())
    return;
  detail::State().conversations.at(id_).on_closed = std::move(on_closed);
}

Result<std::optional<std::string>> Conversation::Advise(std::string_view item,
                                                        ValueHandler on_value, bool with_data) {
  if (!open())
    return MakeRtError(kErrDdePartnerQuit);
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return MakeRtError(kErrDdePartnerQuit);
  Result<desktop::DdeValueReply> reply =
      connection.value()->Call(desktop::DdeAdviseRequest{id_, std::string(item), true, with_data});
  if (!reply.ok())
    return detail::FromCall(reply.error(), kErrDdePartnerQuit);
  // No event is dispatched during a call: the conversation is still there.
  detail::State().conversations.at(id_).advise[AsciiLower(item)] = std::move(on_value);
  // An empty optional means that the item has no value yet, as opposed to one that is an empty
  // string.
  if (!reply->has_value)
    return std::optional<std::string>();
  return std::optional<std::string>(std::move(reply->value));
}

Status Conversation::StopAdvise(std::string_view item) {
  if (!open())
    return Ok();
  // The handler goes first, so it is gone even if the call to the broker fails.
  detail::State().conversations.at(id_).advise.erase(AsciiLower(item));
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return Ok();
  Result<desktop::DdeValueReply> reply =
      connection.value()->Call(desktop::DdeAdviseRequest{id_, std::string(item), false, true});
  // If the conversation has ended, its links went with it, which is what the caller wanted.
  if (!reply.ok() && reply.code() != static_cast<int>(desktop::kDdePartnerQuit))
    return detail::FromCall(reply.error(), kErrDdePartnerQuit);
  return Ok();
}

Result<std::string> Conversation::Request(std::string_view item) {
  if (!open())
    return MakeRtError(kErrDdePartnerQuit);
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return MakeRtError(kErrDdePartnerQuit);
  Result<desktop::DdeValueReply> reply =
      connection.value()->Call(desktop::DdeRequestRequest{id_, std::string(item)});
  // The broker answers from the values it holds, so this does not wait for the partner and needs
  // no modal loop.
  if (!reply.ok())
    return detail::FromCall(reply.error(), kErrDdePartnerQuit);
  return std::move(reply->value);
}

Status Conversation::Execute(std::string_view command, int link_timeout) {
  if (!open())
    return MakeRtError(kErrDdePartnerQuit);
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return MakeRtError(kErrDdePartnerQuit);
  // The same limit goes to the broker and to the local wait. The broker may shorten its own but
  // does not lengthen it, so it should not still be waiting when this side gives up.
  const std::chrono::milliseconds limit = LinkTimeoutDuration(link_timeout);
  return AwaitTransaction(connection.value()->Call(desktop::DdeExecuteRequest{
                              id_, std::string(command), static_cast<uint32_t>(limit.count())}),
                          limit);
}

Status Conversation::Poke(std::string_view item, std::string_view value, int link_timeout) {
  if (!open())
    return MakeRtError(kErrDdePartnerQuit);
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return MakeRtError(kErrDdePartnerQuit);
  const std::chrono::milliseconds limit = LinkTimeoutDuration(link_timeout);
  // Messages are pumped during the wait and handlers may run, so the arguments are copied into the
  // request beforehand and no member is used afterwards.
  return AwaitTransaction(
      connection.value()->Call(desktop::DdePokeRequest{id_, std::string(item), std::string(value),
                                                       static_cast<uint32_t>(limit.count())}),
      limit);
}

Status Conversation::Terminate() {
  if (!open())
    return Ok();
  // Erased before the call, so open() is already false while the broker is told, and a second
  // Terminate returns at once.
  detail::State().conversations.erase(id_);
  // Without a connection there is nobody to tell, and the local end is enough.
  if (desktop::Connection* connection = desktop::OpenProcessConnection()) {
    // Already ended by the partner, or the connection broke: over either way.
    (void)connection->Call(desktop::DdeTerminateRequest{id_, false});
  }
  return Ok();
}

}  // namespace nb::dde
