// The help viewer's window and what it does for each request (viewer_window.h).
#include "platform/help/viewer_window.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/base/ansi.h"
#include "platform/help/help.h"

#ifndef ES_MULTILINE
#define ES_MULTILINE 0x0004u
#endif
#ifndef ES_AUTOVSCROLL
#define ES_AUTOVSCROLL 0x0040u
#endif
#ifndef ES_READONLY
#define ES_READONLY 0x0800u
#endif

namespace nb::help {
namespace {

constexpr std::size_t kMaxListedMatches = 200;  // keeps the list within one window text

// The window procedure is a free function and reaches the object through this pointer, so a
// process can have one viewer, which must outlive its window.
HelpViewer* the_viewer = nullptr;

// Runs inside DispatchMessageA, and also inside the nested loop of a message box, so the methods
// it calls can be entered while Handle is still at work.
LRESULT CALLBACK ViewerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (the_viewer != nullptr) {
    switch (message) {
      case NB_WM_HELP_REQUEST:
        the_viewer->OnPosted(wParam, lParam);
        return 0;
      case WM_COMMAND:
        the_viewer->OnCommand(LOWORD(wParam));
        return 0;
      // OnDestroyed makes closed() true and the quit message wakes GetMessageA, so the main loop
      // ends whether the user or Close destroyed the window.
      case WM_DESTROY:
        the_viewer->OnDestroyed();
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// For a child window the menu argument carries the control's id, which comes back in the low word
// of WM_COMMAND's wParam.
HWND MakeChild(HWND parent, const char* class_name, DWORD style, int id, int y, int height) {
  return CreateWindowExA(0, class_name, "", WS_CHILD | WS_VISIBLE | style, 8, y, 480, height,
                         parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                         nullptr);
}

// The file's bytes, at most one byte past what the parser takes (so that it can refuse more).
std::optional<std::string> ReadBounded(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes(kMaxFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case, so only
  // bad() counts as a failed read.
  if (in.bad())
    return std::nullopt;
  // Cuts the buffer to what was read. An empty file gives an empty string, which goes to the
  // parser and is not reported as missing.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string Quoted(const std::string& key) {
  return "\"" + key + "\"";
}

}  // namespace

bool HelpViewer::Create() {
  // Set before the window is made, because CreateWindowExA already sends messages to ViewerProc.
  the_viewer = this;
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = ViewerProc;
  // WinHelpA and a second nbhelp find the running viewer by this class name.
  window_class.lpszClassName = NB_HELP_VIEWER_CLASS;
  if (RegisterClassA(&window_class) == 0)
    return false;
  window_ = CreateWindowExA(0, NB_HELP_VIEWER_CLASS, "Help", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 500, 420, nullptr, nullptr, nullptr, nullptr);
  if (window_ == nullptr)
    return false;
  title_ = MakeChild(window_, "Static", SS_LEFT, NB_HELP_ID_TITLE, 8, 20);
  text_ = MakeChild(window_, "Edit", WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                    NB_HELP_ID_TEXT, 32, 220);
  status_ = MakeChild(window_, "Static", SS_LEFT, NB_HELP_ID_STATUS, 260, 20);
  matches_ = MakeChild(window_, "ListBox", WS_VSCROLL, NB_HELP_ID_MATCHES, 284, 60);
  const HWND contents =
      MakeChild(window_, "Button", BS_PUSHBUTTON | WS_TABSTOP, NB_HELP_ID_CONTENTS, 352, 24);
  if (title_ == nullptr || text_ == nullptr || status_ == nullptr || matches_ == nullptr ||
      contents == nullptr)
    return false;
  return SetWindowTextA(contents, "&Contents") != FALSE;
}

// Queues the request and, unless an outer call is already draining the queue, works it off. If B
// is posted while A's message box is open, the nested call only appends B; the outer loop handles
// it once A's box is answered.
void HelpViewer::OnRequest(const Request& request) {
  pending_.push_back(request);
  if (busy_)
    return;
  busy_ = true;
  // A quit clears window_, so requests still waiting behind it are dropped.
  while (!pending_.empty() && window_ != nullptr) {
    // Taken out of the queue before Handle runs, since a nested loop may append to pending_
    // meanwhile.
    const Request next = std::move(pending_.front());
    pending_.pop_front();
    Handle(next);
  }
  busy_ = false;
}

// The record is read and removed at once, even if its request then has to wait in the queue. A
// record that cannot be taken is logged and the viewer runs on.
void HelpViewer::OnPosted(WPARAM pid, LPARAM sequence) {
  // Message parameters can be wider than the 32-bit ids; without this check the casts below could
  // cut a value down to the id of another record.
  if (pid > UINT32_MAX || sequence < 0 || sequence > static_cast<LPARAM>(UINT32_MAX))
    return;
  Result<Request> request =
      TakeRequest({static_cast<uint32_t>(pid), static_cast<uint32_t>(sequence)});
  if (!request.ok()) {
    std::fprintf(stderr, "nbhelp: %s\n", request.error().description.c_str());
    return;
  }
  OnRequest(*request);
}

// The button does nothing before a file is loaded. While a request is being carried out a click is
// dropped, not queued, so it cannot change the page in the middle of Handle.
void HelpViewer::OnCommand(int control_id) {
  if (control_id == NB_HELP_ID_CONTENTS && loaded_ && !busy_) {
    ClearSearch();
    ShowTopic(ContentsTopic(loaded_->help));
  }
}

void HelpViewer::OnDestroyed() {
  window_ = nullptr;
}

// A quit is settled first because it loads nothing. Other commands load their file anew, even when
// it is the one shown, and a failed load leaves the former file and page in place.
void HelpViewer::Handle(const Request& request) {
  if (request.command == HELP_QUIT) {
    Quit(request);
    return;
  }
  std::optional<Loaded> loaded = Load(request);
  if (!loaded) {
    // With no topic ever shown the window is still hidden and the user could not close it, so the
    // process would linger.
    if (!shown_)
      Close();
    return;
  }
  loaded_ = std::move(loaded);
  // Registered only after a successful load. A caller that asks several times is held once, so one
  // quit releases it.
  if (request.caller != 0)
    users_.insert(request.caller);
  // This reference and the topic pointer below point into loaded_. They stay valid during
  // Message's nested loop because busy_ keeps new requests out of Handle.
  const HelpFile& help = loaded_->help;
  switch (request.command) {
    case HELP_CONTEXT: {
      ClearSearch();
      const Topic* topic = FindContext(help, request.data);
      ShowTopic(topic != nullptr ? *topic : ContentsTopic(help));
      // The message comes after the contents page is shown, so the box has a visible window as its
      // owner.
      if (topic == nullptr)
        Message(MissingTopicMessage(loaded_->file, request.data));
      return;
    }
    case HELP_KEY:
    case HELP_PARTIALKEY:
      // An empty key is searched as a prefix even for HELP_KEY.
      ShowSearch(request.key, request.command == HELP_PARTIALKEY || request.key.empty());
      return;
    default:  // contents, finder, help on help
      ClearSearch();
      ShowTopic(ContentsTopic(help));
      return;
  }
}

// A quit naming another file than the loaded one is ignored. Without a caller it closes at once,
// whoever else uses the viewer; otherwise the viewer closes when no user is left. With users A and
// B, A's quit keeps it open as long as B's window exists.
void HelpViewer::Quit(const Request& request) {
  if (!request.file.empty() && loaded_ && !NamesLoadedFile(request))
    return;
  if (request.caller == 0) {
    Close();
    return;
  }
  users_.erase(request.caller);
  // Callers that ended without a quit would otherwise keep the viewer open for good.
  std::erase_if(users_, [](uint32_t user) {
    return IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(user))) == FALSE;
  });
  if (users_.empty())
    Close();
}

// Needs loaded_ to be set, which Quit checks first. An empty path proves nothing, since a file
// that was not found and the engine's own help both have one; then the names decide, without
// regard to case.
bool HelpViewer::NamesLoadedFile(const Request& request) const {
  const bool same_place = !request.host_path.empty() && request.host_path == loaded_->host_path;
  return same_place || EqualsNoCase(request.file, loaded_->file);
}

std::optional<HelpViewer::Loaded> HelpViewer::Load(const Request& request) {
  if (request.command == HELP_HELPONHELP) {
    Result<HelpFile> own = ParseHelpFile(EngineHelpText());
    if (!own.ok())
      return std::nullopt;
    return Loaded{"", "", std::move(own).value()};
  }
  // Stays empty both when the caller found no file and when the file cannot be read now; both give
  // the missing-file message.
  std::optional<std::string> bytes;
  if (!request.host_path.empty())
    bytes = ReadBounded(request.host_path);
  if (!bytes) {
    Message(MissingFileMessage(request.file));
    return std::nullopt;
  }
  Result<HelpFile> help = ParseHelpFile(*bytes);
  if (!help.ok()) {
    Message(UnreadableFileMessage(request.file, help.error().description));
    return std::nullopt;
  }
  return Loaded{request.file, request.host_path, std::move(help).value()};
}

void HelpViewer::ShowTopic(const Topic& topic) {
  if (window_ == nullptr || !loaded_)
    return;
  SetWindowTextA(window_, (loaded_->help.title + " - Help").c_str());
  SetWindowTextA(title_, topic.title.c_str());
  SetWindowTextA(text_, topic.Text().c_str());
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  // Never reset: from now on a failed load leaves the window open.
  shown_ = true;
}

void HelpViewer::ShowSearch(const std::string& key, bool prefix) {
  const HelpFile& help = loaded_->help;
  const std::vector<KeywordMatch> matches = SearchKeywords(help, key, prefix);
  std::string status;
  if (matches.empty())
    status = "No topic matches " + Quoted(key);
  else if (key.empty())
    status = std::to_string(matches.size()) + (matches.size() == 1 ? " topic" : " topics");
  else
    status = std::to_string(matches.size()) +
             (matches.size() == 1 ? " topic matches " : " topics match ") + Quoted(key);
  // One line "keyword: title" for each match, up to the limit. The status counts them all, so 250
  // matches read as 250 while 200 are listed.
  std::string listed;
  for (std::size_t index = 0; index < matches.size() && index < kMaxListedMatches; ++index) {
    if (index > 0)
      listed += "\r\n";
    listed += matches[index].keyword + ": " + help.topics[matches[index].topic].title;
  }
  SetWindowTextA(status_, status.c_str());
  SetWindowTextA(matches_, listed.c_str());
  // The first match is shown as the best one; with no match or an empty key the contents topic is
  // shown instead.
  const bool best = !matches.empty() && !key.empty();
  ShowTopic(best ? help.topics[matches.front().topic] : ContentsTopic(help));
}

// Keeps the results of an earlier search from standing beside a topic that did not come from it.
void HelpViewer::ClearSearch() {
  SetWindowTextA(status_, "");
  SetWindowTextA(matches_, "");
}

// Blocks until the box is answered, while its loop goes on dispatching messages to ViewerProc.
void HelpViewer::Message(const std::string& text) {
  const HWND owner = window_ != nullptr && IsWindowVisible(window_) ? window_ : nullptr;
  if (MessageBoxA(owner, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION) == 0)
    std::fprintf(stderr, "nbhelp: the message box failed: %s\n", text.c_str());
}

// DestroyWindow sends WM_DESTROY before it returns, so OnDestroyed has normally cleared window_
// already; the assignment makes closed() true even if the call fails.
void HelpViewer::Close() {
  if (window_ != nullptr)
    DestroyWindow(window_);
  window_ = nullptr;
}

}  // namespace nb::help
