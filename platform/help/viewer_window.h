// The help viewer's window: loads the help file a request names, shows topics and search results
// in its child windows, shows the engine's messages, and closes on quit (help.h says what each
// command does and what automation reads).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>

#include "platform/help/help_file.h"
#include "platform/help/request.h"
#include "platform/win32/win32.h"

namespace nb::help {

class HelpViewer {
 public:
  HelpViewer() = default;
  HelpViewer(const HelpViewer&) = delete;
  HelpViewer& operator=(const HelpViewer&) = delete;

  // Registers the class and makes the window, hidden until it shows a topic. False when the
  // desktop refuses.
  [[nodiscard]] bool Create();
  // Carries a request out. Requests that arrive while one is being carried out (a message box
  // of the viewer runs a nested loop) wait their turn.
  void OnRequest(const Request& request);
  // The window went (closed, or quit): the process should end.
  bool closed() const { return window_ == nullptr; }

  // The window procedure's share.
  void OnPosted(WPARAM pid, LPARAM sequence);
  void OnCommand(int control_id);
  void OnDestroyed();

 private:
  struct Loaded {
    std::string file;       // as the caller named it; empty for the engine's own help
    std::string host_path;  // where it was read; empty for the engine's own help
    HelpFile help;
  };

  void Handle(const Request& request);
  void Quit(const Request& request);
  // Whether the request names the file shown (by its name or where it was found).
  bool NamesLoadedFile(const Request& request) const;
  // The request's file read and parsed, or the message shown and nothing.
  std::optional<Loaded> Load(const Request& request);
  void ShowTopic(const Topic& topic);
  void ShowSearch(const std::string& key, bool prefix);
  void ClearSearch();
  void Message(const std::string& text);
  void Close();

  std::optional<Loaded> loaded_;
  std::set<uint32_t> users_;  // windows that asked for help and have not quit
  bool shown_ = false;        // a topic was shown at some time
  bool busy_ = false;
  std::deque<Request> pending_;
  HWND window_ = nullptr;
  HWND title_ = nullptr;
  HWND text_ = nullptr;
  HWND status_ = nullptr;
  HWND matches_ = nullptr;
};

}  // namespace nb::help
