// Running deskctl from the tests: its exit status and output, with a bounded wait; and helpers
// for the box_peer processes that show message boxes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {

struct ToolRun {
  int status = -1;  // exit status; -1 when it had to be killed
  std::string out;
  std::string err;
  // Standard output split into lines.
  std::vector<std::string> Lines() const;
};

// Runs deskctl with the arguments (killed after limit) in this process's environment.
ToolRun Deskctl(const std::vector<std::string>& arguments,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

std::string Hex(HWND hwnd);  // as deskctl prints handles

// A box_peer process (tests/platform/message_box/box_peer).
class BoxPeer : public Child {
 public:
  bool Launch();
  // Sends "box TYPE OWNED TITLE|TEXT" (no answer is waited for).
  bool ShowBox(unsigned type, const std::string& title, const std::string& text = "text",
               bool owned = false);
  // The answer line's identifier, or -1 when none came in time.
  int Answer(std::chrono::milliseconds limit = std::chrono::seconds(10));
};

// Waits until a visible "#32770" window titled title is up (a box of any process).
HWND WaitForBox(const std::string& title);

}  // namespace nb::desktop::testing
