// DDE between the processes of a desktop, brokered by desktopd: conversations for clients,
// services for servers (the Maker's "NBMaker|Status" with its automatic item "JobNotify", the
// word processor's "System" topic), and the listing that deskctl shows.
//
// Names of services, topics and items are compared ignoring the case of A-Z; each keeps the
// spelling it was registered (or, for items, linked) with. A name is 1 to 255 bytes without
// control characters; a service name has no bar. Values and commands are text of up to 32 KiB.
//
// Where code runs: every handler (a new value on an advise link, a conversation closed by its
// partner, a server's execute, poke, connect and disconnect) runs from this process's message
// loop, when it gets or peeks messages or waits in a modal loop (MessageBoxA, Conversation::Execute
// and Poke),
// never from inside another call of this API. Handlers may call this API, end their own
// conversation or service, or destroy the object they belong to.
//
// The state is per process and the handler of DDE events is one per process: nb_dde is a shared
// library, so the program and the libraries it loads that use DDE share one copy.
//
// Errors are run-time errors: 282 no partner (no such service and topic, or no desktop),
// 285 refused (an execute or poke refused, a request of an item without a value), 286 time-out,
// 287 Esc held down during a wait, 291 the partner quit (the conversation is over), 281 too
// many conversations, 284 too many executes and pokes waiting on one conversation, 5 a name or
// value out of bounds, 7 a limit of the broker reached.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::dde {

// Link time-outs are counted in tenths of a second, as the runtime's LinkTimeout property holds
// them: default 50 (5 s). The value is read as an unsigned 16-bit count, as the old runtime did,
// so -1 is 65535, the longest wait (6553.5 s, about 1 h 49 min); larger values are that longest.
inline constexpr int kDefaultLinkTimeout = 50;
std::chrono::milliseconds LinkTimeoutDuration(int tenths);

// A link topic "application|topic", split at the first bar (character 124).
struct LinkTopic {
  std::string application;
  std::string topic;
};
// Nothing when there is no bar or either side is empty.
std::optional<LinkTopic> ParseLinkTopic(std::string_view text);

struct ServiceInfo {
  std::string name;
  uint32_t owner_pid = 0;
  std::vector<std::string> topics;
};
// Every service of the desktop in registration order (topics sorted ignoring case).
Result<std::vector<ServiceInfo>> ListServices();

// ---- client ----

// A conversation with a service on one topic. Destroying it terminates it.
class Conversation {
 public:
  using ValueHandler = std::function<void(const std::string& item, const std::string& value)>;

  // 282 when no service of that name answers to that topic.
  static Result<std::unique_ptr<Conversation>> Initiate(std::string_view service,
                                                        std::string_view topic);
  ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  uint32_t id() const { return id_; }
  const std::string& service() const { return service_; }  // as registered
  const std::string& topic() const { return topic_; }
  uint32_t server_pid() const { return server_pid_; }
  // False once terminated, or once the partner ended it (or quit).
  bool open() const;

  // Called once when the partner ends the conversation (terminates it, unregisters, quits).
  void SetClosedHandler(std::function<void()> on_closed);

  // An advise link on item: on_value gets every new value the server posts, in order (with
  // with_data false, a notify link: on_value gets an empty value for each change). The item's
  // current value is returned when the server has posted one. A second call for the same item
  // replaces the handler.
  Result<std::optional<std::string>> Advise(std::string_view item, ValueHandler on_value,
                                            bool with_data = true);
  Status StopAdvise(std::string_view item);
  // The item's current value; 285 when the server has posted none.
  Result<std::string> Request(std::string_view item);
  // Sends a command and waits for the server's answer: ok when acknowledged, 285 refused, 286
  // no answer within link_timeout tenths of a second, 287 Esc held down, 291 the partner quit.
  // The wait is a modal loop: this process's messages, timers and DDE values keep being
  // dispatched. A WM_QUIT ends the wait with 286 and stays posted for the outer loop.
  Status Execute(std::string_view command, int link_timeout = kDefaultLinkTimeout);
  // Sends a value of an item to the server and waits for its answer as Execute does (ok when
  // the server took it, 285 refused, 286, 287, 291); 5 for a bad item name or a value too large.
  Status Poke(std::string_view item, std::string_view value,
              int link_timeout = kDefaultLinkTimeout);
  // Ends the conversation; the server is told. Ok also when it had already ended.
  Status Terminate();

 private:
  Conversation() = default;
  uint32_t id_ = 0;
  std::string service_;
  std::string topic_;
  uint32_t server_pid_ = 0;
};

// ---- server ----

struct ExecuteCall {
  uint32_t conversation = 0;
  uint32_t transaction = 0;  // for Service::Answer
  std::string topic;
  std::string command;
};
// A value a client sent for an item of the topic.
struct PokeCall {
  uint32_t conversation = 0;
  uint32_t transaction = 0;  // for Service::Answer
  std::string topic;
  std::string item;  // as the client spelled it
  std::string value;
};
// The answer to an execute or a poke.
enum class ExecuteAnswer {
  kAcknowledge,
  kRefuse,
  kLater,  // the service answers with Service::Answer (or never: the client times out)
};
struct ConnectInfo {
  uint32_t conversation = 0;
  std::string topic;
  uint32_t client_pid = 0;
};

// A service this process offers. Destroying it unregisters it: its conversations end and their
// clients are told.
class Service {
 public:
  struct Handlers {
    std::function<ExecuteAnswer(const ExecuteCall&)> on_execute;  // none: every execute refused
    std::function<ExecuteAnswer(const PokeCall&)> on_poke;        // none: every poke refused
    std::function<void(const ConnectInfo&)> on_connect;
    std::function<void(uint32_t conversation)> on_disconnect;  // the client ended it or quit
  };

  // Error when the name is taken (183), a name is out of bounds (5), or there is no desktop.
  static Result<std::unique_ptr<Service>> Register(std::string_view name,
                                                   const std::vector<std::string>& topics,
                                                   Handlers handlers);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::string& name() const { return name_; }
  bool registered() const;

  Status AddTopic(std::string_view topic);
  // Ends the topic's conversations and forgets its values.
  Status RemoveTopic(std::string_view topic);
  // A new value of an item: kept for requests and advise starts, and sent to every advise link
  // on it. Returns how many links it was sent to.
  Result<uint32_t> Post(std::string_view topic, std::string_view item, std::string_view value);
  // A new value as Post makes it, without waiting for the broker: a stream of values goes out
  // without a round trip each, and reaches the advise links in the order streamed (and in order
  // with Post and the other calls of this process). What can be checked here is (5 a value out of
  // bounds, 291 the service ended); a value the broker refuses (an unknown topic, a bad item name,
  // the store full) is told by the next Flush, which a stream should end with.
  Status Stream(std::string_view topic, std::string_view item, std::string_view value);
  // Waits until every value streamed so far is handled by the broker. Error when some were
  // refused since the last Flush: the first one's error (5 out of bounds, 7 a limit reached),
  // its text saying how many.
  Status Flush();
  // The answer to an execute or poke the handler left for later. Ok also when it had timed out.
  Status Answer(uint32_t transaction, bool accepted);
  // Ends one conversation on this service; its client is told.
  Status Disconnect(uint32_t conversation);
  // The conversations open on this service now.
  std::vector<uint32_t> Conversations() const;
  Status Unregister();

 private:
  Service() = default;
  uint32_t id_ = 0;
  std::string name_;
};

}  // namespace nb::dde
