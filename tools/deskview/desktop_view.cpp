// Reading the desktop as records, their changes, and a person's input (desktop_view.h).
#include "tools/deskview/desktop_view.h"

#include <cstdio>
#include <optional>

#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"
#include "platform/desktop/protocol.h"
#include "platform/keys/send_keys.h"

namespace deskview {
namespace {

namespace desktop = nb::desktop;
namespace wnd = nb::wnd;

// ReadDesktop walks the visible windows into a DesktopState that holds one JSON text per window;
// StateJson joins these into a full picture, and Diff compares two states to find what to send.
// Act goes the other way and turns a person's input into requests to the desktop, with the window
// looked up anew for clicks, menus and selections. Captions are handled as single-byte text:
// JsonString widens them to UTF-8, and FromUtf8 brings UTF-8 back. Both directions use the
// caller's connection and empty its event queue when they finish normally.
constexpr int kMaxDepth = 50;
// The low four bits of the style give the kind of a button or static control, so they are cut out
// before comparing: 0x50000007 & 0x0F is 7, a group box.
constexpr uint32_t kStyleTypeMask = 0x0F;
constexpr uint32_t kButtonGroupBox = 0x07;
constexpr uint32_t kStaticOwnerDraw = 0x0D;
// Limits a single call, not a whole read, which makes several calls per window.
constexpr std::chrono::milliseconds kCallLimit{2000};

bool Visible(const desktop::WindowInfo& info) {
  return (info.style & wnd::kWsVisible) != 0;
}
bool Disabled(const desktop::WindowInfo& info) {
  return (info.style & wnd::kWsDisabled) != 0;
}
bool IsClass(const desktop::WindowInfo& info, std::string_view name) {
  return nb::EqualsNoCase(info.class_name, name);
}

// Classes whose owners publish contents: lists, check boxes and option buttons, picture boxes.
bool MayHaveContent(const desktop::WindowInfo& info) {
  return IsClass(info, "ListBox") || IsClass(info, "ComboBox") || IsClass(info, "Button") ||
         (IsClass(info, "Static") && (info.style & kStyleTypeMask) == kStaticOwnerDraw);
}

// The 64-bit parameter takes signed and unsigned fields alike: handle 0x80000000 is written as
// 2147483648 and not as a negative number.
std::string Number(int64_t value) {
  return std::to_string(value);
}

// Each text is quoted and escaped on its own, so commas or brackets inside an item cannot break
// the list. An empty vector gives [].
std::string JsonList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i)
    out += (i == 0 ? "" : ",") + JsonString(texts[i]);
  return out + "]";
}

std::string HandleList(const std::vector<uint32_t>& handles) {
  std::string out = "[";
  for (std::size_t i = 0; i < handles.size(); ++i)
    out += (i == 0 ? "" : ",") + Number(handles[i]);
  return out + "]";
}

// The fields come in a fixed order, so an unchanged window gives the same text again; Diff relies
// on that. The children passed in are the ones shown, so hiding a child changes its parent's
// record too.
std::string RecordJson(const desktop::WindowInfo& info, const std::vector<uint32_t>& children,
                       const std::optional<desktop::WindowContent>& content) {
  std::string out = "{\"hwnd\":" + Number(info.hwnd) + ",\"parent\":" + Number(info.parent) +
                    ",\"owner\":" + Number(info.owner) + ",\"cls\":" + JsonString(info.class_name) +
                    ",\"text\":" + JsonString(info.caption) + ",\"style\":" + Number(info.style) +
                    ",\"id\":" + Number(info.control_id) + ",\"x\":" + Number(info.rect.x) +
                    ",\"y\":" + Number(info.rect.y) + ",\"w\":" + Number(info.rect.width) +
                    ",\"h\":" + Number(info.rect.height) +
                    ",\"disabled\":" + (Disabled(info) ? "true" : "false") +
                    ",\"children\":" + HandleList(children);
  if (content) {
    // The kind decides which extra fields appear; a kind not named here adds none and leaves the
    // rest of the record valid.
    switch (content->kind) {
      case desktop::kContentList:
        out +=
            ",\"items\":" + JsonList(content->items) + ",\"selected\":" + Number(content->selected);
        break;
      case desktop::kContentCheck:
        out += ",\"value\":" + Number(content->value);
        break;
      case desktop::kContentDrawing:
        out += ",\"drawing\":" + JsonList(content->drawing);
        break;
      default:
        break;
    }
  }
  return out + "}";
}

// Wraps the lookups so that a failed call reads as an absent window, no children or no content,
// which lets a walk go on when a window closes midway. A lost connection looks the same from here,
// so ReadDesktop checks for that itself. Holds a reference: the connection must outlive the
// Reader.
class Reader {
 public:
  explicit Reader(desktop::Connection& connection) : connection_(connection) {}

  std::optional<desktop::WindowInfo> Info(uint32_t hwnd) {
    nb::Result<desktop::WindowInfo> info =
        connection_.Call(desktop::GetWindowInfoRequest{hwnd}, kCallLimit);
    if (!info.ok())
      return std::nullopt;
    return std::move(info.value());
  }
  std::vector<uint32_t> Children(uint32_t parent) {
    nb::Result<desktop::HandleListReply> list =
        connection_.Call(desktop::ListWindowsRequest{parent}, kCallLimit);
    return list.ok() ? list->handles : std::vector<uint32_t>{};
  }
  std::optional<desktop::WindowContent> Content(uint32_t hwnd) {
    nb::Result<desktop::ContentReply> content =
        connection_.Call(desktop::GetContentRequest{hwnd}, kCallLimit);
    // A failed call and a window that has published nothing are treated alike: the record is
    // written without content fields.
    if (!content.ok() || !content->has_content)
      return std::nullopt;
    return std::move(content->content);
  }

  // Records hwnd and its visible descendants; false when it is gone or hidden.
  bool Add(uint32_t hwnd, int depth, DesktopState& state) {
    const std::optional<desktop::WindowInfo> info = Info(hwnd);
    // A hidden window ends the descent before its children are asked for, so a visible child of a
    // hidden parent gets no record.
    if (!info || !Visible(*info) || depth > kMaxDepth)
      return false;
    // Collects just the children whose Add succeeded, so the handles in a record's "children"
    // refer to windows that have records of their own.
    std::vector<uint32_t> shown;
    for (uint32_t child : Children(hwnd)) {
      if (Add(child, depth + 1, state))
        shown.push_back(child);
    }
    std::optional<desktop::WindowContent> content;
    // Asking by class first saves a request for every window that cannot have content.
    if (MayHaveContent(*info))
      content = Content(hwnd);
    state.windows[hwnd] = RecordJson(*info, shown, content);
    return true;
  }

 private:
  desktop::Connection& connection_;
};

nb::RtError InputError(int code, std::string text) {
  return nb::RtError{code, std::move(text)};
}

// The window as a person could act on it: there, shown and enabled.
nb::Result<desktop::WindowInfo> Actionable(Reader& reader, uint32_t hwnd) {
  const std::optional<desktop::WindowInfo> info = reader.Info(hwnd);
  // Gone and hidden give the same error, since a person sees neither; a disabled window is there
  // but refuses input, hence the different code below.
  if (!info || !Visible(*info))
    return InputError(kErrNoWindow, "no such window on the desktop");
  if (Disabled(*info))
    return InputError(kErrNotNow, "the window is disabled");
  return *info;
}

// Success means that the message was accepted for the window, not that its program has handled it.
nb::Status Posted(desktop::Connection& connection, uint32_t hwnd, uint32_t message,
                  uint64_t wparam) {
  nb::Result<desktop::Empty> posted =
      connection.Call(desktop::PostMessageRequest{hwnd, message, wparam, 0}, kCallLimit);
  if (!posted.ok())
    return posted.error();
  return nb::Ok();
}

// A top-level window is activated, a control gets the focus; the caller must know which it has.
nb::Status Focused(desktop::Connection& connection, uint32_t hwnd, bool top_level) {
  nb::Result<desktop::ValueReply> done =
      top_level ? connection.Call(desktop::SetActiveRequest{hwnd}, kCallLimit)
                : connection.Call(desktop::SetFocusRequest{hwnd}, kCallLimit);
  if (!done.ok())
    return done.error();
  return nb::Ok();
}

// A click as a person's: the window comes forward; a button is pressed (check boxes and option
// buttons change as their program decides), a text box or list takes the focus.
nb::Status Click(desktop::Connection& connection, Reader& reader, uint32_t hwnd) {
  nb::Result<desktop::WindowInfo> info = Actionable(reader, hwnd);
  if (!info.ok())
    return info.error();
  // With no parent it is a top-level window, and the click does no more than bring it forward.
  if (info->parent == 0)
    return Focused(connection, hwnd, true);
  const bool button = IsClass(*info, "Button");
  if (button && (info->style & kStyleTypeMask) == kButtonGroupBox)
    return nb::Ok();  // a frame holds controls; a click on it does nothing
  // The focus moves before the button is pressed, as with a real click, and a failure here cancels
  // the press. Other classes, such as a label, fall through and report success with no request
  // sent.
  if (button || IsClass(*info, "Edit") || IsClass(*info, "ListBox") || IsClass(*info, "ComboBox")) {
    if (nb::Status focused = Focused(connection, hwnd, false); !focused.ok())
      return focused;
  }
  if (button)
    return Posted(connection, hwnd, wnd::kBmClick, 0);
  return nb::Ok();
}

// A menu item chosen: the form gets the item's command, which opens the menus on the way.
nb::Status Menu(desktop::Connection& connection, Reader& reader, uint32_t hwnd) {
  nb::Result<desktop::WindowInfo> item = Actionable(reader, hwnd);
  if (!item.ok())
    return item.error();
  if (!IsClass(*item, "#32768"))
    return InputError(kErrNotNow, "the window is not a menu item");
  if ((item->style & wnd::kMfSeparator) != 0)
    return InputError(kErrNotNow, "the menu item is a separator");
  // Items can sit inside other items, so this climbs through the parents until the first window
  // that is not of the menu class. For an item under "Recent" under "File" it passes both menus
  // and stops at the form. The step limit ends the climb even if the parent links form a loop.
  uint32_t form = item->parent;
  for (int depth = 0; form != 0 && depth < kMaxDepth; ++depth) {
    const std::optional<desktop::WindowInfo> up = reader.Info(form);
    if (!up)
      return InputError(kErrNoWindow, "the menu's window went away");
    if (!IsClass(*up, "#32768"))
      break;
    form = up->parent;
  }
  if (form == 0)
    return InputError(kErrNoWindow, "the menu has no window");
  // The command goes to the form and not to the item's own window; the identifier in wparam tells
  // the form which item was chosen.
  return Posted(connection, form, wnd::kWmCommand, item->control_id);
}

nb::Status Select(desktop::Connection& connection, Reader& reader, const Input& input) {
  nb::Result<desktop::WindowInfo> info = Actionable(reader, input.hwnd);
  if (!info.ok())
    return info.error();
  const bool combo = IsClass(*info, "ComboBox");
  if (!combo && !IsClass(*info, "ListBox"))
    return InputError(kErrNotNow, "the window is not a list");
  // The contents are read afresh, because the list may have changed since the person saw it. With
  // three items the indexes 0 to 2 pass; a negative one is refused before the cast to an unsigned
  // size.
  const std::optional<desktop::WindowContent> content = reader.Content(input.hwnd);
  if (!content || content->kind != desktop::kContentList || input.index < 0 ||
      static_cast<std::size_t>(input.index) >= content->items.size())
    return InputError(kErrBadInput, "no such item in the list");
  if (nb::Status focused = Focused(connection, input.hwnd, false); !focused.ok())
    return focused;
  // Combo boxes and list boxes have different messages for the same act; both take the index in
  // wparam.
  return Posted(connection, input.hwnd, combo ? wnd::kCbSetCurSel : wnd::kLbSetCurSel,
                static_cast<uint64_t>(input.index));
}

nb::Status Keys(desktop::Connection& connection, const Input& input) {
  // The whole text is parsed before anything is sent, so a mistake near its end does not leave the
  // first half typed.
  nb::Result<std::vector<nb::keys::KeyEvent>> events = nb::keys::ParseSendKeys(input.keys);
  if (!events.ok())
    return InputError(kErrBadInput, "bad keys: " + events.error().description);
  if (events->empty())
    return nb::Ok();
  // Counts key events, not characters of the text: 4096 pass, 4097 are refused as a whole.
  if (events->size() > 4096)
    return InputError(kErrBadInput, "too many keys at once");
  // All strokes travel in one request, in the order parsed. No window is named in it, so
  // input.hwnd plays no part.
  desktop::SendKeysRequest request;
  for (const nb::keys::KeyEvent& event : events.value()) {
    request.keys.push_back(
        desktop::KeyStroke{event.vk, event.down, static_cast<uint8_t>(event.character)});
  }
  nb::Result<desktop::ValueReply> sent = connection.Call(request, kCallLimit);
  if (!sent.ok())
    return sent.error();
  return nb::Ok();
}

}  // namespace

nb::Result<DesktopState> ReadDesktop(desktop::Connection& connection) {
  Reader reader(connection);
  DesktopState state;
  nb::Result<desktop::HandleListReply> tops =
      connection.Call(desktop::ListWindowsRequest{0}, kCallLimit);
  // Returned as an error and not as an empty state, which Diff would report as every window gone.
  if (!tops.ok())
    return tops.error();
  for (uint32_t top : tops->handles) {
    // Keeps the order in which the desktop listed them and leaves out the windows that Add
    // refused.
    if (reader.Add(top, 0, state))
      state.tops.push_back(top);
  }
  nb::Result<desktop::FocusStateReply> focus =
      connection.Call(desktop::GetFocusStateRequest{}, kCallLimit);
  if (!focus.ok())
    return focus.error();
  state.focus = focus->focus;
  state.active = focus->active;
  // The Reader hides failed calls, so a connection lost during the walk would pass for a desktop
  // with fewer windows. This check turns it into an error and discards the partial state.
  if (connection.broken())
    return nb::RtError{desktop::kErrNotConnected, "the desktop went away"};
  // deskview has no windows: the events the desktop sends it are not its business.
  while (connection.PopEvent()) {
  }
  return state;
}

std::string StateJson(const DesktopState& state) {
  std::string out = "{\"windows\":[";
  bool first = true;
  for (const auto& [hwnd, record] : state.windows) {
    // The records are finished JSON and go in as they are; escaping them again would corrupt them.
    out += (first ? "" : ",") + record;
    first = false;
  }
  return out + "],\"tops\":" + HandleList(state.tops) + ",\"focus\":" + Number(state.focus) +
         ",\"active\":" + Number(state.active) + "}";
}

// New and changed windows come first, then the gone ones, then the top-level order and the focus,
// so a receiver applying them in turn knows a window before a later change mentions it. Equal
// states give an empty vector.
std::vector<Change> Diff(const DesktopState& before, const DesktopState& after) {
  std::vector<Change> changes;
  for (const auto& [hwnd, record] : after.windows) {
    const auto old = before.windows.find(hwnd);
    // Any difference in the text counts, and the complete record is sent, not the field that
    // changed.
    if (old == before.windows.end() || old->second != record)
      changes.push_back({"window", record});
  }
  for (const auto& [hwnd, record] : before.windows) {
    if (after.windows.count(hwnd) == 0)
      changes.push_back({"gone", "{\"hwnd\":" + Number(hwnd) + "}"});
  }
  // Vectors compare in order, so restacking alone counts: {1,2} to {2,1} is a change.
  if (before.tops != after.tops)
    changes.push_back({"tops", "{\"tops\":" + HandleList(after.tops) + "}"});
  if (before.focus != after.focus || before.active != after.active)
    changes.push_back({"focus", "{\"focus\":" + Number(after.focus) +
                                    ",\"active\":" + Number(after.active) + "}"});
  return changes;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else if (byte >= 0x80) {
      // Bytes from 0x80 up are taken as the code points of the same number and written as two
      // UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string FromUtf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    // The lead byte gives the length of the sequence. A stray continuation byte (0x80 to 0xBF)
    // gets length 1, which the next test does not accept as whole.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    uint32_t code = length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    bool whole = length > 1 && i + length <= text.size();
    // Each following byte must look like 10xxxxxx and adds six bits: 0xC3 0xA9 gives 3, then 3 *
    // 64 + 0x29 = 0xE9. The loop stops at the first byte that does not fit.
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // A code above 0xFF has no single byte, and one below 0x80 was written longer than needed;
    // both become "?".
    out += whole && code >= 0x80 && code <= 0xFF ? static_cast<char>(code) : '?';
    // A whole sequence is skipped as one, so the three bytes of a euro sign give a single "?". A
    // broken one gives up just its first byte, so 0xE2 followed by "A" gives "?A".
    i += whole ? length : 1;
  }
  return out;
}

nb::Status Act(desktop::Connection& connection, const Input& input) {
  Reader reader(connection);
  nb::Status done = nb::Ok();
  // Tested before the handle, because keys go to the focus and need no window; the remaining
  // actions are refused without one.
  if (input.action == "keys")
    done = Keys(connection, input);
  else if (input.hwnd == 0)
    done = InputError(kErrBadInput, "which window?");
  else if (input.action == "click")
    done = Click(connection, reader, input.hwnd);
  else if (input.action == "activate")
    done = Focused(connection, input.hwnd, true);
  else if (input.action == "menu")
    done = Menu(connection, reader, input.hwnd);
  else if (input.action == "select")
    done = Select(connection, reader, input);
  else
    done = InputError(kErrBadInput, "unknown action");
  // The branches above store their result instead of returning, so the queue is emptied after a
  // failed action too.
  while (connection.PopEvent()) {
  }
  return done;
}

}  // namespace deskview
