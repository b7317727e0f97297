// The server side of DDE: registering a service and its topics, posting item values, answering
// executes, ending conversations; and the desktop's list of services.
#include <utility>

#include "platform/dde/dde.h"
#include "platform/dde/dde_protocol.h"
#include "platform/dde/process_state.h"

namespace nb::dde {
namespace {

namespace desktop = nb::desktop;

// The connection for an operation on a service that is still registered.
Result<desktop::Connection*> ServiceConnection(bool registered) {
  // The registration check comes before Attach, so an operation on a service that is gone does not
  // send its old id over a newly opened connection.
  if (!registered)
    return MakeRtError(kErrDdePartnerQuit);
  return detail::Attach();
}

}  // namespace

Result<std::vector<ServiceInfo>> ListServices() {
  // Goes straight to Attach, since listing needs no registered service. Errors are returned as
  // they come, without FromCall.
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return connection.error();
  Result<desktop::DdeServiceListReply> reply =
      connection.value()->Call(desktop::DdeListServicesRequest{});
  if (!reply.ok())
    return reply.error();
  std::vector<ServiceInfo> services;
  // Taken by non-const reference so that names and topic lists can be moved out of the reply,
  // which is discarded afterwards.
  for (desktop::DdeServiceInfo& info : reply->services)
    services.push_back(ServiceInfo{std::move(info.name), info.owner_pid, std::move(info.topics)});
  return services;
}

// Attaches, asks the desktop for a service id, and only then files the handlers under that id. A
// failure on the way leaves no entry in the state.
Result<std::unique_ptr<Service>> Service::Register(std::string_view name,
                                                   const std::vector<std::string>& topics,
                                                   Handlers handlers) {
  Result<desktop::Connection*> connection = detail::Attach();
  if (!connection.ok())
    return connection.error();
  Result<desktop::DdeServiceReply> reply =
      connection.value()->Call(desktop::DdeRegisterServiceRequest{std::string(name), topics});
  // The 0 keeps a lost or missing desktop as the error it is instead of giving it another code.
  if (!reply.ok())
    return detail::FromCall(reply.error(), 0);
  std::unique_ptr<Service> service(new Service());
  service->id_ = reply->service_id;
  service->name_ = std::string(name);
  detail::State().services[reply->service_id] = detail::OfferedService{std::move(handlers), {}};
  return service;
}

Service::~Service() {
  (void)Unregister();
}

// The order matters: ids in the state mean something only while Current() holds, and Current()
// empties the state once the connection is lost or replaced. A service therefore reads as
// unregistered after that.
bool Service::registered() const {
  return detail::Current() && detail::State().services.count(id_) != 0;
}

Status Service::AddTopic(std::string_view topic) {
  Result<desktop::Connection*> connection = ServiceConnection(registered());
  if (!connection.ok())
    return connection.error();
  // RemoveTopic sends this same request with false as its last field.
  Result<desktop::Empty> reply =
      connection.value()->Call(desktop::DdeSetTopicRequest{id_, std::string(topic), true});
  if (!reply.ok())
    return detail::FromCall(reply.error(), 0);
  return Ok();
}

Status Service::RemoveTopic(std::string_view topic) {
  Result<desktop::Connection*> connection = ServiceConnection(registered());
  if (!connection.ok())
    return connection.error();
  Result<desktop::Empty> reply =
      connection.value()->Call(desktop::DdeSetTopicRequest{id_, std::string(topic), false});
  if (!reply.ok())
    return detail::FromCall(reply.error(), 0);
  return Ok();
}

// Waits for the desktop's reply, so a refusal is returned from this very call, unlike with Stream.
// The result is the count in that reply.
Result<uint32_t> Service::Post(std::string_view topic, std::string_view item,
                               std::string_view value) {
  Result<desktop::Connection*> connection = ServiceConnection(registered());
  if (!connection.ok())
    return connection.error();
  Result<desktop::DdeCountReply> reply = connection.value()->Call(
      desktop::DdePostValueRequest{id_, std::string(topic), std::string(item), std::string(value)});
  if (!reply.ok())
    return detail::FromCall(reply.error(), 0);
  return reply->count;
}

Status Service::Stream(std::string_view topic, std::string_view item, std::string_view value) {
  Result<desktop::Connection*> connection = ServiceConnection(registered());
  if (!connection.ok())
    return connection.error();
  // Checked before sending so that the caller learns of it at once and not from a later Flush. A
  // value of exactly kDdeMaxValue bytes passes.
  if (value.size() > desktop::kDdeMaxValue)
    return MakeRtError(kErrInvalidCall);
  Status sent = connection.value()->Notify(desktop::DdeStreamValueRequest{
      id_, std::string(topic), std::string(item), std::string(value)});
  if (!sent.ok())
    return detail::FromCall(sent.error(), 0);
  return Ok();
}

Status Service::Flush() {
  Result<desktop::Connection*> connection = ServiceConnection(registered());
  if (!connection.ok())
    return connection.error();
  Result<desktop::DdeFlushReply> reply =
      connection.value()->Call(desktop::DdeFlushPostsRequest{id_});
  if (!reply.ok())
    return detail::FromCall(reply.error(), 0);
  if (reply->refused == 0)
    return Ok();
  // Keeps the code of the first refusal and rewrites only the text: 3 refusals give "3 streamed
  // values refused, the first: " followed by that refusal's own description, and 1 refusal drops
  // the "s".
  RtError first = detail::FromCall(
      desktop::DesktopError(static_cast<int>(reply->first_status), "value refused"), 0);
  first.description = std::to_string(reply->refused) + " streamed value" +
                      (reply->refused == 1 ? "" : "s") +
                      " refused, the first: " + first.description;
  return first;
}

Status Service::Answer(uint32_t transaction, bool accepted) {
  Result<desktop::Connection*> connection = ServiceConnection(registered());
  if (!connection.ok())
    return connection.error();
  return connection.value()->Notify(desktop::DdeAnswerExecuteRequest{transaction, accepted});
}

Status Service::Disconnect(uint32_t conversation) {
  Result<desktop::Connection*> connection = ServiceConnection(registered());
  if (!connection.ok())
    return connection.error();
  // The id leaves the local set before the call, so Conversations() stops listing it even when the
  // call then fails.
  detail::State().services.at(id_).conversations.erase(conversation);
  Result<desktop::Empty> reply =
      connection.value()->Call(desktop::DdeTerminateRequest{conversation, true});
  // A partner that has already quit counts as success, because the conversation is over either
  // way.
  if (!reply.ok() && reply.code() != static_cast<int>(desktop::kDdePartnerQuit))
    return detail::FromCall(reply.error(), 0);
  return Ok();
}

// Returns a copy in ascending order, so a caller may walk it while calling Disconnect, which
// erases from the set itself.
std::vector<uint32_t> Service::Conversations() const {
  if (!registered())
    return {};
  const std::set<uint32_t>& open = detail::State().services.at(id_).conversations;
  return std::vector<uint32_t>(open.begin(), open.end());
}

Status Service::Unregister() {
  // Makes a second call harmless, such as the destructor's after an explicit Unregister.
  if (!registered())
    return Ok();
  detail::State().services.erase(id_);
  // Unlike Attach, this does not open a connection: ending a service, also from the destructor,
  // must not start a new one.
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return Ok();
  Result<desktop::Empty> reply = connection->Call(desktop::DdeUnregisterServiceRequest{id_});
  if (!reply.ok())
    return detail::FromCall(reply.error(), 0);
  return Ok();
}

}  // namespace nb::dde
