// Message boxes of another process (box_peer) answered through deskctl: by caption, by click,
// by keys; their text read; the owner disabled and other windows given no keys while a box is
// up; and the desktop's unattended answer of OK-only boxes (desktopd --auto-ok).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "platform/win32/message_box.h"
#include "platform/win32/pump.h"
#include "tests/platform/win32/peer_support.h"
#include "tests/tools/deskctl/deskctl_run.h"

extern char** environ;

namespace nb::desktop::testing {
namespace {

using DeskctlBoxTest = DesktopTest;

TEST_F(DeskctlBoxTest, AnswerByCaption) {
  struct Case {
    UINT type;
    const char* button;
    int answer;
  } const cases[] = {
      {MB_YESNO, "no", IDNO},
      {MB_YESNOCANCEL | MB_ICONQUESTION, "CANCEL", IDCANCEL},
      {MB_ABORTRETRYIGNORE, "&Ignore", IDIGNORE},
      {MB_OK, "Ok", IDOK},
      {MB_CANCELTRYCONTINUE, "try again", IDTRYAGAIN},
  };
  BoxPeer peer;
  ASSERT_TRUE(peer.Launch());
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.ShowBox(c.type, "Veltrex Duvivez", "Go on?"));
    ASSERT_EQ(Deskctl({"wait", "--class", "#32770", "--title", "Veltrex Duvivez"}).status, 0);
    EXPECT_EQ(Deskctl({"answer", "Veltrex Duvivez", "Maybe"}).status, 1);
    const ToolRun run = Deskctl({"answer", "Veltrex Duvivez", c.button});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(peer.Answer(), c.answer) << c.button;
  }
}

TEST_F(DeskctlBoxTest, ClickPostedCommandAndText) {
  BoxPeer peer;
  ASSERT_TRUE(peer.Launch());
  ASSERT_TRUE(peer.ShowBox(MB_YESNO | MB_ICONEXCLAMATION, "Question", "Line 1\\nLine 2"));
  HWND box = WaitForBox("Question");
  ASSERT_NE(box, nullptr);
  const ToolRun text = Deskctl({"text", Hex(box)});
  EXPECT_EQ(text.out, "Question\n#32515\nLine 1\\nLine 2\n&Yes\n&No\n");
  ASSERT_EQ(Deskctl({"click", Hex(GetDlgItem(box, IDNO))}).status, 0);
  EXPECT_EQ(peer.Answer(), IDNO);

  ASSERT_TRUE(peer.ShowBox(MB_RETRYCANCEL, "Question"));
  box = WaitForBox("Question");
  ASSERT_EQ(Deskctl({"click", "--title", "Question", "--id", "4"}).status, 0);
  EXPECT_EQ(peer.Answer(), IDRETRY);

  // A WM_COMMAND posted by another process is a click too.
  ASSERT_TRUE(peer.ShowBox(MB_ABORTRETRYIGNORE, "Question"));
  box = WaitForBox("Question");
  ASSERT_TRUE(PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDABORT, BN_CLICKED), 0));
  EXPECT_EQ(peer.Answer(), IDABORT);
}

TEST_F(DeskctlBoxTest, KeysAnswerTheFocusedBox) {
  struct Case {
    UINT type;
    const char* keys;
    int answer;
  } const cases[] = {
      {MB_YESNO | MB_DEFBUTTON2, "~", IDNO},
      {MB_OKCANCEL, "{ESC}", IDCANCEL},
      {MB_YESNO, "%y", IDYES},
      {MB_ABORTRETRYIGNORE, "{TAB}{TAB}~", IDIGNORE},
  };
  BoxPeer peer;
  ASSERT_TRUE(peer.Launch());
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.ShowBox(c.type, "Keys"));
    ASSERT_NE(WaitForBox("Keys"), nullptr);
    const ToolRun run = Deskctl({"keys", c.keys});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(peer.Answer(), c.answer) << c.keys;
  }
}

TEST_F(DeskctlBoxTest, OwnerDisabledAndOtherWindowsGetNoKeys) {
  BoxPeer peer;
  ASSERT_TRUE(peer.Launch());
  ASSERT_TRUE(peer.Send("app"));
  const std::optional<std::string> app_line = peer.WaitLine("app ");
  ASSERT_TRUE(peer.Send("form"));
  const std::optional<std::string> form_line = peer.WaitLine("form ");
  ASSERT_TRUE(app_line && form_line);
  const HWND app = reinterpret_cast<HWND>(std::stoul(app_line->substr(4)));
  const HWND form = reinterpret_cast<HWND>(std::stoul(form_line->substr(5)));

  ASSERT_TRUE(peer.ShowBox(MB_OK, "Owned", "text", true));
  const HWND box = WaitForBox("Owned");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetWindow(box, GW_OWNER), app);
  EXPECT_FALSE(IsWindowEnabled(app));
  EXPECT_TRUE(IsWindowEnabled(form));
  // Keys for another window of the box's process are dropped while the box is up.
  SetFocus(form);
  EXPECT_EQ(Deskctl({"keys", "ab"}).status, 0);
  ASSERT_EQ(Deskctl({"answer", "Owned", "OK"}).status, 0);
  EXPECT_EQ(peer.Answer(), IDOK);
  for (const std::string& line : peer.seen())
    EXPECT_EQ(line.find("WM_CHAR"), std::string::npos) << line;
  EXPECT_TRUE(IsWindowEnabled(app));
}

// A desktopd of its own, with --auto-ok, on a socket beside the fixture's.
class AutoOkTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    const std::string socket = root_ + "/auto-ok/socket";
    log_path_ = root_ + "/auto-ok.log";
    const int log = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    std::vector<std::string> argv{BinPath("desktopd"), "--socket", socket, "--auto-ok", "0.3"};
    std::vector<char*> pointers;
    for (std::string& arg : argv)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&server_, pointers[0], &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(log);
    setenv("NB_DESKTOP", socket.c_str(), 1);
    win32::ResetProcessState();
    ASSERT_TRUE(WaitFor([] { return win32::Desktop().ok(); }));
  }
  void TearDown() override {
    win32::ResetProcessState();
    unsetenv("NB_DESKTOP");
    if (server_ > 0) {
      kill(server_, SIGTERM);
      int status = 0;
      waitpid(server_, &status, 0);
    }
    DesktopTest::TearDown();
  }
  std::string Log() const {
    std::ifstream file(log_path_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  pid_t server_ = -1;
  std::string log_path_;
};

TEST_F(AutoOkTest, OkOnlyBoxesAnsweredQuestionsWait) {
  BoxPeer asker;
  BoxPeer teller;
  ASSERT_TRUE(asker.Launch() && teller.Launch());
  ASSERT_TRUE(asker.ShowBox(MB_YESNO, "Question", "Really?"));
  ASSERT_NE(WaitForBox("Question"), nullptr);
  ASSERT_TRUE(teller.ShowBox(MB_OK | MB_ICONEXCLAMATION, "Notice", "All done"));
  EXPECT_EQ(teller.Answer(), IDOK);
  // The question was up for longer than the delay, and still waits.
  EXPECT_NE(FindWindowA("#32770", "Question"), nullptr);
  EXPECT_EQ(asker.ReadLine(std::chrono::milliseconds(0)), std::nullopt);
  ASSERT_EQ(Deskctl({"answer", "Question", "Yes"}).status, 0);
  EXPECT_EQ(asker.Answer(), IDYES);

  const std::string log = Log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("auto-ok:"); at != std::string::npos;
       at = log.find("auto-ok:", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("\"Notice\""), std::string::npos) << log;
  EXPECT_NE(log.find("All done"), std::string::npos) << log;
  EXPECT_EQ(log.find("Question"), std::string::npos) << log;
}

// Only plain message boxes are answered: a "#32770" that holds more than an icon, a text and
// one button "OK" wants a person, even when its only button has the identifier of OK.
TEST_F(AutoOkTest, DialogsThatAreNotPlainOkBoxesWait) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  struct Control {
    const char* class_name;
    int id;
    const char* caption;
  };
  struct Case {
    const char* title;
    std::vector<Control> controls;
  } const left_alone[] = {
      {"Name", {{"Static", 0xFFFF, "Name:"}, {"Edit", 3, ""}, {"Button", 1, "OK"}}},
      {"Pick", {{"Static", 0xFFFF, "Pick one"}, {"ListBox", 3, ""}, {"Button", 1, "OK"}}},
      {"Go", {{"Static", 0xFFFF, "Ready."}, {"Button", 1, "Proceed"}}},
      {"Twice", {{"Static", 0xFFFF, "One"}, {"Static", 0xFFFF, "Two"}, {"Button", 1, "OK"}}},
  };
  std::vector<HWND> dialogs;
  for (const Case& c : left_alone) {
    // Hidden while it is put together: it never looks like a plain box on the way.
    const HWND dialog = peer.Create("#32770", "80C00000", nullptr, 0, c.title);
    for (const Control& control : c.controls)
      ASSERT_NE(peer.Create(control.class_name, "50010000", dialog, control.id, control.caption),
                nullptr);
    ASSERT_EQ(peer.Ask("show " + Id(dialog) + " 5", "show"), "show 0");
    dialogs.push_back(dialog);
  }
  const HWND plain = peer.Create("#32770", "80C00000", nullptr, 0, "Plain");
  ASSERT_NE(peer.Create("Static", "50000003", plain, 20, "#32515"), nullptr);
  ASSERT_NE(peer.Create("Static", "50000000", plain, 0xFFFF, "Done."), nullptr);
  ASSERT_NE(peer.Create("Button", "50010001", plain, 1, "OK"), nullptr);
  ASSERT_EQ(peer.Ask("show " + Id(plain) + " 5", "show"), "show 0");
  // The plain box is answered after the delay; the others were up longer and were not.
  EXPECT_EQ(peer.Message(plain, "WM_COMMAND").rfind("msg " + Id(plain) + " WM_COMMAND 1 ", 0), 0u);
  // Two round trips: whatever was posted with it has been handled and printed.
  peer.Ask("keystate 0", "keystate");
  peer.Ask("keystate 0", "keystate");
  for (const std::string& line : peer.Messages()) {
    for (const HWND dialog : dialogs)
      EXPECT_NE(line.rfind("msg " + Id(dialog) + " WM_COMMAND", 0), 0u) << line;
  }
  const std::string log = Log();
  EXPECT_NE(log.find("\"Plain\""), std::string::npos) << log;
  for (const Case& c : left_alone)
    EXPECT_EQ(log.find(std::string("\"") + c.title + "\""), std::string::npos) << log;
}

TEST_F(DeskctlBoxTest, BadAutoOkDelayIsUsage) {
  for (const char* bad : {"soon", "-1", "1e9", ""}) {
    Child server;
    ASSERT_TRUE(
        server.Start({BinPath("desktopd"), "--socket", root_ + "/bad/socket", "--auto-ok", bad}));
    EXPECT_EQ(server.Stop(), 2) << bad;
  }
}

}  // namespace
}  // namespace nb::desktop::testing
