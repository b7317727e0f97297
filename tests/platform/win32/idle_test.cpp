// Idle tracking: a process counts as idle once it waits in GetMessageA with nothing queued; a
// wait for it ends idle, timed out, or "no such process".
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/platform/win32/peer_support.h"

namespace nb::desktop::testing {
namespace {

using IdleTest = DesktopTest;

TEST_F(IdleTest, WaitEndsWhenTheProcessWaitsForInput) {
  Peer peer;
  ASSERT_TRUE(peer.Launch({"--busy", "300"}));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 10000, FALSE), NB_IDLE_READY);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  // Already idle: at once.
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 0, FALSE), NB_IDLE_READY);
}

TEST_F(IdleTest, WaitTimesOutOnABusyProcess) {
  Peer peer;
  ASSERT_TRUE(peer.Launch({"--busy", "5000"}));
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 200, FALSE), NB_IDLE_TIMEOUT);
}

TEST_F(IdleTest, UnknownAndLateProcesses) {
  // A process that is not on the desktop.
  EXPECT_EQ(NbWaitForProcessIdle(0x7FFFFFF0, 1000, FALSE), NB_IDLE_NO_PROCESS);
  // One that connects during the wait, when asked to wait for that too: it is let connect once
  // this thread waits for the desktop's answer.
  Peer late;
  ASSERT_TRUE(late.Start({NB_DESKTOP_PEER, "--connect-after-line", "1", "--busy", "0"}));
  const pid_t waiter = gettid();
  std::thread releaser([&late, waiter] {
    EXPECT_TRUE(WaitUntilThreadPolls(waiter));
    EXPECT_TRUE(late.Send("connect"));
  });
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(late.pid()), 10000, TRUE), NB_IDLE_READY);
  releaser.join();
}

TEST_F(IdleTest, AProcessThatDiesWhileWaitedFor) {
  Peer peer;
  ASSERT_TRUE(peer.Launch({"--busy", "20000"}));
  const pid_t pid = peer.pid();
  const pid_t waiter = gettid();
  std::thread killer([pid, waiter] {
    EXPECT_TRUE(WaitUntilThreadPolls(waiter));  // the wait has begun
    kill(pid, SIGKILL);
  });
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(pid), 10000, FALSE), NB_IDLE_NO_PROCESS);
  killer.join();
}

TEST_F(IdleTest, ALoopWatchingItsOwnDescriptorsIsIdleToo) {
  Peer peer;  // waits in WaitForInput on standard input and the desktop
  ASSERT_TRUE(peer.Launch());
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 10000, FALSE), NB_IDLE_READY);
  EXPECT_EQ(peer.Ask("keystate 16", "keystate"), "keystate 0");  // input on its own descriptor
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 10000, FALSE), NB_IDLE_READY);
}

TEST_F(IdleTest, AMessageMakesAnIdleProcessBusy) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND window = peer.Create("Frame", "00CF0000", nullptr, 0, "idle");
  ASSERT_TRUE(peer.Send("idle"));
  ASSERT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 10000, FALSE), NB_IDLE_READY);
  // Woken by a message, it reports idle again once it waits again.
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
  ASSERT_NE(peer.Message(window, "WM_USER"), "");
  EXPECT_EQ(NbWaitForProcessIdle(static_cast<DWORD>(peer.pid()), 10000, FALSE), NB_IDLE_READY);
  ASSERT_TRUE(PostMessageA(window, WM_USER + 99, 0, 0));
  EXPECT_EQ(peer.WaitLine("awake"), "awake");
}

}  // namespace
}  // namespace nb::desktop::testing
