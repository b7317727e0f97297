// The DDE messages between desktopd's broker and its clients (message numbers in
// platform/desktop/protocol.h, range 0x0800), and the limits both ends hold to.
//
// A service (registered by one process, its owner) answers to a set of topics. A client
// initiates a conversation on (service, topic); the broker gives it an id and tells the owner.
// Item values live in the broker: the owner posts a new value of (topic, item), the broker keeps
// it and sends it to every conversation on that topic with an advise link on the item; requests
// are answered from what it keeps. An execute or a poke (a value the client sends for an item)
// goes to the owner, whose answer (or the broker's time-out) comes back to the client as a result
// event; both are transactions, answered and ended alike. Names are compared ignoring the case of
// A-Z. Reply statuses are the run-time error numbers (282 no partner, 285 refused, 286 time-out,
// 291 the partner quit, ...) or the window system's (87 invalid parameter, 183 already exists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/protocol.h"
#include "platform/desktop/wire.h"

namespace nb::desktop {

// ---- limits ----
inline constexpr std::size_t kDdeMaxName = 255;  // service, topic and item names
inline constexpr std::size_t kDdeMaxValue =
    32 * 1024;  // an item value, poked or posted, or a command
inline constexpr std::size_t kDdeMaxServicesPerClient = 8;
inline constexpr std::size_t kDdeMaxTopicsPerService = 64;
inline constexpr std::size_t kDdeMaxStoredPerService = 1024 * 1024;  // names and values kept
inline constexpr std::size_t kDdeMaxConversationsPerClient = 128;
inline constexpr std::size_t kDdeMaxAdvisePerConversation = 64;
inline constexpr std::size_t kDdeMaxPendingPerConversation =
    8;  // executes and pokes awaiting an answer
inline constexpr uint32_t kDdeMaxTimeoutMs = 65535u * 100u;  // the longest link time-out

// ---- statuses (besides kOk, kInvalidParameter) ----
enum DdeStatus : uint32_t {
  kDdeOutOfMemory = 7,                              // a limit above
  kDdeAlreadyExists = errors::kErrorAlreadyExists,  // the service name is taken
  kDdeNoMoreChannels = 281,                         // too many conversations
  kDdeNoPartner = 282,                              // no such service and topic
  kDdeChannelLocked = 284,  // too many transactions waiting on one conversation
  kDdeRefused = 285,        // the owner refused, or the item has no value
  kDdeTimedOut = 286,       // the owner did not answer in time
  kDdePartnerQuit = 291,    // the conversation is over (or was never this client's)
};

// ---- a service's owner ----
struct DdeServiceReply {
  uint32_t service_id = 0;
  NB_FIELDS(service_id)
};
// Registers a service answering to the given topics (at least one).
struct DdeRegisterServiceRequest {
  static constexpr uint16_t kType = kDdeRegisterService;
  using Reply = DdeServiceReply;
  std::string name;
  std::vector<std::string> topics;
  NB_FIELDS(name, topics)
};
// Ends the service and every conversation on it (the clients are told).
struct DdeUnregisterServiceRequest {
  static constexpr uint16_t kType = kDdeUnregisterService;
  using Reply = Empty;
  uint32_t service_id = 0;
  NB_FIELDS(service_id)
};
// Adds a topic, or removes it (ending its conversations and forgetting its values).
struct DdeSetTopicRequest {
  static constexpr uint16_t kType = kDdeSetTopic;
  using Reply = Empty;
  uint32_t service_id = 0;
  std::string topic;
  bool present = true;
  NB_FIELDS(service_id, topic, present)
};
struct DdeCountReply {
  uint32_t count = 0;
  NB_FIELDS(count)
};
// A new value of an item; reply count: the advise links it was sent to.
struct DdePostValueRequest {
  static constexpr uint16_t kType = kDdePostValue;
  using Reply = DdeCountReply;
  uint32_t service_id = 0;
  std::string topic;
  std::string item;
  std::string value;
  NB_FIELDS(service_id, topic, item, value)
};
// A new value of an item, as DdePostValueRequest but not answered, so that a stream of values
// goes out without a round trip each; the broker handles them in order, with the other messages
// of the owner. A value the broker refuses is counted on its service and told by the next
// DdeFlushPostsRequest; a value for a service that is no more is lost (the flush says 87).
struct DdeStreamValueRequest {
  static constexpr uint16_t kType = kDdeStreamValue;
  using Reply = void;
  uint32_t service_id = 0;
  std::string topic;
  std::string item;
  std::string value;
  NB_FIELDS(service_id, topic, item, value)
};
struct DdeFlushReply {
  uint32_t refused = 0;       // streamed values refused since the last flush
  uint32_t first_status = 0;  // the status the first of them was refused with
  NB_FIELDS(refused, first_status)
};
// Answered once every value streamed before it is handled (and sent to the advise links): how
// many were refused since the last flush, which then starts the count again.
struct DdeFlushPostsRequest {
  static constexpr uint16_t kType = kDdeFlushPosts;
  using Reply = DdeFlushReply;
  uint32_t service_id = 0;
  NB_FIELDS(service_id)
};
// The owner's answer to an execute or poke event (by its transaction). Answers to transactions
// that have timed out are ignored.
struct DdeAnswerExecuteRequest {
  static constexpr uint16_t kType = kDdeAnswerExecute;
  using Reply = void;
  uint32_t transaction = 0;
  bool accepted = false;
  NB_FIELDS(transaction, accepted)
};

struct DdeServiceInfo {
  std::string name;
  uint32_t owner_pid = 0;
  std::vector<std::string> topics;
  NB_FIELDS(name, owner_pid, topics)
};
struct DdeServiceListReply {
  std::vector<DdeServiceInfo> services;
  bool truncated = false;  // more than one reply frame holds
  NB_FIELDS(services, truncated)
};
// Every service of the desktop, in registration order.
struct DdeListServicesRequest {
  static constexpr uint16_t kType = kDdeListServices;
  using Reply = DdeServiceListReply;
  NB_NO_FIELDS
};

// ---- a conversation's client ----
struct DdeInitiateReply {
  uint32_t conversation = 0;
  std::string service;  // as the owner spelled them
  std::string topic;
  uint32_t server_pid = 0;
  NB_FIELDS(conversation, service, topic, server_pid)
};
struct DdeInitiateRequest {
  static constexpr uint16_t kType = kDdeInitiate;
  using Reply = DdeInitiateReply;
  std::string service;
  std::string topic;
  NB_FIELDS(service, topic)
};
// Ends a conversation; by its client, or (as_server) by the owner of its service. The other
// side is told.
struct DdeTerminateRequest {
  static constexpr uint16_t kType = kDdeTerminate;
  using Reply = Empty;
  uint32_t conversation = 0;
  bool as_server = false;
  NB_FIELDS(conversation, as_server)
};
struct DdeValueReply {
  bool has_value = false;
  std::string value;
  NB_FIELDS(has_value, value)
};
// Starts (or, start false, ends) an advise link on an item. The reply holds the item's current
// value when there is one. with_data false: the events carry no value (a notify link).
struct DdeAdviseRequest {
  static constexpr uint16_t kType = kDdeAdvise;
  using Reply = DdeValueReply;
  uint32_t conversation = 0;
  std::string item;
  bool start = true;
  bool with_data = true;
  NB_FIELDS(conversation, item, start, with_data)
};
// The item's current value; kDdeRefused when it has none.
struct DdeRequestRequest {
  static constexpr uint16_t kType = kDdeRequest;
  using Reply = DdeValueReply;
  uint32_t conversation = 0;
  std::string item;
  NB_FIELDS(conversation, item)
};
struct DdeTransactionReply {
  uint32_t transaction = 0;
  NB_FIELDS(transaction)
};
// Sends a command to the owner; its outcome comes as a kDdeExecuteResultEvent with the
// transaction of the reply, at the latest when timeout_ms (at most kDdeMaxTimeoutMs) is up.
struct DdeExecuteRequest {
  static constexpr uint16_t kType = kDdeExecute;
  using Reply = DdeTransactionReply;
  uint32_t conversation = 0;
  std::string command;
  uint32_t timeout_ms = 5000;
  NB_FIELDS(conversation, command, timeout_ms)
};
// Sends a value of an item to the owner, which takes it or refuses it; the outcome comes as for
// an execute. Nothing is kept in the broker: an owner that wants the value known posts it.
struct DdePokeRequest {
  static constexpr uint16_t kType = kDdePoke;
  using Reply = DdeTransactionReply;
  uint32_t conversation = 0;
  std::string item;
  std::string value;
  uint32_t timeout_ms = 5000;
  NB_FIELDS(conversation, item, value, timeout_ms)
};

// ---- events to a service's owner ----
struct DdeConnectEvent {
  static constexpr uint16_t kType = kDdeConnectEvent;
  uint32_t service_id = 0;
  uint32_t conversation = 0;
  std::string topic;
  uint32_t client_pid = 0;
  NB_FIELDS(service_id, conversation, topic, client_pid)
};
struct DdeExecuteEvent {
  static constexpr uint16_t kType = kDdeExecuteEvent;
  uint32_t service_id = 0;
  uint32_t conversation = 0;
  uint32_t transaction = 0;
  std::string topic;
  std::string command;
  NB_FIELDS(service_id, conversation, transaction, topic, command)
};
// Answered with DdeAnswerExecuteRequest, as an execute is; item as the client spelled it.
struct DdePokeEvent {
  static constexpr uint16_t kType = kDdePokeEvent;
  uint32_t service_id = 0;
  uint32_t conversation = 0;
  uint32_t transaction = 0;
  std::string topic;
  std::string item;
  std::string value;
  NB_FIELDS(service_id, conversation, transaction, topic, item, value)
};
// A conversation on one of the owner's services ended (its client terminated it or is gone).
struct DdeServerEndedEvent {
  static constexpr uint16_t kType = kDdeServerEndedEvent;
  uint32_t service_id = 0;
  uint32_t conversation = 0;
  NB_FIELDS(service_id, conversation)
};

// ---- events to a conversation's client ----
// A new value on an advise link; item as the client spelled it when it started the link.
struct DdeValueEvent {
  static constexpr uint16_t kType = kDdeValueEvent;
  uint32_t conversation = 0;
  std::string item;
  bool has_value = false;
  std::string value;
  NB_FIELDS(conversation, item, has_value, value)
};
// The outcome of an execute or a poke: kOk (acknowledged), kDdeRefused, kDdeTimedOut or
// kDdePartnerQuit.
struct DdeExecuteResultEvent {
  static constexpr uint16_t kType = kDdeExecuteResultEvent;
  uint32_t transaction = 0;
  uint32_t status = 0;
  NB_FIELDS(transaction, status)
};
// The conversation ended: the owner terminated it, unregistered, or is gone.
struct DdeClientEndedEvent {
  static constexpr uint16_t kType = kDdeClientEndedEvent;
  uint32_t conversation = 0;
  NB_FIELDS(conversation)
};

}  // namespace nb::desktop
