// deskctl's window verbs against windows of this process: the list format, waiting by class,
// title and time, the text of a window tree, clicks by handle, caption and identifier, and the
// exit statuses of bad usage, things not found, a missing desktop and one that goes meanwhile.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/client.h"

#include "platform/win32/pump.h"
#include "platform/win32/win32.h"
#include "tests/tools/deskctl/deskctl_run.h"

namespace nb::desktop::testing {
namespace {

// Runs the deskctl program as a child against windows that this process creates, and compares its
// exit status, output and error text with what those windows should give. The fixture registers
// the DeskFrame class and Make creates windows of it or of Button. A click travels back as
// WM_COMMAND: TargetProc stores its identifier in this shared vector, and NextCommand pumps
// messages until one is there and takes it out. The last test starts desktop servers of its own,
// because it kills them.
std::vector<int> commands;

// Keeps only the low word of wParam, which holds the control's identifier; the high word carries
// the notification code. The message still goes on to the default procedure, as the other messages
// do.
LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND)
    commands.push_back(LOWORD(wParam));
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class DeskctlTest : public DesktopTest {
 protected:
  // The base set-up comes first, since registering a class already uses the desktop. The command
  // list is a global that outlives a single test, so it is emptied here; otherwise a click left
  // over from one test could answer NextCommand in the next.
  void SetUp() override {
    DesktopTest::SetUp();
    commands.clear();
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = TargetProc;
    window_class.lpszClassName = "DeskFrame";
    ASSERT_NE(RegisterClassA(&window_class), 0);
  }
  // For a WS_CHILD window the menu argument of CreateWindowExA carries the child identifier, hence
  // the cast of id. For other styles it would be a real menu handle, so id stays 0 there. Likewise
  // parent means the owner, not the parent, when the style is WS_POPUP.
  HWND Make(const char* caption, DWORD style, HWND parent = nullptr, int id = 0,
            const char* class_name = "DeskFrame") {
    return CreateWindowExA(0, class_name, caption, style, 0, 0, 50, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // Dispatches this process's messages until a WM_COMMAND arrived.
  int NextCommand() {
    // Stops at the first command or after ten seconds, so a click that never arrives fails the
    // test and does not hang it.
    win32::PumpUntil([] { return !commands.empty(); }, Clock::now() + std::chrono::seconds(10));
    // 0 stands for a time-out; the tests therefore give their buttons identifiers other than 0.
    if (commands.empty())
      return 0;
    // Takes the oldest command and removes it, so that a second click on the same button must
    // deliver a new one to be seen.
    const int id = commands.front();
    commands.erase(commands.begin());
    return id;
  }
};

TEST_F(DeskctlTest, BadUsageIsTwo) {
  // Covers missing and surplus arguments, unknown verbs, options and keys, and values that do not
  // parse. Two rows are conflicts: a button named by both caption and identifier, and a handle
  // combined with --button.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"list", "extra"},
      {"text"},
      {"text", "zz"},
      {"text", "0x1", "0x2"},
      {"wait", "--timeout", "soon"},
      {"wait", "--timeout"},
      {"wait", "--nope", "x"},
      {"click"},
      {"click", "--title", "T"},
      {"click", "--title", "T", "--button", "OK", "--id", "1"},
      {"click", "0x00010010", "--button", "OK"},
      {"answer", "T"},
      {"keys", "{BOGUS}"},
      {"keys"},
      {"keydown", "NOSUCHKEY"},
      {"keyup"},
      {"serve", "Service"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const ToolRun run = Deskctl(arguments);
    // The first case has no arguments at all, so the label must not read arguments[0] unchecked.
    EXPECT_EQ(run.status, 2) << (arguments.empty() ? "" : arguments[0]) << ": " << run.err;
  }
}

TEST_F(DeskctlTest, NotFoundIsOne) {
  // These are well-formed commands whose target does not exist, so they must give 1 and not 2. The
  // handle 153 is 0x99 in decimal, the same absent window as in the first row.
  const std::vector<std::vector<std::string>> cases = {
      {"text", "0x00000099"},
      {"wait", "--title", "Nothing", "--timeout", "0.1"},
      {"click", "153"},
      {"click", "--title", "Nothing", "--button", "OK"},
      {"answer", "Nothing", "OK"},
      {"keys", "a"},  // no window has the focus
  };
  for (const std::vector<std::string>& arguments : cases) {
    const ToolRun run = Deskctl(arguments);
    EXPECT_EQ(run.status, 1) << arguments[0] << ": " << run.err;
    EXPECT_EQ(run.out, "");
  }
  // A socket path where nothing listens: failing to reach a desktop shares status 1 with things
  // not found.
  setenv("NB_DESKTOP", (root_ + "/no-such-socket").c_str(), 1);
  EXPECT_EQ(Deskctl({"list"}).status, 1);
  // The variable belongs to the whole test process, so it must be gone before another test runs
  // deskctl. The check above is an EXPECT, which lets control reach this line even when it fails.
  unsetenv("NB_DESKTOP");
}

TEST_F(DeskctlTest, ListFormat) {
  // The captions are picked for the escaping: a quote, a backslash, a newline and a tab must come
  // out as \", \\, \n and \t, which keeps each window on one line.
  const HWND frame = Make("Say \"hi\" \\o/", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND button = Make("&OK", WS_CHILD | WS_VISIBLE, frame, 1, "Button");
  const HWND inner = Make("Line 1\nLine 2", WS_CHILD, button, 9);
  const HWND popup = Make("Tab\there", WS_POPUP, frame);
  ASSERT_TRUE(frame && button && inner && popup);
  // Minimising changes the style bits, so this must come before the style is read below for the
  // expected line.
  ShowWindow(frame, SW_SHOWMINNOACTIVE);
  const std::string pid = std::to_string(getpid());
  char frame_style[16];
  std::snprintf(frame_style, sizeof frame_style, "0x%08X",
                static_cast<unsigned>(GetWindowLongA(frame, GWL_STYLE)));
  const ToolRun run = Deskctl({"list"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The popup comes before its owner although it was created last. Children follow their parent,
  // indented two spaces per level. Only the popup's line has owner=, and only the child windows
  // have id=. The fixed styles are sums of flags: 0x50000000 is WS_CHILD (0x40000000) plus
  // WS_VISIBLE (0x10000000), while the inner window has WS_CHILD alone and so shows visible=0.
  EXPECT_EQ(run.Lines(),
            (std::vector<std::string>{
                Hex(popup) + " pid=" + pid +
                    " class=\"DeskFrame\" caption=\"Tab\\there\" style=0x80000000 visible=0"
                    " minimized=0 owner=" +
                    Hex(frame),
                Hex(frame) + " pid=" + pid +
                    " class=\"DeskFrame\" caption=\"Say \\\"hi\\\" \\\\o/\" style=" + frame_style +
                    " visible=1 minimized=1",
                "  " + Hex(button) + " pid=" + pid +
                    " class=\"Button\" caption=\"&OK\" style=0x50000000 visible=1 minimized=0 id=1",
                "    " + Hex(inner) + " pid=" + pid +
                    " class=\"DeskFrame\" caption=\"Line 1\\nLine 2\" style=0x40000000 visible=0"
                    " minimized=0 id=9",
            }));
}

TEST_F(DeskctlTest, WaitByClassTitleAndTime) {
  const HWND shown = Make("Shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND hidden = Make("Hidden", WS_OVERLAPPEDWINDOW);
  // A null printed means that the run must print nothing; otherwise the output is exactly that
  // handle and a newline.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    HWND printed;
  } const cases[] = {
      {{"wait", "--class", "deskframe"}, 0, shown},  // class ignoring case; hidden ones skipped
      {{"wait", "--title", "Shown", "--class", "DeskFrame"}, 0, shown},
      {{"wait", "--title", "shown", "--timeout", "0.05"}, 1, nullptr},  // titles exactly
      {{"wait", "--title", "Shown", "--class", "Other", "--timeout", "0"}, 1, nullptr},
      {{"wait", "--title", "Hidden", "--timeout", "0.05"}, 1, nullptr},
      {{"wait", "--title", "Hidden", "--hidden"}, 0, hidden},
  };
  for (const Case& c : cases) {
    const ToolRun run = Deskctl(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments[1] << " " << c.arguments[2];
    EXPECT_EQ(run.out, c.printed != nullptr ? Hex(c.printed) + "\n" : "");
  }
  // A window that comes later is waited for.
  Child waiter;
  ASSERT_TRUE(waiter.Start(
      {std::string(NB_BIN_DIR) + "/deskctl", "wait", "--title", "Later", "--timeout", "20"}));
  // Created only after the waiter was started. Whether deskctl is already waiting by now or looks
  // for the first time later, it has to print this handle.
  const HWND later = Make("Later", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(waiter.ReadLine().value_or("none"), Hex(later));
  EXPECT_EQ(waiter.Stop(), 0);
}

TEST_F(DeskctlTest, TextOfAWindowTree) {
  const HWND frame = Make("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND group = Make("Group", WS_CHILD | WS_VISIBLE, frame, 1);
  Make("Inside", WS_CHILD | WS_VISIBLE, group, 2);
  Make("Two\r\nlines c:\\dir", WS_CHILD | WS_VISIBLE, frame, 3);
  Make("", WS_CHILD | WS_VISIBLE, frame, 4);
  const ToolRun run = Deskctl({"text", Hex(frame)});
  ASSERT_EQ(run.status, 0) << run.err;
  // The order is depth first: Inside follows Group before the frame's next child. Line breaks
  // inside a caption are escaped, but the backslash of c:\dir is not doubled, unlike in the list
  // format. The window without a caption still gives an empty line.
  EXPECT_EQ(run.out, "Frame\nGroup\nInside\nTwo\\r\\nlines c:\\dir\n\n");
  // Decimal handles are read too.
  EXPECT_EQ(Deskctl({"text", std::to_string(reinterpret_cast<uintptr_t>(group))}).out,
            "Group\nInside\n");
}

TEST_F(DeskctlTest, ClicksByHandleCaptionAndIdentifier) {
  const HWND frame = Make("Choose", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND yes = Make("&Yes", WS_CHILD | WS_VISIBLE, frame, 6, "Button");
  Make("No", WS_CHILD | WS_VISIBLE, frame, 7, "Button");
  Make("Rock && Roll", WS_CHILD | WS_VISIBLE, frame, 8, "Button");
  // Asserted, not expected: after a failed click NextCommand would only wait out its ten seconds.
  ASSERT_EQ(Deskctl({"click", Hex(yes)}).status, 0);
  EXPECT_EQ(NextCommand(), 6);
  // Captions match without regard to case: NO finds the button No.
  ASSERT_EQ(Deskctl({"click", "--title", "Choose", "--button", "NO"}).status, 0);
  EXPECT_EQ(NextCommand(), 7);
  ASSERT_EQ(Deskctl({"click", "--title", "Choose", "--button", "rock && roll"}).status, 0);
  EXPECT_EQ(NextCommand(), 8);
  ASSERT_EQ(Deskctl({"click", "--title", "Choose", "--id", "6"}).status, 0);
  EXPECT_EQ(NextCommand(), 6);
  EXPECT_EQ(Deskctl({"click", "--title", "Choose", "--button", "Maybe"}).status, 1);
  // answer is for message boxes (class "#32770") only.
  EXPECT_EQ(Deskctl({"answer", "Choose", "Yes"}).status, 1);
}

// Waiting verbs end as soon as their desktop stops, instead of polling until their own time-out.
TEST_F(DeskctlTest, WaitersEndWhenTheDesktopGoes) {
  const std::vector<std::vector<std::string>> cases = {
      {"wait", "--title", "Never", "--timeout", "60"},
      {"click", "--title", "Never", "--button", "OK", "--timeout", "60"},
      {"answer", "Never", "OK", "--timeout", "60"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    // Each verb gets a folder and a server of its own, because the server is killed at the end of
    // every pass.
    const std::string folder = root_ + "/" + arguments[0];
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string socket = folder + "/socket";
    Child server;
    ASSERT_TRUE(server.Start({BinPath("desktopd"), "--socket", socket}));
    // The server needs a moment before it accepts connections, so opening is retried until it
    // succeeds.
    ASSERT_TRUE(WaitFor([&] { return Connection::Open(socket, "probe").ok(); }));
    Result<std::unique_ptr<Connection>> watcher = Connection::Open(socket, "watcher");
    ASSERT_TRUE(watcher.ok());
    // Set before the thread starts and removed only after the join, so the environment does not
    // change while the thread is launching deskctl.
    setenv("NB_DESKTOP", socket.c_str(), 1);
    ToolRun run;
    // Bounded well below the verbs' own time-out: a run that polls on is killed (status -1).
    std::thread waiter([&] { run = Deskctl(arguments, std::chrono::seconds(20)); });
    // Killing the server before deskctl has connected would test a failed connection instead of a
    // lost one, so the watcher asks for the client list until deskctl shows up in it.
    const bool connected = WaitFor([&] {
      Result<ClientListReply> clients = watcher.value()->Call(ListClientsRequest{});
      if (!clients.ok())
        return false;
      for (const ClientInfo& client : clients->clients) {
        if (client.program == "deskctl")
          return true;
      }
      return false;
    });
    server.Kill();
    // The result of the wait is kept and asserted only below. Returning from the test earlier
    // would destroy a joinable std::thread, which terminates the process, and would leave
    // NB_DESKTOP set. The join also makes it valid to read run, which the thread writes.
    waiter.join();
    unsetenv("NB_DESKTOP");
    ASSERT_TRUE(connected);
    EXPECT_EQ(run.status, 1) << arguments[0] << ": " << run.err;
    // Status 1 is also what a plain time-out gives, so the message is what proves the reason for
    // ending.
    EXPECT_NE(run.err.find("the desktop went away"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace nb::desktop::testing
