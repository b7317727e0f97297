// The Maker's server on a private desktop, in a world from nbworld: jobs printed to "Nimbrel
// Maker" become .vx documents page by page, with notices in order on NBMaker|Status JobNotify
// and records in nbmaker.log; the Save As dialog answered with keys; delivery to nginx and a
// refused one; a damaged job; job numbers across a restart.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "maker/nbserver/maker_commands.h"
#include "maker/nbserver/maker_dialogs.h"
#include "maker/nbserver/maker_settings.h"
#include "maker/vxformat/vx_document.h"
#include "platform/dde/dde.h"
#include "platform/print/print_document.h"
#include "platform/profile/profile.h"
#include "platform/win32/pump.h"
#include "tests/supportlib/upload/nginx_server.h"
#include "tests/tools/deskctl/deskctl_run.h"

namespace nb::maker {
namespace {

using nb::desktop::testing::Child;
using nb::desktop::testing::Deskctl;
using nb::desktop::testing::DesktopTest;

// Runs the real server as a child process and watches it from outside, as a printing program and a
// status listener would. SetUp builds the world and writes the settings before the server starts;
// Print then spools a job, the server sends its notices over the DDE link, and the link's callback
// collects them in notices_. Notices pumps messages until enough have come, which is also how a
// test knows that a job is done and its files and log can be read. ReadHost gives an empty text
// for a file it cannot open.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MakerServerTest : public DesktopTest {
 protected:
  // The world has to exist before SetMaker can write into its nbmaker.ini. AutoMake is on by
  // default here, so that jobs finish without a dialog; the Save As test turns it off again.
  void SetUp() override {
    DesktopTest::SetUp();
    Child init;
    ASSERT_TRUE(init.Start({BinPath("nbworld"), "init", root_}));
    ASSERT_EQ(init.Stop(std::chrono::seconds(20)), 0);
    ASSERT_EQ(mkdir((root_ + "/drive_c/out").c_str(), 0700), 0);
    SetMaker("Settings", "AutoMake", "1");
    SetMaker("Settings", "OutputDir", "c:\\out");
    StartServer();
  }
  // The server is stopped first, while the desktop it runs on still exists.
  void TearDown() override {
    StopServer();
    DesktopTest::TearDown();
  }

  // Changes a setting while the server may be running. The server reads the settings when it takes
  // a job, so wait for the notices of the job before, or the change may reach that one too.
  static void SetMaker(const char* section, const char* key, const std::string& value) {
    ASSERT_NE(WritePrivateProfileStringA(section, key, value.c_str(), "nbmaker.ini"), 0);
  }

  void StartServer() {
    server_ = std::make_unique<Child>();
    ASSERT_TRUE(server_->Start({root_ + "/drive_c/windows/system32/nbserver.exe"}));
    // A started process is not yet a registered DDE service, so Initiate is tried again until the
    // server answers.
    ASSERT_TRUE(nb::desktop::testing::WaitFor([&] {
      Result<std::unique_ptr<nb::dde::Conversation>> talk =
          nb::dde::Conversation::Initiate(kServiceName, kStatusTopic);
      if (!talk)
        return false;
      conversation_ = std::move(*talk);
      return true;
    }));
    // The callback writes into notices_, so the conversation must end before the fixture's members
    // are destroyed; StopServer sees to that.
    Result<std::optional<std::string>> linked = conversation_->Advise(
        kJobNotifyItem,
        [&](const std::string&, const std::string& value) { notices_.push_back(value); });
    ASSERT_TRUE(linked.ok()) << linked.error().description;
  }
  // Ends the conversation before its server. TearDown calls this again after a test that stopped
  // the server itself, and with both pointers empty it does nothing.
  void StopServer() {
    conversation_.reset();
    // kill with a pid of 0 or below would signal a whole group of processes, so a child that never
    // started is passed over.
    if (server_ && server_->pid() > 0) {
      kill(server_->pid(), SIGTERM);
      // An exit code of 0 shows that the server handled SIGTERM and ended by itself.
      EXPECT_EQ(server_->Stop(), 0);
    }
    server_.reset();
  }

  // Prints pages of text runs (one a row) to the Maker; the spool's job number.
  void Print(const std::string& document, const std::vector<std::vector<std::string>>& pages) {
    Result<nb::print::PrintDocument> doc = nb::print::PrintDocument::Start(kMakerPrinter, document);
    ASSERT_TRUE(doc.ok()) << doc.error().description;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      // Start already opens the first page; a NewPage before it would put an empty page in front.
      if (p > 0) {
        ASSERT_TRUE(doc->NewPage().ok());
      }
      int32_t y = 1440;
      for (const std::string& text : pages[p]) {
        ASSERT_TRUE(doc->AddText({1440, y, "Arial", 10, false, text}).ok());
        // Rows lie at 1440, 1680 and so on, so each run has its own height on the page.
        y += 240;
      }
    }
    // Added after the loop, the line lands on the last page, behind its text runs.
    ASSERT_TRUE(doc->AddLine({0, 0, 100, 100}).ok());
    Result<nb::print::EndedDocument> ended = doc->End();
    ASSERT_TRUE(ended.ok()) << ended.error().description;
    EXPECT_EQ(ended->hand_over, nb::print::HandOver::kToProcessor);
  }

  // The notices so far, once there are at least count (bounded wait).
  std::vector<std::string> Notices(std::size_t count) {
    // Pumping is what lets the link's callback run. After 20 seconds the list is returned as it
    // is, perhaps too short, so callers check its size before they index it.
    nb::win32::PumpUntil([&] { return notices_.size() >= count; },
                         std::chrono::steady_clock::now() + std::chrono::seconds(20));
    return notices_;
  }

  std::unique_ptr<Child> server_;
  std::unique_ptr<nb::dde::Conversation> conversation_;
  // Values of JobNotify in order of arrival, two for each job that ends. It outlives a restart of
  // the server unless a test clears it.
  std::vector<std::string> notices_;
};

TEST_F(MakerServerTest, AJobBecomesADocumentPageByPageWithNoticesAndARecord) {
  SetMaker(kDeviceSection, "Security", "0x0024");
  SetMaker(kDeviceSection, "DocumentPassword", "AbCdEfGhIjKl");
  Print("c:\\docs\\report.doc", {{"first line", "second line"}, {"page two"}});
  const std::vector<std::string> notices = Notices(2);
  ASSERT_EQ(notices.size(), 2u);
  // The fields are output, document, page count and job number.
  EXPECT_EQ(notices[0], "[JobStart] c:\\out\\report.vx,c:\\docs\\report.doc,2,1");
  EXPECT_EQ(notices[1], "[JobPass] c:\\out\\report.vx,c:\\docs\\report.doc,2,1");
  Result<nb::vx::Document> made = nb::vx::ReadDocumentFile("c:\\out\\report.vx");
  ASSERT_TRUE(made.ok()) << made.error().description;
  ASSERT_EQ(made->pages.size(), 2u);
  EXPECT_EQ(nb::vx::PageText(made->pages[0]), "first line\r\nsecond line\r\n");
  EXPECT_EQ(nb::vx::PageText(made->pages[1]), "page two\r\n");
  // The line that Print adds must be found on the second page, not the first.
  EXPECT_EQ(made->pages[1].lines.size(), 1u);
  EXPECT_EQ(made->security, 0x24);
  EXPECT_EQ(made->password_token, "AbCdEfGhIjKl");
  const std::string log = ReadHost(root_ + "/drive_c/out/nbmaker.log");
  // rfind from position 0 can only match at the start, so the log must begin with a record.
  EXPECT_EQ(log.rfind("Date            ", 0), 0u) << log;
  EXPECT_NE(log.find("\r\nApplication     Nimbrel Maker\r\nOutput file     report.vx\r\n"
                     "Status          success\r\n\r\n"),
            std::string::npos)
      << log;

  // OutputFile names the next output as it stands; a bad Security value fails the job rather
  // than writing it unrestricted.
  SetMaker("Settings", "OutputFile", "c:\\out\\chosen01.vx");
  Print("report.doc", {{"again"}});
  // The server reads the settings when it takes the job: change them only once it is done.
  ASSERT_EQ(Notices(4).size(), 4u);
  SetMaker(kDeviceSection, "Security", "all");
  Print("report.doc", {{"refused"}});
  const std::vector<std::string> more = Notices(6);
  ASSERT_EQ(more.size(), 6u);
  // With two notices a job, job n ends at index 2n - 1: job 2 at 3 and job 3 at 5.
  EXPECT_EQ(more[3], "[JobPass] c:\\out\\chosen01.vx,report.doc,1,2");
  EXPECT_EQ(more[5], "[JobFail] c:\\out\\chosen01.vx,report.doc,1,3");
  EXPECT_NE(ReadHost(root_ + "/drive_c/out/nbmaker.log").find("Warning         The Security value"),
            std::string::npos);
}

TEST_F(MakerServerTest, JobNumbersGoOnAcrossARestart) {
  Print("one.doc", {{"1"}});
  ASSERT_EQ(Notices(2).size(), 2u);
  EXPECT_EQ(notices_[1], "[JobPass] c:\\out\\one.vx,one.doc,1,1");
  StopServer();
  // Without this the two notices of the first server would satisfy Notices(2) at once.
  notices_.clear();
  StartServer();
  Print("two.doc", {{"2"}});
  ASSERT_EQ(Notices(2).size(), 2u);
  // The number is 2 although this server process has handled only one job.
  EXPECT_EQ(notices_[1], "[JobPass] c:\\out\\two.vx,two.doc,1,2");
}

TEST_F(MakerServerTest, ADamagedJobFailsAndTheNextOneWorks) {
  // The damaged job has no document name to derive an output from, so the output is fixed here.
  SetMaker("Settings", "OutputFile", "c:\\out\\broken.vx");
  const std::string temporary = root_ + "/spool/.damaged.tmp";
  // The stream is a temporary object, so the file is flushed and closed at the end of this
  // statement, before the rename. The job stops after its printer line.
  std::ofstream(temporary) << "NBJOB 1\nJob 900\nPrinter Nimbrel Maker\ncut short";
  // The rename puts the job under its spool name in one step, so the server cannot meet it half
  // written.
  ASSERT_EQ(rename(temporary.c_str(), (root_ + "/spool/900.job").c_str()), 0);
  ASSERT_EQ(Notices(2).size(), 2u);
  // Document and page count were never read, so they are empty and 0. The number is the Maker's
  // own count, 1, not the 900 of the spool file.
  EXPECT_EQ(notices_[0], "[JobStart] c:\\out\\broken.vx,,0,1");
  EXPECT_EQ(notices_[1], "[JobFail] c:\\out\\broken.vx,,0,1");
  // A value left here would send the next job to broken.vx as well.
  SetMaker("Settings", "OutputFile", "");
  Print("fine.doc", {{"fine"}});
  ASSERT_EQ(Notices(4).size(), 4u);
  EXPECT_EQ(notices_[3], "[JobPass] c:\\out\\fine.vx,fine.doc,1,2");
}

TEST_F(MakerServerTest, APostScriptFileTheConverterCannotReadFailsItsJob) {
  ASSERT_TRUE(
      conversation_->Execute(ConvertFailedCommand("c:\\docs\\chart.ps"), kCommandTimeoutTenths)
          .ok());
  // No print job exists in this case, yet the command alone yields a numbered pair of notices with
  // 0 pages.
  ASSERT_EQ(Notices(2).size(), 2u);
  EXPECT_EQ(notices_[0], "[JobStart] c:\\out\\chart.vx,c:\\docs\\chart.ps,0,1");
  EXPECT_EQ(notices_[1], "[JobFail] c:\\out\\chart.vx,c:\\docs\\chart.ps,0,1");
  std::ifstream log(root_ + "/drive_c/out/nbmaker.log");
  const std::string record((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(record.find("The PostScript file cannot be read"), std::string::npos) << record;
  // The closing parenthesis is missing, so the command is refused before any job is made of it.
  EXPECT_FALSE(conversation_->Execute("[ConvertFailed(chart.ps]", kCommandTimeoutTenths).ok());
  EXPECT_FALSE(conversation_->Execute("[Unknown]", kCommandTimeoutTenths).ok());
  // Blanks around the brackets and a name in lower case are accepted.
  EXPECT_TRUE(conversation_->Execute(" [settings(0)] ", kCommandTimeoutTenths).ok());
}

TEST_F(MakerServerTest, WithoutAutoMakeTheSaveAsDialogAsks) {
  SetMaker("Settings", "AutoMake", "0");
  Print("asked.doc", {{"asked"}});
  // Keys go to the window that has the focus, so the dialog must be there before they are sent.
  ASSERT_EQ(Deskctl({"wait", "--title", kSaveAsTitle}).status, 0);
  ASSERT_EQ(Deskctl({"keys", "c:\\out\\typed.vx{ENTER}"}).status, 0);
  ASSERT_EQ(Notices(2).size(), 2u);
  // The typed name replaces the one derived from the document, which would have been asked.vx.
  EXPECT_EQ(notices_[1], "[JobPass] c:\\out\\typed.vx,asked.doc,1,1");
  EXPECT_TRUE(nb::vx::ReadDocumentFile("c:\\out\\typed.vx").ok());

  Print("dropped.doc", {{"dropped"}});
  ASSERT_EQ(Deskctl({"wait", "--title", kSaveAsTitle}).status, 0);
  ASSERT_EQ(Deskctl({"keys", "{ESC}"}).status, 0);
  ASSERT_EQ(Notices(4).size(), 4u);
  // A dismissed dialog still uses up job number 2 and is reported under the derived name.
  EXPECT_EQ(notices_[2], "[JobStart] c:\\out\\dropped.vx,dropped.doc,1,2");
  EXPECT_EQ(notices_[3], "[JobAbort] c:\\out\\dropped.vx,dropped.doc,1,2");
  struct stat info {};
  EXPECT_NE(stat((root_ + "/drive_c/out/dropped.vx").c_str(), &info), 0);
}

TEST_F(MakerServerTest, AnHttpOutputIsUploadedAndARefusalKeepsTheLocalFile) {
  nb::supportlib::testing::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  const struct {
    std::string dir;
    std::string authorization;
    bool passes;
  } cases[] = {
      {nginx.Url("/up"), "", true},
      {nginx.Url("/secure/"), nginx.GoodAuthorization(), true},
      {nginx.Url("/secure/"), "", false},
      {nginx.Url("/missing/"), "", false},
  };
  // Counts the notices over all cases; notices_ is not cleared between them.
  std::size_t expected = 0;
  for (const auto& c : cases) {
    SetMaker("Settings", "OutputDir", c.dir);
    // Written in every round, even when empty, so that the third case does not inherit the
    // authorization of the second.
    SetMaker(kDeviceSection, "Authorization", c.authorization);
    Print("web page.doc", {{"on the web"}});
    expected += 2;
    ASSERT_EQ(Notices(expected).size(), expected) << c.dir;
    // Joins folder and name as the server must: /up gets a slash, /secure/ gets no second one.
    const std::string output = c.dir + (c.dir.back() == '/' ? "" : "/") + "web%20page.vx";
    // Two notices a job: after the third case expected is 6 and the job number 3.
    const std::string number = std::to_string(expected / 2);
    EXPECT_EQ(notices_[expected - 1], std::string(c.passes ? "[JobPass] " : "[JobFail] ") + output +
                                          ",web page.doc,1," + number)
        << c.dir;
    const std::string local = root_ + "/drive_c/windows/temp/nbmaker/web%20page.vx";
    struct stat info {};
    // The local copy keeps the escaped name. It is gone after a successful upload and stays after
    // a refused one, so the document is not lost.
    EXPECT_EQ(stat(local.c_str(), &info) == 0, !c.passes) << c.dir;
    if (c.passes) {
      // nginx stores the name decoded.
      std::string path = output.substr(output.find('/', 7));
      path.replace(path.find("%20"), 3, " ");
      Result<nb::vx::Document> sent = nb::vx::ParseDocument(nginx.ReadDocument(path));
      ASSERT_TRUE(sent.ok()) << path;
      EXPECT_EQ(nb::vx::PageText(sent->pages[0]), "on the web\r\n");
    }
  }
  // The secret went to the server, and never into the Maker's log.
  const std::string log = ReadHost(root_ + "/drive_c/windows/temp/nbmaker/nbmaker.log");
  EXPECT_EQ(log.find(nginx.GoodAuthorization()), std::string::npos);
  // This also shows that the log was really read; in an empty text the secret would be absent for
  // no reason.
  EXPECT_NE(log.find("Status          failed"), std::string::npos);
}

}  // namespace
}  // namespace nb::maker
