// A world for whole-program tests: a fresh world made by the real "nbworld init" in a scratch
// folder, its own desktopd, the Maker's server started as the program would start it, the
// program started from its place in the world (c:\nbpostrl\nbpostrl.exe), and the desktop
// calls a test drives it with: wait for a window, read a control's text, click a button,
// answer a message box, end the program by signal, read a profile value of the world.
//
// The fixture sets NB_WORLD and NB_DESKTOP in this process for its life (the desktop calls go
// through the process's desktop connection), so one ProgramWorld at a time per process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb::testing {

// Polls condition until it holds or limit has passed; whether it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

class ProgramWorld {
 public:
  ProgramWorld();
  ~ProgramWorld();
  ProgramWorld(const ProgramWorld&) = delete;
  ProgramWorld& operator=(const ProgramWorld&) = delete;

  // Whether the world was made and its desktop answers; problem() says what failed.
  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // The world root (host path) and host paths below it ("drive_c/windows/win.ini").
  const std::string& root() const { return root_; }
  std::string Host(std::string_view relative) const;
  const std::string& socket_path() const { return socket_path_; }
  std::string DesktopLog() const;

  // Starts c:\windows\system32\nbserver.exe hidden and waits (bounded) until its DDE service
  // "NBMaker" is registered. False when it did not come up.
  bool StartMakerServer(std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool MakerServerUp() const;

  // Starts <world>/drive_c/nbpostrl/nbpostrl.exe with the arguments (standard error to
  // program.log in the scratch folder); the process id, or -1.
  pid_t StartProgram(const std::vector<std::string>& arguments = {});
  std::string ProgramLog() const;
  // Starts another program of the world (a host path below it, "drive_c/windows/system32/x.exe")
  // on the desktop, output to its own log in the scratch folder; ended with the world. The
  // process id, or -1.
  pid_t StartWorldProgram(std::string_view relative, const std::vector<std::string>& arguments);
  // Sends a signal to the started program.
  bool Signal(int signal_number);
  // Waits (bounded) for the program to end: its exit code, 128 + signal, or nothing while it
  // still runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // The first visible top-level window with exactly that caption (and class, when given),
  // waiting at most limit; 0 when none came.
  uint32_t WaitForWindow(std::string_view caption,
                         std::chrono::milliseconds limit = std::chrono::seconds(10),
                         std::optional<std::string> class_name = std::nullopt) const;
  // The descendant of window with the control identifier, 0 when there is none.
  uint32_t FindControl(uint32_t window, uint32_t control_id) const;
  // The descendant button with that caption ("&" ignored, case ignored), 0 when none.
  uint32_t FindButton(uint32_t window, std::string_view caption) const;
  // A window's text (its caption as the desktop keeps it); nothing when it is gone.
  std::optional<std::string> WindowText(uint32_t hwnd) const;
  // Whether a top-level window of that class exists (visible or not).
  bool TopWindowOfClassExists(std::string_view class_name) const;
  // Every descendant's text, depth first.
  std::vector<std::string> Texts(uint32_t window) const;
  // Clicks a button (posts the click message to it).
  bool Click(uint32_t button) const;
  // Clicks the button of the message box captioned title, waiting at most limit for it and
  // then for it to go; its texts (caption first) when it was answered and is gone.
  std::optional<std::vector<std::string>> AnswerMessageBox(
      std::string_view title, std::string_view button,
      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // A profile value of the world (profile files by bare name, as the program reads them);
  // nothing when the key is missing.
  std::optional<std::string> ProfileValue(std::string_view file, std::string_view section,
                                          std::string_view key) const;
  // Writes a profile value of the world (nullptr deletes the key); whether it was written.
  bool WriteProfileValue(std::string_view file, std::string_view section, std::string_view key,
                         const char* value) const;

  // Host files below the world ("drive_c/in/a.txt"): whether one exists, its bytes (empty when
  // it cannot be read), and writing one (its folders made).
  bool HostFileExists(std::string_view relative) const;
  std::string ReadHostFile(std::string_view relative) const;
  bool WriteHostFile(std::string_view relative, std::string_view content) const;

  // Runs deskctl with the arguments against this world's desktop, waiting at most limit; its
  // exit code, or nothing when it did not end in time.
  std::optional<int> Deskctl(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Ends (SIGKILL) every process of this world whose program is named program (the file name
  // of its executable, "nbtextapp"), such as an application the program started and left
  // behind; how many were ended.
  int EndProcessesOf(std::string_view program) const;

  // The run folders of the document tests: makes c:\in, c:\out, c:\work, c:\pass, c:\fail and
  // c:\maker and points nbostrel.ini at them (plain folders) and the Maker's directory, where
  // the job log lies, at c:\maker. The mode is left to the test.
  void UseRunFolders() const;
  // Ends what a test left running: the program (SIGKILL), the named applications of this
  // world, and the Maker's server.
  void EndLeftovers(const std::vector<std::string_view>& applications = {});

 private:
  bool MakeWorld();
  bool StartDesktop();

  std::string scratch_;  // the scratch folder: the world, the logs
  std::string root_;
  std::string socket_path_;
  std::string problem_;
  pid_t desktop_pid_ = -1;
  int desktop_lifeline_ = -1;
  pid_t maker_server_pid_ = -1;
  pid_t program_pid_ = -1;
  std::vector<pid_t> other_pids_;
  std::optional<int> program_status_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace nb::testing
