// Key events: delivered in order to the window that has the focus when each arrives (so a Tab
// that moves the focus counts for the next key), as the old platform's key messages, with the
// key state that GetAsyncKeyState reads.
#include "platform/desktop/client.h"
#include "platform/win32/pump.h"
#include "tests/platform/win32/peer_support.h"

namespace nb::desktop::testing {
namespace {

using KeysTest = DesktopTest;

std::vector<NB_KEY_EVENT> Typed(const std::string& text) {
  std::vector<NB_KEY_EVENT> keys;
  for (char c : text) {
    const bool tab = c == '\t';
    const WORD vk = tab ? VK_TAB : static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 32 : c);
    keys.push_back(NB_KEY_EVENT{vk, 1, static_cast<BYTE>(tab ? 0 : c)});
    keys.push_back(NB_KEY_EVENT{vk, 0, 0});
  }
  return keys;
}

TEST_F(KeysTest, KeysFollowTheFocusOfAnotherProcessInOrder) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND form = peer.Create("Form", "10CF0000", nullptr, 0, "Form");
  const HWND name = peer.Create("Edit", "50010000", form, 1, "");
  const HWND place = peer.Create("Edit", "50010000", form, 2, "");
  ASSERT_EQ(peer.Ask("tabs " + Id(name) + " " + Id(place), "tabs"), "tabs 2");
  SetFocus(name);
  const std::vector<NB_KEY_EVENT> keys = Typed("ab\tcd");
  ASSERT_TRUE(NbSendKeyEvents(keys.data(), static_cast<UINT>(keys.size()), TRUE));
  ASSERT_NE(peer.Message(place, "WM_KEYUP 68"), "");  // the last key: D up
  std::vector<std::string> chars;
  for (const std::string& line : peer.Messages()) {
    if (line.find(" WM_CHAR ") != std::string::npos)
      chars.push_back(line.substr(0, line.rfind(' ')));
  }
  EXPECT_EQ(chars, (std::vector<std::string>{
                       "msg " + Id(name) + " WM_CHAR 97", "msg " + Id(name) + " WM_CHAR 98",
                       "msg " + Id(place) + " WM_CHAR 99", "msg " + Id(place) + " WM_CHAR 100"}));
  EXPECT_EQ(GetFocus(), place);
}

TEST_F(KeysTest, KeyMessagesAndState) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND window = peer.Create("Form", "10CF0000", nullptr, 0, "Form");
  SetFocus(window);
  // Alt+F as the send-keys sender makes it: the Alt key held around F.
  const NB_KEY_EVENT alt_f[] = {{VK_MENU, 1, 0}, {'F', 1, 'f'}, {'F', 0, 0}, {VK_MENU, 0, 0}};
  ASSERT_TRUE(NbSendKeyEvents(alt_f, 4, TRUE));
  const std::string h = Id(window);
  EXPECT_EQ(peer.Message(window, "WM_SYSKEYDOWN"), "msg " + h + " WM_SYSKEYDOWN 18 536870913 held");
  EXPECT_EQ(peer.Message(window, "WM_SYSKEYDOWN"), "msg " + h + " WM_SYSKEYDOWN 70 536870913 held");
  EXPECT_EQ(peer.Message(window, "WM_SYSCHAR"), "msg " + h + " WM_SYSCHAR 102 536870913");
  EXPECT_EQ(peer.Message(window, "WM_SYSKEYUP"), "msg " + h + " WM_SYSKEYUP 70 3758096385");
  EXPECT_EQ(peer.Message(window, "WM_KEYUP"), "msg " + h + " WM_KEYUP 18 3221225473");
  // A key is down while delivered (the "held" above) and while a client holds it.
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
  ASSERT_TRUE(NbHoldKey(VK_SHIFT, TRUE));
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(peer.Ask("keystate 16", "keystate"), "keystate 1");
  ASSERT_TRUE(NbHoldKey(VK_SHIFT, FALSE));
  EXPECT_EQ(peer.Ask("keystate 16", "keystate"), "keystate 0");
  // A holder that goes away lets go.
  {
    Result<std::unique_ptr<Connection>> holder = Connection::Open(socket_path_, "holder");
    ASSERT_TRUE(holder.ok());
    ASSERT_TRUE(holder.value()->Call(HoldKeyRequest{VK_CONTROL, true}).ok());
    EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  }
  EXPECT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_CONTROL) == 0; }));
}

// A key-down belongs to its sender: a sender that stops before the key-up (killed between the
// parts of a long text, gone with its keys still queued, or letting go after a failure) leaves
// no key down for the rest of the desktop.
TEST_F(KeysTest, SenderThatStopsReleasesItsKeys) {
  const auto alt_down = [] { return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0; };
  {
    Peer sender;
    ASSERT_TRUE(sender.Launch());
    ASSERT_EQ(sender.Ask("press 18", "press"), "press 1");
    EXPECT_TRUE(alt_down());
    sender.Kill();
    EXPECT_TRUE(WaitFor([&] { return !alt_down(); }));
  }
  {
    Peer typist;
    ASSERT_TRUE(typist.Launch());
    const HWND window = typist.Create("Form", "10CF0000", nullptr, 0, "Form");
    SetFocus(window);
    Result<std::unique_ptr<Connection>> sender = Connection::Open(socket_path_, "sender");
    ASSERT_TRUE(sender.ok());
    SendKeysRequest alt_f;
    alt_f.keys = {{VK_MENU, true, 0}, {'F', true, 'f'}, {'F', false, 0}};
    ASSERT_TRUE(sender.value()->Call(alt_f).ok());
    sender.value().reset();
    // Its keys are still typed, then its Alt is let go.
    EXPECT_NE(typist.Message(window, "WM_SYSKEYUP 70"), "");
    EXPECT_TRUE(WaitFor([&] { return !alt_down(); }));
  }
  {
    Result<std::unique_ptr<Connection>> sender = Connection::Open(socket_path_, "sender");
    ASSERT_TRUE(sender.ok());
    SendKeysRequest shift_down;
    shift_down.keys = {{VK_SHIFT, true, 0}};
    ASSERT_TRUE(sender.value()->Call(shift_down).ok());
    EXPECT_TRUE(WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }));
    ASSERT_TRUE(sender.value()->Call(ReleaseKeysRequest{}).ok());
    EXPECT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_SHIFT) == 0; }));
  }
}

TEST_F(KeysTest, KeysGivenUpByAHungProcessAreReportedAsTimedOut) {
  Peer hung;
  ASSERT_TRUE(hung.Launch());
  const HWND window = hung.Create("Form", "10CF0000", nullptr, 0, "Form");
  SetFocus(window);
  ASSERT_EQ(hung.Ask("hang 60000", "hanging"), "hanging");
  const NB_KEY_EVENT key{'A', 1, 'a'};
  SetLastError(0);
  EXPECT_FALSE(NbSendKeyEvents(&key, 1, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_TRUE(NbReleaseKeys());
  EXPECT_TRUE(WaitFor([] { return GetAsyncKeyState('A') == 0; }));
}

std::vector<std::string> own_chars;

LRESULT CALLBACK OwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR)
    own_chars.push_back(std::string(1, static_cast<char>(wParam)));
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(KeysTest, WaitingForKeysToOwnWindowsPumpsThem) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = OwnProc;
  window_class.lpszClassName = "Own";
  window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
  ASSERT_NE(RegisterClassA(&window_class), 0);
  const HWND window = CreateWindowExA(0, "Own", "own", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                      reinterpret_cast<HINSTANCE>(1), nullptr);
  ASSERT_EQ(GetFocus(), window);
  own_chars.clear();
  const std::vector<NB_KEY_EVENT> keys = Typed("xyz");
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(NbSendKeyEvents(keys.data(), static_cast<UINT>(keys.size()), TRUE));
  EXPECT_EQ(own_chars, (std::vector<std::string>{"x", "y", "z"}));
  // Acknowledged as handled, not given up after the time limit.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace nb::desktop::testing
