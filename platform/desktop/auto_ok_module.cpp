// desktopd's unattended answer of OK-only dialogs: a periodic look at the top-level windows,
// the click posted to the dialog's owner, one log line per dialog answered.
#include "platform/desktop/auto_ok_module.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"

namespace nb::desktop::server {
namespace {

using wnd::kIdOk;
using wnd::kWmCommand;
using wnd::kWsVisible;
constexpr std::size_t kLoggedTextLimit = 200;

// Text for a log line: control characters escaped, cut to a readable length.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (out.size() >= kLoggedTextLimit) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// A static control showing an icon has the icon's resource name ("#32515") for its caption.
bool IsIconCaption(const std::string& caption) {
  return !caption.empty() && caption.front() == '#';
}

std::string HandleText(uint32_t hwnd) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", hwnd);
  return text;
}

}  // namespace

AutoOkModule::AutoOkModule(ServerContext& context, const WindowStation& station,
                           std::chrono::milliseconds delay)
    : context_(context), station_(station), delay_(delay) {
  context_.AddTimer(Clock::now() + kScanPeriod, [this] { Scan(); });
}

std::optional<uint32_t> AutoOkModule::OnlyOkButton(const WindowRecord& window) const {
  if (window.parent != 0 || (window.style & kWsVisible) == 0 ||
      !EqualsNoCase(window.class_name, "#32770"))
    return std::nullopt;
  // A message box and nothing else: its icon, its text and one visible button "OK" (IDOK). An
  // edit field, a list or any other control makes it a dialog that wants a person.
  std::optional<uint32_t> ok;
  int icons = 0;
  int texts = 0;
  for (uint32_t child : window.children) {
    const WindowRecord* control = station_.Find(child);
    if (control == nullptr || !control->children.empty())
      return std::nullopt;
    if (EqualsNoCase(control->class_name, "Static")) {
      ++(IsIconCaption(control->caption) ? icons : texts);
    } else if (EqualsNoCase(control->class_name, "Button") && !ok &&
               (control->style & kWsVisible) != 0 && control->control_id == kIdOk &&
               EqualsNoCase(control->caption, "OK")) {
      ok = child;
    } else {
      return std::nullopt;
    }
  }
  if (icons > 1 || texts > 1)
    return std::nullopt;
  return ok;
}

void AutoOkModule::Scan() {
  const Clock::time_point now = Clock::now();
  std::set<uint32_t> present;
  for (uint32_t hwnd : station_.TopLevelWindows()) {
    const WindowRecord* window = station_.Find(hwnd);
    if (window == nullptr)
      continue;
    present.insert(hwnd);
    if (answered_.count(hwnd) != 0)
      continue;
    const std::optional<uint32_t> button = OnlyOkButton(*window);
    if (!button) {
      showing_.erase(hwnd);  // the delay starts again when it offers only OK again
      continue;
    }
    auto [since, fresh] = showing_.emplace(hwnd, now);
    if (now - since->second < delay_)
      continue;
    Answer(*window, *button);
    answered_.insert(hwnd);
    showing_.erase(since);
  }
  // Forget dialogs that are gone.
  std::erase_if(showing_, [&](const auto& entry) { return present.count(entry.first) == 0; });
  std::erase_if(answered_, [&](uint32_t hwnd) { return present.count(hwnd) == 0; });
  context_.AddTimer(Clock::now() + kScanPeriod, [this] { Scan(); });
}

void AutoOkModule::Answer(const WindowRecord& dialog, uint32_t button) {
  std::string text;
  for (uint32_t child : dialog.children) {
    const WindowRecord* control = station_.Find(child);
    if (control != nullptr && EqualsNoCase(control->class_name, "Static") &&
        !control->caption.empty() && !IsIconCaption(control->caption)) {
      text = control->caption;
      break;
    }
  }
  ClientConn* owner = context_.FindClient(dialog.client_id);
  char delay[32];
  std::snprintf(delay, sizeof delay, "%g", static_cast<double>(delay_.count()) / 1000.0);
  context_.Log("auto-ok: answered dialog " + HandleText(dialog.hwnd) + " \"" +
               Printable(dialog.caption) + "\" of pid " + std::to_string(dialog.pid) +
               (owner != nullptr && !owner->program.empty() ? " (" + owner->program + ")" : "") +
               " with OK after " + delay + " s; text \"" + Printable(text) + "\"");
  if (owner != nullptr)
    context_.Send(*owner,
                  PostedEvent{dialog.hwnd, kWmCommand, kIdOk, static_cast<int64_t>(button)});
}

}  // namespace nb::desktop::server
