// Windows of one process: creation and destruction messages in the old platform's order, the
// creation record through the hooks before the desktop has the window, refusals, queries, and
// focus notices sent before the call that caused them returns.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/pump.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

// Drives the window calls through a class whose procedure writes down the messages it gets, then
// compares that journal and the calls' answers with what is expected. RecordingProc, the two
// answer variables and the journal are shared by the tests; the fixture's SetUp resets journal and
// answers, registers the class afresh and lets Make create windows of it. A test changes an answer
// to refuse a creation, or clears the journal just before the call it studies. Two tests start a
// peer process to own some of the windows, and the last runs outside the fixture with no desktop.
std::vector<std::string> journal;
LRESULT nccreate_answer = TRUE;
LRESULT create_answer = 0;
LPCSTR nccreate_class_argument = nullptr;  // lpszClass of the last WM_NCCREATE record

// Gives the journal's word for a message. The empty string marks a message the journal leaves out,
// so other traffic through the procedure cannot upset the exact comparisons in the tests.
std::string Name(UINT message) {
  switch (message) {
    case WM_NCCREATE:
      return "nccreate";
    case WM_CREATE:
      return "create";
    case WM_DESTROY:
      return "destroy";
    case WM_NCDESTROY:
      return "ncdestroy";
    case WM_ACTIVATE:
      return "activate";
    case WM_SETFOCUS:
      return "setfocus";
    case WM_KILLFOCUS:
      return "killfocus";
    default:
      return "";
  }
}

// The handle as a plain number, the form used both in journal entries and in the lines exchanged
// with the peer process.
unsigned long Handle(HWND hwnd) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd));
}

// Journals the message first and answers it afterwards, so a refused creation still leaves its
// entry. Messages other than the two creation ones get their result from DefWindowProcA.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const std::string name = Name(message);
  if (!name.empty()) {
    std::string entry = name + " " + std::to_string(Handle(hwnd));
    // The low word of wParam tells the direction: 0 for a window losing activation, 1 for one
    // gaining it. The high word is a separate minimised flag and is left out of the entry.
    if (message == WM_ACTIVATE)
      entry += " " + std::to_string(LOWORD(wParam));
    journal.push_back(entry);
  }
  if (message == WM_NCCREATE) {
    // The record exists for this process already; the desktop does not have it yet.
    char name_buffer[64] = {};
    GetClassNameA(hwnd, name_buffer, sizeof name_buffer);
    journal.push_back(std::string("class ") + name_buffer);
    // The pointer is kept, not the text, because the class may have been given as an atom, which
    // must not be read as a string.
    nccreate_class_argument = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpszClass;
    // Answered here and not by DefWindowProcA, so that a test can refuse the window: FALSE makes
    // CreateWindowExA return null before WM_CREATE is sent.
    return nccreate_answer;
  }
  // 0 lets the creation go on; -1 has the window destroyed again and CreateWindowExA return null.
  if (message == WM_CREATE)
    return create_answer;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Fixture for the tests that need a desktop. Its base is set up first, since the class
// registration and the windows made later depend on it.
class WindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // These are globals and outlive a test, so what an earlier test left in them has to go before
    // the first window is made.
    journal.clear();
    nccreate_answer = TRUE;
    create_answer = 0;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = RecordingProc;
    window_class.lpszClassName = "Recorder";
    // An arbitrary non-null instance. Make and the unregistering calls pass the same value, so
    // that they mean this registration.
    window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
    recorder_atom_ = RegisterClassA(&window_class);
    ASSERT_NE(recorder_atom_, 0);
  }
  // Creates a Recorder window. The id travels in the menu argument, which for a child window holds
  // its control id; it is widened to pointer size before the cast. With WS_POPUP the parent
  // argument names the owner instead.
  HWND Make(DWORD style, HWND parent = nullptr, int id = 0, const char* title = "w") {
    return CreateWindowExA(0, "Recorder", title, style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           reinterpret_cast<HINSTANCE>(1), nullptr);
  }
  std::string Id(HWND hwnd) { return std::to_string(Handle(hwnd)); }

  ATOM recorder_atom_ = 0;
};

TEST_F(WindowTest, CreationAndDestructionMessagesInOrder) {
  const HWND top = Make(WS_OVERLAPPED);
  ASSERT_NE(top, nullptr);
  const HWND child = Make(WS_CHILD, top, 5);
  ASSERT_NE(child, nullptr);
  const HWND grandchild = Make(WS_CHILD, child, 6);
  ASSERT_NE(grandchild, nullptr);
  // The expected entries are built from the handles Make returned, so this also shows that the
  // procedure was given the same handles while creation was still under way. Each window adds
  // three entries, and a parent's three are complete before its child's begin.
  EXPECT_EQ((std::vector<std::string>{"nccreate " + Id(top), "class Recorder", "create " + Id(top),
                                      "nccreate " + Id(child), "class Recorder",
                                      "create " + Id(child), "nccreate " + Id(grandchild),
                                      "class Recorder", "create " + Id(grandchild)}),
            journal);
  journal.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY comes before the children go, WM_NCDESTROY once they are gone.
  EXPECT_EQ((std::vector<std::string>{"destroy " + Id(top), "destroy " + Id(child),
                                      "destroy " + Id(grandchild), "ncdestroy " + Id(grandchild),
                                      "ncdestroy " + Id(child), "ncdestroy " + Id(top)}),
            journal);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grandchild));
  // The handle is dead after the first call, so a second one fails with an error code and sends
  // nothing to the procedure.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Creation can be refused at either message or before any message is sent; in each case the caller
// gets null, and after a refusal by the procedure no window can be found under the caption.
TEST_F(WindowTest, RefusedCreation) {
  nccreate_answer = FALSE;
  EXPECT_EQ(Make(WS_OVERLAPPED, nullptr, 0, "refused"), nullptr);
  EXPECT_EQ(FindWindowA("Recorder", "refused"), nullptr);
  nccreate_answer = TRUE;
  create_answer = -1;
  journal.clear();
  EXPECT_EQ(Make(WS_OVERLAPPED, nullptr, 0, "refused"), nullptr);
  EXPECT_EQ(FindWindowA("Recorder", "refused"), nullptr);
  // At least four entries: nccreate, its class line, create, and the closing ncdestroy. The count
  // is a lower bound, so a destroy entry in between is allowed.
  ASSERT_GE(journal.size(), 4u);
  // rfind with position 0 matches only at the start of the entry, so this is a prefix test. A
  // window refused at WM_CREATE had already passed WM_NCCREATE and therefore must still be given
  // its WM_NCDESTROY.
  EXPECT_EQ(journal.back().rfind("ncdestroy", 0), 0u);
  // Without this reset the two child creations below would return null because of the -1 answer,
  // whatever happened to their parent argument.
  create_answer = 0;

  EXPECT_EQ(
      CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_EQ(Make(WS_CHILD, nullptr), nullptr);  // a child needs a parent
  EXPECT_EQ(Make(WS_CHILD, reinterpret_cast<HWND>(static_cast<uintptr_t>(99999))), nullptr);
}

TEST_F(WindowTest, ClassAtomsStandForTheirClasses) {
  // Atoms of registered names lie from 0xC000 to 0xFFFF, apart from the plain integer atoms below.
  EXPECT_GE(recorder_atom_, 0xC000);
  const HWND frame =
      CreateWindowExA(0, MAKEINTATOM(recorder_atom_), "by atom", WS_OVERLAPPED, 0, 0, 10, 10,
                      nullptr, nullptr, reinterpret_cast<HINSTANCE>(1), nullptr);
  ASSERT_NE(frame, nullptr);
  // The creation record keeps the atom as given; the class name is there to ask for.
  EXPECT_EQ(nccreate_class_argument, MAKEINTATOM(recorder_atom_));
  EXPECT_TRUE(IS_INTRESOURCE(nccreate_class_argument));
  char name[16] = {};
  // The length returned leaves out the terminating NUL: "Recorder" is 8 characters and takes 9
  // bytes of the buffer.
  EXPECT_EQ(GetClassNameA(frame, name, sizeof name), 8);
  EXPECT_STREQ(name, "Recorder");
  EXPECT_EQ(FindWindowA(MAKEINTATOM(recorder_atom_), "by atom"), frame);
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, MAKEINTATOM(recorder_atom_), "by atom"), frame);
  // A "#<number>" class answers to its number.
  const HWND dialog = CreateWindowExA(0, MAKEINTATOM(32770), "dialog", WS_POPUP, 0, 0, 10, 10,
                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetClassNameA(dialog, name, sizeof name), 6);
  EXPECT_STREQ(name, "#32770");

  // An atom of no class fails cleanly wherever a class name is taken.
  const LPCSTR unknown = MAKEINTATOM(0xBEEF);
  // Cleared before each call in this group, so that the code read afterwards was set by that call
  // and not left by the one before.
  SetLastError(0);
  EXPECT_EQ(CreateWindowExA(0, unknown, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  SetLastError(0);
  EXPECT_EQ(FindWindowA(unknown, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  SetLastError(0);
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, unknown, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassA(unknown, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // Classes are registered by name: an atom there is refused, not read.
  WNDCLASSA by_atom{};
  by_atom.lpfnWndProc = DefWindowProcA;
  by_atom.lpszClassName = MAKEINTATOM(5);
  EXPECT_EQ(RegisterClassA(&by_atom), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Unregistered by its atom, the class and the atom are gone.
  ASSERT_TRUE(DestroyWindow(frame));
  EXPECT_TRUE(UnregisterClassA(MAKEINTATOM(recorder_atom_), reinterpret_cast<HINSTANCE>(1)));
  EXPECT_EQ(CreateWindowExA(0, MAKEINTATOM(recorder_atom_), "", 0, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // The name has to fail as well as the atom: both lead to the one registration that was just
  // removed.
  EXPECT_EQ(CreateWindowExA(0, "Recorder", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(WindowTest, EachClassHasItsOwnAtom) {
  // Registered, unregistered and registered again in turns: no two classes share an atom.
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
  std::map<ATOM, std::string> live{{recorder_atom_, "Recorder"}};
  // A leading '-' means unregister. The order catches atoms numbered by the count of live classes:
  // Recorder, A and B would take 0, 1 and 2, and once A is gone the count is 2 again, so C would
  // get B's atom. B, C, D and E are live at the end.
  for (const char* name : {"A", "B", "-A", "C", "-Recorder", "D", "E"}) {
    if (name[0] == '-') {
      ASSERT_TRUE(UnregisterClassA(name + 1, reinterpret_cast<HINSTANCE>(1))) << name;
      std::erase_if(live, [&](const auto& entry) { return entry.second == name + 1; });
      continue;
    }
    window_class.lpszClassName = name;
    const ATOM atom = RegisterClassA(&window_class);
    ASSERT_NE(atom, 0) << name;
    // emplace inserts nothing if the key is present, so false means that a live class already
    // holds this atom; the message then names that class.
    EXPECT_TRUE(live.emplace(atom, name).second) << name << " got the atom of " << live[atom];
  }
  // Distinct numbers are not enough: each surviving atom must also still lead to its own class, so
  // a window is made from it and asked for its class name.
  for (const auto& [atom, name] : live) {
    const HWND window = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                        nullptr, nullptr);
    // Zeroed, so that if no window was made the comparison below fails on an empty name instead of
    // reading leftover bytes.
    char class_name[16] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    EXPECT_EQ(class_name, name);
  }
}

// Builds one family of windows and asks about it in many ways: frame is top-level, first and
// second are its children, and popup is owned by frame without being its child.
TEST_F(WindowTest, QueriesAnsweredFromTheRecord) {
  const HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, "Quill");
  const HWND first = Make(WS_CHILD | WS_VISIBLE, frame, 1, "OK");
  const HWND second = Make(WS_CHILD, frame, 2, "Cancel");
  const HWND popup = Make(WS_POPUP, frame, 0, "Popup");
  ASSERT_TRUE(frame && first && second && popup);

  // Nine bytes hold "Recorder" and its NUL exactly, so the class name query below also checks a
  // buffer with nothing to spare.
  char text[9];
  EXPECT_EQ(GetWindowTextA(frame, text, sizeof text), 5);
  EXPECT_STREQ(text, "Quill");
  EXPECT_EQ(GetWindowTextA(second, text, 4), 3);  // cut to fit, NUL included
  EXPECT_STREQ(text, "Can");
  EXPECT_EQ(GetClassNameA(first, text, sizeof text), 8);
  EXPECT_STREQ(text, "Recorder");

  // Children are ordered by creation, oldest first, the reverse of top-level windows. The popup
  // does not appear in this chain.
  EXPECT_EQ(GetWindow(frame, GW_CHILD), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
  EXPECT_EQ(GetWindow(second, GW_HWNDFIRST), first);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), frame);
  EXPECT_EQ(GetWindow(popup, GW_HWNDFIRST), popup);  // newest top-level window on top
  EXPECT_EQ(GetParent(first), frame);
  EXPECT_EQ(GetParent(popup), frame);  // a popup's parent is its owner
  EXPECT_EQ(GetParent(frame), nullptr);
  EXPECT_EQ(GetDlgItem(frame, 2), second);
  EXPECT_EQ(GetDlgItem(frame, 3), nullptr);
  EXPECT_EQ(GetDlgCtrlID(second), 2);

  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_FALSE(IsWindowVisible(second));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(first, GWL_STYLE)), WS_CHILD | WS_VISIBLE);
  // Returns the previous id, 2. The next line shows that look-ups by id follow the change at once.
  EXPECT_EQ(SetWindowLongA(second, GWL_ID, 7), 2);
  EXPECT_EQ(GetDlgItem(frame, 7), second);

  EXPECT_TRUE(SetWindowTextA(first, "Yes"));
  EXPECT_EQ(FindWindowExA(frame, nullptr, "recorder", "Yes"), first);
  // The search starts after the given child, so first is passed over although it has the class
  // too; a null caption matches every caption.
  EXPECT_EQ(FindWindowExA(frame, first, "Recorder", nullptr), second);
  EXPECT_EQ(FindWindowA("RECORDER", "Quill"), frame);  // class without regard to case
  EXPECT_EQ(FindWindowA(nullptr, "quill"), nullptr);   // caption exactly

  EXPECT_EQ(GetWindowLongPtrA(frame, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
  // A procedure address is asked for with the pointer-sized call. The LONG-sized one refuses the
  // index and answers 0, with an error code, so that a caller cannot take part of an address for
  // the whole.
  EXPECT_EQ(GetWindowLongA(frame, GWL_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));

  EXPECT_FALSE(IsIconic(frame));
  ShowWindow(frame, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(frame));
  ShowWindow(frame, SW_RESTORE);
  EXPECT_FALSE(IsIconic(frame));
}

// The journal is compared straight after each call with no message loop in between, so a notice
// that was merely queued would be missing from it.
TEST_F(WindowTest, FocusNoticesArriveBeforeTheCallReturns) {
  const HWND first = Make(WS_OVERLAPPED | WS_VISIBLE);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetFocus(), first);
  // Being shown at creation, this window takes activation and focus from first, which is why the
  // SetFocus below reports second as the previous holder.
  const HWND second = Make(WS_OVERLAPPED | WS_VISIBLE);
  const HWND edit = Make(WS_CHILD | WS_VISIBLE, second, 1);
  journal.clear();
  // Both windows are in the same top-level window, so the focus moves without any activate entry.
  EXPECT_EQ(SetFocus(edit), second);
  EXPECT_EQ((std::vector<std::string>{"killfocus " + Id(second), "setfocus " + Id(edit)}), journal);
  journal.clear();
  // The target is in another top-level window, so activation moves too: the old side is told first
  // (activate 0, killfocus), then the new side (activate 1, setfocus).
  EXPECT_EQ(SetFocus(first), edit);
  EXPECT_EQ((std::vector<std::string>{"activate " + Id(second) + " 0", "killfocus " + Id(edit),
                                      "activate " + Id(first) + " 1", "setfocus " + Id(first)}),
            journal);
  // Hiding the active window activates the next one; destroying it too.
  journal.clear();
  ShowWindow(first, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(journal.front(), "activate " + Id(first) + " 0");
  // The focus was within this window's tree or on the window itself, so it has to be given up too;
  // first still exists but is hidden.
  ASSERT_TRUE(DestroyWindow(second));
  EXPECT_EQ(GetActiveWindow(), nullptr);  // the hidden one is not chosen
  EXPECT_EQ(GetFocus(), nullptr);
}

// Shows which calls reach across processes: destroying, renaming and closing are refused, while
// reading the caption, changing styles and reordering work.
TEST_F(WindowTest, OtherProcessesWindowsAreTheirs) {
  const HWND mine = Make(WS_OVERLAPPED, nullptr, 0, "mine");
  Child peer;
  ASSERT_TRUE(peer.Start({NB_DESKTOP_PEER}));
  ASSERT_TRUE(peer.WaitLine("ready"));
  // The peer gives its window the class Theirs and the caption Other, which are what the search
  // below goes by.
  peer.Send("create Theirs 10000000 0 0 Other");
  std::optional<std::string> created = peer.WaitLine("hwnd");
  ASSERT_TRUE(created);
  const HWND theirs = FindWindowA("Theirs", "Other");
  ASSERT_NE(theirs, nullptr);
  // The peer reports the same number that FindWindowA returned here, so a handle means the same
  // window in both processes.
  EXPECT_EQ(*created, "hwnd " + Id(theirs) + " 0");
  EXPECT_FALSE(DestroyWindow(theirs));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetWindowTextA(theirs, "mine now"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  char text[16] = {};
  // The text ends up in this process's buffer although the window belongs to the peer; 5 is the
  // length of "Other" without its NUL.
  EXPECT_EQ(SendMessageA(theirs, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "Other");
  // 0 is also an ordinary reply to WM_CLOSE, so the error code and the IsWindow check are what
  // show the refusal.
  EXPECT_EQ(SendMessageA(theirs, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(theirs));
  // A procedure address has meaning only inside the owner's process, so other processes are given
  // 0.
  EXPECT_EQ(GetWindowLongPtrA(theirs, GWL_WNDPROC), 0);
  // Styles and visibility can be changed from anywhere.
  EXPECT_EQ(SetWindowLongA(theirs, GWL_EXSTYLE, 8), 0);
  EXPECT_EQ(GetWindowLongA(theirs, GWL_EXSTYLE), 8);
  EXPECT_TRUE(BringWindowToTop(mine));
  EXPECT_EQ(GetWindow(theirs, GW_HWNDFIRST), mine);
  peer.Stop();
  // The desktop drops a stopped process's windows in its own time, so this is waited for and not
  // checked at once.
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(theirs); }));
}

// The tree is top (ours), between (the peer's) and below (ours). Destroying top must still bring
// both destruction messages to below, before DestroyWindow returns.
TEST_F(WindowTest, OwnWindowsBelowAnotherProcessesWindowAreToldWhenTheTreeGoes) {
  const HWND top = Make(WS_OVERLAPPED, nullptr, 0, "top");
  ASSERT_NE(top, nullptr);
  Child peer;
  ASSERT_TRUE(peer.Start({NB_DESKTOP_PEER}));
  ASSERT_TRUE(peer.WaitLine("ready"));
  peer.Send("create Theirs 50000000 " + Id(top) + " 3 between");
  std::optional<std::string> created = peer.WaitLine("hwnd");
  ASSERT_TRUE(created);
  // Takes the number after the first space; stoul stops at the next character that is not a digit,
  // so "hwnd 12 0" gives 12.
  const HWND between = reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::stoul(created->substr(created->find(' ') + 1))));
  ASSERT_TRUE(IsWindow(between));
  const HWND below = Make(WS_CHILD, between, 7);
  ASSERT_NE(below, nullptr);
  journal.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // Not reachable through this process's own windows, but gone with the tree all the same.
  EXPECT_NE(std::find(journal.begin(), journal.end(), "destroy " + Id(below)), journal.end());
  EXPECT_NE(std::find(journal.begin(), journal.end(), "ncdestroy " + Id(below)), journal.end());
  EXPECT_FALSE(IsWindow(below));
  EXPECT_EQ(GetWindowLongPtrA(below, GWL_WNDPROC), 0);
  // This window is the peer's, so its end may come later than the return of DestroyWindow, unlike
  // that of below.
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(between); }));
  peer.Stop();
}

// Uses plain TEST, since the fixture would bring up a desktop. NB_WORLD points to a new, empty
// folder, so there is no desktop to connect to.
TEST(NoDesktopTest, CallsFailWithNotConnected) {
  char pattern[] = "/tmp/nb-nodesk-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("NB_WORLD", pattern, 1);
  // Clears what earlier tests in this process left behind, so that the calls below start under the
  // new NB_WORLD.
  win32::ResetProcessState();
  EXPECT_EQ(CreateWindowExA(0, "Static", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  EXPECT_EQ(FindWindowA("Static", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  // Posted thread messages and timers work without a desktop; with nothing left to wait for,
  // GetMessageA says so instead of waiting for ever.
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 1, 2));
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);
  // Puts the environment back and resets once more, so that tests run later in this process do not
  // inherit the unconnected state.
  unsetenv("NB_WORLD");
  rmdir(pattern);
  win32::ResetProcessState();
}

}  // namespace
}  // namespace nb::desktop::testing
