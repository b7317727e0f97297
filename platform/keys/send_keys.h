// The send-keys notation: text such as "%fc", "+{LEFT 3}" or "Name~" turned into the key
// events that type it (key-down and key-up, in order). Pure: no I/O; the desktop delivers the
// events to the focused window.
//
// The notation:
//   - A plain character is its key (US layout, platform/keys/key_codes.h); Shift is pressed
//     around it for upper-case letters and shifted punctuation unless Shift is held already.
//   - "+", "^", "%" hold Shift, Ctrl, Alt for the next key, named key or parenthesised group:
//     "+EC" shifts only E, "+(EC)" both; "^+a" holds Ctrl and Shift (pressed in the order
//     written, released in reverse). A modifier already held (by a group or an earlier
//     modifier) is not pressed again. A group without a modifier, "(ab)", just groups.
//     Groups nest.
//   - "~" is Enter. Newlines in the text are Enter too ("\r\n" counts once), a tab character is
//     Tab.
//   - Braces: a named key ({ENTER}, {f5}: names ignore case, see NamedKey), or one character
//     taken literally ({+} {^} {%} {~} {(} {)} {[} {]} {{} {}} {h}). "[" and "]" have no meaning
//     to the notation and may also stand unbraced.
//   - A repeat count after one space: {LEFT 42}, {h 10}, {} 3}; 0 to kMaxRepeatCount decimal
//     digits. A modifier before a repeated key holds it over all repetitions.
//   - Bytes 128-255 are typed as packet keys (key_codes.h); other control characters are
//     errors.
//   - The character on a key-down is what the old platform's key translation would hand the
//     window as a character message: 0 while Ctrl or Alt is held (those act on the key codes:
//     menus, accelerators). The Caps Lock toggle is not modelled.
//   - PRTSC is parsed; the old platform could not deliver it to an application, and neither
//     need the desktop.
// Malformed text is run-time error 5 (invalid procedure call): an unknown name ({BOGUS}),
// an unclosed or stray brace or parenthesis, an empty brace pair, a modifier with no key after
// it, a bad or too large repeat count, a control character, or more than kMaxKeyPresses key
// presses in all. The description adds what and where (1-based position in the text); callers
// that show the runtime's standard text use MakeRtError(error.code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::keys {

inline constexpr int kMaxRepeatCount = 10000;
// Bound on the keys one text may press (a repeat count counts each repetition), so that a
// configured text cannot make the desktop deliver millions of events.
inline constexpr std::size_t kMaxKeyPresses = 100000;

struct KeyEvent {
  uint8_t vk = 0;      // virtual-key code (key_codes.h)
  bool down = false;   // key-down, else key-up
  char character = 0;  // on key-downs: the character typed; 0 for none

  bool operator==(const KeyEvent&) const = default;
};

// The events that type text; every key pressed is released again, each before the text ends.
Result<std::vector<KeyEvent>> ParseSendKeys(std::string_view text);

// A readable form of events for diagnostics and test failures: one token per event, "+" for a
// down, "-" for an up, the key's name, and the typed character in quotes ('\r' style escapes
// for control characters, \xNN for bytes 128-255): "+Shift +A'A' -A -Shift".
std::string DescribeKeyEvents(const std::vector<KeyEvent>& events);

// The characters a text types, in order (the non-zero characters of its key-downs); the
// parse error for malformed text.
Result<std::string> TypedCharacters(std::string_view text);

}  // namespace nb::keys
