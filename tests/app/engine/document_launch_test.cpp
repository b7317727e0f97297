// The launch steps in a scratch world: the move into Work and the recovery of what an
// interrupted run left there, the Maker's output name, the print command line against the real
// client library starting a program that writes down its arguments (hostile file names
// included), the DDE steps over a scripted link, and the support library's wrappers against the
// real library.
#include "app/engine/document_launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/config/profile_helpers.h"
#include "app/engine/support_library.h"
#include "platform/files/files.h"
#include "platform/forms/message_box.h"
#include "platform/process/command_line.h"
#include "tests/support/scratch_world.h"

namespace nb::engine {
namespace {

using config::DocTypeRecord;
using config::SettingsRecord;

// A link whose answers a test scripts: each call is recorded; SetLinkMode(2) fails with the
// next queued error, if any.
class ScriptedDdeLink : public DdeTextLink {
 public:
  // Each opening attempt uses up one queued entry, and an empty queue means success. What remains
  // in open_errors therefore tells a test how many attempts were made.
  Status SetLinkMode(int mode) override {
    calls.push_back("mode " + std::to_string(mode));
    if (mode == 2 && !open_errors.empty()) {
      const int code = open_errors.front();
      open_errors.erase(open_errors.begin());
      // A queued 0 is a success that still takes its turn: {kErrDdeNoPartner, 0} fails the first
      // attempt and opens on the second.
      if (code != 0)
        return MakeRtError(code);
    }
    return Ok();
  }
  Status SetLinkTopic(std::string_view topic) override {
    calls.push_back("topic " + std::string(topic));
    return Ok();
  }
  // The command is recorded even when it fails. Unlike the queue for opening, execute_error stays
  // in force for every later call until a test changes it.
  Status LinkExecute(std::string_view command) override {
    calls.push_back("execute " + std::string(command));
    return execute_error == 0 ? Ok() : Status(MakeRtError(execute_error));
  }
  Status SetText(std::string_view text) override {
    calls.push_back("text " + std::string(text));
    return Ok();
  }
  // Searches from the end, because the calls that close the link follow the command. Gives an
  // empty string if nothing was executed.
  std::string LastExecute() const {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
      if (call->rfind("execute", 0) == 0)
        return *call;
    }
    return "";
  }
  std::vector<int> open_errors;  // per SetLinkMode(2), 0 for success
  int execute_error = 0;
  std::vector<std::string> calls;
};

// One call of the log writer that Steps() installs, copied into strings because the writer
// receives views. The job is kept as its file name, such as "page.ps".
struct LogRecord {
  std::string application, job, warning, status;
};

class LaunchTest : public testing::ScratchWorldTest {
 protected:
  LaunchTest()
      : ScratchWorldTest({.folders = {"drive_c/windows/system32", "drive_c/in", "drive_c/work",
                                      "drive_c/out", "drive_c/apps"}}) {}
  void SetUp() override {
    ScratchWorldTest::SetUp();
    ASSERT_EQ(setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1), 0);
    settings_.Locations[config::SLOT_INPUT] = "c:\\in";
    settings_.Locations[config::SLOT_OUTPUT] = "c:\\out";
    settings_.Locations[config::SLOT_WORK] = "c:\\work";
  }
  void TearDown() override {
    unsetenv("NB_LIBRARY_PATH");
    ScratchWorldTest::TearDown();
  }
  // The result works on the fixture's link_ and its log writer captures this, so it must not
  // outlive the test. Tests may change settings_ afterwards, as the steps that need settings take
  // them again with each call.
  LaunchSteps Steps() {
    return LaunchSteps(settings_, link_,
                       [this](std::string_view application, const JobRecord& job,
                              std::string_view warning, std::string_view status) {
                         log_.push_back({std::string(application), DocumentFileName(job),
                                         std::string(warning), std::string(status)});
                       });
  }

  // The arguments the reporter program wrote (argv[0] first), once it has written them.
  std::optional<std::vector<std::string>> WaitForReport() {
    // The program runs on its own after the start returns, so its report is polled for, ten
    // seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Exists("drive_c/report.bin") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::optional<std::string> report = ReadFile("drive_c/report.bin");
    if (!report)
      return std::nullopt;
    // Removed once read, so that the next wait cannot take an old report for the new program's.
    Remove("drive_c/report.bin");
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Every field ends with a NUL, and the first one is the argument count. "3\0prog\0/p\0path\0"
    // gives four fields, of which the last three are returned.
    for (std::size_t nul = report->find('\0'); nul != std::string::npos;
         nul = report->find('\0', start)) {
      fields.push_back(report->substr(start, nul - start));
      start = nul + 1;
    }
    if (fields.empty())
      return std::nullopt;
    const std::size_t argc = std::stoul(fields[0]);
    // A count larger than the arguments that follow means an incomplete report, which is treated
    // as none.
    if (fields.size() < argc + 1)
      return std::nullopt;
    return std::vector<std::string>(fields.begin() + 1,
                                    fields.begin() + 1 + static_cast<std::ptrdiff_t>(argc));
  }

  SettingsRecord settings_;
  ScriptedDdeLink link_;
  std::vector<LogRecord> log_;
  forms::RecordingMessageBoxes boxes_;
  // Declared after boxes_ and so destroyed before it: the recorder is uninstalled while it still
  // exists.
  forms::ScopedMessageBoxes scoped_boxes_{&boxes_};
};

// The extension is passed without its dot: "report" and "doc" make report.doc. The job starts as
// pending, so a test can tell an untouched status from printing or failed.
JobRecord Job(std::string name, std::string ext) {
  return {std::move(name), std::move(ext), "cls", kJobPending};
}

// ---- filling the path into commands ----

TEST(FillPathIntoCommand, TheCommandLineSplitsIntoThePathAsOneArgument) {
  // Blanks, tabs, shell characters, a leading dash, doubled backslashes and leading spaces must
  // all come through unchanged. One path contains "%1" itself, which must not be filled a second
  // time.
  const std::vector<std::string> paths = {
      "c:\\in\\plain.doc",      "c:\\in\\two words.doc", "c:\\in\\a;b.doc",
      "c:\\in\\a & b.doc",      "c:\\in\\a|b.doc",       "c:\\in\\$(touch x).doc",
      "c:\\in\\-rf.doc",        "c:\\in\\tab\there.doc", "c:\\in\\back\\\\slash.doc",
      "c:\\in\\100%1 sure.doc", "c:\\in\\it's.doc",      "c:\\in\\  lead.doc"};
  // The placeholder stands bare, already in quotes, after a quoted program with a blank in its
  // path, and joined to a switch.
  const std::vector<std::string> commands = {"prog /p %1", "prog /p \"%1\"", "\"c:\\a b\\prog\" %1",
                                             "prog /p:%1"};
  for (const std::string& command : commands) {
    for (const std::string& path : paths) {
      const std::optional<std::string> filled = FillPathIntoCommand(command, path);
      ASSERT_TRUE(filled.has_value()) << command << " / " << path;
      // Splitting the filled line again checks what a program would receive rather than one
      // particular way of quoting.
      const std::vector<std::string> arguments = process::SplitCommandLine(*filled, "self");
      // The program and the path make two arguments, and a separate "/p " adds a third. With
      // "/p:%1" the switch and the path stay one argument, so the count is two.
      ASSERT_EQ(arguments.size(), 2u + (command.find("/p ") != std::string::npos ? 1u : 0u))
          << *filled;
      const std::string& last = arguments.back();
      EXPECT_EQ(last, command.find("/p:") != std::string::npos ? "/p:" + path : path) << *filled;
    }
  }
}

TEST(FillPathIntoCommand, PathsThatNoQuotingCarriesAreRefusedAndOthersFilledEverywhere) {
  // A quote inside the path would end the quoted argument early and turn the rest into further
  // arguments, so no command is produced.
  EXPECT_FALSE(FillPathIntoCommand("prog %1", "c:\\in\\say \"hi\".doc").has_value());
  EXPECT_FALSE(FillPathIntoCommand("prog \"%1\"", "c:\\in\\a\" & evil \".doc").has_value());
  // Inside quotes a final backslash would stand before the closing quote and make it a literal
  // character, leaving the argument open.
  EXPECT_FALSE(FillPathIntoCommand("prog %1", "c:\\in\\ends\\").has_value());
  // Without "%1" nothing of the path is used.
  EXPECT_EQ(FillPathIntoCommand("prog /x", "c:\\in\\a\"b.doc"), "prog /x");
  // Both placeholders are filled. The bare one gains quotes, and the one already quoted does not
  // get a second pair.
  EXPECT_EQ(FillPathIntoCommand("p %1 \"%1\"", "c:\\a b"), "p \"c:\\a b\" \"c:\\a b\"");

  EXPECT_EQ(FillPathIntoDdeCommand("[FilePrint(\"%1\")]", "c:\\in\\a b.wpd"),
            "[FilePrint(\"c:\\in\\a b.wpd\")]");
  // Put into the string, this path would close it and add a [FileExit()] command of its own.
  EXPECT_FALSE(
      FillPathIntoDdeCommand("[FilePrint(\"%1\")]", "c:\\in\\x\")][FileExit()][(\"").has_value());
  // The path is checked only when the command uses it, so a quote does no harm here.
  EXPECT_EQ(FillPathIntoDdeCommand("[FileExit()]", "c:\\in\\a\"b"), "[FileExit()]");
}

// ---- Work ----

TEST_F(LaunchTest, MoveToWorkMovesWithoutEverReplacing) {
  LaunchSteps steps = Steps();
  WriteFile("drive_c/in/report.doc", "new");
  EXPECT_TRUE(steps.MoveToWork(settings_, Job("report", "doc")));
  EXPECT_FALSE(Exists("drive_c/in/report.doc"));
  EXPECT_EQ(ReadFile("drive_c/work/report.doc"), "new");

  // An original already in Work stays; the newcomer waits in Input.
  WriteFile("drive_c/in/report.doc", "newer");
  // False tells the caller not to print this document now. Both files must keep their contents,
  // which the next two checks confirm.
  EXPECT_FALSE(steps.MoveToWork(settings_, Job("report", "doc")));
  EXPECT_EQ(ReadFile("drive_c/in/report.doc"), "newer");
  EXPECT_EQ(ReadFile("drive_c/work/report.doc"), "new");

  // A file that went away is not printed; nothing is shown.
  EXPECT_FALSE(steps.MoveToWork(settings_, Job("gone", "doc")));

  // A file still being written into Input is left there.
  WriteFile("drive_c/in/busy.doc", "half");
  {
    // The open handle does not share deletion, which a move needs, so the move is refused until
    // the handle closes at the end of this block.
    Result<files::OpenFile> writer =
        files::Open("c:\\in\\busy.doc", files::Access::kWrite, files::kShareReadWrite,
                    files::Disposition::kOpenExisting);
    ASSERT_TRUE(writer.ok());
    EXPECT_FALSE(steps.MoveToWork(settings_, Job("busy", "doc")));
    EXPECT_TRUE(Exists("drive_c/in/busy.doc"));
  }
  EXPECT_TRUE(boxes_.boxes.empty());

  // Work and Input the same folder (any case), or no Work in use: nothing to move.
  settings_.Locations[config::SLOT_WORK] = "C:\\IN";
  // No newer.doc exists anywhere, so true shows that the step succeeds without looking for the
  // file.
  EXPECT_TRUE(steps.MoveToWork(settings_, Job("newer", "doc")));
  settings_.Locations[config::SLOT_WORK] = "c:\\work";
  // A one-file run prints straight from Input, so the report.doc waiting there stays although Work
  // is set again.
  settings_.OneFileRun = config::kTrue;
  EXPECT_TRUE(steps.MoveToWork(settings_, Job("report", "doc")));
  EXPECT_EQ(ReadFile("drive_c/in/report.doc"), "newer");
}

TEST_F(LaunchTest, LeftoversInWorkGoBackToInputUnlessInputHoldsTheName) {
  // Four files cover the cases: a.doc is free to return, b.txt has a namesake in Input, and the
  // Maker's output and log are no documents.
  WriteFile("drive_c/work/a.doc", "a");
  WriteFile("drive_c/work/b.txt", "old b");
  WriteFile("drive_c/in/b.txt", "new b");
  WriteFile("drive_c/work/made.vx", "output");
  WriteFile("drive_c/work/nbmaker.log", "log");
  const WorkRecovery recovery = RecoverWorkLeftovers(settings_);
  // One file moved and one left account for a.doc and b.txt. The .vx file and the log appear in
  // neither count.
  EXPECT_EQ(recovery.moved_back, 1);
  EXPECT_EQ(recovery.left_in_work, 1);
  EXPECT_EQ(ReadFile("drive_c/in/a.doc"), "a");
  EXPECT_FALSE(Exists("drive_c/work/a.doc"));
  EXPECT_EQ(ReadFile("drive_c/work/b.txt"), "old b");
  EXPECT_EQ(ReadFile("drive_c/in/b.txt"), "new b");
  EXPECT_TRUE(Exists("drive_c/work/made.vx"));
  EXPECT_FALSE(Exists("drive_c/in/made.vx"));
  EXPECT_TRUE(Exists("drive_c/work/nbmaker.log"));

  // No Work location: nothing to do.
  settings_.Locations[config::SLOT_WORK].clear();
  const WorkRecovery none = RecoverWorkLeftovers(settings_);
  EXPECT_EQ(none.moved_back + none.left_in_work, 0);
}

TEST_F(LaunchTest, MakerOutputNameAndTheOutputThatWouldReplaceItsOriginal) {
  LaunchSteps steps = Steps();
  // The name reaches the Maker through its profile, so the test reads it back from there: the Work
  // folder, the document's name, and vx in place of doc.
  steps.SetMakerOutputFile(settings_, Job("report", "doc"));
  EXPECT_EQ(config::GetProfileText("nbmaker.ini", "Settings", "OutputFile", ""),
            "c:\\work\\report.vx");
  // report.doc becomes report.vx, a different file. REPORT.VX would become its own output, since
  // file names are compared without regard to case.
  EXPECT_FALSE(OutputNamesOriginal(settings_, Job("report", "doc")));
  EXPECT_TRUE(OutputNamesOriginal(settings_, Job("REPORT", "VX")));

  // A one-file run prints from Input and the Maker writes into Output.
  settings_.OneFileRun = config::kTrue;
  steps.SetMakerOutputFile(settings_, Job("report", "doc"));
  EXPECT_EQ(config::GetProfileText("nbmaker.ini", "Settings", "OutputFile", ""),
            "c:\\out\\report.vx");
  // The original is now in c:\in and the output goes to c:\out, so equal names no longer collide.
  EXPECT_FALSE(OutputNamesOriginal(settings_, Job("REPORT", "VX")));
  // The same folder as Input in another spelling. Neither the case nor the final backslash may
  // hide that the output would land on the original.
  settings_.Locations[config::SLOT_OUTPUT] = "C:\\In\\";
  EXPECT_TRUE(OutputNamesOriginal(settings_, Job("Report", "Vx")));
  // Into an http Output directory the name is percent-encoded; a specific URL stays as it is.
  settings_.OneFileRun = config::kFalse;
  // With Work empty and no one-file run, the output name comes from the Output location.
  settings_.Locations[config::SLOT_WORK].clear();
  settings_.Locations[config::SLOT_OUTPUT] = "http://host/up/";
  // Each blank becomes %20, the percent sign %25 and "#" becomes %23, so "100% #1" turns into
  // "100%25%20%231".
  steps.SetMakerOutputFile(settings_, Job("my doc 100% #1", "doc"));
  EXPECT_EQ(config::GetProfileText("nbmaker.ini", "Settings", "OutputFile", ""),
            "http://host/up/my%20doc%20100%25%20%231.vx");
  settings_.Locations[config::SLOT_OUTPUT] = "http://host/up/fixed.vx";
  // This Output location already names a file, so nothing of the document's name is added and its
  // "#" plays no part.
  steps.SetMakerOutputFile(settings_, Job("x#1", "doc"));
  EXPECT_EQ(config::GetProfileText("nbmaker.ini", "Settings", "OutputFile", ""),
            "http://host/up/fixed.vx");
}

TEST_F(LaunchTest, FileStillOpenWhileHeldAndNotForAFileThatIsGone) {
  LaunchSteps steps = Steps();
  // A missing file counts as not open; otherwise a caller waiting for it to be released would wait
  // for ever.
  EXPECT_FALSE(steps.FileStillOpen(settings_, Job("gone", "doc")));
  WriteFile("drive_c/work/held.doc", "x");
  EXPECT_FALSE(steps.FileStillOpen(settings_, Job("held", "doc")));
  {
    // A reader that shares reading is enough to count as holding the file; it need not be a
    // writer.
    Result<files::OpenFile> reader =
        files::Open("c:\\work\\held.doc", files::Access::kRead, files::kShareRead,
                    files::Disposition::kOpenExisting);
    ASSERT_TRUE(reader.ok());
    EXPECT_TRUE(steps.FileStillOpen(settings_, Job("held", "doc")));
  }
  // The handle closed with the block, so the same question now gets the opposite answer.
  EXPECT_FALSE(steps.FileStillOpen(settings_, Job("held", "doc")));
}

// ---- PostScript groups ----

TEST_F(LaunchTest, PostScriptGroupWithoutSupportIsLoggedAndSkipped) {
  LaunchSteps steps = Steps();
  DocTypeRecord type;
  // The return value is false here and also when the converter is set up, so a caller has to look
  // at Skip to tell the two apart.
  EXPECT_FALSE(steps.SetupPostScriptPass(type, Job("page", "ps")));
  EXPECT_NE(type.Skip, 0);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].application, "none");
  EXPECT_EQ(log_[0].job, "page.ps");
  EXPECT_EQ(log_[0].warning, "System not configured for PostScript printing");
  EXPECT_EQ(log_[0].status, "failed");
}

// The converter in a Maker directory with a blank: a program named like the directory's first
// word must not be what starts.
TEST_F(LaunchTest, PostScriptConverterStartsFromAMakerDirectoryWithBlanks) {
  settings_.PSFilesSupported = config::kTrue;
  MakeDir("drive_c/maker dir");
  InstallProgram("drive_c/maker dir/nbpscvrt.exe", NB_PROCESS_REPORTER);
  // The decoy: an unquoted "c:\maker dir\nbpscvrt.exe" can be read as the program c:\maker with
  // "dir\nbpscvrt.exe" as its argument.
  InstallProgram("drive_c/maker.exe", NB_PROCESS_REPORTER);
  config::WriteProfileText("nbmaker.ini", "Settings", "ViewerDir", "c:\\maker dir");
  LaunchSteps steps = Steps();
  DocTypeRecord type;
  // Values from an earlier use of the record. The setup must clear them, or the group would be
  // printed by DDE or wait for a dialog instead of running the converter.
  type.DDEPrint = "left over";
  type.WaitForDialog = config::kTrue;
  EXPECT_FALSE(steps.SetupPostScriptPass(type, Job("page", "ps")));
  EXPECT_EQ(type.AppName, "PostScript");
  EXPECT_EQ(type.PrintCommand, "\"c:\\maker dir\\nbpscvrt.exe\" %1");
  EXPECT_EQ(type.DDEPrint, "");
  EXPECT_EQ(type.WaitForDialog, 0);
  EXPECT_TRUE(log_.empty());

  WriteFile("drive_c/work/my page.ps", "%!");
  JobRecord job = Job("my page", "ps");
  // Runs the very record that the setup filled, so the quoting is proved by a real start and not
  // only by comparing strings.
  EXPECT_NE(steps.PrintByCommand(settings_, job, type), 0);
  EXPECT_EQ(job.Status, kJobPrinting);
  const std::optional<std::vector<std::string>> report = WaitForReport();
  ASSERT_TRUE(report.has_value());
  // The program reports its own path first, which shows that the converter started and not the
  // decoy.
  EXPECT_EQ(*report,
            (std::vector<std::string>{"c:\\maker dir\\nbpscvrt.exe", "c:\\work\\my page.ps"}));
}

// ---- print command lines ----

TEST_F(LaunchTest, PrintByCommandGivesTheProgramExactlyTheDocumentPath) {
  InstallProgram("drive_c/apps/reporter.exe", NB_PROCESS_REPORTER);
  const std::vector<std::string> names = {"plain.doc", "two words.doc", "a;b.doc",
                                          "a & b.doc", "a|b.doc",       "$(touch pwned).doc",
                                          "-rf.doc",   "`id`.doc",      "it's.doc"};
  // The same names go through a bare and a quoted placeholder, and the program must see identical
  // arguments both times.
  for (const std::string command :
       {"c:\\apps\\reporter.exe /p %1", "\"c:\\apps\\reporter.exe\" /p \"%1\""}) {
    for (const std::string& name : names) {
      WriteFile("drive_c/work/" + name, "x");
      LaunchSteps steps = Steps();
      DocTypeRecord type;
      type.PrintCommand = command;
      // Cuts off ".doc", four characters, because a job holds its name and extension apart: "two
      // words.doc" gives "two words".
      JobRecord job = Job(name.substr(0, name.size() - 4), "doc");
      const int32_t handle = steps.PrintByCommand(settings_, job, type);
      ASSERT_NE(handle, 0) << command << " / " << name;
      EXPECT_EQ(steps.LastStartHandle(), handle);
      EXPECT_EQ(job.Status, kJobPrinting);
      // Only the program's path is kept, without quotes or arguments, whichever of the two command
      // forms was used.
      EXPECT_EQ(type.LaunchedModule, "c:\\apps\\reporter.exe");
      const std::optional<std::vector<std::string>> report = WaitForReport();
      ASSERT_TRUE(report.has_value()) << name;
      ASSERT_EQ(report->size(), 3u) << name;
      EXPECT_EQ((*report)[1], "/p");
      EXPECT_EQ((*report)[2], "c:\\work\\" + name);
    }
  }
  // This file would exist if a shell had run the "$(touch pwned)" in one of the names.
  EXPECT_FALSE(Exists("drive_c/pwned"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LaunchTest, PrintByCommandRefusesWhatItCannotStartSafely) {
  InstallProgram("drive_c/apps/reporter.exe", NB_PROCESS_REPORTER);
  LaunchSteps steps = Steps();
  DocTypeRecord type;
  JobRecord job = Job("report", "doc");
  // No command: 0, the job as it was.
  EXPECT_EQ(steps.PrintByCommand(settings_, job, type), 0);
  EXPECT_EQ(job.Status, kJobPending);

  // A path holding a quote: not started at all.
  WriteHostFile(Host("drive_c/work") + "/say \"x\" & more.doc", "x");
  type.PrintCommand = "c:\\apps\\reporter.exe %1";
  JobRecord quoted = Job("say \"x\" & more", "doc");
  EXPECT_EQ(steps.PrintByCommand(settings_, quoted, type), 0);
  EXPECT_EQ(quoted.Status, kJobFailed);

  // A program that is not there: 0 and Failed, without a box.
  type.PrintCommand = "c:\\apps\\missing.exe %1";
  JobRecord missing = Job("report", "doc");
  EXPECT_EQ(steps.PrintByCommand(settings_, missing, type), 0);
  EXPECT_EQ(missing.Status, kJobFailed);
  EXPECT_TRUE(boxes_.boxes.empty());
  // The reporter is installed and would have left this file, so its absence shows that the quoted
  // path never reached a program.
  EXPECT_FALSE(Exists("drive_c/report.bin"));
}

// ---- DDE over a scripted link ----

DocTypeRecord DdeType() {
  DocTypeRecord type;
  type.PrintCommand = "c:\\apps\\starter.exe";
  type.DDEPrint = "[FilePrint(\"%1\")]";
  type.DDEExec = "[FilePrint(\"%1\")][FileExit()]";
  type.DDEApplication = "NbWord";
  type.DDETopic = "System";
  return type;
}

TEST_F(LaunchTest, PrintByDdeOpensSendsAndClosesTheLink) {
  LaunchSteps steps = Steps();
  DocTypeRecord type = DdeType();
  JobRecord job = Job("a b", "wpd");
  // Running already: the print command, also for the last document.
  EXPECT_TRUE(steps.PrintByDDE(settings_, job, type, true));
  EXPECT_EQ(job.Status, kJobPrinting);
  EXPECT_EQ(type.Launched, 0);
  // The link is reset and its text emptied first. The topic, application and topic name joined by
  // "|", is set while the mode is 0, and only then does mode 2 open the conversation. After the
  // command the same reset leaves nothing open.
  EXPECT_EQ(link_.calls, (std::vector<std::string>{
                             "mode 0", "text ", "mode 0", "topic NbWord|System", "mode 2",
                             "execute [FilePrint(\"c:\\work\\a b.wpd\")]", "mode 0", "text "}));
  // A time-out waiting for the answer counts as sent; a refusal does not.
  link_.execute_error = kErrDdeTimeout;
  EXPECT_TRUE(steps.PrintByDDE(settings_, job, type, false));
  EXPECT_TRUE(boxes_.boxes.empty());
  link_.execute_error = kErrDdeRefused;
  // A refusal means that the application did not take the command, so the document fails and the
  // user sees one box.
  EXPECT_FALSE(steps.PrintByDDE(settings_, job, type, false));
  EXPECT_EQ(job.Status, kJobFailed);
  EXPECT_EQ(boxes_.boxes.size(), 1u);
}

TEST_F(LaunchTest, AnApplicationStartedForTheGroupGetsTheExecCommandForTheLastDocument) {
  InstallProgram("drive_c/apps/starter.exe");
  LaunchSteps steps = Steps();
  DocTypeRecord type = DdeType();
  // The first attempt finds nobody, which makes the steps start the program. The attempt after
  // that start succeeds.
  link_.open_errors = {kErrDdeNoPartner, 0};
  JobRecord first = Job("one", "wpd");
  EXPECT_TRUE(steps.PrintByDDE(settings_, first, type, false));
  // The start is remembered in the type record, not in the job, so the next document of the group
  // can see it.
  EXPECT_NE(type.Launched, 0);
  EXPECT_NE(steps.LastStartHandle(), 0);
  EXPECT_EQ(link_.LastExecute(), "execute [FilePrint(\"c:\\work\\one.wpd\")]");
  // Emptied so that the command found below can only belong to the second document.
  link_.calls.clear();
  JobRecord last = Job("two", "wpd");
  // The queue is used up and the link opens at once, but Launched is still set from the first
  // document. Together with the last-document flag this selects the command that also closes the
  // application.
  EXPECT_TRUE(steps.PrintByDDE(settings_, last, type, true));
  EXPECT_EQ(link_.LastExecute(), "execute [FilePrint(\"c:\\work\\two.wpd\")][FileExit()]");
}

TEST_F(LaunchTest, AnApplicationThatNeverAnswersIsStartedAFewTimesThenTheDocumentFails) {
  InstallProgram("drive_c/apps/starter.exe");
  LaunchSteps steps = Steps();
  DocTypeRecord type = DdeType();
  // More failures than the steps may use up, so the number left shows where they gave up: with
  // three starts, 10 - 1 - 3 = 6.
  link_.open_errors = std::vector<int>(10, kErrDdeNoPartner);
  JobRecord job = Job("one", "wpd");
  EXPECT_FALSE(steps.PrintByDDE(settings_, job, type, true));
  EXPECT_EQ(job.Status, kJobFailed);
  // The first initiate and one after each of the three starts.
  EXPECT_EQ(link_.open_errors.size(), 10u - 1u - kMostApplicationStarts);
  EXPECT_TRUE(boxes_.boxes.empty());

  // An application that cannot be started: failed at once, without a box.
  type.PrintCommand = "c:\\apps\\missing.exe";
  link_.open_errors = {kErrDdeNoPartner, 0};
  EXPECT_FALSE(steps.PrintByDDE(settings_, job, type, true));
  // Only the first attempt took an entry. The queued success is still there because, after a
  // failed start, the link is not tried again.
  EXPECT_EQ(link_.open_errors.size(), 1u);
  EXPECT_TRUE(boxes_.boxes.empty());

  // A path the command cannot carry: nothing is sent.
  link_.open_errors.clear();
  link_.calls.clear();
  // A fresh record, as the attempts above changed the command and may have changed the launch
  // state.
  type = DdeType();
  // The link would open this time, so only the quotes in the name can keep the command from being
  // sent.
  JobRecord quoted = Job("x\")][FileExit()][(\"", "wpd");
  EXPECT_FALSE(steps.PrintByDDE(settings_, quoted, type, false));
  // Opening and closing the link would be harmless, so the check rules out only execute calls.
  for (const std::string& call : link_.calls)
    EXPECT_NE(call.rfind("execute", 0), 0u) << call;
}

// ---- the support library ----

TEST_F(LaunchTest, SupportLibraryWrappersReachTheRealLibrary) {
  LaunchSteps steps = Steps();
  EXPECT_EQ(steps.InstallHooks("doc"), 0);
  EXPECT_EQ(steps.InstallHooks("QXD"), 0);
  EXPECT_EQ(steps.RemoveHooks("doc"), -1);
  // The library writes into the caller's buffer, so it is passed at full length and filled with
  // blanks, which makes any write visible.
  std::string keys(128, ' ');
  // For "doc" there is nothing to do: the answer is 0 and the buffer keeps its blanks.
  EXPECT_EQ(steps.KillUndeadApp("doc", keys), 0);
  EXPECT_EQ(keys, std::string(128, ' '));
  // "frm" without its application: no window, the buffer emptied.
  EXPECT_EQ(steps.KillUndeadFile("frm", keys), 0);
  // The buffer is emptied by a NUL in front and keeps its length, so callers must read up to the
  // NUL and not use size().
  EXPECT_EQ(keys.size(), 128u);
  EXPECT_EQ(keys[0], '\0');
  const Result<int32_t> undead = IsFileUndead("frm");
  ASSERT_TRUE(undead.ok());
  EXPECT_EQ(*undead, 0);
  const Result<int32_t> ok = OKToDismiss(0, "doc");
  ASSERT_TRUE(ok.ok());
  // -1 is the library's "true": a "doc" dialog may be dismissed at once, without the conditions
  // that "pm5" sets.
  EXPECT_EQ(*ok, -1);
}

TEST_F(LaunchTest, ALibraryThatCannotBeLoadedIsAnErrorAndAnswersNothingToDo) {
  // A library loaded earlier would go on answering whatever the path says, so it is dropped before
  // the variable changes.
  UnloadSupportLibrary();
  MakeDir("empty");
  ASSERT_EQ(setenv("NB_LIBRARY_PATH", Host("empty").c_str(), 1), 0);
  // The free function reports the load error. The method of the same name on LaunchSteps, called
  // below, turns it into 0, so a run goes on without the library.
  const Result<int32_t> hooks = InstallHooks("qxd");
  ASSERT_FALSE(hooks.ok());
  EXPECT_EQ(hooks.code(), kErrDllLoad);
  std::string keys(128, ' ');
  EXPECT_EQ(KillUndeadApp("frm", keys).code(), kErrDllLoad);
  // A failed load must leave the caller's keys as they were.
  EXPECT_EQ(keys, std::string(128, ' '));
  LaunchSteps steps = Steps();
  EXPECT_EQ(steps.InstallHooks("qxd"), 0);
  EXPECT_EQ(steps.KillUndeadFile("frm", keys), 0);
  WriteFile("drive_c/work/free.frm", "x");
  // The file is free and the library cannot be asked. The failed load must not count as "still
  // open", or the document would never be let go.
  EXPECT_FALSE(steps.FileStillOpen(settings_, Job("free", "frm")));
  // Leaves nothing loaded, so the next test that needs the library loads it under its own path.
  UnloadSupportLibrary();
}

}  // namespace
}  // namespace nb::engine
