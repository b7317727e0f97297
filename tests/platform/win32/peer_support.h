// Helpers for tests that drive desktop_peer processes: start one, ask it for a window, read the
// messages its window procedure reported.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {

inline unsigned long Handle(HWND hwnd) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd));
}
inline HWND ToHwnd(unsigned long handle) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}
inline std::string Id(HWND hwnd) {
  return std::to_string(Handle(hwnd));
}

class Peer : public Child {
 public:
  // Starts desktop_peer and waits for its "ready".
  bool Launch(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{NB_DESKTOP_PEER};
    argv.insert(argv.end(), options.begin(), options.end());
    return Start(argv) && WaitLine("ready").has_value();
  }
  // Sends a command and returns the answer line that starts with `answer`.
  std::string Ask(const std::string& command, const std::string& answer) {
    if (!Send(command))
      return "";
    return WaitLine(answer).value_or("");
  }
  // Creates a window: "create CLASS STYLEHEX PARENT ID TITLE".
  HWND Create(const std::string& class_name, const std::string& style, HWND parent, int id,
              const std::string& title) {
    const std::string line = Ask("create " + class_name + " " + style + " " + Id(parent) + " " +
                                     std::to_string(id) + " " + title,
                                 "hwnd ");
    return line.size() > 5 ? ToHwnd(std::stoul(line.substr(5))) : nullptr;
  }
  // The message line "msg HWND NAME ...": one read already (kept while waiting for another
  // answer) or the next to come. Lines passed over are kept in seen().
  std::string Message(HWND hwnd, const std::string& name) {
    const std::string prefix = "msg " + Id(hwnd) + " " + name;
    if (std::optional<std::string> kept = TakeSeen(prefix))
      return *kept;
    return WaitLine(prefix).value_or("");
  }
  // Every "msg" line read so far, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> lines;
    for (const std::string& line : seen()) {
      if (line.rfind("msg ", 0) == 0)
        lines.push_back(line);
    }
    return lines;
  }
};

}  // namespace nb::desktop::testing
