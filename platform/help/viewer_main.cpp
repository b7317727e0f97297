// nbhelp: the help viewer of the desktop (help.h). Started by WinHelpA as
//   nbhelp --request PID SEQUENCE
// it carries out that request and then those posted to its window, until quit or closed.
// Without arguments it shows its own help. When another viewer already runs on the desktop, it
// hands the request to that one and ends. Exit status: 0, 1 without a desktop or a window,
// 2 for wrong arguments.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/help/help.h"
#include "platform/help/request.h"
#include "platform/help/viewer_window.h"
#include "platform/win32/pump.h"

namespace {

std::optional<uint32_t> ParseNumber(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<nb::help::RequestId> id;
  if (argc == 4 && std::string_view(argv[1]) == "--request") {
    const std::optional<uint32_t> pid = ParseNumber(argv[2]);
    const std::optional<uint32_t> sequence = ParseNumber(argv[3]);
    if (!pid || !sequence) {
      std::fprintf(stderr, "nbhelp: --request needs two numbers\n");
      return 2;
    }
    id = nb::help::RequestId{*pid, *sequence};
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: nbhelp [--request PID SEQUENCE]\n");
    return 2;
  }
  if (!nb::win32::Desktop().ok()) {
    std::fprintf(stderr, "nbhelp: no desktop\n");
    return 1;
  }
  if (const HWND running = FindWindowA(NB_HELP_VIEWER_CLASS, nullptr); running != nullptr) {
    if (id && PostMessageA(running, NB_WM_HELP_REQUEST, id->pid, id->sequence) == FALSE)
      std::fprintf(stderr, "nbhelp: the running viewer did not take the request\n");
    return 0;
  }

  nb::help::RemoveStaleRequests(std::chrono::minutes(10));
  nb::help::HelpViewer viewer;
  if (!viewer.Create()) {
    std::fprintf(stderr, "nbhelp: cannot make the viewer's window (%u)\n", GetLastError());
    return 1;
  }
  if (id) {
    nb::Result<nb::help::Request> request = nb::help::TakeRequest(*id);
    if (!request.ok()) {
      std::fprintf(stderr, "nbhelp: %s\n", request.error().description.c_str());
      return 1;
    }
    viewer.OnRequest(*request);
  } else {
    nb::help::Request own;
    own.command = HELP_HELPONHELP;
    viewer.OnRequest(own);
  }
  MSG message{};
  while (!viewer.closed() && GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
