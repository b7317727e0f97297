// The applications' test world.
#include "tests/apps/apps_world.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nb::apps::testing {
namespace {

// Sets up a small world for each application test, runs programs in it and reads back what they
// printed. SetUp fills the world under root_, the test then writes documents and behaviour
// settings, starts programs and works them through deskctl, and the jobs come back from
// root_/printed split into pages. Started processes are kept in processes_, which lets TearDown
// end what a test left running before the base class takes its part down.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A form feed breaks the page only when it stands alone on its line. One page exists from the
// start, so empty text gives one page without rows. "a\n\f\nb\n" gives {"a"} and {"b"}: the last
// newline ends row b and adds no empty row.
std::vector<std::vector<std::string>> SplitPages(const std::string& text) {
  std::vector<std::vector<std::string>> pages(1);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // Without a closing newline the count is npos, and substr takes the rest of the text.
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line == "\f")
      pages.emplace_back();
    else
      pages.back().push_back(line);
  }
  return pages;
}

}  // namespace

// Both ends are included, and first above last gives empty text. The rows carry CR LF here, while
// NumberedRows gives the same rows without line ends, as they are expected back from a printed
// page.
std::string NumberedLines(int first, int last) {
  std::string text;
  for (int line = first; line <= last; ++line)
    text += "line " + std::to_string(line) + "\r\n";
  return text;
}

std::vector<std::string> NumberedRows(int first, int last) {
  std::vector<std::string> rows;
  for (int line = first; line <= last; ++line)
    rows.push_back("line " + std::to_string(line));
  return rows;
}

void AppsTest::SetUp() {
  DesktopTest::SetUp();
  // A fatal assertion only leaves the function it stands in, so a failure in the base SetUp has to
  // be looked for here.
  if (HasFatalFailure())
    return;
  desktop::testing::Child init;
  ASSERT_TRUE(init.Start({BinPath("nbworld"), "init", root_}));
  EXPECT_EQ(init.Stop(std::chrono::seconds(20)), 0);
  // Comes after init because WriteAll truncates: whatever win.ini held before, only this section
  // is left.
  WriteAll(root_ + "/drive_c/windows/win.ini", "[windows]\r\ndevice=File Printer,nbfile,FILE:\r\n");
  const char* path = std::getenv("PATH");
  // The build's folder goes in front, so bare program names find the built programs first. A null
  // PATH must not reach the string, hence the fallback.
  setenv("PATH", (std::string(NB_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  std::filesystem::create_directories(root_ + "/drive_c/docs");
}

void AppsTest::TearDown() {
  // Best effort: the results are dropped, so a process that cannot be ended does not fail the
  // test, and the wait is bounded.
  for (process::Process& process : processes_) {
    if (process.IsRunning()) {
      (void)process.Kill().ok();
      (void)process.Wait(std::chrono::seconds(5)).ok();
    }
  }
  processes_.clear();
  DesktopTest::TearDown();
}

std::string AppsTest::WriteDocument(const std::string& name, const std::string& text) {
  WriteAll(root_ + "/drive_c/docs/" + name, text);
  return "c:\\docs\\" + name;
}

void AppsTest::WriteBehaviour(const std::string& text) {
  WriteAll(root_ + "/drive_c/windows/nbapps.ini", text);
}

// The pointer stays valid while later calls add processes, because a std::list does not move its
// elements, and it lasts until TearDown clears the list. It is null after a failed start, which is
// already recorded as a test failure.
process::Process* AppsTest::Start(const std::string& command_line) {
  Result<process::Process> started = process::StartCommandLine(command_line);
  EXPECT_TRUE(started.ok()) << command_line << ": "
                            << (started.ok() ? "" : started.error().description);
  if (!started.ok())
    return nullptr;
  processes_.push_back(std::move(*started));
  return &processes_.back();
}

// An end by signal is reported the way shells do, so signal 9 gives 128 + 9 = 137. A wait that
// itself failed gives -1 as well.
int AppsTest::WaitForExit(process::Process& process) {
  Result<std::optional<process::ExitStatus>> status = process.Wait(kAppTimeout);
  if (!status.ok() || !status->has_value())
    return -1;
  return (*status)->signal != 0 ? 128 + (*status)->signal : (*status)->code;
}

std::size_t AppsTest::PrintedCount() const {
  std::error_code ignored;
  std::size_t count = 0;
  // With an error_code a missing folder gives an empty iteration instead of an exception, so the
  // count is 0 before the first job.
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/printed", ignored)) {
    if (entry.path().filename().string()[0] != '.')
      ++count;
  }
  return count;
}

std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> AppsTest::WaitForPrinted(
    std::size_t count) {
  // Running out of time records a failure but does not stop the function, so the result can be
  // shorter than count. It can also be longer.
  EXPECT_TRUE(desktop::testing::WaitFor([&] { return PrintedCount() >= count; }, kAppTimeout))
      << "printed " << PrintedCount() << " of " << count;
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/printed", ignored)) {
    if (entry.path().filename().string()[0] != '.')
      names.push_back(entry.path().filename().string());
  }
  // In job order: the file names begin with the job number.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Compared as numbers, since as text "10-a" would come before "9-b". stoul throws on a name
    // that does not start with a number.
    return std::stoul(a) < std::stoul(b);
  });
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> printed;
  for (const std::string& name : names)
    printed.emplace_back(name, SplitPages(ReadAll(root_ + "/printed/" + name)));
  return printed;
}

std::pair<int, std::string> AppsTest::Deskctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinPath("deskctl")};
  argv.insert(argv.end(), args.begin(), args.end());
  desktop::testing::Child tool;
  if (!tool.Start(argv))
    return {-1, ""};
  std::string output;
  // The timeout holds for one line, not for the whole run. The output is read to its end before
  // Stop is asked for the status.
  while (std::optional<std::string> line = tool.ReadLine(kAppTimeout))
    output += *line + "\n";
  return {tool.Stop(), output};
}

HWND AppsTest::WaitForWindow(const char* window_class, const char* title) {
  HWND found = nullptr;
  desktop::testing::WaitFor(
      [&] {
        // FindWindowA finds hidden windows too, so visibility is a condition of its own.
        found = FindWindowA(window_class, title);
        return found != nullptr && IsWindowVisible(found);
      },
      kAppTimeout);
  return found;
}

}  // namespace nb::apps::testing
