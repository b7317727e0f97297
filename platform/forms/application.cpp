// The program on the forms runtime: the application window, the message loop with the end of
// the session, and the runtime's services.
#include "platform/forms/application.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/ansi.h"
#include "platform/desktop/client.h"
#include "platform/forms/desktop_message_boxes.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/forms/property_table.h"
#include "platform/win32/pump.h"
#include "platform/win32/send_keys_sender.h"

namespace nb::forms {
namespace {

// Keeps one program object current and drives its forms through a message loop. Start connects to
// the desktop, registers the window classes and creates the main window, which later services
// build on. RunUntil then alternates between checking for the end of the session, testing its
// condition, draining the queue with PumpQueued and waiting for input; Run and DoEvents are built
// on these steps. SIGTERM arrives as readable data on signal_fd_, and CheckEndOfSession turns it
// into EndSession, which unloads the forms. The sticky session_ended_ flag tells nested loops to
// stop.
Application* g_current = nullptr;

// DefWindowProcA would destroy the window on WM_CLOSE, so that message must not reach it.
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE)
    return 0;  // the hidden window stays; the program ends when its forms are unloaded
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A class that already exists counts as success, so Start can run again after a partial failure or
// for a later Application in the same process.
Status RegisterRuntimeClass(const char* name, WNDPROC proc) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = proc;
  window_class.lpszClassName = name;
  if (RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
    return Ok();
  return RtError{kErrInvalidCall, std::string("Cannot register the window class ") + name};
}

// The limit of five digits keeps value far from int overflow before the range is tested. "65535"
// and "00800" pass; "65536", "0" and "+800" do not.
std::optional<int> ScreenDimension(std::string_view text) {
  if (text.empty() || text.size() > 5)
    return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535)
    return std::nullopt;
  return value;
}

// Travels through EnumWindows as the LPARAM: title and prefix go in, found comes back.
struct WindowSearch {
  std::string title;
  bool prefix = false;
  HWND found = nullptr;
};

// Returning TRUE continues the enumeration and FALSE ends it, so the first visible match wins.
BOOL CALLBACK MatchTitle(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<WindowSearch*>(lParam);
  if (!IsWindowVisible(hwnd))
    return TRUE;
  char caption[512];
  const int length = GetWindowTextA(hwnd, caption, sizeof caption);
  const std::string_view text(caption, static_cast<std::size_t>(std::max(length, 0)));
  // The exact comparison respects case, the prefix one does not: "note" finds "Notepad" only when
  // prefix is set. The size test comes first so that a shorter caption is not taken for a match.
  const bool match = search->prefix
                         ? text.size() >= search->title.size() &&
                               EqualsNoCase(text.substr(0, search->title.size()), search->title)
                         : text == search->title;
  if (!match)
    return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

// Both halves must be valid or both defaults apply. "1280x720" splits at index 4 into 1280 and
// 720, while "800x" leaves an empty height and gives the default pair.
std::pair<int, int> ScreenSizeFromEnvironment() {
  const char* value = std::getenv("NB_SCREEN");
  if (value != nullptr) {
    const std::string_view text(value);
    const std::size_t x = text.find_first_of("xX");
    if (x != std::string_view::npos) {
      const std::optional<int> width = ScreenDimension(text.substr(0, x));
      const std::optional<int> height = ScreenDimension(text.substr(x + 1));
      if (width && height)
        return {*width, *height};
    }
  }
  return {kDefaultScreenWidthPixels, kDefaultScreenHeightPixels};
}

Application::Application(std::string title) : title_(std::move(title)) {
  const auto [width, height] = ScreenSizeFromEnvironment();
  screen_width_px_ = width;
  screen_height_px_ = height;
  g_current = this;
}

// Forms are unloaded while the main window that owns them still exists. The loop walks a copy from
// loaded_forms(), so unloading cannot disturb the iteration.
Application::~Application() {
  for (Form* form : loaded_forms())
    form->FinishUnload(false);
  for (Form* form : forms_)
    form->app_ = nullptr;  // forms that outlive the program can no longer be loaded
  if (main_window_ != nullptr && IsWindow(main_window_))
    DestroyWindow(main_window_);
  StopWatchingEndOfSession();
  SetMessageBoxes(nullptr);
  // A later Application may have taken over as current; its pointer must survive this one's end.
  if (g_current == this)
    g_current = nullptr;
}

Application* Application::Current() {
  return g_current;
}

// A second call does nothing once the window exists. After a failure main_window_ is still null,
// so the call can be repeated.
Status Application::Start() {
  if (main_window_ != nullptr)
    return Ok();
  if (Result<desktop::Connection*> desktop = win32::Desktop(); !desktop.ok())
    return desktop.error();
  if (Status registered = RegisterRuntimeClass("ThunderRTMain", &MainWindowProc); !registered.ok())
    return registered;
  if (Status registered = RegisterRuntimeClass("ThunderRTFormDC", &FormWindowProc);
      !registered.ok())
    return registered;
  main_window_ = CreateWindowExA(0, "ThunderRTMain", title_.c_str(), WS_POPUP | WS_CAPTION, 0, 0, 0,
                                 0, nullptr, nullptr, nullptr, nullptr);
  if (main_window_ == nullptr) {
    return RtError{kErrInvalidCall, "The desktop refused the application window (error " +
                                        std::to_string(GetLastError()) + ")"};
  }
  UseDesktopMessageBoxes(main_window_);
  return Ok();
}

Status Application::SetTitle(std::string_view title) {
  title_ = std::string(title);
  if (main_window_ != nullptr)
    SetWindowTextA(main_window_, title_.c_str());
  return Ok();
}

Status Application::WatchEndOfSession() {
  if (signal_fd_ >= 0)
    return Ok();
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  // SIGTERM must be blocked before the signalfd is made; an unblocked one would be delivered in
  // the ordinary way and could end the process instead of waiting to be read.
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
    return RtError{kErrInvalidCall, std::string("Cannot block SIGTERM: ") + std::strerror(errno)};
  // Without SFD_NONBLOCK the draining loop in CheckEndOfSession would hang once nothing was left
  // to read.
  signal_fd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signal_fd_ < 0) {
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    return RtError{kErrInvalidCall, std::string("Cannot watch SIGTERM: ") + std::strerror(errno)};
  }
  win32::SetEndOfSessionDescriptor(signal_fd_);
  return Ok();
}

void Application::StopWatchingEndOfSession() {
  if (signal_fd_ < 0)
    return;
  // The descriptor is withdrawn before it is closed, so the wait is not left with a number the
  // system may reuse.
  win32::SetEndOfSessionDescriptor(-1);
  close(signal_fd_);
  signal_fd_ = -1;
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

// Reads until the descriptor is empty, then ends the session at most once. After that it returns
// true without reading.
bool Application::CheckEndOfSession() {
  if (session_ended_)
    return true;
  if (signal_fd_ < 0)
    return false;
  signalfd_siginfo info{};
  bool arrived = false;
  while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    arrived = true;
  if (arrived)
    EndSession();
  return session_ended_;
}

void Application::EndSession() {
  if (session_ended_)
    return;
  // Set before any handler runs, so that a handler which pumps messages or calls EndSession again
  // does not start a second round.
  session_ended_ = true;
  const std::vector<Form*> forms = loaded_forms();
  for (Form* form : forms) {
    // An earlier form's handler may have unloaded this one since the copy was made, hence the
    // second look at loaded().
    if (form->loaded() && form->on_query_unload) {
      int cancel = 0;  // not honoured: the session ends
      form->on_query_unload(cancel, kAppWindows);
    }
  }
  for (Form* form : loaded_forms())
    form->FinishUnload(true);
}

void Application::AddForm(Form* form) {
  forms_.push_back(form);
}

void Application::RemoveForm(Form* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

std::vector<Form*> Application::loaded_forms() const {
  std::vector<Form*> loaded;
  for (Form* form : forms_) {
    if (form->loaded())
      loaded.push_back(form);
  }
  return loaded;
}

// Searches unloaded forms too; with equal names the one added first wins.
Form* Application::FindForm(std::string_view name) const {
  for (Form* form : forms_) {
    if (EqualsNoCase(form->name(), name))
      return form;
  }
  return nullptr;
}

// True means that done() held or the session ended; false means the queue ran empty or WM_QUIT
// came, which quit_seen_ tells apart. The tests follow each message, so later ones stay queued
// when the loop stops early.
bool Application::PumpQueued(const std::function<bool()>& done) {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageA returns nonzero for WM_QUIT as well, unlike GetMessage, so it has to be
    // recognised here.
    if (msg.message == WM_QUIT) {
      quit_seen_ = true;
      PostQuitMessage(static_cast<int>(msg.wParam));  // for an outer loop
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (CheckEndOfSession() || done())
      return true;
  }
  // A look that found no message may still have run DDE and other desktop handlers.
  return done();
}

bool Application::RunUntil(const std::function<bool()>& done,
                           std::chrono::steady_clock::time_point deadline) {
  quit_seen_ = false;
  for (;;) {
    if (CheckEndOfSession())
      return done();
    if (done())
      return true;
    // The end of the session also makes PumpQueued return true, so done() is asked again for the
    // real answer.
    if (PumpQueued(done))
      return done();
    if (desktop::ProcessConnectionLost()) {
      // The desktop went away: the session is over for this program, as at SIGTERM.
      EndSession();
      return done();
    }
    if (quit_seen_ || win32::Desktop().code() != 0)
      return false;
    std::vector<pollfd> extra;
    // Adding the signal descriptor lets SIGTERM wake a wait in which no window message arrives.
    if (signal_fd_ >= 0)
      extra.push_back(pollfd{signal_fd_, POLLIN, 0});
    // A wait that reports no input ends the loop only once the clock has reached the deadline.
    // With the default time_point::max() that does not happen.
    if (!win32::WaitForInput(extra, deadline) && std::chrono::steady_clock::now() >= deadline)
      return done();
  }
}

int Application::Run() {
  // The condition is tested before the first wait, so Run returns at once when no form is loaded.
  RunUntil([this] { return loaded_forms().empty(); });
  return session_ended_ ? kEndOfSessionExit : 0;
}

void Application::DoEvents() {
  CheckEndOfSession();
  // A look without removing takes in what the desktop has sent (events, keys, due timers).
  MSG peeked{};
  static_cast<void>(PeekMessageA(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  PumpQueued([] { return false; });
}

int Application::MsgBox(std::string_view text, uint32_t style, std::string_view title) {
  return CurrentMessageBoxes().Show(text, style, title.empty() ? std::string_view(title_) : title);
}

Status Application::SendKeys(std::string_view text, bool wait) {
  return win32::SendKeys(text, wait);
}

Status Application::AppActivate(std::string_view title) {
  WindowSearch search;
  search.title = std::string(title);
  // The exact pass covers all windows before the prefix pass starts. With "Editor 2" listed ahead
  // of "Editor", the title "Editor" still picks the second.
  EnumWindows(&MatchTitle, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    search.prefix = true;
    EnumWindows(&MatchTitle, reinterpret_cast<LPARAM>(&search));
  }
  // Every caption begins with an empty title, so the prefix pass could match an arbitrary window;
  // an empty title is therefore refused.
  if (search.found == nullptr || title.empty())
    return FormsRtError(kErrInvalidCall);
  if (!SetForegroundWindow(search.found))
    return FormsRtError(kErrInvalidCall);
  return Ok();
}

Status Application::SetClipboardText(std::string_view text) {
  // A string_view need not end in a NUL, which the C-style call needs.
  const std::string copy(text);
  if (!NbSetClipboardText(copy.c_str()))
    return RtError{kErrInvalidCall, "The clipboard cannot be written (error " +
                                        std::to_string(GetLastError()) + ")"};
  return Ok();
}

std::string Application::ClipboardText() const {
  const int length = NbGetClipboardText(nullptr, 0);
  if (length <= 0)
    return std::string();
  // The extra byte is room for the terminator: a length of 3 gives a buffer of 4. The second
  // call's count then sets the final size, and a negative one gives an empty text.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = NbGetClipboardText(text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

Status Application::ClearClipboard() {
  return SetClipboardText("");
}

// A failed open is not remembered, so the next call tries again. The pointer refers into fonts_
// and must not outlive this Application.
Result<text::FontMetrics*> Application::Fonts() {
  if (!fonts_) {
    Result<text::FontMetrics> opened = text::FontMetrics::Open();
    if (!opened.ok())
      return opened.error();
    fonts_.emplace(std::move(opened).value());
  }
  return &*fonts_;
}

}  // namespace nb::forms
