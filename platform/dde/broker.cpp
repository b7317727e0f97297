// desktopd's DDE broker: checks every DDE message, keeps services, conversations, item values and
// waiting transactions (executes and pokes), and tells each side what the other did.
#include "platform/dde/broker.h"

#include <utility>
#include <vector>

#include "platform/base/ansi.h"

namespace nb::desktop::server {
namespace {

// A name is 1 to kDdeMaxName bytes without control characters (listings show one a line); a
// service name also has no bar, which separates it from the topic in a link topic.
bool ValidName(const std::string& name, bool is_service) {
  // The limit counts bytes, so a name in a multi-byte encoding reaches it with fewer characters.
  if (name.empty() || name.size() > kDdeMaxName)
    return false;
  for (const char c : name) {
    // Where char is signed, a byte such as 0xE9 would be negative and fall below 0x20, so without
    // this cast names with non-ASCII letters would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (is_service && c == '|'))
      return false;
  }
  return true;
}

// ValidName refuses control characters, so neither part can hold the '\0' and two pairs cannot
// share a key: topic "a" with item "bc" differs from topic "ab" with item "c". In the sorted map
// the items of one topic also lie side by side, which SetTopic relies on when it removes a topic.
std::string ValueKey(const std::string& folded_topic, const std::string& folded_item) {
  std::string key = folded_topic;
  key.push_back('\0');
  key += folded_item;
  return key;
}

// Room an entry takes in a service's store.
std::size_t StoredSize(const std::string& key, const std::string& value) {
  // The key counts with its separator: topic "sys", item "x" and value "hello" take 5 + 5 = 10
  // bytes. StoreValue and SetTopic must both measure with this function, or stored_bytes drifts
  // away from what the map holds.
  return key.size() + value.size();
}

}  // namespace

void DdeBroker::OnMessage(ClientConn& client, const Frame& frame) {
  switch (frame.type) {
    case kDdeRegisterService:
      return RegisterService(client, frame);
    case kDdeUnregisterService:
      return UnregisterService(client, frame);
    case kDdeSetTopic:
      return SetTopic(client, frame);
    case kDdePostValue:
      return PostValue(client, frame);
    case kDdeStreamValue:
      return StreamValue(client, frame);
    case kDdeFlushPosts:
      return FlushPosts(client, frame);
    case kDdeAnswerExecute:
      return AnswerExecute(client, frame);
    case kDdeListServices:
      return ListServices(client, frame);
    case kDdeInitiate:
      return Initiate(client, frame);
    case kDdeTerminate:
      return Terminate(client, frame);
    case kDdeAdvise:
      return Advise(client, frame);
    case kDdeRequest:
      return Request(client, frame);
    case kDdeExecute:
      return Execute(client, frame);
    case kDdePoke:
      return Poke(client, frame);
    default:
      // A type inside the DDE range without a handler ends the connection instead of getting an
      // error reply.
      context_.Drop(client, "unknown DDE message type " + std::to_string(frame.type));
  }
}

// Returns the counter's present value and moves it on, stepping over 0: after 0xFFFFFFFF comes 1.
// OpenTransaction needs 0 free as its failure result. After such a wrap an id may still be in use,
// so callers repeat the call until their map has no such entry.
uint32_t DdeBroker::NextId(uint32_t& counter) {
  const uint32_t id = counter++;
  if (counter == 0)
    counter = 1;
  return id;
}

template <typename Event>
void DdeBroker::SendTo(uint32_t client_id, const Event& event) {
  // The receiver may have disconnected already; its event is then dropped and the caller is not
  // told.
  if (ClientConn* client = context_.FindClient(client_id))
    context_.Send(*client, event);
}

DdeBroker::Service* DdeBroker::OwnService(const ClientConn& client, uint32_t service_id) {
  // An unknown id and another client's id both give nullptr, so callers answer them alike. The
  // pointer stays good while other services come and go, since map elements do not move, but not
  // past EndService for this id.
  auto found = services_.find(service_id);
  if (found == services_.end() || found->second.owner != client.id)
    return nullptr;
  return &found->second;
}

DdeBroker::Conversation* DdeBroker::OwnConversation(const ClientConn& client,
                                                    uint32_t conversation_id) {
  // Works as OwnService does, but matches the client that initiated; the service's owner gets
  // nullptr for the same conversation.
  auto found = conversations_.find(conversation_id);
  if (found == conversations_.end() || found->second.client != client.id)
    return nullptr;
  return &found->second;
}

// ---- a service's owner ----

void DdeBroker::RegisterService(ClientConn& client, const Frame& frame) {
  std::optional<DdeRegisterServiceRequest> request =
      context_.Decode<DdeRegisterServiceRequest>(client, frame);
  if (!request)
    return;
  // The topic limit applies to the list as sent, so names that differ just in case still count
  // separately here.
  if (!ValidName(request->name, true) || request->topics.empty() ||
      request->topics.size() > kDdeMaxTopicsPerService) {
    return context_.ReplyError(client, frame, kInvalidParameter);
  }
  // The service is built aside and enters the broker's maps once every check has passed, so a bad
  // topic halfway through the list leaves nothing behind.
  Service service;
  for (const std::string& topic : request->topics) {
    if (!ValidName(topic, false))
      return context_.ReplyError(client, frame, kInvalidParameter);
    // emplace keeps the first spelling: "Sys" followed by "SYS" makes one topic, reported as
    // "Sys".
    service.topics.emplace(AsciiLower(topic), topic);
  }
  const std::string folded = AsciiLower(request->name);
  // Names are unique across all clients and without regard to ASCII case, because Initiate finds a
  // service by its folded name alone.
  if (service_by_name_.count(folded) != 0)
    return context_.ReplyError(client, frame, kDdeAlreadyExists);
  std::set<uint32_t>& owned = services_of_[client.id];
  if (owned.size() >= kDdeMaxServicesPerClient)
    return context_.ReplyError(client, frame, kDdeOutOfMemory);
  uint32_t id = NextId(next_service_id_);
  while (services_.count(id) != 0)
    id = NextId(next_service_id_);
  service.id = id;
  service.owner = client.id;
  service.owner_pid = static_cast<uint32_t>(client.pid);
  service.name = request->name;
  // These three maps describe the same service and must change together; EndService takes the
  // entries out again.
  services_.emplace(id, std::move(service));
  service_by_name_.emplace(folded, id);
  owned.insert(id);
  context_.ReplyOk(client, frame, DdeServiceReply{id});
}

void DdeBroker::UnregisterService(ClientConn& client, const Frame& frame) {
  std::optional<DdeUnregisterServiceRequest> request =
      context_.Decode<DdeUnregisterServiceRequest>(client, frame);
  if (!request)
    return;
  if (OwnService(client, request->service_id) == nullptr)
    return context_.ReplyError(client, frame, kInvalidParameter);
  // Clients on the service are sent their endings before the owner gets its reply.
  EndService(request->service_id);
  context_.ReplyOk(client, frame, Empty{});
}

void DdeBroker::SetTopic(ClientConn& client, const Frame& frame) {
  std::optional<DdeSetTopicRequest> request = context_.Decode<DdeSetTopicRequest>(client, frame);
  if (!request)
    return;
  Service* service = OwnService(client, request->service_id);
  if (service == nullptr || !ValidName(request->topic, false))
    return context_.ReplyError(client, frame, kInvalidParameter);
  const std::string folded = AsciiLower(request->topic);
  if (request->present) {
    // The limit holds back new topics only; naming one that exists succeeds even when the service
    // is full.
    if (service->topics.count(folded) == 0 && service->topics.size() >= kDdeMaxTopicsPerService)
      return context_.ReplyError(client, frame, kDdeOutOfMemory);
    // For a topic already there this changes nothing, its first spelling included.
    service->topics.emplace(folded, request->topic);
    return context_.ReplyOk(client, frame, Empty{});
  }
  // Removing a topic the service does not have is answered as success, so an owner can repeat the
  // request.
  if (service->topics.erase(folded) != 0) {
    // EndConversation erases from service->conversations, which would invalidate an iterator
    // running over that set, so the ids are copied first.
    const std::vector<uint32_t> on_service(service->conversations.begin(),
                                           service->conversations.end());
    for (const uint32_t id : on_service) {
      // The owner asked for this, so just the clients are told.
      if (conversations_.at(id).topic == folded)
        EndConversation(id, true, false);
    }
    // With an empty item the key ends in the separator, so removing "sys" leaves the values of
    // "system" alone.
    const std::string prefix = ValueKey(folded, "");
    // lower_bound finds the first key with the prefix and the others follow directly, so the loop
    // can stop at the first key that differs.
    for (auto at = service->values.lower_bound(prefix);
         at != service->values.end() && at->first.compare(0, prefix.size(), prefix) == 0;) {
      // The size has to be taken before the erase, which destroys the strings it is computed from.
      service->stored_bytes -= StoredSize(at->first, at->second);
      at = service->values.erase(at);
    }
  }
  context_.ReplyOk(client, frame, Empty{});
}

void DdeBroker::PostValue(ClientConn& client, const Frame& frame) {
  std::optional<DdePostValueRequest> request = context_.Decode<DdePostValueRequest>(client, frame);
  if (!request)
    return;
  uint32_t sent = 0;
  // OwnService may give nullptr here; StoreValue turns that into kInvalidParameter.
  const uint32_t status = StoreValue(OwnService(client, request->service_id), request->topic,
                                     request->item, request->value, &sent);
  if (status != kOk)
    return context_.ReplyError(client, frame, status);
  context_.ReplyOk(client, frame, DdeCountReply{sent});
}

// Stores as PostValue does but sends no reply, whatever happens. Refusals are counted on the
// service until the owner asks with FlushPosts; a value for a service the sender does not own
// leaves no trace, as there is nowhere to count it.
void DdeBroker::StreamValue(ClientConn& client, const Frame& frame) {
  std::optional<DdeStreamValueRequest> request =
      context_.Decode<DdeStreamValueRequest>(client, frame);
  if (!request)
    return;
  Service* service = OwnService(client, request->service_id);
  uint32_t sent = 0;
  const uint32_t status = StoreValue(service, request->topic, request->item, request->value, &sent);
  // The increment comes last in the condition, so it runs for refusals alone. The status is kept
  // for the first one: kInvalidParameter followed by kDdeOutOfMemory is reported as two refusals
  // with kInvalidParameter.
  if (status != kOk && service != nullptr && service->streams_refused++ == 0)
    service->first_stream_status = status;
}

void DdeBroker::FlushPosts(ClientConn& client, const Frame& frame) {
  std::optional<DdeFlushPostsRequest> request =
      context_.Decode<DdeFlushPostsRequest>(client, frame);
  if (!request)
    return;
  Service* service = OwnService(client, request->service_id);
  if (service == nullptr)
    return context_.ReplyError(client, frame, kInvalidParameter);
  // The counts are copied into the reply before they are reset, so the next flush covers just what
  // was streamed after this one.
  const DdeFlushReply reply{service->streams_refused, service->first_stream_status};
  service->streams_refused = 0;
  service->first_stream_status = 0;
  context_.ReplyOk(client, frame, reply);
}

uint32_t DdeBroker::StoreValue(Service* service, const std::string& topic_name,
                               const std::string& item_name, const std::string& value,
                               uint32_t* sent) {
  const std::string topic = AsciiLower(topic_name);
  // The topic needs no ValidName check, because a name that fails it cannot be among the
  // registered topics.
  if (service == nullptr || service->topics.count(topic) == 0 || !ValidName(item_name, false) ||
      value.size() > kDdeMaxValue) {
    return kInvalidParameter;
  }
  const std::string item = AsciiLower(item_name);
  const std::string key = ValueKey(topic, item);
  auto stored = service->values.find(key);
  // The value being replaced gives its room back: with 100 bytes stored, replacing an entry of 30
  // by one of 50 makes 120, not 150. The subtraction cannot go below zero, since stored_bytes
  // includes the old entry.
  const std::size_t old_size =
      stored == service->values.end() ? 0 : StoredSize(key, stored->second);
  const std::size_t new_size = StoredSize(key, value);
  // On refusal the old value stays in place and no advise link hears of the new one.
  if (service->stored_bytes - old_size + new_size > kDdeMaxStoredPerService)
    return kDdeOutOfMemory;
  service->stored_bytes = service->stored_bytes - old_size + new_size;
  service->values[key] = value;

  *sent = 0;
  // The value is stored before the links are told, so a client that answers the event with a
  // request finds the new value. The at() relies on EndConversation removing an id from both
  // places.
  for (const uint32_t id : service->conversations) {
    const Conversation& conversation = conversations_.at(id);
    if (conversation.topic != topic)
      continue;
    auto link = conversation.advise.find(item);
    if (link == conversation.advise.end())
      continue;
    // The item goes out as this client spelled it, not as the owner did. A link without data gets
    // an empty value and can fetch the real one with a request.
    DdeValueEvent event{id, link->second.item, link->second.with_data,
                        link->second.with_data ? value : std::string()};
    SendTo(conversation.client, event);
    ++*sent;
  }
  return kOk;
}

void DdeBroker::AnswerExecute(ClientConn& client, const Frame& frame) {
  std::optional<DdeAnswerExecuteRequest> answer =
      context_.Decode<DdeAnswerExecuteRequest>(client, frame);
  if (!answer)
    return;
  auto pending = pending_.find(answer->transaction);
  if (pending == pending_.end())
    return;  // timed out, or its conversation ended meanwhile
  // An unknown transaction may be an honest late answer and is ignored above; one that is still
  // waiting for a different owner cannot be, so it costs the sender its connection.
  if (pending->second.owner != client.id) {
    context_.Drop(client, "answered a transaction sent to another process");
    return;
  }
  // The answering owner gets no reply; the outcome goes to the client that opened the transaction.
  FinishTransaction(answer->transaction, answer->accepted ? uint32_t{kOk} : uint32_t{kDdeRefused});
}

void DdeBroker::ListServices(ClientConn& client, const Frame& frame) {
  if (!context_.Decode<DdeListServicesRequest>(client, frame))
    return;
  // Room for the frame header, the status and the list's own counts.
  constexpr std::size_t kBudget = kMaxFrame - 64;
  DdeServiceListReply reply;
  std::size_t size = 0;
  for (const auto& [id, service] : services_) {
    DdeServiceInfo info{service.name, service.owner_pid, {}};
    // Adds up the entry's size in the reply before it is accepted: a service name of 5 bytes with
    // one topic of 3 counts 4 + 5 + 4 + 4, then 4 + 3, together 24.
    std::size_t entry = 4 + service.name.size() + 4 + 4;
    for (const auto& [folded, topic] : service.topics) {
      info.topics.push_back(topic);
      entry += 4 + topic.size();
    }
    // The list ends at the first service that does not fit, even if a later one would, so a
    // truncated reply is an unbroken run from the lowest id.
    if (size + entry > kBudget) {
      reply.truncated = true;
      break;
    }
    size += entry;
    reply.services.push_back(std::move(info));
  }
  context_.ReplyOk(client, frame, reply);
}

// ---- a conversation's client ----

void DdeBroker::Initiate(ClientConn& client, const Frame& frame) {
  std::optional<DdeInitiateRequest> request = context_.Decode<DdeInitiateRequest>(client, frame);
  if (!request)
    return;
  // Length is all that needs checking: an empty name or one with forbidden bytes cannot have been
  // registered, so the lookup below misses it and the answer is kDdeNoPartner.
  if (request->service.size() > kDdeMaxName || request->topic.size() > kDdeMaxName)
    return context_.ReplyError(client, frame, kInvalidParameter);
  auto named = service_by_name_.find(AsciiLower(request->service));
  if (named == service_by_name_.end())
    return context_.ReplyError(client, frame, kDdeNoPartner);
  // The name index and services_ change together, so at() finds the service.
  Service& service = services_.at(named->second);
  const std::string topic = AsciiLower(request->topic);
  auto topic_entry = service.topics.find(topic);
  if (topic_entry == service.topics.end())
    return context_.ReplyError(client, frame, kDdeNoPartner);
  std::set<uint32_t>& mine = conversations_of_[client.id];
  if (mine.size() >= kDdeMaxConversationsPerClient)
    return context_.ReplyError(client, frame, kDdeNoMoreChannels);

  uint32_t id = NextId(next_conversation_id_);
  while (conversations_.count(id) != 0)
    id = NextId(next_conversation_id_);
  Conversation conversation;
  conversation.id = id;
  conversation.client = client.id;
  conversation.service_id = service.id;
  // Kept folded so that StoreValue and SetTopic can compare it directly; the registered spelling
  // is looked up in the service when an event needs it.
  conversation.topic = topic;
  // The conversation is now reachable by id, by client and by service, and EndConversation has to
  // undo all three.
  conversations_.emplace(id, std::move(conversation));
  mine.insert(id);
  service.conversations.insert(id);
  // The owner's connect event goes out before the client learns the id, so it is sent ahead of any
  // execute or poke on this conversation.
  SendTo(service.owner,
         DdeConnectEvent{service.id, id, topic_entry->second, static_cast<uint32_t>(client.pid)});
  context_.ReplyOk(client, frame,
                   DdeInitiateReply{id, service.name, topic_entry->second, service.owner_pid});
}

void DdeBroker::Terminate(ClientConn& client, const Frame& frame) {
  std::optional<DdeTerminateRequest> request = context_.Decode<DdeTerminateRequest>(client, frame);
  if (!request)
    return;
  auto found = conversations_.find(request->conversation);
  if (found == conversations_.end())
    return context_.ReplyError(client, frame, kDdePartnerQuit);
  // Either side may end the conversation, and a process can be both, so the sender says which side
  // it speaks for. The other side is told by an event; the sender has its reply.
  if (request->as_server) {
    // A conversation does not outlive its service, because EndService ends the conversations
    // first; at() therefore succeeds.
    if (services_.at(found->second.service_id).owner != client.id)
      return context_.ReplyError(client, frame, kDdePartnerQuit);
    EndConversation(request->conversation, true, false);
  } else {
    if (found->second.client != client.id)
      return context_.ReplyError(client, frame, kDdePartnerQuit);
    EndConversation(request->conversation, false, true);
  }
  context_.ReplyOk(client, frame, Empty{});
}

void DdeBroker::Advise(ClientConn& client, const Frame& frame) {
  std::optional<DdeAdviseRequest> request = context_.Decode<DdeAdviseRequest>(client, frame);
  if (!request)
    return;
  Conversation* conversation = OwnConversation(client, request->conversation);
  if (conversation == nullptr)
    return context_.ReplyError(client, frame, kDdePartnerQuit);
  if (!ValidName(request->item, false))
    return context_.ReplyError(client, frame, kInvalidParameter);
  const std::string item = AsciiLower(request->item);
  // Stopping a link that does not exist also succeeds, and the reply carries no value.
  if (!request->start) {
    conversation->advise.erase(item);
    return context_.ReplyOk(client, frame, DdeValueReply{});
  }
  // An item already linked passes even at the limit, because the new link replaces the old one
  // along with its spelling and its with_data choice.
  if (conversation->advise.count(item) == 0 &&
      conversation->advise.size() >= kDdeMaxAdvisePerConversation) {
    return context_.ReplyError(client, frame, kDdeOutOfMemory);
  }
  conversation->advise[item] = AdviseLink{request->item, request->with_data};
  const Service& service = services_.at(conversation->service_id);
  // The current value is returned at once, also for a link without data. has_value tells an item
  // never posted from one posted as an empty string.
  auto value = service.values.find(ValueKey(conversation->topic, item));
  DdeValueReply reply;
  if (value != service.values.end()) {
    reply.has_value = true;
    reply.value = value->second;
  }
  context_.ReplyOk(client, frame, reply);
}

void DdeBroker::Request(ClientConn& client, const Frame& frame) {
  std::optional<DdeRequestRequest> request = context_.Decode<DdeRequestRequest>(client, frame);
  if (!request)
    return;
  const Conversation* conversation = OwnConversation(client, request->conversation);
  if (conversation == nullptr)
    return context_.ReplyError(client, frame, kDdePartnerQuit);
  if (!ValidName(request->item, false))
    return context_.ReplyError(client, frame, kInvalidParameter);
  const Service& service = services_.at(conversation->service_id);
  auto value = service.values.find(ValueKey(conversation->topic, AsciiLower(request->item)));
  // Requests are answered from the store and the owner is not asked, so an item it has not posted
  // yet counts as refused.
  if (value == service.values.end())
    return context_.ReplyError(client, frame, kDdeRefused);
  context_.ReplyOk(client, frame, DdeValueReply{true, value->second});
}

void DdeBroker::Execute(ClientConn& client, const Frame& frame) {
  std::optional<DdeExecuteRequest> request = context_.Decode<DdeExecuteRequest>(client, frame);
  if (!request)
    return;
  Conversation* conversation = OwnConversation(client, request->conversation);
  if (conversation == nullptr)
    return context_.ReplyError(client, frame, kDdePartnerQuit);
  if (request->command.size() > kDdeMaxValue)
    return context_.ReplyError(client, frame, kInvalidParameter);
  // OpenTransaction has already answered the request when it returns 0; a second reply here would
  // be one too many.
  const uint32_t transaction = OpenTransaction(client, frame, *conversation, request->timeout_ms);
  if (transaction == 0)
    return;
  const Service& service = services_.at(conversation->service_id);
  // Removing a topic ends its conversations, so the topic of an open one is still in the map and
  // the iterator can be used unchecked.
  const auto topic = service.topics.find(conversation->topic);
  SendTo(service.owner, DdeExecuteEvent{service.id, conversation->id, transaction, topic->second,
                                        request->command});
  // This reply means no more than that the command was passed on; the outcome follows as a
  // DdeExecuteResultEvent from FinishTransaction.
  context_.ReplyOk(client, frame, DdeTransactionReply{transaction});
}

void DdeBroker::Poke(ClientConn& client, const Frame& frame) {
  std::optional<DdePokeRequest> request = context_.Decode<DdePokeRequest>(client, frame);
  if (!request)
    return;
  Conversation* conversation = OwnConversation(client, request->conversation);
  if (conversation == nullptr)
    return context_.ReplyError(client, frame, kDdePartnerQuit);
  if (!ValidName(request->item, false) || request->value.size() > kDdeMaxValue)
    return context_.ReplyError(client, frame, kInvalidParameter);
  const uint32_t transaction = OpenTransaction(client, frame, *conversation, request->timeout_ms);
  if (transaction == 0)
    return;
  const Service& service = services_.at(conversation->service_id);
  const auto topic = service.topics.find(conversation->topic);
  // The poked value goes to the owner and is not put in the store: requests and advise links see
  // it once the owner posts it.
  SendTo(service.owner, DdePokeEvent{service.id, conversation->id, transaction, topic->second,
                                     request->item, request->value});
  context_.ReplyOk(client, frame, DdeTransactionReply{transaction});
}

uint32_t DdeBroker::OpenTransaction(ClientConn& client, const Frame& frame,
                                    Conversation& conversation, uint32_t timeout_ms) {
  if (conversation.pending.size() >= kDdeMaxPendingPerConversation) {
    context_.ReplyError(client, frame, kDdeChannelLocked);
    return 0;
  }
  uint32_t transaction = NextId(next_transaction_);
  while (pending_.count(transaction) != 0)
    transaction = NextId(next_transaction_);
  // A longer time-out is cut to the maximum without an error, so the transaction may end sooner
  // than the client asked.
  const uint32_t limit_ms = std::min(timeout_ms, kDdeMaxTimeoutMs);
  PendingAnswer pending;
  pending.conversation = conversation.id;
  pending.client = client.id;
  // The owner is noted here so that AnswerExecute can check the sender without going through
  // conversation and service.
  pending.owner = services_.at(conversation.service_id).owner;
  // Multimap iterators stay valid while other entries come and go, so FinishTransaction can erase
  // exactly this entry even when two deadlines are equal.
  pending.deadline =
      deadlines_.emplace(Clock::now() + std::chrono::milliseconds(limit_ms), transaction);
  pending_.emplace(transaction, pending);
  conversation.pending.insert(transaction);
  // Has to follow the insertion, since ArmTimeouts looks at the earliest deadline in the map.
  ArmTimeouts();
  return transaction;
}

// ---- endings ----

void DdeBroker::FinishTransaction(uint32_t transaction, uint32_t status) {
  // Answers, time-outs and endings all come through here. Whichever is first removes the entry and
  // later ones find nothing, so a client is sent one result per transaction.
  auto found = pending_.find(transaction);
  if (found == pending_.end())
    return;
  // Copied because the erase destroys the entry while its deadline, conversation and client are
  // still needed.
  const PendingAnswer pending = found->second;
  pending_.erase(found);
  deadlines_.erase(pending.deadline);
  if (auto conversation = conversations_.find(pending.conversation);
      conversation != conversations_.end()) {
    conversation->second.pending.erase(transaction);
  }
  SendTo(pending.client, DdeExecuteResultEvent{transaction, status});
}

void DdeBroker::ArmTimeouts() {
  if (deadlines_.empty())
    return;
  const Clock::time_point earliest = deadlines_.begin()->first;
  // A timer due no later than the earliest deadline is enough, as it arms the next one when it
  // fires. With one set for 10 s, a deadline at 12 s adds none, while one at 8 s adds a second
  // timer and both will fire.
  if (!armed_.empty() && *armed_.begin() <= earliest)
    return;
  armed_.insert(earliest);
  context_.AddTimer(earliest, [this, earliest] { OnTimeouts(earliest); });
}

void DdeBroker::OnTimeouts(Clock::time_point armed_for) {
  // Must come before ArmTimeouts below, which would otherwise take this spent timer for one still
  // to fire and set no other.
  armed_.erase(armed_.find(armed_for));
  const Clock::time_point now = Clock::now();
  // FinishTransaction erases the front deadline, so the loop moves on. If the transaction this
  // timer was set for has been answered already, there may be nothing due.
  while (!deadlines_.empty() && deadlines_.begin()->first <= now)
    FinishTransaction(deadlines_.begin()->second, kDdeTimedOut);
  ArmTimeouts();
}

void DdeBroker::EndConversation(uint32_t conversation_id, bool tell_client, bool tell_owner) {
  auto found = conversations_.find(conversation_id);
  if (found == conversations_.end())
    return;
  // A copy, because FinishTransaction erases from the conversation's own set during the loop.
  const std::set<uint32_t> waiting = found->second.pending;
  // The waiting transactions fail while the conversation still exists, so the client is sent their
  // results before the news that the conversation ended.
  for (const uint32_t transaction : waiting)
    FinishTransaction(transaction, kDdePartnerQuit);
  // Moved out because the client and service ids are needed after the erase.
  Conversation conversation = std::move(found->second);
  conversations_.erase(found);
  if (auto mine = conversations_of_.find(conversation.client); mine != conversations_of_.end()) {
    mine->second.erase(conversation_id);
    // Empty sets are removed so that the map does not keep an entry for every client that ever had
    // a conversation.
    if (mine->second.empty())
      conversations_of_.erase(mine);
  }
  // The service must still be in the map, which is why EndService erases it last.
  Service& service = services_.at(conversation.service_id);
  service.conversations.erase(conversation_id);
  if (tell_client)
    SendTo(conversation.client, DdeClientEndedEvent{conversation_id});
  if (tell_owner)
    SendTo(service.owner, DdeServerEndedEvent{service.id, conversation_id});
}

void DdeBroker::EndService(uint32_t service_id) {
  auto found = services_.find(service_id);
  if (found == services_.end())
    return;
  // Copied for the same reason as in SetTopic: the loop below shrinks the original set.
  const std::vector<uint32_t> on_service(found->second.conversations.begin(),
                                         found->second.conversations.end());
  for (const uint32_t id : on_service)
    EndConversation(id, true, false);
  Service& service = services_.at(service_id);
  // Uses the service's own name, so it has to run before the service is erased.
  service_by_name_.erase(AsciiLower(service.name));
  if (auto owned = services_of_.find(service.owner); owned != services_of_.end()) {
    owned->second.erase(service_id);
    if (owned->second.empty())
      services_of_.erase(owned);
  }
  services_.erase(service_id);
}

void DdeBroker::OnClientGone(ClientConn& client) {
  if (auto mine = conversations_of_.find(client.id); mine != conversations_of_.end()) {
    // Ending the last conversation erases the set behind mine from the map, so the loop runs over
    // a copy.
    const std::vector<uint32_t> ids(mine->second.begin(), mine->second.end());
    for (const uint32_t id : ids)
      EndConversation(id, false, true);
  }
  if (auto owned = services_of_.find(client.id); owned != services_of_.end()) {
    // EndService likewise erases the owner's set together with its last service.
    const std::vector<uint32_t> ids(owned->second.begin(), owned->second.end());
    for (const uint32_t id : ids)
      EndService(id);
  }
  // Transactions it still had waiting went with its conversations; none can be left.
}

}  // namespace nb::desktop::server
