// WinHelpA and the help viewer on a private desktop: contents, a context number and a keyword
// search open or reuse one viewer window whose children show the topic; quit closes it; a missing
// file gives the viewer's message and nothing worse.
#include "platform/help/help.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/help/request.h"
#include "platform/win32/pump.h"
#include "tests/support/desktop_world.h"
#include "tests/support/scratch_world.h"

namespace nb::desktop::testing {
namespace {

// The name differs in case from the app.hlp that SetUp writes, so each use also relies on file
// names being matched without regard to case.
constexpr const char* kHelpFile = "c:\\app\\App.hlp";
// There is no .contents line, so topic 1 is the contents topic. The keywords are chosen so that
// "di" fits two keywords of one topic and an empty key lists two topics.
constexpr const char* kHelpText =
    ".helpfile Converter\n"
    ".topic 1 Contents\n"
    "Main window\nDirectories\n"
    ".topic 20 Main window\n"
    ".keywords main window; jobs\n"
    "The main window lists the jobs.\n"
    ".topic 30 Directories\n"
    ".keywords directories; dir list\n"
    "Where documents come from.\n"
    "And where they go.\n";

// WinHelpA starts the viewer as a separate process, so its window appears and changes some time
// after the call returns. The tests therefore find it by window class and poll its child controls
// with the WaitFor helpers instead of checking once. The polling also takes this process's own
// messages, which its windows on the shared desktop receive meanwhile.
class WinHelpTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // Must be set before the first WinHelpA call, so that the viewer built with these tests is the
    // one started.
    setenv("NB_HELP_VIEWER", BinPath("nbhelp").c_str(), 1);
    std::filesystem::create_directories(root_ + "/drive_c/app");
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // viewer can open it.
    std::ofstream(root_ + "/drive_c/app/app.hlp") << kHelpText;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = "HelpTestMain";
    ASSERT_NE(RegisterClassA(&window_class), 0);
    main_ = CreateWindowExA(0, "HelpTestMain", "Converter", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
  }
  void TearDown() override {
    // A test may end with a viewer still up. It has to be gone before the base class takes the
    // desktop down, so the quit is followed by a wait. Tests that left no viewer skip this.
    if (FindWindowA(NB_HELP_VIEWER_CLASS, nullptr) != nullptr) {
      EXPECT_TRUE(WinHelpA(nullptr, nullptr, HELP_QUIT, 0));
      EXPECT_TRUE(WaitForViewerGone());
    }
    unsetenv("NB_HELP_VIEWER");
    DesktopTest::TearDown();
  }

  // Polls cond while taking this process's messages, so that the desktop's notices do not pile up.
  static bool Pumped(const std::function<bool()>& cond) {
    return WaitFor([&] {
      MSG message{};
      // The queue is emptied before each check of the condition, so a condition that is already
      // true still gets one round of messages.
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
      return cond();
    });
  }
  // Looked up afresh on each call, so a viewer that has closed or been replaced is noticed. The
  // result is null when there is none.
  static HWND Viewer() { return FindWindowA(NB_HELP_VIEWER_CLASS, nullptr); }
  static std::string Text(HWND hwnd) {
    // Starts empty, so a failed read gives an empty string. Longer text is cut to 4095 characters
    // plus the terminating NUL.
    char text[4096] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
  }
  static std::string ChildText(int id) { return Text(GetDlgItem(Viewer(), id)); }
  // Waits until the viewer shows a topic of that title.
  static bool WaitForTopic(const std::string& title) {
    // The viewer is checked first, because the window may not exist yet in the early polls.
    return Pumped([&] { return Viewer() != nullptr && ChildText(NB_HELP_ID_TITLE) == title; });
  }
  // Waits until the viewer shows that topic with that search status and list of matches.
  static bool WaitForSearch(const std::string& title, const std::string& status,
                            const std::string& matches) {
    // The three controls must agree within one poll. A moment at which the viewer has updated just
    // some of them is not accepted, and the next poll looks again.
    return Pumped([&] {
      return Viewer() != nullptr && ChildText(NB_HELP_ID_TITLE) == title &&
             ChildText(NB_HELP_ID_STATUS) == status && ChildText(NB_HELP_ID_MATCHES) == matches;
    });
  }
  static bool WaitForViewerGone() {
    return Pumped([] { return Viewer() == nullptr; });
  }
  // The message box that is up, once it has its text.
  static HWND WaitForBox() {
    HWND box = nullptr;
    // "#32770" is the system's class for dialog boxes. The result of the wait is not used: if no
    // box turns up, the handle stays null and the callers' assertions report it.
    Pumped([&] {
      box = FindWindowA("#32770", "Help");
      return box != nullptr && IsWindowVisible(box);
    });
    return box;
  }
  // Gives 0 when there is no viewer. Call it while the window is up and keep the value, since the
  // id cannot be found from the window after a quit.
  static pid_t ViewerPid() {
    DWORD pid = 0;
    GetWindowThreadProcessId(Viewer(), &pid);
    return static_cast<pid_t>(pid);
  }
  // The viewer (a child of this process: WinHelpA started it) ended by itself with status 0,
  // rather than crashing, within a bounded wait.
  static bool EndedCleanly(pid_t pid) {
    int status = -1;
    // WNOHANG makes waitpid return 0 while the process still runs, so the polling goes on up to
    // its time limit. Success also reaps the process, so this works once per process id. A viewer
    // killed by a signal fails the WIFEXITED test.
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static int CountViewers() {
    int count = 0;
    // Each search resumes after the window found last and ends when no further one of the class
    // follows.
    for (HWND at = FindWindowExA(nullptr, nullptr, NB_HELP_VIEWER_CLASS, nullptr); at != nullptr;
         at = FindWindowExA(nullptr, at, NB_HELP_VIEWER_CLASS, nullptr))
      ++count;
    return count;
  }
  // WinHelpA takes a key as a pointer inside its integer argument, so the string has to live until
  // the call returns.
  static UINT_PTR Key(const char* key) { return reinterpret_cast<UINT_PTR>(key); }

  HWND main_ = nullptr;
};

TEST_F(WinHelpTest, ContentsOpensTheViewerOnTheFirstTopic) {
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTENTS, 0));
  ASSERT_TRUE(WaitForTopic("Contents"));
  const HWND viewer = Viewer();
  // The caption is built from the title in the .helpfile line, not from the topic's title.
  EXPECT_EQ(Text(viewer), "Converter - Help");
  EXPECT_TRUE(IsWindowVisible(viewer));
  // The file has bare line feeds, but the edit control gets CR LF between lines.
  EXPECT_EQ(ChildText(NB_HELP_ID_TEXT), "Main window\r\nDirectories");
  char class_name[32];
  GetClassNameA(GetDlgItem(viewer, NB_HELP_ID_TEXT), class_name, sizeof class_name);
  EXPECT_STREQ(class_name, "Edit");
  GetClassNameA(GetDlgItem(viewer, NB_HELP_ID_MATCHES), class_name, sizeof class_name);
  EXPECT_STREQ(class_name, "ListBox");

  struct stat folder {};
  ASSERT_EQ(stat((root_ + "/help").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/help"));  // the request was taken
}

TEST_F(WinHelpTest, EveryRequestReusesTheOneViewer) {
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTEXT, 30));
  ASSERT_TRUE(WaitForTopic("Directories"));
  const HWND viewer = Viewer();
  EXPECT_EQ(ChildText(NB_HELP_ID_TEXT), "Where documents come from.\r\nAnd where they go.");

  // The key is matched without regard to case as the beginning of "jobs". A single match opens its
  // topic directly, and the status repeats the key as it was typed.
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_PARTIALKEY, Key("JOB")));
  EXPECT_TRUE(WaitForSearch("Main window", "1 topic matches \"JOB\"", "jobs: Main window"));

  // "di" begins both "directories" and "dir list", which belong to the same topic. It counts once,
  // under "dir list", because a space sorts before "e".
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_PARTIALKEY, Key("di")));
  EXPECT_TRUE(WaitForSearch("Directories", "1 topic matches \"di\"", "dir list: Directories"));

  // The program's keyword search passes no key: every keyword's topic is listed.
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_PARTIALKEY, 0));
  EXPECT_TRUE(WaitForSearch("Contents", "2 topics", "dir list: Directories\r\njobs: Main window"));

  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_KEY, Key("main window")));
  EXPECT_TRUE(
      WaitForSearch("Main window", "1 topic matches \"main window\"", "main window: Main window"));

  // A search without a match also falls back to the contents topic, and it clears the list left by
  // the search before.
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_PARTIALKEY, Key("zzz")));
  EXPECT_TRUE(WaitForSearch("Contents", "No topic matches \"zzz\"", ""));

  // The same handle as at the start shows that the window was reused and not closed and opened
  // again.
  EXPECT_EQ(Viewer(), viewer);
  EXPECT_EQ(CountViewers(), 1);
}

TEST_F(WinHelpTest, ASecondViewerHandsItsRequestToTheRunningOne) {
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTENTS, 0));
  ASSERT_TRUE(WaitForTopic("Contents"));
  const HWND viewer = Viewer();
  // The record is written and a second viewer started by hand, bypassing WinHelpA, so that two
  // viewer processes really meet.
  help::Request request;
  request.command = HELP_CONTEXT;
  request.data = 30;
  request.file = kHelpFile;
  request.host_path = root_ + "/drive_c/app/app.hlp";
  Result<help::RequestId> id = help::WriteRequest(request);
  ASSERT_TRUE(id.ok()) << id.error().description;
  Child second;
  // The two numbers on the command line are the record's id, from which the viewer finds the
  // request.
  ASSERT_TRUE(second.Start(
      {BinPath("nbhelp"), "--request", std::to_string(id->pid), std::to_string(id->sequence)}));
  // The second process has to end with status 0, while its request shows up in the first one's
  // window.
  EXPECT_EQ(second.Stop(), 0);
  ASSERT_TRUE(WaitForTopic("Directories"));
  EXPECT_EQ(Viewer(), viewer);
  EXPECT_EQ(CountViewers(), 1);
}

TEST_F(WinHelpTest, QuitClosesTheViewer) {
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTENTS, 0));
  ASSERT_TRUE(WaitForTopic("Contents"));
  // Another file's quit leaves it alone.
  ASSERT_TRUE(WinHelpA(main_, "c:\\other.hlp", HELP_QUIT, 0));
  // A new topic after the foreign quit shows that a viewer still answers, without having to wait
  // for something not to happen.
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTEXT, 20));
  ASSERT_TRUE(WaitForTopic("Main window"));
  // Taken before the quit, while the window can still be asked for its process.
  const pid_t viewer_pid = ViewerPid();
  // The same file under another spelling is the file shown: its quit counts.
  ASSERT_TRUE(WinHelpA(main_, "C:\\APP\\..\\app\\app.HLP", HELP_QUIT, 0));
  EXPECT_TRUE(WaitForViewerGone());
  EXPECT_TRUE(EndedCleanly(viewer_pid));
  // With no viewer, quit has nothing to do.
  EXPECT_TRUE(WinHelpA(main_, nullptr, HELP_QUIT, 0));
  EXPECT_EQ(Viewer(), nullptr);
}

TEST_F(WinHelpTest, QuitWaitsForEveryWindowThatAskedForHelp) {
  // Windows are what count as users of the viewer, not processes: both of these belong to this
  // test.
  const HWND second = CreateWindowExA(0, "HelpTestMain", "Second", WS_OVERLAPPEDWINDOW, 0, 0, 10,
                                      10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTENTS, 0));
  ASSERT_TRUE(WinHelpA(second, kHelpFile, HELP_CONTEXT, 20));
  ASSERT_TRUE(WaitForTopic("Main window"));
  const HWND viewer = Viewer();
  // Withdraws the main window's own use. A null file name means whatever file the viewer shows.
  ASSERT_TRUE(WinHelpA(main_, nullptr, HELP_QUIT, 0));
  // The second window still uses it: the same viewer shows its next topic. Once that window is
  // gone, a quit closes the viewer.
  ASSERT_TRUE(WinHelpA(second, kHelpFile, HELP_CONTEXT, 30));
  ASSERT_TRUE(WaitForTopic("Directories"));
  EXPECT_EQ(Viewer(), viewer);
  // This window never sends a quit of its own. Being destroyed is enough for it to stop counting.
  ASSERT_TRUE(DestroyWindow(second));
  ASSERT_TRUE(WinHelpA(main_, nullptr, HELP_QUIT, 0));
  EXPECT_TRUE(WaitForViewerGone());
}

TEST_F(WinHelpTest, HelpOnHelpNeedsNoFile) {
  ASSERT_TRUE(WinHelpA(main_, nullptr, HELP_HELPONHELP, 0));
  // The topic's title and the help file's title differ in the case of one letter, so the two
  // checks cannot be swapped.
  ASSERT_TRUE(WaitForTopic("How to use Help"));
  EXPECT_EQ(Text(Viewer()), "How to Use Help - Help");
}

TEST_F(WinHelpTest, MissingFileGivesTheMessageAndNoCrash) {
  // Cleared first, so that the code checked below must come from this call.
  SetLastError(0);
  // The call reports failure, yet a viewer still comes up to show the message.
  EXPECT_FALSE(WinHelpA(main_, "c:\\app\\missing.hlp", HELP_CONTENTS, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Text(GetDlgItem(box, NB_MB_TEXT_ID)),
            "The help file c:\\app\\missing.hlp cannot be found.");
  // Read from the box, since no viewer window need exist when there is nothing to show, and before
  // OK is posted, since the process ends after that.
  DWORD box_pid = 0;
  GetWindowThreadProcessId(box, &box_pid);
  // Has the effect of pressing OK. Posting does not wait for the other process to handle it.
  ASSERT_TRUE(PostMessageA(box, WM_COMMAND, IDOK, 0));
  // Nothing was shown: the viewer ends.
  EXPECT_TRUE(WaitForViewerGone());
  EXPECT_TRUE(EndedCleanly(static_cast<pid_t>(box_pid)));
  // The first box must be gone before the second part, or WaitForBox could find it again and take
  // it for the new one.
  EXPECT_TRUE(Pumped([] { return FindWindowA("#32770", "Help") == nullptr; }));

  // With a topic up, the message comes and the topic stays.
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTEXT, 20));
  ASSERT_TRUE(WaitForTopic("Main window"));
  const HWND viewer = Viewer();
  EXPECT_FALSE(WinHelpA(main_, "c:\\app\\missing.hlp", HELP_PARTIALKEY, Key("x")));
  box = WaitForBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(PostMessageA(box, WM_COMMAND, IDOK, 0));
  ASSERT_TRUE(Pumped([] { return FindWindowA("#32770", "Help") == nullptr; }));
  EXPECT_EQ(Viewer(), viewer);
  EXPECT_EQ(ChildText(NB_HELP_ID_TITLE), "Main window");
}

TEST_F(WinHelpTest, DamagedFileAndUnknownTopicGiveMessages) {
  std::ofstream(root_ + "/drive_c/app/bad.hlp") << ".helpfile Bad\n.topic x Oops\n";
  // The call succeeds because the file exists. The damage is found later by the viewer, whose
  // message carries the parser's line and reason.
  EXPECT_TRUE(WinHelpA(main_, "c:\\app\\bad.hlp", HELP_CONTENTS, 0));
  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Text(GetDlgItem(box, NB_MB_TEXT_ID)),
            "The help file c:\\app\\bad.hlp cannot be read (line 2: the topic's context number is "
            "not a number 0 to 4294967295).");
  ASSERT_TRUE(PostMessageA(box, WM_COMMAND, IDOK, 0));
  EXPECT_TRUE(WaitForViewerGone());

  // An unknown number in a good file differs from the cases above: the viewer shows the contents
  // topic along with the message. The file is named as the caller spelled it.
  ASSERT_TRUE(WinHelpA(main_, kHelpFile, HELP_CONTEXT, 99));
  box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Text(GetDlgItem(box, NB_MB_TEXT_ID)),
            "The help file c:\\app\\App.hlp has no topic with context number 99.");
  EXPECT_EQ(ChildText(NB_HELP_ID_TITLE), "Contents");
  ASSERT_TRUE(PostMessageA(box, WM_COMMAND, IDOK, 0));
}

TEST_F(WinHelpTest, BadCallsFailCleanly) {
  struct Case {
    const char* file;
    UINT command;
    UINT_PTR data;
  };
  // Kept in a variable because the table below stores just a pointer to its characters.
  const std::string long_key(256, 'k');
  // The first three commands are not supported, and the next two calls need a file name but give
  // null or an empty one. The rest hold text that a hand-off record cannot carry: a line feed in
  // the key or the file name, or a key of 256 characters.
  const Case cases[] = {
      {kHelpFile, HELP_COMMAND, Key("JumpId()")},
      {kHelpFile, HELP_SETCONTENTS, 20},
      {kHelpFile, 0x7777, 0},
      {nullptr, HELP_CONTENTS, 0},
      {"", HELP_CONTEXT, 20},
      {kHelpFile, HELP_PARTIALKEY, Key("a\nb")},
      {kHelpFile, HELP_KEY, Key(long_key.c_str())},
      {"c:\\app\\app.hlp\n", HELP_CONTENTS, 0},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WinHelpA(main_, c.file, c.command, c.data)) << c.command;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.command;
  }
  // Bad arguments are turned down before a viewer is started.
  EXPECT_EQ(Viewer(), nullptr);
}

TEST_F(WinHelpTest, MissingViewerProgramFails) {
  // Replaces the path from SetUp with one that does not exist. The help file itself is good, so
  // the failure lies in starting the viewer.
  setenv("NB_HELP_VIEWER", (root_ + "/no-such-viewer").c_str(), 1);
  SetLastError(0);
  EXPECT_FALSE(WinHelpA(main_, kHelpFile, HELP_CONTENTS, 0));
  EXPECT_EQ(Viewer(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/help"));  // no request left behind
}

using NoDesktopTest = nb::testing::ScratchWorldTest;

TEST_F(NoDesktopTest, WinHelpWithoutADesktopFails) {
  // Points at a desktop that is not there, and no fixture has started one.
  SetEnv("NB_DESKTOP", Host("desktop/none").c_str());
  SetLastError(0);
  EXPECT_FALSE(WinHelpA(nullptr, "c:\\a.hlp", HELP_CONTENTS, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  // Not even the folder is created, so the desktop is checked before a request is written.
  EXPECT_FALSE(Exists("help"));  // nothing was handed off
  win32::ResetProcessState();
}

}  // namespace
}  // namespace nb::desktop::testing
