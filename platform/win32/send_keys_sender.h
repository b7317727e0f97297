// The send-keys sender: text in the send-keys notation (platform/keys/send_keys.h) typed on the
// desktop. The events go to the desktop in order, and each is delivered to the window that has
// the focus when it arrives there (so a Tab that moves the focus counts for the keys after it).
// This is the runtime's SendKeys statement.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/keys/send_keys.h"

namespace nb::win32 {

// Parses text and sends its key events. Without wait it returns once the desktop has queued
// them; with wait, once every event has been handled by the window it went to (this process's
// own messages are dispatched meanwhile, so keys for its own windows work too).
// Errors: the parser's error 5 for malformed text (nothing is sent); 2250 without a desktop;
// 1460 when waiting and a key was not handled in time (the focused window's process did not
// answer; the desktop gives each key 2 s). A text of more than kKeyEventsPerRequest events goes
// in parts; one of more than kMaxUnwaitedEvents has each part waited for, so that it never floods
// the desktop's queue. When a part fails, the rest is not sent and the keys the sent parts left
// down (an Alt whose key-up was in a later part) are let go.
Status SendKeys(std::string_view text, bool wait);

// Sends events already parsed, as SendKeys does.
Status SendKeyEvents(const std::vector<keys::KeyEvent>& events, bool wait);

inline constexpr std::size_t kKeyEventsPerRequest = 4096;
inline constexpr std::size_t kMaxUnwaitedEvents = 50000;

}  // namespace nb::win32
