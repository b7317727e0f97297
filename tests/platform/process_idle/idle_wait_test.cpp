// WaitUntilIdle joined to the desktop: a started window program is ready once its message loop
// waits; a busy one, one that connects too late or not at all runs into the bound; one that
// ends is reported; without a desktop there is nothing to ask.
#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

using std::chrono::milliseconds;

process::Process StartPeer(const std::vector<std::string>& options) {
  process::ResolvedCommand command;
  command.host_path = NB_DESKTOP_PEER;
  command.module_path = NB_DESKTOP_PEER;
  command.argv = {NB_DESKTOP_PEER};
  command.argv.insert(command.argv.end(), options.begin(), options.end());
  Result<process::Process> started = process::StartResolved(command);
  EXPECT_TRUE(started.ok());
  return started.ok() ? std::move(started.value()) : process::Process();
}

process::Process StartHost(const std::string& path, const std::vector<std::string>& arguments) {
  process::ResolvedCommand command{path, path, {path}};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  Result<process::Process> started = process::StartResolved(command);
  EXPECT_TRUE(started.ok());
  return started.ok() ? std::move(started.value()) : process::Process();
}

void Stop(process::Process& started) {
  ASSERT_TRUE(started.Kill().ok());
  ASSERT_TRUE(started.Wait(milliseconds(5000)).ok());
}

using IdleWaitTest = DesktopTest;

TEST_F(IdleWaitTest, ReadyOnceTheLoopWaits) {
  // It connects late, then runs a plain GetMessageA loop.
  process::Process peer = StartPeer({"--connect-delay", "200", "--busy", "0"});
  ASSERT_TRUE(peer.valid());
  const Status idle = process::WaitUntilIdle(peer, milliseconds(10000));
  EXPECT_TRUE(idle.ok()) << idle.error().description;
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 0, FALSE), NB_IDLE_READY);
  Stop(peer);
}

TEST_F(IdleWaitTest, TimeOuts) {
  struct Case {
    std::vector<std::string> options;
    const char* why;
  } const cases[] = {
      {{"--busy", "20000"}, "stayed busy"},
      {{"--connect-delay", "20000"}, "did not connect"},
  };
  for (const Case& c : cases) {
    process::Process peer = StartPeer(c.options);
    ASSERT_TRUE(peer.valid());
    if (c.options[0] == "--busy") {
      // Connected, then busy: wait until it is on the desktop.
      ASSERT_TRUE(WaitFor([&] {
        return NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 0, FALSE) != NB_IDLE_NO_PROCESS;
      }));
    }
    const Status idle = process::WaitUntilIdle(peer, milliseconds(300));
    EXPECT_EQ(idle.code(), process::kErrIdleTimeout);
    EXPECT_NE(idle.error().description.find(c.why), std::string::npos) << idle.error().description;
    Stop(peer);
  }
}

TEST_F(IdleWaitTest, EndedProgramAndBadHandle) {
  process::Process quick = StartHost("/bin/true", {});
  ASSERT_TRUE(quick.valid());
  EXPECT_EQ(process::WaitUntilIdle(quick, milliseconds(10000)).code(), process::kErrProcessEnded);
  EXPECT_TRUE(quick.Wait(milliseconds(5000)).ok());  // still ours to reap
  EXPECT_EQ(process::WaitUntilIdle(process::Process(), milliseconds(10)).code(), kErrInvalidCall);
}

TEST_F(IdleWaitTest, NoDesktopToAsk) {
  setenv("NB_DESKTOP", (root_ + "/no-such-socket").c_str(), 1);
  win32::ResetProcessState();
  process::Process sleeper = StartHost("/bin/sleep", {"10"});
  ASSERT_TRUE(sleeper.valid());
  EXPECT_EQ(process::WaitUntilIdle(sleeper, milliseconds(1000)).code(), process::kErrNoDesktop);
  Stop(sleeper);
  unsetenv("NB_DESKTOP");
}

}  // namespace
}  // namespace nb::desktop::testing
