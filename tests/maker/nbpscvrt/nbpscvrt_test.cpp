// nbpscvrt started as the program starts it, on a private desktop with the Maker's printer in
// the spooler's configuration: a PostScript file becomes one print job with each page's text, to
// a stand-in for the Maker's processor; a file Ghostscript cannot read, one that never ends and
// one with too much text fail within their limits and are reported to a stand-in for the
// Maker's server; the page count is bounded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maker/nbserver/maker_commands.h"
#include "platform/dde/dde.h"
#include "platform/print/handover.h"
#include "platform/process/process.h"
#include "platform/win32/pump.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

using std::chrono::milliseconds;

class NbpscvrtTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    std::filesystem::create_directories(root_ + "/drive_c/windows/system32");
    std::filesystem::create_directories(root_ + "/drive_c/work");
    Write("drive_c/windows/spooler.ini",
          "[Driver nbmaker]\nDriverPath=c:\\windows\\system32\\nbmaker.drv\n"
          "[Printer Nimbrel Maker]\nDriver=nbmaker\nPort=NBMAKER:\n");
    dde::Service::Handlers handlers;
    handlers.on_execute = [this](const dde::ExecuteCall& call) {
      commands_.push_back(call.command);
      return dde::ExecuteAnswer::kAcknowledge;
    };
    Result<std::unique_ptr<dde::Service>> registered = dde::Service::Register(
        maker::kServiceName, {std::string(maker::kStatusTopic)}, std::move(handlers));
    ASSERT_TRUE(registered.ok());
    server_ = std::move(registered.value());
  }
  void TearDown() override {
    server_.reset();
    DesktopTest::TearDown();
  }

  void Write(const std::string& relative, const std::string& content) {
    std::ofstream(root_ + "/" + relative, std::ios::binary) << content;
  }
  void CopyData(const std::string& data_name, const std::string& relative) {
    std::filesystem::copy_file(std::string(NB_DATA_DIR) + "/" + data_name, root_ + "/" + relative,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Starts the converter on the arguments and pumps this process's messages (the stand-in
  // server answers from them) until it ends; its exit code, or nothing when it did not end.
  std::optional<int> Convert(const std::vector<std::string>& arguments) {
    process::ResolvedCommand command{NB_NBPSCVRT, NB_NBPSCVRT, {"nbpscvrt.exe"}};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    Result<process::Process> started = process::StartResolved(command);
    if (!started.ok()) {
      ADD_FAILURE() << started.error().description;
      return std::nullopt;
    }
    std::optional<process::ExitStatus> ended;
    WaitFor(
        [&] {
          win32::PumpUntil([] { return false; }, Clock::now() + milliseconds(20));
          Result<std::optional<process::ExitStatus>> waited = started.value().Wait(milliseconds(0));
          ended = waited.ok() ? waited.value() : std::nullopt;
          return ended.has_value();
        },
        std::chrono::seconds(30));
    if (!ended.has_value()) {
      (void)started.value().Kill();
      (void)started.value().Wait(milliseconds(5000));
      return std::nullopt;
    }
    return ended->signal == 0 ? ended->code : 128 + ended->signal;
  }

  // The print jobs the stand-in for the Maker's processor is handed.
  std::vector<print::PrintJob> TakeJobs() {
    Result<print::ProcessorClaim> claim = print::ProcessorClaim::Claim("nbmaker");
    EXPECT_TRUE(claim.ok());
    std::vector<print::PrintJob> jobs;
    if (claim.ok()) {
      claim.value().TakeWaitingJobs([&](const print::PrintJob& job, const std::string&) {
        jobs.push_back(job);
        return print::JobOutcome{};
      });
    }
    return jobs;
  }

  static std::vector<std::string> TextsOf(const print::JobPage& page) {
    std::vector<std::string> texts;
    for (const print::TextRun& run : page.runs) {
      texts.push_back(run.text);
    }
    return texts;
  }

  std::unique_ptr<dde::Service> server_;
  std::vector<std::string> commands_;
};

TEST_F(NbpscvrtTest, EachPagesTextBecomesAPageOfOnePrintJob) {
  CopyData("two_pages.ps", "drive_c/work/two pages.ps");
  // The program does not quote the path: its blank splits it into two arguments.
  EXPECT_EQ(Convert({"c:\\work\\two", "pages.ps"}), 0);
  const std::vector<print::PrintJob> jobs = TakeJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, "Nimbrel Maker");
  EXPECT_EQ(jobs[0].document, "two pages.ps");
  ASSERT_EQ(jobs[0].pages.size(), 2u);
  EXPECT_EQ(TextsOf(jobs[0].pages[0]),
            (std::vector<std::string>{"First page text", "second line"}));
  EXPECT_EQ(TextsOf(jobs[0].pages[1]), (std::vector<std::string>{"Page two here"}));
  ASSERT_EQ(jobs[0].pages[0].runs.size(), 2u);
  EXPECT_LT(jobs[0].pages[0].runs[0].y, jobs[0].pages[0].runs[1].y) << "rows keep their order";
  EXPECT_TRUE(commands_.empty());
}

TEST_F(NbpscvrtTest, AFileItCannotConvertIsAFailedJobWithinTheLimits) {
  Write("drive_c/windows/nbmaker.ini", "[Converter]\nTimeLimit=1500\nMaxTextBytes=2048\n");
  CopyData("damaged.ps", "drive_c/work/damaged.ps");
  CopyData("endless.ps", "drive_c/work/endless.ps");
  CopyData("many_pages.ps", "drive_c/work/many.ps");
  Write("drive_c/work/empty.ps", "%!PS\n");
  Write("drive_c/work/not postscript.ps", "\x01\x02 this is no PostScript \xff\xfe");
  struct Case {
    std::string path;
    std::string document;
  } const cases[] = {
      {"c:\\work\\damaged.ps", "damaged.ps"},  // Ghostscript's error
      {"c:\\work\\endless.ps", "endless.ps"},  // the time limit
      {"c:\\work\\many.ps", "many.ps"},        // more text than allowed
      {"c:\\work\\empty.ps", "empty.ps"},      // no pages
      {"c:\\work\\not postscript.ps", "not postscript.ps"},
      {"c:\\work\\missing.ps", "missing.ps"},
  };
  for (const Case& c : cases) {
    commands_.clear();
    EXPECT_EQ(Convert({c.path}), 1) << c.path;
    EXPECT_EQ(commands_, (std::vector<std::string>{"[ConvertFailed(" + c.document + ")]"}))
        << c.path;
  }
  EXPECT_TRUE(TakeJobs().empty()) << "a failed conversion prints nothing";
}

TEST_F(NbpscvrtTest, PagesAreBoundedAndAFailureWithoutServerIsSaid) {
  Write("drive_c/windows/nbmaker.ini", "[Converter]\nMaxPages=3\n");
  CopyData("many_pages.ps", "drive_c/work/many.ps");
  EXPECT_EQ(Convert({"c:\\work\\many.ps"}), 0);
  const std::vector<print::PrintJob> jobs = TakeJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].pages.size(), 3u);

  server_.reset();
  CopyData("damaged.ps", "drive_c/work/damaged.ps");
  EXPECT_EQ(Convert({"c:\\work\\damaged.ps"}), 3);
  EXPECT_EQ(Convert({}), 2);
}

}  // namespace
}  // namespace nb::desktop::testing
