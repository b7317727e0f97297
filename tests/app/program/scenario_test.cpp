// Documents end to end through the real program, the Maker's server, the stand-in applications
// and the desktop: each scenario puts documents into c:\in, runs the program over them and
// looks at where the outputs and the originals went and at what the job log says.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dde/dde.h"
#include "tests/support/program_world.h"

namespace nb::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr const char* kFormClass = "ThunderRTFormDC";
constexpr const char* kIdle = " Veltrex Duvivez idle";
constexpr const char* kWaiting = " Veltrex Duvivez waiting";
constexpr uint32_t kStatusPanelId = 27;
// Long enough for a run of a few documents on a loaded machine (asan, ctest -j).
constexpr auto kLimit = 60s;

// The program writes its records into the Maker's directory (its ViewerDir in this world); the
// Maker writes its own beside the outputs it makes.
constexpr const char* kProgramLog = "drive_c/nimbrel/viewer/nbmaker.log";
constexpr const char* kOutputLog = "drive_c/out/nbmaker.log";

// One record of nbmaker.log, label to value.
using LogRecord = std::map<std::string, std::string>;

// The records of a job log. A line that does not carry its label in 16 columns shows as the
// label "<bad line>".
std::vector<LogRecord> ParseJobLog(const std::string& text) {
  std::vector<LogRecord> records;
  LogRecord record;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.empty()) {
      if (!record.empty())
        records.push_back(record);
      record.clear();
      continue;
    }
    if (line.size() < 16 || line[15] != ' ' || line[0] == ' ') {
      record["<bad line>"] = line;
      continue;
    }
    std::string label = line.substr(0, 16);
    label.erase(label.find_last_not_of(' ') + 1);
    record[label] = line.substr(16);
  }
  if (!record.empty())
    records.push_back(record);
  return records;
}

// What a record must say; application nullptr: not looked at; warning nullptr: no Warning line.
struct ExpectedRecord {
  const char* application;
  const char* output_file;
  const char* warning;
  const char* status;
};

bool Matches(const LogRecord& record, const ExpectedRecord& expected) {
  auto value = [&](const char* label) -> std::optional<std::string> {
    const auto found = record.find(label);
    return found == record.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  if (!value("Date") || !value("Time") || record.count("<bad line>") != 0)
    return false;
  if (expected.application != nullptr && value("Application") != expected.application)
    return false;
  if (expected.warning == nullptr ? value("Warning").has_value()
                                  : value("Warning") != expected.warning)
    return false;
  return value("Output file") == expected.output_file && value("Status") == expected.status;
}

std::string Describe(const std::vector<LogRecord>& records) {
  std::ostringstream out;
  for (const LogRecord& record : records) {
    out << "{";
    for (const auto& [label, value] : record)
      out << label << "=" << value << "; ";
    out << "}\n";
  }
  return out.str();
}

// Every expected record is there, in this order, and no other.
void ExpectRecords(const std::vector<LogRecord>& records,
                   const std::vector<ExpectedRecord>& expected, const char* log) {
  ASSERT_EQ(records.size(), expected.size()) << log << ":\n" << Describe(records);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(Matches(records[i], expected[i]))
        << log << " record " << i << " (" << expected[i].output_file << "):\n"
        << Describe(records);
  }
}

bool ServiceRegistered(const char* name) {
  const Result<std::vector<dde::ServiceInfo>> services = dde::ListServices();
  if (!services.ok())
    return false;
  return std::any_of(services->begin(), services->end(),
                     [&](const dde::ServiceInfo& service) { return service.name == name; });
}

// A world set up for runs: Input c:\in, Output c:\out with its pass and fail folders, manual
// mode, the Maker's server up.
class ScenarioTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.problem();
    for (const char* folder :
         {"drive_c/in/", "drive_c/out/", "drive_c/out/pass/", "drive_c/out/fail/"})
      ASSERT_TRUE(world_.WriteHostFile(std::string(folder) + ".keep", ""));
    Setting("InputDir", "c:\\in");
    Setting("OutputDir", "c:\\out");
    Setting("Mode", "1");
    ASSERT_TRUE(world_.StartMakerServer());
  }

  void TearDown() override {
    if (!world_.WaitForExit(0ms).has_value()) {
      world_.Signal(SIGKILL);
      (void)world_.WaitForExit(5s);
    }
    if (Result<std::vector<dde::ServiceInfo>> services = dde::ListServices(); services.ok()) {
      for (const dde::ServiceInfo& service : *services) {
        if (service.owner_pid > 0)
          kill(static_cast<pid_t>(service.owner_pid), SIGTERM);
      }
    }
  }

  void Setting(const char* key, const char* value) {
    world_.WriteProfileValue("nbostrel.ini", "Settings", key, value);
  }
  std::string Value(const char* file, const char* section, const char* key) const {
    return world_.ProfileValue(file, section, key).value_or("<missing>");
  }
  // A sample of the world (c:\samples), copied into the input under name.
  void PutSample(const std::string& name, const std::string& sample) {
    ASSERT_TRUE(world_.HostFileExists("drive_c/samples/" + sample)) << sample;
    ASSERT_TRUE(world_.WriteHostFile("drive_c/in/" + name,
                                     world_.ReadHostFile("drive_c/samples/" + sample)));
  }

  bool StartAndShow(const std::vector<std::string>& arguments) {
    if (world_.StartProgram(arguments) <= 0)
      return false;
    main_ = world_.WaitForWindow(kTitle, 20s, std::string(kFormClass));
    status_ = main_ != 0 ? world_.FindControl(main_, kStatusPanelId) : 0;
    return status_ != 0;
  }
  std::string Status() const { return world_.WindowText(status_).value_or("<gone>"); }
  bool ClickButton(const char* caption) {
    const uint32_t button = world_.FindButton(main_, caption);
    return button != 0 && world_.Click(button);
  }
  std::string Diagnostics() const {
    return "status \"" + Status() + "\"\nprogram log:\n" + world_.ProgramLog() +
           "\ndesktop log:\n" + world_.DesktopLog();
  }

  // A manual run started with "/s": it runs once and the program stays; true once the run has
  // put the Maker's options back and the status line says idle.
  void RunManually() {
    ASSERT_TRUE(StartAndShow({"/s"})) << world_.ProgramLog();
    ASSERT_TRUE(
        WaitFor([&] { return Value("nbostrel.ini", "Maker", "Saved") == "0" && Status() == kIdle; },
                kLimit))
        << Diagnostics();
  }
  // An automatic run started with "/s", in its period wait after its first sweep.
  void RunOneAutomaticSweep() {
    Setting("Mode", "0");
    Setting("Period", "100");
    ASSERT_TRUE(StartAndShow({"/s"})) << world_.ProgramLog();
    ASSERT_TRUE(WaitFor([&] { return Status() == kWaiting; }, kLimit)) << Diagnostics();
  }
  void StopRun() {
    ASSERT_TRUE(ClickButton("&Stop"));
    ASSERT_TRUE(WaitFor([&] { return Status() == kIdle; }, kLimit)) << Diagnostics();
  }
  void ExitProgram() {
    ASSERT_TRUE(ClickButton("E&xit"));
    EXPECT_EQ(world_.WaitForExit(20s), 0) << world_.ProgramLog();
  }

  std::vector<LogRecord> JobLog(const char* relative) const {
    return ParseJobLog(world_.ReadHostFile(relative));
  }

  ProgramWorld world_;
  uint32_t main_ = 0;
  uint32_t status_ = 0;
};

// ---------------------------------------------------------------------------------------------
// One manual run over a few documents.

struct Input {
  const char* name;    // the name in c:\in
  const char* sample;  // a sample of c:\samples to copy; nullptr: text
  const char* text;
};

struct ProfileEntry {
  const char* file;
  const char* section;
  const char* key;
  const char* value;
};

struct DocumentCase {
  const char* name;
  std::vector<Input> inputs;
  std::vector<ProfileEntry> profile;  // settings and application behaviour for the run
  std::vector<const char*> removed;   // world files removed before the run (a name ending
                                      // in "/" is a folder made instead)
  std::vector<const char*> present;   // world files there after the run
  std::vector<const char*> absent;    // world files not there after the run
  std::vector<ExpectedRecord> program_records;
  std::vector<ExpectedRecord> maker_records;  // in c:\out\nbmaker.log
  // Another look after the run (nullptr: none): the message when it fails, empty when fine.
  std::string (*after)(ScenarioTest&) = nullptr;
};

void PrintTo(const DocumentCase& c, std::ostream* out) {
  *out << c.name;
}

// The word processor was started for the group and got the exec command, which ends it, for the
// group's last document only: it printed every document and is gone.
std::string WordProcessorEnded(ScenarioTest&) {
  return WaitFor([] { return !ServiceRegistered("NbWord"); }, kLimit)
             ? ""
             : "the word processor still runs: the last document did not get the exec command";
}

// The ".frm" application kept its document open; the library's keystrokes closed the document
// and then the application.
std::string QuillClosed(ScenarioTest& t) {
  return WaitFor([&] { return !t.world_.TopWindowOfClassExists("QuillFamily5.0MdiFrame"); }, kLimit)
             ? ""
             : "the .frm application's frame window is still there";
}

std::string ReadyDocumentUnchanged(ScenarioTest& t) {
  const std::string sample = t.world_.ReadHostFile("drive_c/samples/ready.vx");
  if (sample.empty() || t.world_.ReadHostFile("drive_c/out/ready.vx") != sample)
    return "the delivered ready document differs from the original";
  if (t.world_.ReadHostFile("drive_c/out/pass/ready.vx") != sample)
    return "the filed original differs from the sample";
  return "";
}

// Every box the text application raised after printing was dismissed by the program.
std::string NoBoxAfterPrintingLeft(ScenarioTest& t) {
  return t.world_.WaitForWindow("Printed", 0ms, std::string("#32770")) == 0
             ? ""
             : "a box after printing is still up";
}

class DocumentScenarioTest : public ScenarioTest,
                             public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(DocumentScenarioTest, ManualRunDeliversFilesAndLogs) {
  const DocumentCase& c = GetParam();
  for (const Input& input : c.inputs) {
    if (input.sample != nullptr) {
      PutSample(input.name, input.sample);
    } else {
      ASSERT_TRUE(world_.WriteHostFile(std::string("drive_c/in/") + input.name, input.text));
    }
  }
  for (const ProfileEntry& entry : c.profile)
    world_.WriteProfileValue(entry.file, entry.section, entry.key, entry.value);
  for (const std::string file : c.removed) {
    if (file.back() == '/') {
      ASSERT_TRUE(world_.WriteHostFile(file + ".keep", ""));
    } else {
      ASSERT_EQ(std::remove(world_.Host(file).c_str()), 0) << file;
    }
  }

  RunManually();
  if (HasFatalFailure())
    return;

  for (const char* file : c.present)
    EXPECT_TRUE(world_.HostFileExists(file)) << file << " is missing";
  for (const char* file : c.absent)
    EXPECT_FALSE(world_.HostFileExists(file)) << file << " is there";
  for (const Input& input : c.inputs)
    EXPECT_FALSE(world_.HostFileExists(std::string("drive_c/in/") + input.name))
        << input.name << " was left in the input";
  ExpectRecords(JobLog(kProgramLog), c.program_records, "the program's records");
  ExpectRecords(JobLog(kOutputLog), c.maker_records, "the Maker's records");
  if (c.after != nullptr) {
    EXPECT_EQ(c.after(*this), "");
  }
  EXPECT_TRUE(world_.WaitForWindow(kTitle, 0ms, std::string("#32770")) == 0)
      << "a box of the program is up";
  ExitProgram();
}

const char* const kAppsIni = "nbapps.ini";
const char* const kSettingsIni = "nbostrel.ini";

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentScenarioTest,
    ::testing::Values(
        DocumentCase{"TextPrintedByCommandLine",
                     {{"letter.txt", "letter.txt", nullptr}},
                     {},
                     {},
                     {"drive_c/out/letter.vx", "drive_c/out/pass/letter.txt"},
                     {"drive_c/out/fail/letter.txt"},
                     {},
                     {{nullptr, "letter.vx", nullptr, "success"}}},
        DocumentCase{"DdeGroupGetsTheExecStringForItsLast",
                     {{"a.wpd", "memo.wpd", nullptr},
                      {"b.wpd", "memo.wpd", nullptr},
                      {"c.wpd", "memo.wpd", nullptr}},
                     {},
                     {},
                     {"drive_c/out/a.vx", "drive_c/out/b.vx", "drive_c/out/c.vx",
                      "drive_c/out/pass/a.wpd", "drive_c/out/pass/b.wpd", "drive_c/out/pass/c.wpd"},
                     {},
                     {},
                     {{nullptr, "a.vx", nullptr, "success"},
                      {nullptr, "b.vx", nullptr, "success"},
                      {nullptr, "c.vx", nullptr, "success"}},
                     WordProcessorEnded},
        DocumentCase{"FrmDocumentAndApplicationClosedByTheLibrarysKeys",
                     {{"form.frm", "form.frm", nullptr}},
                     {},
                     {},
                     {"drive_c/out/form.vx", "drive_c/out/pass/form.frm"},
                     {},
                     {},
                     {{nullptr, "form.vx", nullptr, "success"}},
                     QuillClosed},
        DocumentCase{"QxdSystemModalBoxAnsweredByTheFilter",
                     {{"layout.qxd", "layout.qxd", nullptr}},
                     {},
                     {},
                     {"drive_c/out/layout.vx", "drive_c/out/pass/layout.qxd"},
                     {},
                     {},
                     {{nullptr, "layout.vx", nullptr, "success"}}},
        DocumentCase{"PostScriptByTheConverter",
                     {{"chart.ps", "chart.ps", nullptr}},
                     {},
                     {},
                     {"drive_c/out/chart.vx", "drive_c/out/pass/chart.ps"},
                     {},
                     {},
                     {{nullptr, "chart.vx", nullptr, "success"}}},
        DocumentCase{"PostScriptWithoutTheConverter",
                     {{"chart.ps", "chart.ps", nullptr}},
                     {},
                     {"drive_c/nimbrel/viewer/nbpscvrt.exe"},
                     {"drive_c/out/fail/chart.ps"},
                     {"drive_c/out/chart.vx", "drive_c/out/pass/chart.ps"},
                     {{"PostScript", "chart.ps", "Could not start this application", "failed"}},
                     {}},
        DocumentCase{
            "ReadyDocumentDeliveredUnchanged",
            {{"ready.vx", "ready.vx", nullptr}},
            {},
            {},
            {"drive_c/out/ready.vx", "drive_c/out/pass/ready.vx"},
            {},
            {{"Nimbrel", "ready.vx", "This document is already in Nimbrel format", "success"}},
            {},
            ReadyDocumentUnchanged},
        DocumentCase{"NoExtension",
                     {{"README", "README", nullptr}},
                     {},
                     {},
                     {"drive_c/out/fail/README"},
                     {"drive_c/out/README.vx", "drive_c/out/pass/README"},
                     {{"none", "README", "There is no extension on this file name", "failed"}},
                     {}},
        DocumentCase{
            "UnregisteredType",
            {{"notes.xyz", "notes.xyz", nullptr}},
            {},
            {},
            {"drive_c/out/fail/notes.xyz"},
            {"drive_c/out/notes.vx", "drive_c/out/pass/notes.xyz"},
            {{"none", "notes.xyz", "There is no application associated with this file", "failed"}},
            {}},
        DocumentCase{"SkippedType",
                     {{"letter.txt", "letter.txt", nullptr}},
                     {{kSettingsIni, ".txt", "Skip", "1"}},
                     {},
                     {"drive_c/out/fail/letter.txt"},
                     {"drive_c/out/letter.vx", "drive_c/out/pass/letter.txt"},
                     {{"NbText Document", "letter.txt",
                       "Files for this application will be skipped", "skipped"}},
                     {}},
        DocumentCase{"DialogBeforePrintingAwaitedAndDismissed",
                     {{"letter.txt", "letter.txt", nullptr}},
                     {{kAppsIni, "nbtextapp", "DialogTitle", "Print"},
                      {kSettingsIni, ".txt", "PrintBox", "Print,~,Wait"}},
                     {},
                     {"drive_c/out/letter.vx", "drive_c/out/pass/letter.txt"},
                     {"drive_c/out/fail/letter.txt"},
                     {},
                     {{nullptr, "letter.vx", nullptr, "success"}}},
        // The application raises a box right after printing, so the Maker's notices of the
        // job come while the program finds and dismisses it (an entry without Wait); the job
        // still passes and the next document is converted.
        DocumentCase{
            "NoticesWhileABoxAfterPrintingIsDismissed",
            {{"first.txt", "letter.txt", nullptr}, {"second.txt", "letter.txt", nullptr}},
            {{kAppsIni, "nbtextapp", "DialogAfterPrint", "Printed"},
             {kSettingsIni, ".txt", "PrintedBox", "Printed,~"}},
            {},
            {"drive_c/out/first.vx", "drive_c/out/second.vx", "drive_c/out/pass/first.txt",
             "drive_c/out/pass/second.txt"},
            {"drive_c/out/fail/first.txt", "drive_c/out/fail/second.txt"},
            {},
            {{nullptr, "first.vx", nullptr, "success"}, {nullptr, "second.vx", nullptr, "success"}},
            NoBoxAfterPrintingLeft},
        DocumentCase{
            "TwoDocumentsOfOneNameTheSecondFails",
            {{"report.txt", nullptr, "A report as text.\r\n"},
             {"report.wpd", nullptr, "A report for the word processor.\r\n"}},
            {},
            {},
            {"drive_c/out/report.vx", "drive_c/out/pass/report.txt", "drive_c/out/fail/report.wpd"},
            {"drive_c/out/pass/report.wpd", "drive_c/out/fail/report.txt"},
            {{"NbWord Document", "report.wpd",
              "The output would replace another document's output of this pass: "
              "report.vx",
              "failed"}},
            {{nullptr, "report.vx", nullptr, "success"}}},
        DocumentCase{
            "TwoDocumentsOfOneNameWithAWorkLocation",
            {{"report.txt", nullptr, "A report as text.\r\n"},
             {"report.wpd", nullptr, "A report for the word processor.\r\n"}},
            {{kSettingsIni, "Settings", "WorkDir", "c:\\work"}},
            {"drive_c/work/"},
            // The second output is kept in Work, where no pass takes it up.
            {"drive_c/out/report.vx", "drive_c/out/pass/report.txt", "drive_c/out/fail/report.wpd",
             "drive_c/work/report.vx"},
            {"drive_c/out/pass/report.wpd", "drive_c/out/fail/report.txt",
             "drive_c/work/report.txt", "drive_c/work/report.wpd"},
            // The Maker's records of the Work log follow the program's at the end of the run.
            {{"none", "report.wpd",
              "The document could not be delivered: another document of this pass was already "
              "delivered as c:\\out\\report.vx",
              "failed"},
             {nullptr, "report.vx", nullptr, "success"},
             {nullptr, "report.vx", nullptr, "success"}},
            {}},
        // Every kind of sample in one run: groups in the order of their classes, the
        // documents without extension first.
        DocumentCase{
            "EverySampleInOneRun",
            {{"letter.txt", "letter.txt", nullptr},
             {"memo.wpd", "memo.wpd", nullptr},
             {"form.frm", "form.frm", nullptr},
             {"layout.qxd", "layout.qxd", nullptr},
             {"chart.ps", "chart.ps", nullptr},
             {"ready.vx", "ready.vx", nullptr},
             {"README", "README", nullptr},
             {"notes.xyz", "notes.xyz", nullptr}},
            {},
            {},
            {"drive_c/out/letter.vx", "drive_c/out/memo.vx", "drive_c/out/form.vx",
             "drive_c/out/layout.vx", "drive_c/out/chart.vx", "drive_c/out/ready.vx",
             "drive_c/out/pass/letter.txt", "drive_c/out/pass/memo.wpd",
             "drive_c/out/pass/form.frm", "drive_c/out/pass/layout.qxd",
             "drive_c/out/pass/chart.ps", "drive_c/out/pass/ready.vx", "drive_c/out/fail/README",
             "drive_c/out/fail/notes.xyz"},
            {},
            {{"none", "README", "There is no extension on this file name", "failed"},
             {"Nimbrel", "ready.vx", "This document is already in Nimbrel format", "success"},
             {"none", "notes.xyz", "There is no application associated with this file", "failed"}},
            {{nullptr, "chart.vx", nullptr, "success"},
             {nullptr, "layout.vx", nullptr, "success"},
             {nullptr, "form.vx", nullptr, "success"},
             {nullptr, "letter.vx", nullptr, "success"},
             {nullptr, "memo.vx", nullptr, "success"}},
            QuillClosed}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A DDE application that was already running is never sent the exec command, not even for the
// last document: it prints the group and stays.
TEST_F(ScenarioTest, DdeGroupOfARunningApplicationNeverGetsTheExecString) {
  ASSERT_GT(world_.StartWorldProgram("drive_c/windows/system32/nbwordapp.exe", {"/dde"}), 0);
  ASSERT_TRUE(WaitFor([] { return ServiceRegistered("NbWord"); }, kLimit));
  PutSample("a.wpd", "memo.wpd");
  PutSample("b.wpd", "memo.wpd");
  RunManually();
  if (HasFatalFailure())
    return;
  for (const char* file :
       {"drive_c/out/a.vx", "drive_c/out/b.vx", "drive_c/out/pass/a.wpd", "drive_c/out/pass/b.wpd"})
    EXPECT_TRUE(world_.HostFileExists(file)) << file;
  EXPECT_TRUE(ServiceRegistered("NbWord")) << "the running word processor was ended";
  EXPECT_TRUE(JobLog(kProgramLog).empty()) << Describe(JobLog(kProgramLog));
  ExpectRecords(JobLog(kOutputLog),
                {{nullptr, "a.vx", nullptr, "success"}, {nullptr, "b.vx", nullptr, "success"}},
                "the Maker's records");
  ExitProgram();
}

// ---------------------------------------------------------------------------------------------
// An automatic run over a tree: the input walks its subdirectories; the output follows the walk
// (Deep, Default) or stays at its root (Flat). Converted Originals keep their default type
// "Default" and follow as well.

struct WalkCase {
  const char* name;
  const char* packed_types;  // DefaultDirs: input 5 "Subdirectories", output as named, 1 for
                             // Converted and Failed Originals
  const char* inner_output;  // where sub\inner.txt's output lands
  const char* deep_output;   // and sub\deeper\deep.txt's
  // The Maker's records, in the folder of each output.
  std::vector<std::pair<const char*, std::vector<ExpectedRecord>>> maker_logs;
};

void PrintTo(const WalkCase& c, std::ostream* out) {
  *out << c.name;
}

class WalkScenarioTest : public ScenarioTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkScenarioTest, AutomaticRunConvertsEverySubdirectory) {
  const WalkCase& c = GetParam();
  Setting("DefaultDirs", c.packed_types);
  PutSample("top.txt", "letter.txt");
  PutSample("sub/inner.txt", "letter.txt");
  PutSample("sub/deeper/deep.txt", "letter.txt");
  RunOneAutomaticSweep();
  if (HasFatalFailure())
    return;

  EXPECT_TRUE(world_.HostFileExists("drive_c/out/top.vx"));
  EXPECT_TRUE(world_.HostFileExists(c.inner_output)) << c.inner_output;
  EXPECT_TRUE(world_.HostFileExists(c.deep_output)) << c.deep_output;
  EXPECT_TRUE(world_.HostFileExists("drive_c/out/pass/top.txt"));
  EXPECT_TRUE(world_.HostFileExists("drive_c/out/pass/sub/inner.txt"));
  EXPECT_TRUE(world_.HostFileExists("drive_c/out/pass/sub/deeper/deep.txt"));
  for (const char* left :
       {"drive_c/in/top.txt", "drive_c/in/sub/inner.txt", "drive_c/in/sub/deeper/deep.txt"})
    EXPECT_FALSE(world_.HostFileExists(left)) << left;
  EXPECT_TRUE(JobLog(kProgramLog).empty()) << Describe(JobLog(kProgramLog));
  for (const auto& [log, records] : c.maker_logs)
    ExpectRecords(JobLog(log), records, log);
  // The walk is over: the locations are back at their roots for the next sweep.
  EXPECT_EQ(Value("nbmaker.ini", "Settings", "OutputDir"), "c:\\out");

  StopRun();
  ExitProgram();
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "InputDir"), "c:\\in");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "OutputDir"), "c:\\out");
}

// A Flat output gathers the whole tree in one folder: a second document of the same name in
// another subdirectory would replace the first one's output, so it fails and is filed as failed.
TEST_F(ScenarioTest, FlatOutputRefusesASecondDocumentOfOneNameInTheSweep) {
  Setting("DefaultDirs", "4637");
  PutSample("a/report.txt", "letter.txt");
  ASSERT_TRUE(world_.WriteHostFile("drive_c/in/b/report.txt", "TheOtherReport\r\n"));
  RunOneAutomaticSweep();
  if (HasFatalFailure())
    return;
  // The walk takes b before a.
  EXPECT_EQ(world_.ReadHostFile("drive_c/out/pass/b/report.txt"), "TheOtherReport\r\n");
  EXPECT_TRUE(world_.HostFileExists("drive_c/out/fail/a/report.txt"));
  EXPECT_FALSE(world_.HostFileExists("drive_c/out/pass/a/report.txt"));
  // (A run's text without blanks stands in the document as it is.)
  EXPECT_NE(world_.ReadHostFile("drive_c/out/report.vx").find("TheOtherReport"), std::string::npos)
      << "the first output was replaced";
  ExpectRecords(
      JobLog(kProgramLog),
      {{"NbText Document", "report.txt",
        "The output would replace another document's output of this pass: report.vx", "failed"}},
      "the program's records");
  ExpectRecords(JobLog(kOutputLog), {{nullptr, "report.vx", nullptr, "success"}},
                "the Maker's records");
  StopRun();
  ExitProgram();
}

// 5 + 8 × output type + 512 + 4096.
INSTANTIATE_TEST_SUITE_P(
    Walks, WalkScenarioTest,
    ::testing::Values(
        WalkCase{"Flat",
                 "4637",
                 "drive_c/out/inner.vx",
                 "drive_c/out/deep.vx",
                 {{kOutputLog,
                   {{nullptr, "top.vx", nullptr, "success"},
                    {nullptr, "inner.vx", nullptr, "success"},
                    {nullptr, "deep.vx", nullptr, "success"}}}}},
        WalkCase{
            "Deep",
            "4645",
            "drive_c/out/sub/inner.vx",
            "drive_c/out/sub/deeper/deep.vx",
            {{kOutputLog, {{nullptr, "top.vx", nullptr, "success"}}},
             {"drive_c/out/sub/nbmaker.log", {{nullptr, "inner.vx", nullptr, "success"}}},
             {"drive_c/out/sub/deeper/nbmaker.log", {{nullptr, "deep.vx", nullptr, "success"}}}}},
        WalkCase{
            "Default",
            "4621",
            "drive_c/out/sub/inner.vx",
            "drive_c/out/sub/deeper/deep.vx",
            {{kOutputLog, {{nullptr, "top.vx", nullptr, "success"}}},
             {"drive_c/out/sub/nbmaker.log", {{nullptr, "inner.vx", nullptr, "success"}}},
             {"drive_c/out/sub/deeper/nbmaker.log", {{nullptr, "deep.vx", nullptr, "success"}}}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nb::testing
