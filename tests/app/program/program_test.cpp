// The whole program, as a user and the platform meet it: nbpostrl started from its place in a
// fresh world, with the Maker's real server and the desktop. Start-up and shutdown, a second
// copy, the merge question, "/v", the restore question after a killed run, SIGTERM during a
// run, the messages that refuse a run, runs that find nothing, Stop, the Exit question, and the
// help and About windows. The document steps are not part of this program yet: every pass
// finds nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/desktop/client.h"
#include "platform/profile/profile.h"
#include "tests/support/program_world.h"

extern char** environ;

namespace nb::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr const char* kFormClass = "ThunderRTFormDC";
constexpr const char* kIdle = " Veltrex Duvivez idle";
constexpr const char* kWaiting = " Veltrex Duvivez waiting";
constexpr const char* kValidating = " Validating parameters";
constexpr const char* kPreparing = " Preparing file list";
constexpr const char* kUserPrinter = "File Printer,nbfile,FILE:";
constexpr const char* kMakerPrinter = "Nimbrel Maker,nbmaker,DISK:";
// The status panel: the main window's controls are numbered in the order the form declares them.
constexpr uint32_t kStatusPanelId = 27;
// Long enough for any step of a loaded machine (asan, ctest -j), short enough to fail quickly.
constexpr auto kLimit = 20s;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLimit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Starts a program directly, output to log_path; its process id or -1.
pid_t SpawnProgram(std::vector<std::string> argv, const std::string& log_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (std::string& arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit code of a child (128 + signal), waiting at most limit; nothing while it runs.
std::optional<int> ReapChild(pid_t pid, std::chrono::milliseconds limit) {
  std::optional<int> result;
  WaitUntil(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid)
          return false;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return result;
}

// Every distinct text a window shows, in order, read on a connection of its own as fast as the
// desktop answers, until stopped. Statuses that last one or two engine ticks are caught.
class TextRecorder {
 public:
  TextRecorder(const std::string& socket_path, uint32_t hwnd)
      : thread_([this, socket_path, hwnd] { Record(socket_path, hwnd); }) {}
  ~TextRecorder() { Stop(); }
  TextRecorder(const TextRecorder&) = delete;
  TextRecorder& operator=(const TextRecorder&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Record(const std::string& socket_path, uint32_t hwnd) {
    Result<std::unique_ptr<desktop::Connection>> connection =
        desktop::Connection::Open(socket_path, "program_test recorder");
    if (!connection.ok())
      return;
    while (!stop_) {
      Result<desktop::WindowInfo> info = (*connection)->Call(desktop::GetWindowInfoRequest{hwnd});
      if (!info.ok())
        return;
      std::lock_guard<std::mutex> lock(mutex_);
      if (seen_.empty() || seen_.back() != info->caption)
        seen_.push_back(info->caption);
    }
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

// A world with the program's settings set up for a run: Input c:\in, Output c:\out (with its
// pass and fail folders), all existing, in the mode given.
class ProgramTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.problem();
    for (const char* folder : {"drive_c/in", "drive_c/out", "drive_c/out/pass", "drive_c/out/fail"})
      std::filesystem::create_directories(world_.Host(folder));
    WriteValue("nbostrel.ini", "Settings", "InputDir", "c:\\in");
    WriteValue("nbostrel.ini", "Settings", "OutputDir", "c:\\out");
    UseManualMode();
  }

  void TearDown() override { world_.EndLeftovers(); }

  void WriteValue(const char* file, const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, file);
  }
  std::string Value(const char* file, const char* section, const char* key) const {
    return world_.ProfileValue(file, section, key).value_or("<missing>");
  }
  void UseManualMode() { WriteValue("nbostrel.ini", "Settings", "Mode", "1"); }
  // Automatic, with a period long enough that a run sits in its wait for the whole test.
  void UseAutomaticMode() {
    WriteValue("nbostrel.ini", "Settings", "Mode", "0");
    WriteValue("nbostrel.ini", "Settings", "Period", "100");
  }
  std::string SettingsFile() const { return world_.Host("drive_c/windows/nbostrel.ini"); }

  // Starts the program and waits for its main window; false when it did not show.
  bool StartAndShow(const std::vector<std::string>& arguments = {}) {
    if (world_.StartProgram(arguments) <= 0)
      return false;
    main_ = world_.WaitForWindow(kTitle, kLimit, std::string(kFormClass));
    status_ = main_ != 0 ? world_.FindControl(main_, kStatusPanelId) : 0;
    return status_ != 0;
  }
  bool Running() { return !world_.WaitForExit(0ms).has_value(); }
  std::string Status() const { return world_.WindowText(status_).value_or("<gone>"); }
  bool WaitForStatus(const std::string& text) {
    return WaitUntil([&] { return Status() == text; });
  }
  bool ClickButton(const char* caption) {
    const uint32_t button = world_.FindButton(main_, caption);
    return button != 0 && world_.Click(button);
  }
  // Chooses a menu item of the main window ("Help>Contents") as a user does, through deskctl.
  bool ChooseMenu(const std::string& path) {
    const pid_t pid =
        SpawnProgram({std::string(NB_BIN_DIR) + "/deskctl", "menu", "--title", kTitle, path},
                     world_.Host("deskctl.log"));
    return pid > 0 && ReapChild(pid, kLimit) == 0;
  }
  // The message box titled like the program, answered and gone; its texts (empty when none
  // came or it stayed).
  std::vector<std::string> Answer(const char* button, std::chrono::milliseconds limit = kLimit) {
    return world_.AnswerMessageBox(kTitle, button, limit).value_or(std::vector<std::string>{});
  }
  static bool Says(const std::vector<std::string>& texts, const std::string& message) {
    return std::find(texts.begin(), texts.end(), message) != texts.end();
  }
  bool NoBoxComes() const {
    return world_.WaitForWindow(kTitle, 500ms, std::string("#32770")) == 0;
  }
  // Ends the program with its Exit button; its exit code.
  std::optional<int> ExitProgram() {
    if (!ClickButton("E&xit"))
      return std::nullopt;
    return world_.WaitForExit(kLimit);
  }
  // An automatic run started with "/s", in its period wait with the Maker's options saved.
  void StartAutomaticRunAndWait() {
    UseAutomaticMode();
    ASSERT_TRUE(world_.StartMakerServer());
    ASSERT_TRUE(StartAndShow({"/s"})) << world_.ProgramLog();
    ASSERT_TRUE(WaitForStatus(kWaiting)) << Status() << world_.ProgramLog();
    ASSERT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");
    ASSERT_EQ(Value("win.ini", "windows", "device"), kMakerPrinter);
    ASSERT_EQ(Value("nbmaker.ini", "Settings", "OutputDir"), "c:\\out");
  }
  void ExpectMakerOptionsPutBack() {
    EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0");
    EXPECT_EQ(Value("win.ini", "windows", "device"), kUserPrinter);
    EXPECT_EQ(Value("nbmaker.ini", "Settings", "AutoMake"), "1");
    EXPECT_EQ(Value("nbmaker.ini", "Settings", "OutputDir"), "c:\\nimbrel\\output");
  }

  ProgramWorld world_;
  uint32_t main_ = 0;
  uint32_t status_ = 0;
};

TEST_F(ProgramTest, StartsIdleStartsTheMakerServerHiddenAndSavesTheWindowsSettingsAtExit) {
  ASSERT_TRUE(StartAndShow()) << world_.ProgramLog();
  EXPECT_EQ(world_.WindowText(main_), kTitle);
  EXPECT_EQ(Status(), kIdle);

  ASSERT_TRUE(WaitUntil([&] { return world_.MakerServerUp(); })) << world_.ProgramLog();
  std::string server_environment;
  const Result<std::vector<dde::ServiceInfo>> services = dde::ListServices();
  ASSERT_TRUE(services.ok());
  for (const dde::ServiceInfo& service : *services) {
    if (service.name == "NBMaker")
      server_environment = ReadFile("/proc/" + std::to_string(service.owner_pid) + "/environ");
  }
  EXPECT_NE(server_environment.find(std::string("NB_START_HIDDEN=1") + '\0'), std::string::npos);

  ASSERT_TRUE(ClickButton("&Manual"));
  WriteValue("nbostrel.ini", "Settings", "Mode", "0");  // what the window holds is written back
  ASSERT_EQ(ExitProgram(), 0) << world_.ProgramLog();
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Mode"), "1");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "InputDir"), "c:\\in");
}

TEST_F(ProgramTest, ASecondCopySaysSoAndLeavesTheFirstAndTheSettingsAlone) {
  ASSERT_TRUE(StartAndShow()) << world_.ProgramLog();
  const std::string settings_before = ReadFile(SettingsFile());
  ASSERT_FALSE(settings_before.empty());

  const pid_t second =
      SpawnProgram({world_.Host("drive_c/nbpostrl/nbpostrl.exe")}, world_.Host("second.log"));
  ASSERT_GT(second, 0);
  const std::vector<std::string> box = Answer("OK");
  EXPECT_TRUE(Says(box, "Veltrex Duvivez is already running")) << ::testing::PrintToString(box);
  EXPECT_EQ(ReapChild(second, kLimit), 0);

  EXPECT_TRUE(Running());
  EXPECT_EQ(Status(), kIdle);
  EXPECT_EQ(ReadFile(SettingsFile()), settings_before);
  EXPECT_EQ(ExitProgram(), 0);
}

TEST_F(ProgramTest, ASettingsFileOnTheCommandLineIsMergedOnYes) {
  std::filesystem::create_directories(world_.Host("drive_c/cfg"));
  std::ofstream(world_.Host("drive_c/cfg/nbextra.ini"))
      << "[Settings]\nPeriod=77\n; a comment\n[Custom Type]\nPrint=yes\n";
  ASSERT_GT(world_.StartProgram({"c:\\cfg\\nbextra.ini"}), 0);

  EXPECT_TRUE(Says(Answer("&Yes"), "Merge this file into your current initialization file?"));
  EXPECT_TRUE(Says(Answer("OK"), "The new initialization file entries were merged successfully."));
  EXPECT_EQ(world_.WaitForExit(kLimit), 0) << world_.ProgramLog();
  // The merged values are what the program loaded and wrote back at its end.
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Period"), "77");
  EXPECT_EQ(Value("nbostrel.ini", "Custom Type", "Print"), "yes");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "InputDir"), "c:\\in");
}

// A file named on the command line, a settings file declined or any document, is converted in
// a Convert File run, which ends the program with its summary.
struct ConvertCase {
  const char* name;
  const char* file;
  bool asks_merge;
  const char* summary;
  const char* output;  // host path below the world; nullptr: none
};

void PrintTo(const ConvertCase& c, std::ostream* out) {
  *out << c.name;
}

class ConvertFileTest : public ProgramTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertFileTest, ConvertsTheFileAndEndsWithTheSummary) {
  const ConvertCase& c = GetParam();
  std::filesystem::create_directories(world_.Host("drive_c/cfg"));
  std::ofstream(world_.Host("drive_c/cfg/nbextra.ini")) << "[Settings]\nPeriod=77\n";
  std::ofstream(world_.Host("drive_c/in/letter.txt")) << "Dear reader\n";
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_GT(world_.StartProgram({c.file}), 0);
  if (c.asks_merge) {
    EXPECT_TRUE(Says(Answer("&No"), "Merge this file into your current initialization file?"));
  }
  const std::vector<std::string> summary = Answer("OK");
  EXPECT_TRUE(Says(summary, c.summary)) << ::testing::PrintToString(summary);
  EXPECT_EQ(world_.WaitForExit(kLimit), 0) << world_.ProgramLog();
  if (c.output != nullptr) {
    EXPECT_TRUE(Exists(world_.Host(c.output)));
  }
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Period"), "15") << "nothing was merged";
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0") << "the run set and put back";
  EXPECT_EQ(Value("win.ini", "windows", "device"), kUserPrinter);
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "InputDir"), "c:\\in")
      << "the one-file run's folder is not kept";
}

INSTANTIATE_TEST_SUITE_P(Program, ConvertFileTest,
                         ::testing::Values(ConvertCase{"MergeDeclined", "c:\\cfg\\nbextra.ini",
                                                       true, "Your file could not be processed.",
                                                       nullptr},
                                           ConvertCase{"Document", "c:\\in\\letter.txt", false,
                                                       "Your file was processed successfully.",
                                                       "drive_c/out/letter.vx"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ProgramTest, SlashVWritesTheSettingsAndEndsWithoutShowingTheWindow) {
  ASSERT_GT(world_.StartProgram({"/v"}), 0);
  std::optional<int> exit_code;
  while (!(exit_code = world_.WaitForExit(10ms))) {
    ASSERT_EQ(world_.WaitForWindow(kTitle, 0ms, std::string(kFormClass)), 0u)
        << "the window showed";
  }
  EXPECT_EQ(exit_code, 0) << world_.ProgramLog();
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Mode"), "1");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Period"), "15");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "OutputDir"), "c:\\out");
}

// A program killed during a run leaves the Maker as the run set it; the next start asks.
struct RestoreCase {
  const char* name;
  const char* answer;
  bool put_back;
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
  *out << c.name;
}

class RestoreQuestionTest : public ProgramTest,
                            public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreQuestionTest, TheNextStartOffersToPutTheMakerOptionsBack) {
  const RestoreCase& c = GetParam();
  StartAutomaticRunAndWait();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(world_.Signal(SIGKILL));
  ASSERT_EQ(world_.WaitForExit(kLimit), 128 + SIGKILL);
  UseManualMode();

  ASSERT_GT(world_.StartProgram(), 0);
  const std::vector<std::string> question = Answer(c.answer);
  EXPECT_TRUE(Says(question,
                   "Veltrex Duvivez was unable to restore certain Maker options after its last "
                   "run. Restore them now?"))
      << ::testing::PrintToString(question) << world_.ProgramLog();
  main_ = world_.WaitForWindow(kTitle, kLimit, std::string(kFormClass));
  ASSERT_NE(main_, 0u) << world_.ProgramLog();
  if (c.put_back) {
    ExpectMakerOptionsPutBack();
  } else {
    EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");
    EXPECT_EQ(Value("win.ini", "windows", "device"), kMakerPrinter);
  }
  EXPECT_EQ(ExitProgram(), 0);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), c.put_back ? "0" : "1");
}

INSTANTIATE_TEST_SUITE_P(Program, RestoreQuestionTest,
                         ::testing::Values(RestoreCase{"Yes", "&Yes", true},
                                           RestoreCase{"No", "&No", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ProgramTest, SigtermDuringARunSavesTheSettingsAndPutsTheMakerBack) {
  StartAutomaticRunAndWait();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(world_.Signal(SIGTERM));
  EXPECT_EQ(world_.WaitForExit(kLimit), 0) << world_.ProgramLog();
  ExpectMakerOptionsPutBack();
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "InputDir"), "c:\\in");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Mode"), "0");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Period"), "100");
}

// A run started at once ("/s", as a service starts it) meets a Maker's server that the program
// started itself and that takes a moment to offer its service: the run waits for it instead of
// being refused with "Can't connect to the Nimbrel Maker.".
TEST_F(ProgramTest, ARunStartedAtOnceWaitsForTheServerItStarted) {
  const std::filesystem::path server = world_.Host("drive_c/windows/system32/nbserver.exe");
  const std::filesystem::path real = server.string() + ".real";
  std::filesystem::rename(server, real);
  std::ofstream(server) << "#!/bin/sh\nsleep 1\nexec '" << real.string() << "' \"$@\"\n";
  std::filesystem::permissions(server, std::filesystem::perms::owner_all);
  std::ofstream(world_.Host("drive_c/in/letter.txt")) << "Dear reader\n";
  ASSERT_TRUE(StartAndShow({"/s"})) << world_.ProgramLog();
  EXPECT_TRUE(WaitUntil([&] { return Exists(world_.Host("drive_c/out/letter.vx")); }, 20s))
      << world_.ProgramLog();
  EXPECT_TRUE(NoBoxComes());
  EXPECT_EQ(ExitProgram(), 0);
}

// A service stop while a box waits for its answer still ends the program, settings saved.
TEST_F(ProgramTest, SigtermWhileABoxWaitsEndsTheProgram) {
  WriteValue("nbostrel.ini", "Settings", "OutputDir", "c:\\in");
  ASSERT_TRUE(StartAndShow()) << world_.ProgramLog();
  ASSERT_TRUE(ClickButton("&Start"));
  ASSERT_NE(world_.WaitForWindow(kTitle, kLimit, std::string("#32770")), 0u) << world_.ProgramLog();
  ASSERT_TRUE(world_.Signal(SIGTERM));
  EXPECT_EQ(world_.WaitForExit(kLimit), 0) << world_.ProgramLog();
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "OutputDir"), "c:\\in");
}

// The messages that refuse or question a run, through the real program.
struct RefusalCase {
  const char* name;
  void (*arrange)(ProgramTest&);
  bool maker_server;
  const char* message;
  const char* answer;
  bool run_goes_on;     // validation passed after the answer: the Maker's options were set
  const char* created;  // a folder the answer created, host path below the world
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class RunRefusalTest : public ProgramTest, public ::testing::WithParamInterface<RefusalCase> {};

struct RefusalArrangements {
  static void NoMakerPrinter(ProgramTest& t) {
    t.WriteValue("win.ini", "devices", "Nimbrel Maker", nullptr);
  }
  static void InputIsOutput(ProgramTest& t) {
    t.WriteValue("nbostrel.ini", "Settings", "OutputDir", "c:\\in");
  }
  static void WorkMissing(ProgramTest& t) {
    t.WriteValue("nbostrel.ini", "Settings", "WorkDir", "c:\\newwork");
  }
  static void OriginalsDeleted(ProgramTest& t) {
    t.WriteValue("nbostrel.ini", "Settings", "Original", "1");
  }
  static void NoServerFile(ProgramTest& t) {
    std::filesystem::remove(t.world_.Host("drive_c/windows/system32/nbserver.exe"));
  }
};

TEST_P(RunRefusalTest, StartShowsTheMessageAndTheAnswerDecides) {
  const RefusalCase& c = GetParam();
  c.arrange(*this);
  if (c.maker_server) {
    ASSERT_TRUE(world_.StartMakerServer());
  }
  ASSERT_TRUE(StartAndShow()) << world_.ProgramLog();
  ASSERT_TRUE(ClickButton("&Start"));
  const uint32_t box = world_.WaitForWindow(kTitle, kLimit, std::string("#32770"));
  ASSERT_NE(box, 0u) << world_.ProgramLog();
  EXPECT_EQ(Status(), kValidating) << "the box belongs to validation";
  const std::vector<std::string> texts = Answer(c.answer);
  EXPECT_TRUE(Says(texts, c.message)) << ::testing::PrintToString(texts);

  ASSERT_TRUE(WaitForStatus(kIdle)) << Status();
  EXPECT_TRUE(NoBoxComes()) << "an interactive run ends without a summary";
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), c.run_goes_on ? "0" : "<missing>");
  EXPECT_EQ(Value("win.ini", "windows", "device"), kUserPrinter);
  if (c.created != nullptr) {
    EXPECT_EQ(Exists(world_.Host(c.created)), c.run_goes_on);
  }
  EXPECT_EQ(ExitProgram(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Program, RunRefusalTest,
    ::testing::Values(RefusalCase{"MakerNotInstalled", RefusalArrangements::NoMakerPrinter, true,
                                  "The Nimbrel Maker is not installed.", "OK", false, nullptr},
                      RefusalCase{"InputIsOutput", RefusalArrangements::InputIsOutput, true,
                                  "The output directory cannot be used as the input directory.",
                                  "OK", false, nullptr},
                      RefusalCase{"MissingLocationCreated", RefusalArrangements::WorkMissing, true,
                                  "Required directories do not exist. Create them?", "&Yes", true,
                                  "drive_c/newwork"},
                      RefusalCase{"MissingLocationRefused", RefusalArrangements::WorkMissing, true,
                                  "Required directories do not exist. Create them?", "&No", false,
                                  "drive_c/newwork"},
                      RefusalCase{"DeleteCancelled", RefusalArrangements::OriginalsDeleted, true,
                                  "Are you sure you want to delete the original files?", "Cancel",
                                  false, nullptr},
                      RefusalCase{"DeleteDeclinedRunsKeepingThem",
                                  RefusalArrangements::OriginalsDeleted, true,
                                  "Are you sure you want to delete the original files?", "&No",
                                  true, nullptr},
                      RefusalCase{"MakerServerNotRunning", RefusalArrangements::NoServerFile, false,
                                  "Can't connect to the Nimbrel Maker.", "OK", false, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ProgramTest, AManualRunOverAnEmptyInputPassesItsStepsAndEndsIdleWithoutABox) {
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(StartAndShow()) << world_.ProgramLog();
  TextRecorder statuses(world_.socket_path(), status_);
  ASSERT_TRUE(ClickButton("&Start"));
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> seen = statuses.Seen();
    return std::find(seen.begin(), seen.end(), kPreparing) != seen.end() && seen.back() == kIdle;
  })) << ::testing::PrintToString(statuses.Seen());
  statuses.Stop();
  const std::vector<std::string> seen = statuses.Seen();
  EXPECT_EQ(seen.front(), kIdle);
  EXPECT_EQ(seen.back(), kIdle);
  EXPECT_TRUE(NoBoxComes());
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0");
  EXPECT_EQ(Value("win.ini", "windows", "device"), kUserPrinter);
  EXPECT_EQ(ExitProgram(), 0);
}

TEST_F(ProgramTest, SlashSInManualModeRunsOnceAndStaysOpen) {
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(StartAndShow({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(WaitUntil([&] {
    return Value("nbostrel.ini", "Maker", "Saved") == "0" && Status() == kIdle;
  })) << Status();
  EXPECT_TRUE(NoBoxComes());
  EXPECT_TRUE(Running());
  EXPECT_EQ(Value("win.ini", "windows", "device"), kUserPrinter);
  EXPECT_EQ(ExitProgram(), 0);
}

TEST_F(ProgramTest, StopDuringThePeriodWaitEndsTheRunPromptly) {
  StartAutomaticRunAndWait();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(ClickButton("&Stop"));
  // The period's tick is 65 s away; only the 50 ms tick after Stop ends the run this soon.
  ASSERT_TRUE(WaitUntil([&] { return Status() == kIdle; }, 10s)) << Status();
  ExpectMakerOptionsPutBack();
  EXPECT_TRUE(NoBoxComes());
  EXPECT_EQ(ExitProgram(), 0);
}

TEST_F(ProgramTest, ExitDuringARunAsksAndNoKeepsTheRunGoing) {
  StartAutomaticRunAndWait();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(ClickButton("E&xit"));
  EXPECT_TRUE(Says(Answer("&No"), "Stop Veltrex Duvivez and exit?"));
  EXPECT_TRUE(NoBoxComes());
  EXPECT_TRUE(Running());
  EXPECT_EQ(Status(), kWaiting);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");

  ASSERT_TRUE(ClickButton("E&xit"));
  EXPECT_TRUE(Says(Answer("&Yes"), "Stop Veltrex Duvivez and exit?"));
  EXPECT_EQ(world_.WaitForExit(kLimit), 0) << world_.ProgramLog();
  ExpectMakerOptionsPutBack();
}

TEST_F(ProgramTest, HelpContentsOpensTheViewerAndExitClosesIt) {
  ASSERT_TRUE(StartAndShow()) << world_.ProgramLog();
  ASSERT_TRUE(ChooseMenu("Help>Contents")) << ReadFile(world_.Host("deskctl.log"));
  const uint32_t viewer = world_.WaitForWindow("Veltrex Duvivez Help - Help", kLimit);
  ASSERT_NE(viewer, 0u) << world_.ProgramLog();
  EXPECT_EQ(ExitProgram(), 0);
  EXPECT_TRUE(WaitUntil([&] { return !world_.WindowText(viewer).has_value(); }))
      << "the viewer stays after the program has gone";
}

TEST_F(ProgramTest, AboutOpensAndOkClosesIt) {
  ASSERT_TRUE(StartAndShow()) << world_.ProgramLog();
  ASSERT_TRUE(ChooseMenu("Help>About Veltrex Duvivez...")) << ReadFile(world_.Host("deskctl.log"));
  const uint32_t about = world_.WaitForWindow("About Veltrex Duvivez", kLimit);
  ASSERT_NE(about, 0u);
  const std::vector<std::string> texts = world_.Texts(about);
  EXPECT_TRUE(Says(texts, "Version 3.0")) << ::testing::PrintToString(texts);
  const uint32_t ok = world_.FindButton(about, "OK");
  ASSERT_NE(ok, 0u);
  ASSERT_TRUE(world_.Click(ok));
  EXPECT_TRUE(WaitUntil([&] { return !world_.WindowText(about).has_value(); }));
  EXPECT_EQ(Status(), kIdle);
  EXPECT_EQ(ExitProgram(), 0);
}

}  // namespace
}  // namespace nb::testing
