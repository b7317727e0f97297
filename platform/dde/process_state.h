// The DDE state of this process: its conversations (as a client) with their handlers, its
// services with theirs, and the execute and poke results that have arrived; the dispatcher of DDE
// events from the message loop; the desktop connection it lives on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/base/result.h"
#include "platform/dde/dde.h"
#include "platform/desktop/client.h"

namespace nb::dde::detail {

struct ClientConversation {
  std::map<std::string, Conversation::ValueHandler> advise;  // folded item
  std::function<void()> on_closed;
};

struct OfferedService {
  Service::Handlers handlers;
  std::set<uint32_t> conversations;
};

struct ProcessState {
  pid_t pid = 0;
  // The connection the ids below belong to (a new one means they are gone).
  uint32_t server_pid = 0;
  uint32_t client_id = 0;
  std::unordered_map<uint32_t, ClientConversation> conversations;  // open ones only
  std::unordered_map<uint32_t, OfferedService> services;
  std::set<uint32_t> awaited;                      // executes and pokes being waited for
  std::unordered_map<uint32_t, uint32_t> results;  // transaction -> status, once arrived
};

// The state (made anew in a forked child). Its ids are valid only while Current() holds.
ProcessState& State();

// True when the process's desktop connection is open and the one the state was built on;
// otherwise the state is emptied (its conversations and services went with the old one).
bool Current();

// The desktop connection (opened when needed), with the DDE dispatcher installed in the
// message loop.
Result<desktop::Connection*> Attach();

// A run-time error for a failed broker call: its status as a run-time error; a lost or missing
// desktop as `without_desktop` (0: as it is); a reply that never came as 286.
RtError FromCall(const RtError& failure, int without_desktop);

}  // namespace nb::dde::detail
