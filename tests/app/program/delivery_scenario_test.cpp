// Documents delivered end to end through the real program, the Maker's server, the document
// applications, the desktop and a real nginx: Convert File from the command line, uploads with
// and without a Work location (credentials asked once, names percent-encoded, a refused upload),
// text extraction, deleted originals, Stop and a hung application in the middle of a document,
// and a program killed with a document in Work. After each, where every original and output
// lies, and what the job log says.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/support/program_world.h"
#include "tests/supportlib/upload/nginx_server.h"

namespace nb::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using supportlib::testing::NginxServer;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr const char* kFormClass = "ThunderRTFormDC";
constexpr const char* kIdle = " Veltrex Duvivez idle";
constexpr uint32_t kStatusPanelId = 27;
constexpr auto kLimit = 30s;
constexpr const char* kDeleteQuestion = "Are you sure you want to delete the original files?";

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

// How a text run stands in a Veltrex document (blanks escaped).
std::string VxRun(std::string text) {
  std::string escaped;
  for (const char c : text)
    escaped += c == ' ' ? std::string("\\x20") : std::string(1, c);
  return escaped;
}

// The folders an original can be in; the Work location is c:\work.
constexpr const char* kPlaces[] = {"in", "work", "pass", "fail"};

class DeliveryScenarioTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.problem();
    world_.UseRunFolders();
    Set("Mode", "1");
  }

  void TearDown() override { world_.EndLeftovers({"nbtextapp"}); }

  void Set(const char* key, const char* value) {
    WritePrivateProfileStringA("Settings", key, value, "nbostrel.ini");
  }
  std::string Value(const char* file, const char* section, const char* key) const {
    return world_.ProfileValue(file, section, key).value_or("<missing>");
  }
  // The text application's behaviour for the next documents.
  void TextApp(const char* key, const char* value) {
    WritePrivateProfileStringA("nbtextapp", key, value, "nbapps.ini");
  }
  std::string C(const std::string& relative) const { return world_.Host("drive_c/" + relative); }
  void Input(const std::string& name, const std::string& content) {
    std::ofstream(C("in/" + name), std::ios::binary) << content;
  }
  std::string Listing(const std::string& folder) const {
    std::string names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(C(folder), error))
      names += entry.path().filename().string() + " ";
    return folder + ": " + names;
  }
  std::string Log() const { return ReadFile(C("maker/nbmaker.log")); }
  // The folders holding an original of that name.
  std::vector<std::string> PlacesOf(const std::string& name) const {
    std::vector<std::string> places;
    for (const char* place : kPlaces) {
      if (Exists(C(std::string(place) + "/" + name)))
        places.emplace_back(place);
    }
    return places;
  }
  static std::string Record(const std::string& application, const std::string& file,
                            const std::string& warning, const std::string& status) {
    auto line = [](std::string label, const std::string& value) {
      label.resize(16, ' ');
      return label + value + "\r\n";
    };
    return line("Application", application) + line("Output file", file) +
           (warning.empty() ? "" : line("Warning", warning)) + line("Status", status) + "\r\n";
  }

  std::string Status() const { return world_.WindowText(status_).value_or("<gone>"); }
  bool Show(const std::vector<std::string>& arguments) {
    if (world_.StartProgram(arguments) <= 0)
      return false;
    return Attach();
  }
  bool Attach() {
    main_ = world_.WaitForWindow(kTitle, kLimit, std::string(kFormClass));
    status_ = main_ != 0 ? world_.FindControl(main_, kStatusPanelId) : 0;
    return status_ != 0;
  }
  bool Click(const char* caption) {
    const uint32_t button = world_.FindButton(main_, caption);
    return button != 0 && world_.Click(button);
  }
  // The box titled title answered with button and gone; its texts, empty when none came.
  std::vector<std::string> Answer(const char* button, const char* title = kTitle,
                                  std::chrono::milliseconds limit = kLimit) {
    return world_.AnswerMessageBox(title, button, limit).value_or(std::vector<std::string>{});
  }
  static bool Says(const std::vector<std::string>& texts, const std::string& message) {
    return std::find(texts.begin(), texts.end(), message) != texts.end();
  }
  // Types into the HTTP Password dialog (the user name box has the focus) and presses Enter.
  bool EnterCredentials(const std::string& keys) {
    const uint32_t dialog = world_.WaitForWindow("HTTP Password", kLimit);
    if (dialog == 0)
      return false;
    return world_.Deskctl({"keys", keys + "~"}) == 0 &&
           Until([&] { return !world_.WindowText(dialog).has_value(); });
  }

  // Waits for condition; meanwhile the support library's failure boxes are answered with OK
  // and their texts kept, and an HTTP Password dialog counts as a failure (asked again).
  bool Until(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLimit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!condition()) {
      if (Clock::now() >= deadline)
        return false;
      for (const char* title : {"Error", "TCP/IP-Error"}) {
        if (const uint32_t box = world_.WaitForWindow(title, 0ms, std::string("#32770"))) {
          const std::vector<std::string> texts = world_.Texts(box);
          library_boxes_.insert(library_boxes_.end(), texts.begin(), texts.end());
          if (const uint32_t ok = world_.FindButton(box, "OK"))
            (void)world_.Click(ok);
        }
      }
      if (watch_password_ && world_.WaitForWindow("HTTP Password", 0ms) != 0)
        password_asked_again_ = true;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // A manual run has ended once done() holds, the Maker's options are back and the status
  // is idle.
  bool RunEnds(const std::function<bool()>& done) {
    return Until([&] {
      return done() && Value("nbostrel.ini", "Maker", "Saved") == "0" && Status() == kIdle;
    });
  }
  bool Filed(const std::string& name, const char* place) const {
    return PlacesOf(name) == std::vector<std::string>{place};
  }

  ProgramWorld world_;
  uint32_t main_ = 0;
  uint32_t status_ = 0;
  std::vector<std::string> library_boxes_;
  bool watch_password_ = false;
  bool password_asked_again_ = false;
};

// A document named on the command line is converted in a Convert File run; its summary ends
// the program, and the original stays where it was.
struct ConvertCase {
  const char* name;
  const char* file;
  const char* summary;
  const char* output;  // below drive_c, or nullptr
  const char* record;  // the program's own job log record's warning, or nullptr
};

void PrintTo(const ConvertCase& c, std::ostream* out) {
  *out << c.name;
}

class ConvertFileScenarioTest : public DeliveryScenarioTest,
                                public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertFileScenarioTest, TheSummaryEndsTheProgram) {
  const ConvertCase& c = GetParam();
  Input(c.file, "Dear reader\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_GT(world_.StartProgram({std::string("c:\\in\\") + c.file}), 0);
  const std::vector<std::string> summary = Answer("OK");
  EXPECT_TRUE(Says(summary, c.summary)) << ::testing::PrintToString(summary);
  EXPECT_EQ(world_.WaitForExit(kLimit), 0) << world_.ProgramLog();
  EXPECT_TRUE(Filed(c.file, "in")) << ::testing::PrintToString(PlacesOf(c.file));
  if (c.output != nullptr) {
    EXPECT_NE(ReadFile(C(c.output)).find(VxRun("Dear reader")), std::string::npos)
        << ReadFile(C(c.output)) << Listing("out");
  }
  EXPECT_EQ(std::filesystem::directory_iterator(C("out")) == std::filesystem::directory_iterator{},
            c.output == nullptr);
  if (c.record != nullptr) {
    EXPECT_NE(Log().find(Record("none", c.file, c.record, "failed")), std::string::npos) << Log();
  }
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Program, ConvertFileScenarioTest,
    ::testing::Values(ConvertCase{"Converted", "letter.txt",
                                  "Your file was processed successfully.", "out/letter.vx",
                                  nullptr},
                      ConvertCase{"NoApplication", "data.xyz", "Your file could not be processed.",
                                  nullptr, "There is no application associated with this file"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Uploads to a real nginx behind Basic authentication, from the Work location (the program
// uploads) or without one (the Maker uploads). The credentials are asked once and kept for the
// next run; names with blanks, "%" and "#" land under their own names.
class UploadScenarioTest : public DeliveryScenarioTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DeliveryScenarioTest::SetUp();
    ASSERT_TRUE(nginx_.Start()) << nginx_.error();
    if (!GetParam())
      WritePrivateProfileStringA("Settings", "WorkDir", nullptr, "nbostrel.ini");
  }
  void TearDown() override {
    DeliveryScenarioTest::TearDown();
    nginx_.Stop();
  }
  NginxServer nginx_;
};

TEST_P(UploadScenarioTest, CredentialsAreAskedOnceAndEveryNameLandsApart) {
  const bool with_work = GetParam();
  Set("OutputDir", nginx_.Url("/secure/").c_str());
  const struct {
    const char* original;
    const char* uploaded;
    const char* text;
  } documents[] = {
      {"my doc 100%.txt", "my doc 100%.vx", "blanks and percent"},
      {"x#1.txt", "x#1.vx", "the first x"},
      {"x#2.txt", "x#2.vx", "the second x"},
  };
  for (const auto& d : documents)
    Input(d.original, std::string(d.text) + "\n");
  std::string ready;
  for (int i = 0; i < 70000; ++i)
    ready += static_cast<char>(i * 7 % 256);
  Input("ready.vx", ready);

  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(EnterCredentials(std::string(NginxServer::kUser) + "{TAB}" + NginxServer::kPassword))
      << world_.ProgramLog();
  watch_password_ = true;
  ASSERT_TRUE(RunEnds([&] { return Filed("ready.vx", "pass") && Filed("x#2.txt", "pass"); }))
      << Status() << " " << nginx_.AccessLog() << Log();
  for (const auto& d : documents) {
    SCOPED_TRACE(d.original);
    EXPECT_TRUE(Filed(d.original, "pass")) << ::testing::PrintToString(PlacesOf(d.original));
    const std::string uploaded = nginx_.ReadDocument(std::string("/secure/") + d.uploaded);
    EXPECT_EQ(uploaded.rfind("VX 1", 0), 0u) << uploaded;
    EXPECT_NE(uploaded.find(VxRun(d.text)), std::string::npos) << uploaded;
  }
  EXPECT_TRUE(nginx_.ReadDocument("/secure/ready.vx") == ready) << "byte for byte";
  EXPECT_TRUE(ReadFile(C("pass/ready.vx")) == ready);
  EXPECT_FALSE(Exists(nginx_.DocumentPath("/secure/x")));
  if (with_work) {
    EXPECT_FALSE(Exists(C("work/x#1.vx"))) << "the uploaded work copy is deleted";
    EXPECT_NE(Log().find(Record("Nimbrel", "ready.vx", "This document is already in Nimbrel format",
                                "success")),
              std::string::npos)
        << Log();
  }
  EXPECT_TRUE(library_boxes_.empty()) << ::testing::PrintToString(library_boxes_);

  // The next run to the same place asks nothing and sends the same credentials.
  Input("later.txt", "a later document\n");
  ASSERT_TRUE(Click("&Start"));
  ASSERT_TRUE(RunEnds([&] { return Filed("later.txt", "pass"); })) << Status();
  EXPECT_FALSE(password_asked_again_);
  EXPECT_NE(nginx_.ReadDocument("/secure/later.vx").find(VxRun("a later document")),
            std::string::npos);
  const std::string access = nginx_.AccessLog();
  std::istringstream lines(access);
  int puts = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("PUT ", 0) != 0 || line.find(" 401 ") != std::string::npos)
      continue;
    ++puts;
    EXPECT_NE(line.find("\"" + NginxServer::GoodAuthorization() + "\""), std::string::npos) << line;
  }
  EXPECT_EQ(puts, 5) << access;
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Authorization"), "<missing>")
      << "a destination with credentials is not remembered as open";
}

INSTANTIATE_TEST_SUITE_P(Program, UploadScenarioTest, ::testing::Values(true, false),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "FromWork" : "ByTheMaker");
                         });

// The server refuses the upload: nothing is lost, the job fails, its original goes to Failed
// Originals, and the log says why. From Work the program keeps the output there; without Work
// the Maker reports the job as failed.
class RefusedUploadScenarioTest : public DeliveryScenarioTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(RefusedUploadScenarioTest, NothingIsLostAndTheJobFails) {
  const bool with_work = GetParam();
  if (!with_work)
    WritePrivateProfileStringA("Settings", "WorkDir", nullptr, "nbostrel.ini");
  NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  const std::string location = nginx.Url("/missing/");
  Set("OutputDir", location.c_str());
  Input("refused.txt", "nobody takes this\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  // No user name and no password: the destination is remembered as one that needs none.
  ASSERT_TRUE(EnterCredentials(""));
  ASSERT_TRUE(RunEnds([&] { return Filed("refused.txt", "fail"); }))
      << Status() << ::testing::PrintToString(PlacesOf("refused.txt")) << Log();
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Authorization"), location);
  EXPECT_NE(nginx.AccessLog().find("PUT /missing/refused.vx 404"), std::string::npos)
      << nginx.AccessLog();
  if (with_work) {
    EXPECT_NE(ReadFile(C("work/refused.vx")).find(VxRun("nobody takes this")), std::string::npos)
        << "the output is kept in Work";
    EXPECT_NE(Log().find(Record("none", "refused.txt",
                                "The document could not be delivered: the upload to " + location +
                                    "refused.vx did not succeed",
                                "failed")),
              std::string::npos)
        << Log();
  } else {
    // The Maker keeps its copy and says why in its own log, beside that copy.
    EXPECT_NE(ReadFile(C("windows/temp/nbmaker/refused.vx")).find(VxRun("nobody takes this")),
              std::string::npos);
    EXPECT_NE(ReadFile(C("windows/temp/nbmaker/nbmaker.log"))
                  .find(Record("Nimbrel Maker", "refused.vx", "upload refused with HTTP status 404",
                               "failed")),
              std::string::npos);
  }
  nginx.Stop();
}

INSTANTIATE_TEST_SUITE_P(Program, RefusedUploadScenarioTest, ::testing::Values(true, false),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "FromWork" : "ByTheMaker");
                         });

// With ExtractText set the text of every produced document lies beside it.
class ExtractTextScenarioTest : public DeliveryScenarioTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(ExtractTextScenarioTest, TheTextFileLiesBesideTheOutput) {
  if (!GetParam())
    WritePrivateProfileStringA("Settings", "WorkDir", nullptr, "nbostrel.ini");
  Set("ExtractText", "1");
  Input("memo.txt", "Hello world\nsecond line\n");
  Input("data.xyz", "no application\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(RunEnds([&] { return Filed("memo.txt", "pass") && Filed("data.xyz", "fail"); }))
      << Status();
  EXPECT_NE(ReadFile(C("out/memo.vx")).find(VxRun("Hello world")), std::string::npos);
  EXPECT_EQ(ReadFile(C("out/memo.txt")), "Hello world\r\nsecond line\r\n");
  EXPECT_FALSE(Exists(C("out/data.txt")));
  // The job log keeps the program's record; from the Work location the Maker's joins it at the
  // end of the run. Without one the Maker keeps its log where it writes its outputs.
  const std::string log = Log();
  EXPECT_NE(log.find(Record("none", "data.xyz", "There is no application associated with this file",
                            "failed")),
            std::string::npos)
      << log;
  const std::string maker_record = Record("Nimbrel Maker", "memo.vx", "", "success");
  EXPECT_NE((GetParam() ? log : ReadFile(C("out/nbmaker.log"))).find(maker_record),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Program, ExtractTextScenarioTest, ::testing::Values(true, false),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "FromWork" : "WithoutWork");
                         });

// Converted Originals set to "Delete": asked before the run, or not with "/d".
class DeleteOriginalsScenarioTest : public DeliveryScenarioTest,
                                    public ::testing::WithParamInterface<bool> {};

TEST_P(DeleteOriginalsScenarioTest, ConvertedOriginalsAreDeleted) {
  const bool slash_d = GetParam();
  Set("Original", "1");
  Input("gone.txt", "deleted once converted\n");
  Input("data.xyz", "kept: it failed\n");
  ASSERT_TRUE(world_.StartMakerServer());
  std::vector<std::string> arguments = {"/S"};
  if (slash_d)
    arguments.emplace_back("/d");
  ASSERT_TRUE(Show(arguments)) << world_.ProgramLog();
  if (!slash_d) {
    EXPECT_TRUE(Says(Answer("&Yes"), kDeleteQuestion));
  }
  ASSERT_TRUE(RunEnds([&] { return Exists(C("out/gone.vx")) && PlacesOf("gone.txt").empty(); }))
      << Status() << ::testing::PrintToString(PlacesOf("gone.txt"));
  EXPECT_TRUE(Filed("data.xyz", "fail"));
  if (slash_d) {
    EXPECT_EQ(world_.WaitForWindow(kTitle, 0ms, std::string("#32770")), 0u) << "nothing asked";
  }
}

INSTANTIATE_TEST_SUITE_P(Program, DeleteOriginalsScenarioTest, ::testing::Values(false, true),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "SlashD" : "Asked");
                         });

// A document whose application does not finish: Stop ends the run with the original in Work
// (neither logged nor filed); the next run gives it back and converts it.
struct InterruptCase {
  const char* name;
  const char* key;  // the application's behaviour
  const char* value;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << c.name;
}

class InterruptScenarioTest : public DeliveryScenarioTest,
                              public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptScenarioTest, StopLeavesTheOriginalInWorkAndTheNextRunConvertsIt) {
  const InterruptCase& c = GetParam();
  TextApp(c.key, c.value);
  Input("slow.txt", "takes its time\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(Until([&] { return Status() == " Processing file slow.txt"; })) << Status();
  ASSERT_TRUE(Until([&] { return Filed("slow.txt", "work"); }))
      << ::testing::PrintToString(PlacesOf("slow.txt"));
  ASSERT_TRUE(Click("&Stop")) << "the window answers";
  ASSERT_TRUE(RunEnds([] { return true; })) << Status();
  EXPECT_TRUE(Filed("slow.txt", "work"));
  EXPECT_FALSE(Exists(C("out/slow.vx")));
  EXPECT_EQ(Log().find("slow"), std::string::npos) << Log();

  // The application is ended as a user would; the next run finds the original again.
  EXPECT_EQ(world_.EndProcessesOf("nbtextapp"), 1);
  TextApp(c.key, nullptr);
  ASSERT_TRUE(Click("&Start"));
  ASSERT_TRUE(RunEnds([&] { return Filed("slow.txt", "pass"); }))
      << Status() << ::testing::PrintToString(PlacesOf("slow.txt"));
  EXPECT_NE(ReadFile(C("out/slow.vx")).find(VxRun("takes its time")), std::string::npos);
  EXPECT_NE(Log().find(Record("Nimbrel Maker", "slow.vx", "", "success")), std::string::npos)
      << Log();
}

INSTANTIATE_TEST_SUITE_P(Program, InterruptScenarioTest,
                         ::testing::Values(InterruptCase{"StopWhilePrinting", "PrintDelayMs",
                                                         "600000"},
                                           InterruptCase{"HungApplication", "Hang", "1"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// kill -9 of the program with a document in Work: every original is in exactly one place, and
// after a restart all of them are converted.
TEST_F(DeliveryScenarioTest, AKilledProgramLosesNoOriginalAndTheNextRunConvertsThemAll) {
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  for (const std::string& name : names)
    Input(name, name + " content\n");
  TextApp("PrintDelayMs", "600000");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(Until([&] {
    for (const std::string& name : names) {
      if (Filed(name, "work"))
        return true;
    }
    return false;
  }));
  ASSERT_TRUE(world_.Signal(SIGKILL));
  ASSERT_EQ(world_.WaitForExit(kLimit), 128 + SIGKILL);
  (void)world_.EndProcessesOf("nbtextapp");
  int in_work = 0;
  for (const std::string& name : names) {
    const std::vector<std::string> places = PlacesOf(name);
    EXPECT_EQ(places.size(), 1u) << name << ::testing::PrintToString(places);
    in_work += places == std::vector<std::string>{"work"} ? 1 : 0;
  }
  EXPECT_EQ(in_work, 1);

  TextApp("PrintDelayMs", nullptr);
  ASSERT_GT(world_.StartProgram({"/S"}), 0);
  EXPECT_FALSE(Answer("&Yes").empty()) << "the restore question";
  ASSERT_TRUE(Attach()) << world_.ProgramLog();
  ASSERT_TRUE(RunEnds([&] {
    for (const std::string& name : names) {
      if (!Filed(name, "pass"))
        return false;
    }
    return true;
  })) << Status();
  for (const std::string& name : names) {
    const std::string output = "out/" + name.substr(0, 1) + ".vx";
    EXPECT_NE(ReadFile(C(output)).find(VxRun(name + " content")), std::string::npos) << output;
  }
  EXPECT_EQ(Value("win.ini", "windows", "device"), "File Printer,nbfile,FILE:");
  // The job log: each document converted once, nothing of the killed run's attempt.
  const std::string log = Log();
  for (const std::string& name : names) {
    const std::string record = Record("Nimbrel Maker", name.substr(0, 1) + ".vx", "", "success");
    const std::size_t first = log.find(record);
    EXPECT_NE(first, std::string::npos) << name << log;
    EXPECT_EQ(log.find(record, first + 1), std::string::npos) << name << log;
  }
}

}  // namespace
}  // namespace nb::testing
