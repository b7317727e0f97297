// The message loop of one process: queue order and filters, WM_QUIT, timers on the monotonic
// clock, nested modal loops, handlers for other subjects' desktop events, and the clipboard.
#include "platform/desktop/client.h"
#include "platform/win32/pump.h"
#include "tests/platform/win32/peer_support.h"

namespace nb::desktop::testing {
namespace {

// Runs each test against one window whose procedure notes what it is dispatched, then checks the
// notes or the messages fetched from the queue. The notes are file-level vectors because window
// and timer procedures are plain functions with no object to write to, so SetUp has to empty them
// before every test. A message is noted only when it is dispatched; a loop that merely gets
// messages leaves the notes untouched.
std::vector<UINT> seen;
std::vector<UINT_PTR> timer_calls;

LRESULT CALLBACK SeenProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_TIMER lies below WM_USER and is named on its own. Other system messages, such as those sent
  // while the window is created, stay out, so the list is still empty when a test begins.
  if (message >= WM_USER || message == WM_TIMER)
    seen.push_back(message);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  timer_calls.push_back(id);
}

class MessagesTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // Left-over entries would meet conditions like seen.size() >= 2 before anything had happened.
    seen.clear();
    timer_calls.clear();
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = SeenProc;
    window_class.lpszClassName = "Seen";
    window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
    RegisterClassA(&window_class);
    window_ = CreateWindowExA(0, "Seen", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                              reinterpret_cast<HINSTANCE>(1), nullptr);
    ASSERT_NE(window_, nullptr);
  }
  // Gets and dispatches until the queue is empty.
  void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  HWND window_ = nullptr;
};

TEST_F(MessagesTest, QueueOrderFiltersAndQuit) {
  ASSERT_TRUE(PostMessageA(window_, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageA(window_, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 0, 0));
  MSG msg;
  // The range includes both ends and passes over the older WM_USER + 1. PM_NOREMOVE leaves all
  // three messages queued for the loop below.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  ASSERT_TRUE(
      PeekMessageA(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));  // thread messages only
  // Quit is asked for while three messages still wait, so the loop must deliver those first; the 4
  // comes back in wParam.
  PostQuitMessage(4);
  // WM_QUIT comes once the queue is empty.
  std::vector<UINT> got;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    got.push_back(msg.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // An error is -1, not 0, which is why the loops here test for > 0 and not just for nonzero.
  EXPECT_EQ(GetMessageA(&msg, ToHwnd(777777), 0, 0), -1);
}

TEST_F(MessagesTest, TimersOnTheMonotonicClock) {
  ASSERT_EQ(SetTimer(window_, 7, 20, nullptr), 7u);
  // With no window the id passed in is ignored and a new one is chosen, so the returned id is the
  // one to keep for KillTimer.
  const UINT_PTR thread_timer = SetTimer(nullptr, 0, 30, OnTimer);
  ASSERT_NE(thread_timer, 0u);
  const Clock::time_point start = Clock::now();
  MSG msg;
  int window_timers = 0;
  // Window ticks are counted from their messages, but the thread timer counts only when
  // DispatchMessageA runs OnTimer.
  while (window_timers < 3 || timer_calls.size() < 2) {
    ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    if (msg.message == WM_TIMER && msg.hwnd == window_) {
      EXPECT_EQ(msg.wParam, 7u);
      ++window_timers;
    }
    DispatchMessageA(&msg);
    ASSERT_LT(Clock::now() - start, std::chrono::seconds(10));
  }
  // Three ticks of 20 ms and two of 30 ms both need 60 ms. The start is read after the timers are
  // set, hence the 5 ms of slack.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(55));
  EXPECT_EQ(timer_calls.front(), thread_timer);
  EXPECT_TRUE(KillTimer(window_, 7));
  EXPECT_TRUE(KillTimer(nullptr, thread_timer));
  EXPECT_FALSE(KillTimer(window_, 7));
  EXPECT_EQ(SetTimer(ToHwnd(777777), 1, 10, nullptr), 0u);
}

TEST_F(MessagesTest, NestedLoopsEndOnTheirConditionQuitOrDeadline) {
  SetTimer(window_, 1, 10, nullptr);
  EXPECT_TRUE(
      win32::PumpUntil([] { return seen.size() >= 2; }, Clock::now() + std::chrono::seconds(10)));
  KillTimer(window_, 1);
  EXPECT_FALSE(
      win32::PumpUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(50)));
  PostQuitMessage(0);
  EXPECT_FALSE(win32::PumpUntil([] { return false; }, Clock::now() + std::chrono::seconds(10)));
  MSG msg;
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);  // the quit is left for the outer loop
}

TEST_F(MessagesTest, OtherSubjectsEventsGoToTheirHandler) {
  // The desktop's events of a range with a handler are handed over as they arrive; a posted
  // message stands in here for an event of another subject's range.
  std::vector<uint16_t> handled;
  // The handler holds a reference to the local vector, so it is taken out again before the test
  // returns.
  win32::SetDesktopEventHandler(kPostedEvent, kPostedEvent,
                                [&](const Frame& frame) { handled.push_back(frame.type); });
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  // 1025 is WM_USER + 1, which SeenProc would note if it were dispatched to the window; the empty
  // list at the end shows it was not.
  ASSERT_EQ(peer.Ask("post " + Id(window_) + " 1025 0 0", "post"), "post 1");
  EXPECT_TRUE(
      win32::PumpUntil([&] { return !handled.empty(); }, Clock::now() + std::chrono::seconds(10)));
  win32::SetDesktopEventHandler(kPostedEvent, kPostedEvent, nullptr);
  EXPECT_TRUE(seen.empty());
}

TEST_F(MessagesTest, ClipboardIsTheDesktops) {
  EXPECT_EQ(NbGetClipboardText(nullptr, 0), -1);
  ASSERT_TRUE(NbSetClipboardText("c:\\conv\\in"));
  Result<std::unique_ptr<Connection>> other = Connection::Open(socket_path_, "other");
  ASSERT_TRUE(other.ok());
  Result<ClipboardReply> reply = other.value()->Call(GetClipboardRequest{});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->text, "c:\\conv\\in");
  char buffer[5];
  // The result is the full length, 10, though five bytes hold only four characters and the
  // terminator.
  EXPECT_EQ(NbGetClipboardText(buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "c:\\c");
}

}  // namespace
}  // namespace nb::desktop::testing
