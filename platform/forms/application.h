// The program on the forms runtime: its hidden application window (class "ThunderRTMain", the
// owner of its forms and message boxes), its title, its message loop, the end of the session,
// and the runtime's services (MsgBox, DoEvents, SendKeys, AppActivate, the clipboard, Screen).
//
// Decisions:
// - One Application per process at a time (Current()); Start connects to the desktop.
// - Screen size: the environment variable NB_SCREEN, "<width>x<height>" in pixels, inherited by
//   every process of the world as NB_DESKTOP is; 1024 x 768 when it is unset or not two whole
//   numbers from 1 to 65535. Screen width and height are in twips (15 a pixel).
// - Clipboard: the desktop's clipboard (text only, NbSetClipboardText in win32), so every
//   program of the desktop shares it; Clear empties it, GetText of an empty one is "".
// - End of session: WatchEndOfSession blocks SIGTERM and reads it from a signalfd that every
//   loop of the runtime (Run, a modal Show, DoEvents) watches. When it arrives: QueryUnload with
//   reason 2 on every loaded form (cancel is not honoured: the session ends regardless), then
//   Unload on every form, then Run returns kEndOfSessionExit. No handler runs in signal context.
//   SIGTERM stays blocked in this process: platform/process starts children with an empty signal
//   mask, so they can still be ended; a program that starts processes by other means clears the
//   mask there itself.
// - WM_QUIT ends Run (and every nested loop) even with forms loaded.
// - AppActivate: the top-level window whose caption is the title exactly, else one whose
//   caption begins with it (ignoring case of A-Z); 5 when none has it.
// - MsgBox titles default to the program's title (the application window's caption).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/text/font_metrics.h"
#include "platform/win32/win32.h"

namespace nb::forms {

class Form;

inline constexpr int kEndOfSessionExit = 0;
inline constexpr int kDefaultScreenWidthPixels = 1024;
inline constexpr int kDefaultScreenHeightPixels = 768;

class Application {
 public:
  explicit Application(std::string title);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Current();

  // Registers the runtime's window classes, makes the hidden application window and puts the
  // desktop's message boxes in place. 2250 without a desktop.
  Status Start();
  HWND main_window() const { return main_window_; }
  const std::string& title() const { return title_; }
  Status SetTitle(std::string_view title);

  // Watches SIGTERM as the end of the session (see above).
  Status WatchEndOfSession();
  void StopWatchingEndOfSession();
  bool session_ended() const { return session_ended_; }
  // What SIGTERM leads to, callable directly.
  void EndSession();

  // Runs the message loop until no form is loaded, WM_QUIT arrives or the session ends.
  int Run();
  // Runs the loop until done() holds (after a message), the session ends, WM_QUIT arrives (it is
  // put back) or the deadline passes; true when done() held.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::steady_clock::time_point deadline =
                    std::chrono::steady_clock::time_point::max());
  // Handles everything queued, without waiting.
  void DoEvents();

  // The forms of the program, in the order made; the loaded ones.
  const std::vector<Form*>& forms() const { return forms_; }
  std::vector<Form*> loaded_forms() const;
  Form* FindForm(std::string_view name) const;

  // MsgBox: the answer (platform/forms/message_box.h); the title is the program's when empty.
  int MsgBox(std::string_view text, uint32_t style = 0, std::string_view title = {});
  // SendKeys over win32 (5 for malformed text, nothing sent).
  Status SendKeys(std::string_view text, bool wait = false);
  Status AppActivate(std::string_view title);
  Status SetClipboardText(std::string_view text);
  std::string ClipboardText() const;
  Status ClearClipboard();

  int64_t screen_width() const { return int64_t{screen_width_px_} * 15; }
  int64_t screen_height() const { return int64_t{screen_height_px_} * 15; }

  // The fonts, opened on first use.
  Result<text::FontMetrics*> Fonts();

 private:
  friend class Form;
  void AddForm(Form* form);
  void RemoveForm(Form* form);
  // Reads a pending SIGTERM; true when the session ended (now or before).
  bool CheckEndOfSession();
  bool PumpQueued(const std::function<bool()>& done);

  std::string title_;
  HWND main_window_ = nullptr;
  std::vector<Form*> forms_;
  int signal_fd_ = -1;
  bool session_ended_ = false;
  bool quit_seen_ = false;
  int screen_width_px_ = kDefaultScreenWidthPixels;
  int screen_height_px_ = kDefaultScreenHeightPixels;
  std::optional<text::FontMetrics> fonts_;
};

// The screen size NB_SCREEN gives (see above), in pixels.
std::pair<int, int> ScreenSizeFromEnvironment();

}  // namespace nb::forms
