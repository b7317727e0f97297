// MessageBoxA in one process: the box's windows for each button set, the answers from keys,
// posted commands and WM_CLOSE, the windows it disables, its modality marks, timers and nested
// boxes during its loop, and its failures; the program's message boxes on the desktop. A timer
// of the test drives each box while it is up.
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/desktop_message_boxes.h"
#include "platform/win32/message_box.h"
#include "platform/win32/pump.h"
#include "platform/win32/send_keys_sender.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

// Shows real message boxes on a test desktop and answers them from inside their own message loops.
// MessageBoxA does not return until the box ends, so a test first creates a DuringBox, whose timer
// ticks in the box's loop, finds the box by its title and then runs the test's action once. The
// action reads windows into local variables and posts an answer, and the test checks both after
// the call returns. Text, ClassOf, ChildrenOf and Post serve these actions. The last tests cover
// the program's own box layer and a desktop that is gone.
std::string Text(HWND hwnd) {
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// Follows the sibling chain from the first child, so the result is in window order, which the
// layout test compares exactly.
std::vector<HWND> ChildrenOf(HWND hwnd) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// Runs `action` once from a timer, as soon as a visible box titled `title` is up (and
// `ready` holds); the box is handed to it.
class DuringBox {
 public:
  // Create it before calling MessageBoxA: the timer has no window, and its ticks arrive only once
  // a message loop runs, which here is the box's own. The newest object becomes the current one.
  DuringBox(std::string title, std::function<void(HWND)> action, std::function<bool()> ready = {})
      : title_(std::move(title)), action_(std::move(action)), ready_(std::move(ready)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &DuringBox::Tick);
  }
  // Clears current_ only if it still points here, because a later object may have taken it over. A
  // nested one leaves it null and does not bring back the outer one, whose action has already run
  // by then.
  ~DuringBox() {
    KillTimer(nullptr, timer_);
    if (current_ == this)
      current_ = nullptr;
  }
  bool ran() const { return ran_; }

 private:
  // The callback is given no object, so it goes through current_. The id check drops ticks from
  // the timer of another DuringBox that is still alive, as when two are declared in one test.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    DuringBox* self = current_;
    if (self == nullptr || self->ran_ || id != self->timer_)
      return;
    // Until the box exists, is visible and the extra condition holds, the tick does nothing and
    // the next one, 10 ms later, tries again.
    const HWND box = FindWindowA("#32770", self->title_.c_str());
    if (box == nullptr || !IsWindowVisible(box) || (self->ready_ && !self->ready_()))
      return;
    // Set before the action runs, since an action may show a box of its own, and timers keep
    // ticking in that inner loop.
    self->ran_ = true;
    self->action_(box);
  }

  static inline DuringBox* current_ = nullptr;
  std::string title_;
  std::function<void(HWND)> action_;
  std::function<bool()> ready_;
  UINT_PTR timer_ = 0;
  bool ran_ = false;
};

// Queues the command a button click would send and returns at once; the box deals with it after
// the action is over.
void Post(HWND box, int id) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

using MessageBoxTest = DesktopTest;

struct Layout {
  UINT type;
  std::vector<std::string> children;  // captions in order
  std::vector<int> ids;
  int default_id;
};

TEST_F(MessageBoxTest, WindowsOfEachButtonSet) {
  // The icon, when there is one, is the first child with id 20, then come the text and the buttons
  // from left to right. The default button is counted among the buttons only, so MB_DEFBUTTON2 on
  // Yes, No, Cancel is No, id 7.
  const Layout layouts[] = {
      {MB_OK, {"Some text", "OK"}, {NB_MB_TEXT_ID, 1}, 1},
      {MB_OKCANCEL | MB_ICONHAND, {"#32513", "Some text", "OK", "Cancel"}, {20, 0xFFFF, 1, 2}, 1},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
       {"Some text", "&Abort", "&Retry", "&Ignore"},
       {0xFFFF, 3, 4, 5},
       5},
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
       {"#32514", "Some text", "&Yes", "&No", "Cancel"},
       {20, 0xFFFF, 6, 7, 2},
       7},
      {MB_YESNO | MB_ICONEXCLAMATION,
       {"#32515", "Some text", "&Yes", "&No"},
       {20, 0xFFFF, 6, 7},
       6},
      {MB_RETRYCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON4,  // past the last: the first
       {"#32516", "Some text", "&Retry", "Cancel"},
       {20, 0xFFFF, 4, 2},
       4},
      {MB_CANCELTRYCONTINUE,
       {"Some text", "Cancel", "&Try Again", "&Continue"},
       {0xFFFF, 2, 10, 11},
       2},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE("type " + std::to_string(layout.type));
    std::vector<std::string> captions;
    std::vector<int> ids;
    int default_id = 0;
    int focused_id = 0;
    std::string class_name;
    DWORD style = 0;
    DuringBox driver("Layout", [&](HWND box) {
      class_name = ClassOf(box);
      style = static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE));
      for (HWND child : ChildrenOf(box)) {
        captions.push_back(Text(child));
        ids.push_back(GetDlgCtrlID(child));
        const auto child_style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        // The low style bits mean different things for each window class, so the class is checked
        // before the default-button bit is read.
        if (ClassOf(child) == "Button" && (child_style & BS_DEFPUSHBUTTON) != 0)
          default_id = GetDlgCtrlID(child);
      }
      focused_id = GetDlgCtrlID(GetFocus());
      // Answers with the last button, which in most layouts is not the default, so a box that
      // simply returned its default would be noticed: MB_YESNO has default 6 and must return 7.
      Post(box, ids.back());
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Some text", "Layout", layout.type), layout.ids.back());
    EXPECT_EQ(class_name, "#32770");
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_VISIBLE), WS_POPUP | WS_CAPTION | WS_VISIBLE);
    EXPECT_EQ(captions, layout.children);
    EXPECT_EQ(ids, layout.ids);
    EXPECT_EQ(default_id, layout.default_id);
    EXPECT_EQ(focused_id, layout.default_id);
    EXPECT_EQ(FindWindowA("#32770", "Layout"), nullptr);  // gone once answered
  }
}

struct KeyCase {
  UINT type;
  const char* keys;
  int answer;
};

TEST_F(MessageBoxTest, KeysAnswerAsADialogDoes) {
  // Where Esc should do nothing, a second key follows that gives the answer, so the box still ends
  // and the result shows that Esc was not taken. Enter presses the focused button: in "{TAB}~" the
  // focus goes from Yes to No first. "+{TAB}~" steps back from Yes, the first button, and so lands
  // on Cancel, the last.
  const KeyCase cases[] = {
      {MB_YESNO, "~", IDYES},                     // Enter: the default button
      {MB_YESNO | MB_DEFBUTTON2, "~", IDNO},      //
      {MB_OKCANCEL, "{ESC}", IDCANCEL},           // Esc: Cancel
      {MB_OK, "{ESC}", IDOK},                     // an OK-only box: OK
      {MB_YESNO, "{ESC}%n", IDNO},                // no Cancel: Esc does nothing
      {MB_ABORTRETRYIGNORE, "{ESC}%r", IDRETRY},  // Alt and the letter after "&"
      {MB_YESNOCANCEL, "N", IDNO},                // the letter alone, any case
      {MB_CANCELTRYCONTINUE, "%C", IDCONTINUE},   //
      {MB_YESNOCANCEL, "{TAB}~", IDNO},           // Tab moves the focus on
      {MB_YESNOCANCEL, "+{TAB}~", IDCANCEL},      // Shift+Tab back, round the end
      {MB_RETRYCANCEL, "{RIGHT} ", IDCANCEL},     // arrows; Space presses the focused one
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, "{LEFT}~", IDABORT},
  };
  for (const KeyCase& key_case : cases) {
    SCOPED_TRACE(key_case.keys);
    DuringBox driver("Keys",
                     [&](HWND) { EXPECT_TRUE(win32::SendKeys(key_case.keys, false).ok()); });
    EXPECT_EQ(MessageBoxA(nullptr, "Answer me", "Keys", key_case.type), key_case.answer);
  }
}

TEST_F(MessageBoxTest, CloseAndCancelMeanEscape) {
  struct Case {
    UINT type;
    UINT message;
    WPARAM wparam;
    int answer;  // 0: ignored, answered by a click on No afterwards
  } const cases[] = {
      {MB_OKCANCEL, WM_CLOSE, 0, IDCANCEL},
      {MB_OK, WM_CLOSE, 0, IDOK},
      {MB_OK, WM_COMMAND, IDCANCEL, IDOK},
      {MB_YESNO, WM_CLOSE, 0, 0},
      {MB_YESNO, WM_COMMAND, IDCANCEL, 0},
      {MB_YESNO, WM_COMMAND, IDOK, 0},  // no OK button: not an answer
  };
  for (const Case& c : cases) {
    DuringBox driver("Close", [&](HWND box) {
      PostMessageA(box, c.message, c.wparam, 0);
      // For an ignored message a real click on No is queued behind it. Without the click the box
      // would stay up and the call would not return.
      if (c.answer == 0)
        PostMessageA(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "", "Close", c.type), c.answer != 0 ? c.answer : IDNO);
  }
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(MessageBoxTest, OwnerAndModality) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = OwnerProc;
  window_class.lpszClassName = "ThunderRTMain";
  ASSERT_NE(RegisterClassA(&window_class), 0);
  const HWND app = CreateWindowExA(0, "ThunderRTMain", "App", WS_POPUP, 0, 0, 1, 1, nullptr,
                                   nullptr, nullptr, nullptr);
  const HWND main = CreateWindowExA(0, "ThunderRTMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                    0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(app && main);

  // Each case gives the owner and type, the style bits expected and which of the two windows must
  // be disabled. An owner is disabled alone, so main stays enabled under a box owned by app.
  // Without an owner nothing is disabled, unless the box is task modal, which disables both.
  struct Case {
    HWND owner;
    UINT type;
    DWORD style_bits;
    DWORD ex_bits;
    bool app_disabled;
    bool main_disabled;
  } const cases[] = {
      {app, MB_APPLMODAL, 0, 0, true, false},
      {nullptr, MB_APPLMODAL, 0, 0, false, false},
      {app, MB_SYSTEMMODAL, DS_SYSMODAL, WS_EX_TOPMOST, true, false},
      {nullptr, MB_TASKMODAL, NB_DS_TASKMODAL, 0, true, true},
      {main, MB_TOPMOST, 0, WS_EX_TOPMOST, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    DWORD style = 0;
    DWORD ex_style = 0;
    // Starts as a value no case expects, so a driver that never ran cannot pass for a box without
    // an owner.
    HWND owner_seen = reinterpret_cast<HWND>(1);
    bool app_disabled = false;
    bool main_disabled = false;
    DuringBox driver("Modal", [&](HWND box) {
      style = static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE));
      ex_style = static_cast<DWORD>(GetWindowLongA(box, GWL_EXSTYLE));
      owner_seen = GetWindow(box, GW_OWNER);
      app_disabled = !IsWindowEnabled(app);
      main_disabled = !IsWindowEnabled(main);
      Post(box, IDOK);
    });
    EXPECT_EQ(MessageBoxA(c.owner, "", "Modal", c.type), IDOK);
    EXPECT_EQ(style & (DS_SYSMODAL | NB_DS_TASKMODAL), c.style_bits);
    EXPECT_EQ(ex_style & WS_EX_TOPMOST, c.ex_bits);
    EXPECT_EQ(owner_seen, c.owner);
    EXPECT_EQ(app_disabled, c.app_disabled);
    EXPECT_EQ(main_disabled, c.main_disabled);
    EXPECT_TRUE(IsWindowEnabled(app));  // given back
    EXPECT_TRUE(IsWindowEnabled(main));
  }
  // Activation goes back to the owner.
  SetFocus(main);
  // Main has the focus before the box opens, and it must be the active window again once the box
  // is answered.
  DuringBox driver("Modal", [](HWND box) { Post(box, IDOK); });
  EXPECT_EQ(MessageBoxA(main, "", "Modal", MB_OK), IDOK);
  EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(MessageBoxTest, NullCaptionIsError) {
  // The driver looks for a box titled "Error", so it finds and answers this one only if a null
  // caption turns into that title.
  DuringBox driver("Error", [](HWND box) { Post(box, IDOK); });
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
  EXPECT_TRUE(driver.ran());
}

// A plain variable, since the timer callback has no argument for the test's data; the tests that
// use it set it to 0 first.
int ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) {
  ++ticks;
}

TEST_F(MessageBoxTest, TimersAndNestedBoxesRunDuringTheBox) {
  ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);
  int inner_answer = 0;
  // Holds back until three ticks are counted, which can happen only if the outer box's loop
  // dispatches the test's own timer.
  DuringBox outer(
      "Outer",
      [&](HWND box) {
        // The outer box's answer arrives while an inner box is up: it waits for the inner one.
        Post(box, IDNO);
        // Created inside the outer action, it takes over as the current driver, so the next ticks
        // look for the inner box.
        DuringBox inner("Inner", [](HWND inner_box) { Post(inner_box, IDOK); });
        inner_answer = MessageBoxA(box, "", "Inner", MB_OKCANCEL);
      },
      [] { return ticks >= 3; });
  EXPECT_EQ(MessageBoxA(nullptr, "", "Outer", MB_YESNO), IDNO);
  EXPECT_EQ(inner_answer, IDOK);
  EXPECT_GE(ticks, 3);
  KillTimer(nullptr, timer);
}

TEST_F(MessageBoxTest, Failures) {
  // Button sets run from 0 to 6, so 7 is the first unknown one. Neither this call nor the next has
  // a driver: both must fail without a box that waits for an answer.
  EXPECT_EQ(MessageBoxA(nullptr, "", "Bad", 7), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777)), "", "Bad", MB_OK),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  // A box whose owner is destroyed under it ends without an answer.
  const HWND owner = CreateWindowExA(0, "Static", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1,
                                     nullptr, nullptr, nullptr, nullptr);
  // The box is up when its owner is destroyed. The call must then return 0, which is no button's
  // id, and leave no box window behind.
  DuringBox driver("Orphan", [owner](HWND) { DestroyWindow(owner); });
  EXPECT_EQ(MessageBoxA(owner, "", "Orphan", MB_OK), 0);
  EXPECT_EQ(FindWindowA("#32770", "Orphan"), nullptr);

  // WM_QUIT ends the box and stays posted for the outer loop.
  DuringBox quitter("Quit", [](HWND) { PostQuitMessage(3); });
  EXPECT_EQ(MessageBoxA(nullptr, "", "Quit", MB_OK), 0);
  // Notices already queued (activation moving on after the box) may come first.
  MSG msg{};
  int others = 0;
  // GetMessageA returns 0 on WM_QUIT but still fills in msg, so the message and its exit code, 3,
  // can be checked after the loop. The cap of 100 ends the loop should WM_QUIT not come.
  while (GetMessageA(&msg, nullptr, 0, 0) != FALSE && others < 100) {
    DispatchMessageA(&msg);
    ++others;
  }
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageBoxTest, ProgramBoxesOnTheDesktop) {
  // Makes the desktop version the one CurrentMessageBoxes returns, so the Show call below opens a
  // real box that the driver can find.
  ASSERT_TRUE(forms::UseDesktopMessageBoxes());
  std::vector<std::string> captions;
  DuringBox driver("Veltrex Duvivez", [&](HWND box) {
    for (HWND child : ChildrenOf(box))
      captions.push_back(Text(child));
    Post(box, IDNO);
  });
  EXPECT_EQ(forms::CurrentMessageBoxes().Show(
                "Convert now?", forms::kMbYesNo | forms::kMbExclamation, "Veltrex Duvivez"),
            forms::kIdNo);
  EXPECT_EQ(captions, (std::vector<std::string>{"#32515", "Convert now?", "&Yes", "&No"}));
  // The choice of message boxes outlives this test, so it is cleared here.
  forms::SetMessageBoxes(nullptr);

  // A box that cannot be shown gets its default button.
  forms::DesktopMessageBoxes broken(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777)));
  // The owner handle names no window, so no box comes up and no driver is needed. The second
  // button of Yes and No is the default, hence No.
  EXPECT_EQ(broken.Show("?", forms::kMbYesNo | forms::kMbDefaultButton2, "Broken"), forms::kIdNo);
}

TEST_F(MessageBoxTest, EndsWhenTheDesktopGoes) {
  ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);  // the loop keeps waking
  DuringBox driver("Lost", [this](HWND) {
    // The server dies while the box is up, and waitpid collects it, so the process is really gone
    // before the box's loop goes on.
    kill(server_pid_, SIGKILL);
    waitpid(server_pid_, nullptr, 0);
    // Once collected, the process number may be given to another process, so it is not kept.
    server_pid_ = -1;
  });
  // With the desktop gone no answer can arrive, so the loop has to notice the loss itself and
  // return 0.
  EXPECT_EQ(MessageBoxA(nullptr, "", "Lost", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  KillTimer(nullptr, timer);
}

// Uses plain TEST, not the desktop fixture, because it needs a socket path that leads nowhere.
TEST(MessageBoxNoDesktopTest, FailsWithNotConnected) {
  setenv("NB_DESKTOP", "/nonexistent/nb-desktop-socket", 1);
  // Reset after the variable is set, so that the calls below start afresh with the new path; the
  // second reset keeps the failed state from later tests.
  win32::ResetProcessState();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  EXPECT_FALSE(forms::UseDesktopMessageBoxes());
  win32::ResetProcessState();
  unsetenv("NB_DESKTOP");
}

}  // namespace
}  // namespace nb::desktop::testing
