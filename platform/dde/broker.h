// desktopd's DDE broker (range 0x0800, messages in dde_protocol.h): services and their topics,
// conversations between a client and a service's owner, the item values the owners post, advise
// links, and transactions (executes and pokes) waiting for their answer or their time-out.
//
// Every message is checked before use: names and values within the limits, ids that exist and
// belong to the sender (a client acts only on its own conversations, an owner only on its own
// services and on the transactions sent to it). An id that is unknown, or another client's, is
// answered kDdePartnerQuit or kInvalidParameter alike, since a conversation may have ended while
// the message was on its way; an answer to another owner's transaction drops the sender. When a
// client goes, its conversations end (their owners are told) and its services end (their
// clients are told, and transactions waiting on them fail with kDdePartnerQuit).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/dde/dde_protocol.h"
#include "platform/desktop/server_module.h"

namespace nb::desktop::server {

class DdeBroker : public ServerModule {
 public:
  explicit DdeBroker(ServerContext& context) : context_(context) {}

  bool Owns(uint16_t type) const override { return InRange(type, kDdeFirst); }
  void OnMessage(ClientConn& client, const Frame& frame) override;
  void OnClientGone(ClientConn& client) override;

 private:
  struct Service {
    uint32_t id = 0;
    uint32_t owner = 0;  // client id
    uint32_t owner_pid = 0;
    std::string name;
    std::map<std::string, std::string> topics;  // folded -> as registered
    std::map<std::string, std::string> values;  // folded topic '\0' folded item
    std::size_t stored_bytes = 0;
    std::set<uint32_t> conversations;
    uint32_t streams_refused = 0;  // since the last flush
    uint32_t first_stream_status = 0;
  };
  struct AdviseLink {
    std::string item;  // as the client spelled it
    bool with_data = true;
  };
  struct Conversation {
    uint32_t id = 0;
    uint32_t client = 0;
    uint32_t service_id = 0;
    std::string topic;                         // folded
    std::map<std::string, AdviseLink> advise;  // folded item
    std::set<uint32_t> pending;                // transactions
  };
  using Deadlines = std::multimap<Clock::time_point, uint32_t>;  // -> transaction
  struct PendingAnswer {                                         // an execute or a poke
    uint32_t conversation = 0;
    uint32_t client = 0;
    uint32_t owner = 0;
    Deadlines::iterator deadline;
  };

  void RegisterService(ClientConn& client, const Frame& frame);
  void UnregisterService(ClientConn& client, const Frame& frame);
  void SetTopic(ClientConn& client, const Frame& frame);
  void PostValue(ClientConn& client, const Frame& frame);
  void StreamValue(ClientConn& client, const Frame& frame);
  void FlushPosts(ClientConn& client, const Frame& frame);
  // Keeps a new value and sends it to the advise links on it: the status, and how many links.
  uint32_t StoreValue(Service* service, const std::string& topic, const std::string& item,
                      const std::string& value, uint32_t* sent);
  void AnswerExecute(ClientConn& client, const Frame& frame);
  void ListServices(ClientConn& client, const Frame& frame);
  void Initiate(ClientConn& client, const Frame& frame);
  void Terminate(ClientConn& client, const Frame& frame);
  void Advise(ClientConn& client, const Frame& frame);
  void Request(ClientConn& client, const Frame& frame);
  void Execute(ClientConn& client, const Frame& frame);
  void Poke(ClientConn& client, const Frame& frame);
  // Opens a transaction on the client's conversation, ended by the owner's answer or at
  // timeout_ms; 0 when too many wait on it already (the request is answered kDdeChannelLocked).
  uint32_t OpenTransaction(ClientConn& client, const Frame& frame, Conversation& conversation,
                           uint32_t timeout_ms);

  // The sender's own service / conversation, or nullptr.
  Service* OwnService(const ClientConn& client, uint32_t service_id);
  Conversation* OwnConversation(const ClientConn& client, uint32_t conversation_id);

  // Ends a conversation: its waiting transactions fail (kDdePartnerQuit), and the sides named are
  // told.
  void EndConversation(uint32_t conversation_id, bool tell_client, bool tell_owner);
  void EndService(uint32_t service_id);
  // A transaction is decided: its client gets the status.
  void FinishTransaction(uint32_t transaction, uint32_t status);
  // Transactions time out through one server timer at the earliest deadline, never cancelled
  // (most are answered long before: their deadline is simply forgotten).
  void ArmTimeouts();
  void OnTimeouts(Clock::time_point armed_for);
  template <typename Event>
  void SendTo(uint32_t client_id, const Event& event);
  uint32_t NextId(uint32_t& counter);

  ServerContext& context_;
  std::map<uint32_t, Service> services_;                       // by id: registration order
  std::unordered_map<std::string, uint32_t> service_by_name_;  // folded name
  std::unordered_map<uint32_t, Conversation> conversations_;
  std::unordered_map<uint32_t, PendingAnswer> pending_;
  Deadlines deadlines_;
  std::multiset<Clock::time_point> armed_;  // times the server's timers are set for
  std::unordered_map<uint32_t, std::set<uint32_t>> services_of_;       // client -> services
  std::unordered_map<uint32_t, std::set<uint32_t>> conversations_of_;  // client -> conversations
  uint32_t next_service_id_ = 1;
  uint32_t next_conversation_id_ = 1;
  uint32_t next_transaction_ = 1;
};

}  // namespace nb::desktop::server
