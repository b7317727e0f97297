// Fuzzes what desktopd does with bytes from its clients: the stream is split into frames, and
// each frame goes, as the server routes it, to the modules (windows, keys, hooks, clipboard,
// idle, DDE) for one of three clients, with a fake server context that records replies and
// drops. Every reply and event the modules make must encode; a dropped client is cleaned up as
// the server would.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/dde/broker.h"
#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {
namespace {

class FakeContext : public ServerContext {
 public:
  ClientConn* FindClient(uint32_t client_id) override {
    auto found = clients.find(client_id);
    return found == clients.end() || found->second->dropping ? nullptr : found->second.get();
  }
  std::vector<ClientConn*> Clients() override {
    std::vector<ClientConn*> list;
    for (auto& [id, client] : clients) {
      if (!client->dropping)
        list.push_back(client.get());
    }
    return list;
  }
  void SendReply(ClientConn& client, uint16_t request_type, uint32_t request_id, uint32_t status,
                 const std::vector<uint8_t>& fields) override {
    if (fields.size() > kMaxFrame)
      __builtin_trap();
    ++client.frames_sent;
  }
  void SendEvent(ClientConn& client, uint16_t type, const std::vector<uint8_t>& payload) override {
    if (EncodeFrame(type, 0, payload).empty())
      __builtin_trap();
    client.idle = false;
    ++client.frames_sent;
  }
  void Drop(ClientConn& client, std::string_view why) override {
    if (!client.dropping) {
      client.dropping = true;
      dropped.push_back(client.id);
    }
  }
  void Log(std::string_view line) override {}
  TimerId AddTimer(Clock::time_point when, std::function<void()> action) override {
    timers[next_timer] = std::move(action);
    return next_timer++;
  }
  void CancelTimer(TimerId id) override { timers.erase(id); }

  std::map<uint32_t, std::unique_ptr<ClientConn>> clients;
  std::vector<uint32_t> dropped;
  std::map<TimerId, std::function<void()>> timers;
  TimerId next_timer = 1;
};

}  // namespace
}  // namespace nb::desktop::server

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace nb::desktop;
  using namespace nb::desktop::server;
  FakeContext context;
  std::vector<std::unique_ptr<ServerModule>> modules;
  auto station = std::make_unique<WindowStation>(context);
  WindowStation& station_ref = *station;
  modules.push_back(std::move(station));
  modules.push_back(std::make_unique<KeysModule>(context, station_ref));
  modules.push_back(std::make_unique<HooksModule>(context));
  modules.push_back(std::make_unique<ClipboardModule>(context));
  modules.push_back(std::make_unique<IdleModule>(context));
  modules.push_back(std::make_unique<DdeBroker>(context));
  for (uint32_t id = 1; id <= 3; ++id) {
    auto client = std::make_unique<ClientConn>();
    client->id = id;
    client->pid = static_cast<pid_t>(100 + id);
    client->ready = true;
    context.clients[id] = std::move(client);
    for (auto& module : modules)
      module->OnClientReady(*context.clients[id]);
  }

  FrameReader reader;
  reader.Append(data, size);
  Frame frame;
  int handled = 0;
  while (reader.Next(&frame) == FrameReader::State::kFrame && handled++ < 1000) {
    ClientConn* client = context.FindClient(frame.request_id % 3 + 1);
    if (client == nullptr)
      continue;
    if ((frame.type & kReplyFlag) != 0 || IsEventType(frame.type))
      continue;
    for (auto& module : modules) {
      if (module->Owns(frame.type)) {
        module->OnMessage(*client, frame);
        break;
      }
    }
    // Time passes: key acknowledgements, idle waits and executes run out.
    if ((frame.request_id & 0x100) != 0) {
      std::map<ServerContext::TimerId, std::function<void()>> due;
      due.swap(context.timers);
      for (auto& [id, action] : due)
        action();
    }
    while (!context.dropped.empty()) {
      const uint32_t gone = context.dropped.back();
      context.dropped.pop_back();
      for (auto& module : modules)
        module->OnClientGone(*context.clients[gone]);
    }
  }
  return 0;
}
