// The applications' test world: a private desktop (tests/support), set up by "nbworld init"
// with the file printer as the default printer, the build's programs on PATH, documents under
// c:\docs, the behaviour file nbapps.ini, and the printed jobs read back page by page.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/process.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::apps::testing {

inline constexpr std::chrono::seconds kAppTimeout{15};

class AppsTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes c:\docs\<name> and returns its drive path.
  std::string WriteDocument(const std::string& name, const std::string& text);
  // Sets the behaviour file's text.
  void WriteBehaviour(const std::string& text);
  // Starts a command line (registry style, bare program names); the handle is kept and the
  // process killed at the end of the test.
  process::Process* Start(const std::string& command_line);
  // Waits (bounded) for the process to end: its exit code, -1 when it did not end.
  int WaitForExit(process::Process& process);

  // The printed jobs, file name -> pages (each page's lines); waits for at least count.
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> WaitForPrinted(
      std::size_t count);
  std::size_t PrintedCount() const;

  // deskctl's exit status and output.
  std::pair<int, std::string> Deskctl(const std::vector<std::string>& args);
  // The visible top-level window of that class and caption (nullptr: any), waited for.
  HWND WaitForWindow(const char* window_class, const char* title);

 private:
  std::list<process::Process> processes_;
};

// "line 1" ... "line n", one a line.
std::string NumberedLines(int first, int last);
std::vector<std::string> NumberedRows(int first, int last);

}  // namespace nb::apps::testing
