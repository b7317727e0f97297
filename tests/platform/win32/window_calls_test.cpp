// The window calls the forms runtime builds on: CreateWindowA, text length, position and size,
// activation and the foreground window, enumeration of windows and children, subclassing with
// CallWindowProcA, and WaitMessage - in this process and on windows of a desktop_peer.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/pump.h"
#include "platform/win32/win32.h"
#include "tests/platform/win32/peer_support.h"

namespace nb::desktop::testing {
namespace {

std::vector<std::string> calls;  // what the window procedures of this file saw

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE)
    calls.push_back("create");
  if (message == WM_USER + 1) {
    calls.push_back("plain " + std::to_string(wParam));
    return 100 + static_cast<LRESULT>(wParam);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

WNDPROC subclassed_proc = nullptr;  // the procedure SubclassProc hands on to

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) {
    calls.push_back("sub " + std::to_string(wParam));
    return CallWindowProcA(subclassed_proc, hwnd, message, wParam + 1, lParam) + 1000;
  }
  return CallWindowProcA(subclassed_proc, hwnd, message, wParam, lParam);
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

// Collects until it has two.
BOOL CALLBACK CollectTwo(HWND hwnd, LPARAM lParam) {
  auto* seen = reinterpret_cast<std::vector<HWND>*>(lParam);
  seen->push_back(hwnd);
  return seen->size() < 2 ? TRUE : FALSE;
}

class WindowCallsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    calls.clear();
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = PlainProc;
    window_class.lpszClassName = "Plain";
    window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
    ASSERT_NE(RegisterClassA(&window_class), 0);
  }
  HWND Make(const char* title, DWORD style = WS_OVERLAPPED, HWND parent = nullptr, int x = 0,
            int y = 0, int width = 10, int height = 10) {
    return CreateWindowA("Plain", title, style, x, y, width, height, parent, nullptr,
                         reinterpret_cast<HINSTANCE>(1), nullptr);
  }
  static std::vector<HWND> TopLevel() {
    std::vector<HWND> seen;
    EXPECT_TRUE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&seen)));
    return seen;
  }
  static std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> seen;
    EXPECT_TRUE(EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&seen)));
    return seen;
  }
};

TEST_F(WindowCallsTest, CreateWindowAIsCreateWindowExAWithoutExtendedStyle) {
  const HWND window = Make("Made", WS_OVERLAPPEDWINDOW, nullptr, 5, 6, 70, 80);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"create"});
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE), 0);
  EXPECT_EQ(FindWindowA("Plain", "Made"), window);
  EXPECT_EQ(CreateWindowA("NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(WindowCallsTest, TextLengthFollowsTheCaption) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND other = peer.Create("Frame", "00CF0000", nullptr, 0, "Their caption");
  ASSERT_NE(other, nullptr);
  const HWND own = Make("");
  ASSERT_NE(own, nullptr);
  struct Case {
    HWND window;
    const char* caption;  // nullptr: keep the window's caption
    int length;
  };
  const Case cases[] = {
      {own, nullptr, 0},
      {own, "Converting", 10},
      {own, "a caption of forty characters, near enou", 40},
      {own, "", 0},
      {other, nullptr, 13},  // another process's window: the desktop's record
  };
  for (const Case& c : cases) {
    if (c.caption != nullptr) {
      ASSERT_TRUE(SetWindowTextA(c.window, c.caption));
    }
    EXPECT_EQ(GetWindowTextLengthA(c.window), c.length) << (c.caption ? c.caption : "(kept)");
  }
  SetLastError(0);
  EXPECT_EQ(GetWindowTextLengthA(nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetWindowTextLengthA(ToHwnd(99999)), 0);
}

TEST_F(WindowCallsTest, MoveWindowAndGetWindowRect) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND other = peer.Create("Frame", "00CF0000", nullptr, 0, "theirs");
  ASSERT_NE(other, nullptr);
  const HWND own = Make("mine", WS_OVERLAPPED, nullptr, 10, 20, 300, 40);
  ASSERT_NE(own, nullptr);

  RECT rect{};
  ASSERT_TRUE(GetWindowRect(own, &rect));
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<LONG>{10, 20, 310, 60}));
  ASSERT_TRUE(GetWindowRect(other, &rect));  // the peer made it at 0,0, 100 by 50
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<LONG>{0, 0, 100, 50}));

  struct Case {
    HWND window;
    int x, y, width, height;
  };
  const Case cases[] = {
      {own, 100, 200, 640, 480},
      {own, -50, -10, 20, 30},   // partly off the screen
      {own, 7, 8, 0, 0},         // no size at all
      {other, 30, 40, 120, 90},  // any window of the desktop moves
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(MoveWindow(c.window, c.x, c.y, c.width, c.height, TRUE));
    ASSERT_TRUE(GetWindowRect(c.window, &rect));
    EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<LONG>{c.x, c.y, c.x + c.width, c.y + c.height}));
  }

  EXPECT_FALSE(GetWindowRect(own, nullptr));
  EXPECT_FALSE(GetWindowRect(ToHwnd(99999), &rect));
  EXPECT_FALSE(MoveWindow(ToHwnd(99999), 0, 0, 1, 1, TRUE));
  EXPECT_FALSE(MoveWindow(nullptr, 0, 0, 1, 1, TRUE));
}

TEST_F(WindowCallsTest, ActivationAndTheForegroundWindow) {
  const HWND first = Make("first", WS_OVERLAPPED | WS_VISIBLE);
  const HWND second = Make("second", WS_OVERLAPPED | WS_VISIBLE);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetForegroundWindow(), second);  // a visible top-level window is activated

  EXPECT_EQ(SetActiveWindow(first), second);  // the window active before
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetForegroundWindow(), first);

  // Another process's window comes to the foreground; its owner hears of it.
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND other = peer.Create("Frame", "10CF0000", nullptr, 0, "theirs");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(SetForegroundWindow(first));
  EXPECT_EQ(GetForegroundWindow(), first);
  ASSERT_TRUE(SetForegroundWindow(other));
  EXPECT_EQ(GetForegroundWindow(), other);
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_NE(peer.Message(other, "WM_ACTIVATE"), "");

  EXPECT_FALSE(SetForegroundWindow(ToHwnd(99999)));
  EXPECT_EQ(SetActiveWindow(ToHwnd(99999)), nullptr);
  EXPECT_EQ(GetForegroundWindow(), other);  // a refused change leaves it
}

TEST_F(WindowCallsTest, EnumWindowsListsTopLevelWindowsOfEveryProcess) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND other = peer.Create("Frame", "00CF0000", nullptr, 0, "theirs");
  const HWND own = Make("mine");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(own, nullptr);
  const HWND child = Make("child", WS_CHILD, own);
  ASSERT_NE(child, nullptr);

  const std::vector<HWND> all = TopLevel();
  EXPECT_EQ(std::count(all.begin(), all.end(), own), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), other), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), child), 0);  // children are not top-level
  // The same windows, in the same order, as FindWindowExA walks them.
  std::vector<HWND> walked;
  for (HWND at = FindWindowExA(nullptr, nullptr, nullptr, nullptr); at != nullptr;
       at = FindWindowExA(nullptr, at, nullptr, nullptr)) {
    walked.push_back(at);
  }
  EXPECT_EQ(all, walked);

  // The callback ends the walk by answering FALSE.
  std::vector<HWND> two;
  EXPECT_TRUE(EnumWindows(CollectTwo, reinterpret_cast<LPARAM>(&two)));
  EXPECT_EQ(two, std::vector<HWND>(all.begin(), all.begin() + 2));
  EXPECT_FALSE(EnumWindows(nullptr, 0));
}

TEST_F(WindowCallsTest, EnumChildWindowsWalksDescendantsDepthFirst) {
  const HWND form = Make("form");
  ASSERT_NE(form, nullptr);
  const HWND frame = Make("frame", WS_CHILD, form);
  const HWND option = Make("option", WS_CHILD, frame);
  const HWND button = Make("button", WS_CHILD, form);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(option, nullptr);
  ASSERT_NE(button, nullptr);

  EXPECT_EQ(Children(form), (std::vector<HWND>{frame, option, button}));
  EXPECT_EQ(Children(frame), (std::vector<HWND>{option}));
  EXPECT_EQ(Children(button), std::vector<HWND>{});

  std::vector<HWND> two;
  EXPECT_TRUE(EnumChildWindows(form, CollectTwo, reinterpret_cast<LPARAM>(&two)));
  EXPECT_EQ(two, (std::vector<HWND>{frame, option}));
  EXPECT_FALSE(EnumChildWindows(form, nullptr, 0));
  EXPECT_EQ(Children(ToHwnd(99999)), std::vector<HWND>{});

  // No parent: the top-level windows, as EnumWindows gives them (not their children too).
  EXPECT_EQ(Children(nullptr), TopLevel());

  // A child of another process's window is found as well.
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND other = peer.Create("Frame", "00CF0000", nullptr, 0, "theirs");
  const HWND other_child = peer.Create("Button", "50000000", other, 7, "OK");
  ASSERT_NE(other_child, nullptr);
  EXPECT_EQ(Children(other), std::vector<HWND>{other_child});
}

TEST_F(WindowCallsTest, CallWindowProcAHandsOnToTheSubclassedProcedure) {
  const HWND window = Make("subclassed");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CallWindowProcA(PlainProc, window, WM_USER + 1, 5, 0), 105);
  EXPECT_EQ(CallWindowProcA(nullptr, window, WM_USER + 1, 5, 0), 0);

  subclassed_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  ASSERT_EQ(subclassed_proc, PlainProc);
  calls.clear();
  // The new procedure sees the message first and changes what the old one gets and gives.
  EXPECT_EQ(SendMessageA(window, WM_USER + 1, 5, 0), 1106);
  EXPECT_EQ(calls, (std::vector<std::string>{"sub 5", "plain 6"}));
  // Other messages pass through untouched (WM_SETTEXT reaches DefWindowProcA).
  ASSERT_TRUE(SetWindowTextA(window, "renamed"));
  EXPECT_EQ(GetWindowTextLengthA(window), 7);
}

TEST_F(WindowCallsTest, WaitMessageReturnsWhenSomethingIsQueuedAndLeavesIt) {
  const HWND window = Make("waiting");
  ASSERT_NE(window, nullptr);
  MSG msg{};

  // Already queued: at once, and the message stays in the queue.
  ASSERT_TRUE(PostMessageA(window, WM_USER + 2, 1, 0));
  EXPECT_TRUE(WaitMessage());
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));

  // Posted by another process while this one waits.
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  ASSERT_TRUE(peer.Send("post " + Id(window) + " " + std::to_string(WM_USER + 3) + " 2 0"));
  EXPECT_TRUE(WaitMessage());
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
  EXPECT_EQ(msg.hwnd, window);

  // A timer falling due.
  ASSERT_NE(SetTimer(window, 9, 10, nullptr), 0u);
  EXPECT_TRUE(WaitMessage());
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_TRUE(KillTimer(window, 9));
}

TEST_F(WindowCallsTest, WaitMessageWithoutADesktopFailsInsteadOfWaiting) {
  win32::ResetProcessState();
  setenv("NB_DESKTOP", (root_ + "/no-such-socket").c_str(), 1);
  EXPECT_FALSE(WaitMessage());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  unsetenv("NB_DESKTOP");
}

}  // namespace
}  // namespace nb::desktop::testing
