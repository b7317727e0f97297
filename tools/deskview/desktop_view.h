// deskview's side of the desktop: reading what a person would see (the visible top-level windows,
// their visible controls with contents, the focus) as JSON records, the changes between two
// readings as small events, and a person's clicks, menu choices, selections and keys turned into
// the desktop's requests. Everything here runs on the one thread that owns the connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/desktop/client.h"

namespace deskview {

// One reading of the desktop. windows: each shown window's record as JSON text, by handle.
struct DesktopState {
  std::map<uint32_t, std::string> windows;
  std::vector<uint32_t> tops;  // visible top-level windows, topmost first
  uint32_t focus = 0;
  uint32_t active = 0;
};

// Reads the desktop. Windows that go away while it reads are left out; an error only when the
// connection broke.
nb::Result<DesktopState> ReadDesktop(nb::desktop::Connection& connection);

// The whole state as one JSON object: {"windows":[...],"tops":[...],"focus":F,"active":A}.
std::string StateJson(const DesktopState& state);

// A change: the event's name and its JSON data.
struct Change {
  std::string event;  // "window" (new or changed record), "gone", "tops", "focus"
  std::string data;
};
std::vector<Change> Diff(const DesktopState& before, const DesktopState& after);

// Text of the desktop (single-byte) as a JSON string literal: quoted, escaped, bytes above 127
// as the Latin-1 characters they stand for.
std::string JsonString(std::string_view text);

// What a person does on the page.
struct Input {
  std::string action;  // "click", "menu", "select", "keys", "activate"
  uint32_t hwnd = 0;
  int32_t index = -1;  // select: the item
  std::string keys;    // keys: send-keys text
};

// Carries out the input: errors are 400 usage (kErrBadInput), 404 window gone or hidden, 409
// disabled or not that kind of control (kErrNotNow), or the desktop's.
inline constexpr int kErrBadInput = 400;
inline constexpr int kErrNoWindow = 404;
inline constexpr int kErrNotNow = 409;
[[nodiscard]] nb::Status Act(nb::desktop::Connection& connection, const Input& input);

// The browser's text (UTF-8) as the desktop's single-byte text: characters above U+00FF and
// broken sequences become "?".
std::string FromUtf8(std::string_view text);

}  // namespace deskview
