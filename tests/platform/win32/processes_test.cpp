// Windows of several processes on one desktop: found and read across processes, focus and
// activation notices delivered to the owners, posted messages, and nothing left behind by a
// process that dies.
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop/client.h"
#include "tests/platform/win32/peer_support.h"

namespace nb::desktop::testing {
namespace {

using ProcessesTest = DesktopTest;

// The peer builds a frame holding a client and a document, and a dialog with two buttons; this
// process then reads and changes them through handles alone.
TEST_F(ProcessesTest, WindowsOfAnotherProcessAreFoundAndRead) {
  Peer quill;
  ASSERT_TRUE(quill.Launch());
  const HWND frame = quill.Create("QuillFamily5.0MdiFrame", "10CF0000", nullptr, 0, "Quill");
  const HWND client = quill.Create("MDIClient", "50000000", frame, 0, "");
  const HWND document = quill.Create("QuillDoc", "50000000", client, 0, "report.frm");
  // This style has the popup bit and not the child bit, so the dialog is top-level and the frame
  // is its owner. FindWindowA therefore finds it, while GetParent still gives the frame.
  const HWND dialog = quill.Create("#32770", "90C80080", frame, 0, "Quillset");
  const HWND ok = quill.Create("Button", "50010000", dialog, 1, "OK");
  const HWND cancel = quill.Create("Button", "50010000", dialog, 2, "Cancel");
  ASSERT_TRUE(frame && client && document && dialog && ok && cancel);

  EXPECT_EQ(FindWindowA("QuillFamily5.0MdiFrame", nullptr), frame);
  EXPECT_EQ(FindWindowA("quillfamily5.0mdiframe", nullptr), frame);
  EXPECT_EQ(FindWindowA(nullptr, "Quillset"), dialog);
  EXPECT_EQ(FindWindowA("#32770", "Quillset"), dialog);
  // Titles must match in case; class names need not, as the lower-case search above shows.
  EXPECT_EQ(FindWindowA("#32770", "quillset"), nullptr);
  EXPECT_EQ(FindWindowA("MDIClient", nullptr), nullptr);  // children are not top-level

  char text[128];
  GetClassNameA(GetWindow(frame, GW_CHILD), text, sizeof text);
  EXPECT_STREQ(text, "MDIClient");
  EXPECT_EQ(GetWindow(client, GW_CHILD), document);
  EXPECT_EQ(GetWindow(client, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_CHILD), ok);
  // Children stand in order of creation, OK before Cancel, whereas a new top-level window goes on
  // top.
  EXPECT_EQ(GetWindow(ok, GW_HWNDNEXT), cancel);
  GetWindowTextA(cancel, text, sizeof text);
  EXPECT_STREQ(text, "Cancel");
  EXPECT_EQ(GetDlgItem(dialog, 2), cancel);
  EXPECT_EQ(GetParent(ok), dialog);
  EXPECT_EQ(GetParent(dialog), frame);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)), 0x90C80080u);
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  EXPECT_EQ(pid, static_cast<DWORD>(quill.pid()));

  // The dialog came last: it is on top; bringing the frame up changes that.
  EXPECT_EQ(GetWindow(frame, GW_HWNDFIRST), dialog);
  EXPECT_TRUE(BringWindowToTop(frame));
  EXPECT_EQ(GetWindow(dialog, GW_HWNDFIRST), frame);
  EXPECT_EQ(GetActiveWindow(), frame);

  // Command 6 minimizes. The 1 says that the window was visible before, not that the call
  // succeeded. Waiting for the answer ensures that the change is made before IsIconic looks.
  EXPECT_EQ(quill.Ask("show " + Id(frame) + " 6", "show "), "show 1");
  EXPECT_TRUE(IsIconic(frame));
  ShowWindow(frame, SW_RESTORE);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_TRUE(IsWindowVisible(document));
  ShowWindow(client, SW_HIDE);
  // The document was not hidden itself; it counts as invisible because its parent is.
  EXPECT_FALSE(IsWindowVisible(document));
}

TEST_F(ProcessesTest, FocusAndActivationReachTheOwners) {
  Peer first;
  Peer second;
  ASSERT_TRUE(first.Launch());
  ASSERT_TRUE(second.Launch());
  const HWND window_a = first.Create("Frame", "10CF0000", nullptr, 0, "A");
  // Waiting here settles A's activation before B is created and takes it over.
  ASSERT_NE(first.Message(window_a, "WM_ACTIVATE 1"), "");
  const HWND window_b = second.Create("Frame", "10CF0000", nullptr, 0, "B");
  const HWND edit = second.Create("Edit", "50010000", window_b, 1, "");
  // The number after the name is 1 for gaining and 0 for losing activation; the handle is that of
  // the other window involved.
  ASSERT_NE(first.Message(window_a, "WM_ACTIVATE 0 " + Id(window_b)), "");
  ASSERT_NE(second.Message(window_b, "WM_ACTIVATE 1 " + Id(window_a)), "");

  // SetFocus returns the previous holder: B got the focus on activation, and creating the edit did
  // not move it.
  EXPECT_EQ(SetFocus(edit), window_b);
  EXPECT_NE(second.Message(edit, "WM_SETFOCUS " + Id(window_b)), "");
  EXPECT_EQ(GetFocus(), edit);

  // Focusing the other process's window: the one losing activation hears it first.
  EXPECT_EQ(SetFocus(window_a), edit);
  EXPECT_NE(second.Message(window_b, "WM_ACTIVATE 0 " + Id(window_a)), "");
  EXPECT_NE(second.Message(edit, "WM_KILLFOCUS " + Id(window_a)), "");
  EXPECT_NE(first.Message(window_a, "WM_ACTIVATE 1 " + Id(window_b)), "");
  EXPECT_NE(first.Message(window_a, "WM_SETFOCUS " + Id(edit)), "");
  EXPECT_EQ(GetActiveWindow(), window_a);
}

TEST_F(ProcessesTest, PostedMessagesReachTheOwner) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND window = peer.Create("Frame", "00CF0000", nullptr, 0, "target");
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(PostMessageA(window, WM_USER + 5, static_cast<WPARAM>(i), -i));
  for (int i = 0; i < 20; ++i) {
    // The peer prints the offset 5 instead of wParam, so only lParam shows the order: the third
    // line must end in "5 -2". A lost or swapped message breaks the comparison.
    EXPECT_EQ(peer.Message(window, "WM_USER"),
              "msg " + Id(window) + " WM_USER 5 " + std::to_string(-i));
  }
  EXPECT_FALSE(PostMessageA(ToHwnd(4242), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(ProcessesTest, ADeadProcessLeavesNoWindowBehind) {
  Peer survivor;
  Peer doomed;
  ASSERT_TRUE(survivor.Launch());
  ASSERT_TRUE(doomed.Launch());
  const HWND kept = survivor.Create("Frame", "10CF0000", nullptr, 0, "kept");
  const HWND gone = doomed.Create("Frame", "10CF0000", nullptr, 0, "gone");
  const HWND gone_child = doomed.Create("Button", "50000000", gone, 1, "OK");
  ASSERT_TRUE(kept && gone && gone_child);
  ASSERT_EQ(GetActiveWindow(), gone);
  // The same text is awaited again at the end, so this first activation is read before the kill.
  ASSERT_NE(survivor.Message(kept, "WM_ACTIVATE 1 0"), "");
  ASSERT_NE(survivor.Message(kept, "WM_ACTIVATE 0 " + Id(gone)), "");
  doomed.Kill();
  // The desktop notices the death in its own time, so this polls. The child is then checked once,
  // as it must go together with its parent.
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(gone); }));
  EXPECT_FALSE(IsWindow(gone_child));
  EXPECT_EQ(FindWindowA(nullptr, "gone"), nullptr);
  // Activation moves to what is left.
  EXPECT_EQ(GetActiveWindow(), kept);
  // The 0 means that no previous window is named, since the one that was active is gone.
  EXPECT_NE(survivor.Message(kept, "WM_ACTIVATE 1 0"), "");
}

TEST_F(ProcessesTest, AForkedChildHasItsOwnConnectionAndNoneOfTheWindows) {
  const HWND parents =
      CreateWindowExA(0, "Static", "parent's", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parents, nullptr);
  Result<Connection*> connection = ProcessConnection();
  ASSERT_TRUE(connection.ok());
  // Kept as a plain number taken before the fork, for the child to compare with the id of its own
  // connection.
  const uint32_t parent_client = connection.value()->client_id();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent's connection and windows were inherited, not given: the child asks anew and
    // may not destroy the parent's window.
    Result<Connection*> own = ProcessConnection();
    const bool fresh = own.ok() && own.value()->client_id() != parent_client;
    // The error is read straight after the refused call, before anything else can change it.
    const bool refused = !DestroyWindow(parents) && GetLastError() == ERROR_ACCESS_DENIED;
    // _exit skips the exit handlers and destructors the child inherited from the test program. The
    // status carries the result because a failed expectation in the child would not reach the
    // parent.
    _exit(fresh && refused ? 0 : (fresh ? 2 : 1));
  }
  int status = 0;
  // The child must be gone before the window is checked, or the last two expectations would prove
  // nothing about its end.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the parent's connection was used; 2: its windows";
  // The child's going took nothing of the parent's with it.
  EXPECT_TRUE(IsWindow(parents));
  EXPECT_TRUE(DestroyWindow(parents));
}

}  // namespace
}  // namespace nb::desktop::testing
