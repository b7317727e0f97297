// Starting real programs: arguments with blanks, quotes and shell metacharacters arrive as
// written (no shell), the environment and hidden flag, descriptors, working folder, exit
// status, bounded waits, kill, and the start errors.
#include "platform/process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/platform/process/process_world.h"

namespace nb::process {
namespace {

using namespace std::chrono_literals;
using testing::ProcessWorldTest;

// Well below the minute that "--sleep" waits, so a test program that is not killed shows up as a
// failed wait and not as a normal end.
constexpr auto kBound = 10s;  // how long a test program may take to finish

// Mirrors the order in which the reporter writes its fields. A variable the program did not have
// arrives as "(unset)", and the descriptor count stays text, "-1" when /proc/self/fd could not be
// opened.
struct Report {
  std::vector<std::string> argv;
  std::string hidden;
  std::string world;
  std::string desktop;
  std::string inherited_descriptors;
};

class StartTest : public ProcessWorldTest {
 protected:
  void SetUp() override {
    ProcessWorldTest::SetUp();
    MakeDir("drive_c/apps");
    MakeDir("drive_c/work");
    // The host file has a capital letter and no extension, while the tests ask for
    // c:\apps\reporter.exe or c:\apps\reporter, so these starts exercise the name lookup as well.
    InstallProgram("drive_c/apps/Reporter", NB_PROCESS_REPORTER);
    InstallProgram("drive_c/windows/system32/reporter.exe", NB_PROCESS_REPORTER);  // bare name
    options_.search = places_;
  }

  // Starts a command line and waits (bounded) for its end.
  ExitStatus Run(const std::string& line) {
    Result<Process> process = StartCommandLine(line, options_);
    // gtest's ASSERT macros need a function returning void, so failures are recorded with EXPECT
    // and Run returns {-1, -1}, which no caller expects; the caller's comparison then fails too.
    EXPECT_TRUE(process.ok()) << line << ": error " << process.code();
    if (!process.ok())
      return ExitStatus{-1, -1};
    Result<std::optional<ExitStatus>> status = process->Wait(kBound);
    // An ok result without a value means the bound ran out, hence the two checks here and the two
    // dereferences below.
    EXPECT_TRUE(status.ok() && status->has_value()) << line << " did not end";
    return status.ok() && status->has_value() ? **status : ExitStatus{-1, -1};
  }

  // The report the test program left in a world folder.
  Report ReadReport(std::string_view folder) {
    // An unreadable report becomes an empty string, yields no fields and ends as an empty Report,
    // so the caller's comparison fails without a crash here.
    const std::string bytes = ReadFile(std::string(folder) + "/report.bin").value_or("");
    std::vector<std::string> fields;
    std::size_t start = 0;
    // NUL ends a field and does not merely separate two, so empty arguments survive: "1\0r\0"
    // gives "1" and "r", with no empty field after them.
    for (std::size_t nul = bytes.find('\0'); nul != std::string::npos;
         nul = bytes.find('\0', start)) {
      fields.push_back(bytes.substr(start, nul - start));
      start = nul + 1;
    }
    Report report;
    if (fields.empty())
      return report;
    const std::size_t argc = std::stoul(fields[0]);
    // Five fields surround the arguments: the count before them and four after. With argc 2 there
    // must be 7: arguments at 1 and 2, hidden at 3, world at 4, desktop at 5, descriptors at 6.
    // Any other total is not split up, so the indexes below stay in range.
    if (fields.size() != argc + 5)
      return report;
    report.argv.assign(fields.begin() + 1, fields.begin() + 1 + static_cast<long>(argc));
    report.hidden = fields[argc + 1];
    report.world = fields[argc + 2];
    report.desktop = fields[argc + 3];
    report.inherited_descriptors = fields[argc + 4];
    return report;
  }

  // gtest builds a new fixture for each test, so options changed in one test do not reach the
  // next.
  StartOptions options_;
};

TEST_F(StartTest, ArgumentsArriveAsWrittenWithoutAShell) {
  const std::vector<std::string> arguments = {
      "c:\\apps\\reporter.exe", "a b",      "say \"hi\"", "; touch pwned",  "$(touch pwned)",
      "`touch pwned`",          "| cat",    "*",          "&& touch pwned", "> out.txt",
      "c:\\dir with space\\",   "back\\\\", "",           "%PATH% $HOME",   "\ttab",
  };
  // Joined here and split again by StartCommandLine, so the list must survive both directions,
  // including the empty argument and the trailing backslashes. The comparison covers argv[0],
  // which must arrive as written and not as the host path.
  Result<std::string> line = JoinCommandLine(arguments);
  ASSERT_TRUE(line.ok());
  options_.working_directory = "C:\\WORK";
  EXPECT_EQ(Run(*line), (ExitStatus{0, 0}));
  EXPECT_EQ(ReadReport("drive_c/work").argv, arguments);
  // Had a shell run any of the arguments, touch or the redirection would have left one of these
  // files.
  struct stat st {};
  for (const char* made : {"drive_c/work/pwned", "drive_c/work/out.txt", "drive_c/pwned"})
    EXPECT_NE(stat(Host(made).c_str(), &st), 0) << made << " was created";
}

TEST_F(StartTest, UnquotedCommandLineSplitsByTheOldRules) {
  // A backslash before a quote makes the quote literal, so x\"y arrives as x"y, while backslashes
  // before other characters stay. No working folder is set, and the report is then found in
  // drive_c.
  EXPECT_EQ(Run("c:\\apps\\reporter /p \"c:\\in\\a b.doc\" x\\\"y"), (ExitStatus{0, 0}));
  EXPECT_EQ(ReadReport("drive_c").argv,
            (std::vector<std::string>{"c:\\apps\\reporter", "/p", "c:\\in\\a b.doc", "x\"y"}));
}

TEST_F(StartTest, EnvironmentAndHiddenFlag) {
  ASSERT_EQ(setenv("NB_DESKTOP", Host("desktop/socket").c_str(), 1), 0);
  ASSERT_EQ(setenv(kStartHiddenVariable, "1", 1), 0);  // not passed on unless asked for
  EXPECT_EQ(Run("c:\\apps\\reporter.exe"), (ExitStatus{0, 0}));
  Report shown = ReadReport("drive_c");
  EXPECT_EQ(shown.hidden, "(unset)");
  EXPECT_EQ(shown.world, root_);
  EXPECT_EQ(shown.desktop, Host("desktop/socket"));
  // With the variable removed from the test's own environment, the "1" can come only from this
  // option. The second report replaces the first by rename.
  options_.hidden = true;
  ASSERT_EQ(unsetenv(kStartHiddenVariable), 0);
  EXPECT_EQ(Run("c:\\apps\\reporter.exe"), (ExitStatus{0, 0}));
  EXPECT_EQ(ReadReport("drive_c").hidden, "1");
  // The environment belongs to the whole test process, so a value left here would reach later
  // tests.
  unsetenv("NB_DESKTOP");
}

TEST_F(StartTest, OpenDescriptorsAreNotInherited) {
  const int inheritable = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(inheritable, 0);
  EXPECT_EQ(Run("c:\\apps\\reporter.exe"), (ExitStatus{0, 0}));
  // Closed only after the run: the descriptor has to be open while the program starts, or the
  // expected "0" would prove nothing.
  close(inheritable);
  EXPECT_EQ(ReadReport("drive_c").inherited_descriptors, "0");
}

TEST_F(StartTest, ExitStatusIsKept) {
  Result<Process> process = StartCommandLine("reporter --exit=7", options_);
  ASSERT_TRUE(process.ok()) << process.code();
  Result<std::optional<ExitStatus>> first = process->Wait(kBound);
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ(**first, (ExitStatus{7, 0}));
  // The system hands out a child's exit status only once, so this second wait passes only if the
  // handle kept the first answer.
  Result<std::optional<ExitStatus>> again = process->Wait(0ms);
  ASSERT_TRUE(again.ok() && again->has_value());
  EXPECT_EQ(**again, (ExitStatus{7, 0}));
  EXPECT_FALSE(process->IsRunning());
  EXPECT_TRUE(process->Kill().ok());  // nothing left to end
  EXPECT_EQ(process->module_path(), "c:\\windows\\system32\\reporter.exe");
}

TEST_F(StartTest, BoundedWaitThenKill) {
  Result<Process> process = StartCommandLine("c:\\apps\\reporter --sleep", options_);
  ASSERT_TRUE(process.ok()) << process.code();
  const auto before = std::chrono::steady_clock::now();
  Result<std::optional<ExitStatus>> running = process->Wait(30ms);
  // The lower limit shows that Wait really waited instead of returning at once with no value.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(running->has_value());
  EXPECT_TRUE(process->IsRunning());
  EXPECT_TRUE(process->Kill().ok());
  Result<std::optional<ExitStatus>> ended = process->Wait(kBound);
  ASSERT_TRUE(ended.ok() && ended->has_value());
  // The second member is the signal that ended the program; its code stays 0. A reporter that
  // slept to the end would have given 102 instead.
  EXPECT_EQ(**ended, (ExitStatus{0, SIGKILL}));
}

TEST_F(StartTest, HandlesMoveAndEmptyHandlesRefuse) {
  Result<Process> started = StartCommandLine("reporter --exit=3", options_);
  ASSERT_TRUE(started.ok());
  Process moved = std::move(*started);
  // The Result still counts as ok after the move, but the handle inside it no longer owns a
  // process.
  EXPECT_FALSE(started->valid());
  Result<std::optional<ExitStatus>> status = moved.Wait(kBound);
  ASSERT_TRUE(status.ok() && status->has_value());
  EXPECT_EQ((*status)->code, 3);
  Process empty;
  EXPECT_EQ(empty.Wait(0ms).code(), kErrInvalidCall);
  EXPECT_EQ(empty.Kill().code(), kErrInvalidCall);
  EXPECT_FALSE(empty.IsRunning());
}

TEST_F(StartTest, StartErrors) {
  // The two files differ in what stops them: data.exe lacks the execute bit, garbage.exe has it
  // but holds nothing that can be run.
  WriteFile("drive_c/apps/data.exe", "plain text", 0644);
  WriteFile("drive_c/apps/garbage.exe", "neither a program nor a script", 0755);
  const std::vector<std::pair<std::string, int>> cases = {
      {"c:\\apps\\missing.exe", kErrFileNotFound},    {"missing", kErrFileNotFound},
      {"c:\\nosuch\\reporter.exe", kErrPathNotFound}, {"c:\\apps\\data.exe", kErrPermissionDenied},
      {"c:\\apps\\garbage.exe", kErrPathFileAccess},  {"", kErrInvalidCall},
  };
  for (const auto& [line, error] : cases)
    EXPECT_EQ(StartCommandLine(line, options_).code(), error) << line;
  // The program itself exists, so the error must come from the working folder. This follows the
  // loop because options_ is shared with the cases above.
  options_.working_directory = "c:\\nosuch";
  EXPECT_EQ(StartCommandLine("c:\\apps\\reporter.exe", options_).code(), kErrPathNotFound);
  // The explicit length keeps the NUL inside the string. Programs receive arguments as
  // NUL-terminated text, so this one would arrive cut to "a"; it has to be refused.
  ResolvedCommand with_nul{
      Host("drive_c/apps/Reporter"), "c:\\apps\\Reporter", {"reporter", std::string("a\0b", 3)}};
  EXPECT_EQ(StartResolved(with_nul).code(), kErrInvalidCall);
}

}  // namespace
}  // namespace nb::process
