// Test support for DDE: a private desktop (DesktopTest) with dde_peer processes as servers and
// clients, and a bounded modal wait in the test process, which is itself a DDE client.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/pump.h"
#include "tests/support/desktop_world.h"

namespace nb::dde::testing {

using desktop::testing::Child;
using desktop::testing::Clock;

class DdePeer : public Child {
 public:
  // "dde_peer serve SERVICE TOPICS..." until its "ready".
  bool Serve(const std::string& service, const std::vector<std::string>& topics) {
    std::vector<std::string> argv{NB_DDE_PEER, "serve", service};
    argv.insert(argv.end(), topics.begin(), topics.end());
    return Start(argv) && WaitLine("ready").has_value();
  }
  // "dde_peer client SERVICE TOPIC ITEM"; its conversation id, 0 when it did not get ready.
  uint32_t Client(const std::string& service, const std::string& topic, const std::string& item) {
    if (!Start({NB_DDE_PEER, "client", service, topic, item}))
      return 0;
    const std::optional<std::string> ready = WaitLine("ready");
    if (!ready)
      return 0;
    return static_cast<uint32_t>(std::stoul(ready->substr(ready->rfind(' ') + 1)));
  }
  // Sends a line and waits for the answer that starts with prefix ("" when none came).
  std::string Ask(const std::string& line, const std::string& prefix) {
    if (!Send(line))
      return "";
    return WaitLine(prefix).value_or("");
  }
};

class DdeTest : public desktop::testing::DesktopTest {
 protected:
  // Runs this process's message loop until cond holds (true) or ten seconds pass (false).
  static bool PumpFor(const std::function<bool()>& cond,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return win32::PumpUntil(cond, Clock::now() + limit);
  }
  // Starts the usual server: service "TestApp" with topics "Status" and "System".
  void StartServer() { ASSERT_TRUE(server_.Serve("TestApp", {"Status", "System"})); }

  DdePeer server_;
};

}  // namespace nb::dde::testing
