// Virtual-key codes with the old platform's numbers, the keys of a US keyboard layout for each
// character the send-keys notation can type, and readable key names for diagnostics.
//
// US layout: letters a-z are the keys 'A'-'Z' (65-90), upper case with Shift; digits are '0'-'9'
// (48-57), with Shift ) ! @ # $ % ^ & * ( ; space is the space bar (32); the punctuation keys:
//   186 ; :    187 = +    188 , <    189 - _    190 . >    191 / ?
//   192 ` ~    219 [ {    220 \ |    221 ] }    222 ' "
// (unshifted, then shifted). Bytes 128-255 have no key on that layout: they are typed as a
// "packet" key (231), which carries the character itself and needs no Shift.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nb::keys {

enum VirtualKey : uint8_t {
  kVkBack = 8,
  kVkTab = 9,
  kVkReturn = 13,
  kVkShift = 16,
  kVkControl = 17,
  kVkMenu = 18,  // Alt
  kVkPause = 19,
  kVkCapital = 20,
  kVkEscape = 27,
  kVkSpace = 32,
  kVkPrior = 33,  // Page Up
  kVkNext = 34,   // Page Down
  kVkEnd = 35,
  kVkHome = 36,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVkSnapshot = 44,  // Print Screen
  kVkInsert = 45,
  kVkDelete = 46,
  kVkHelp = 47,
  kVk0 = 48,  // '0'..'9' are 48..57
  kVkA = 65,  // 'A'..'Z' are 65..90
  kVkMultiply = 106,
  kVkAdd = 107,
  kVkSubtract = 109,
  kVkDivide = 111,
  kVkF1 = 112,  // F1..F16 are 112..127
  kVkF16 = 127,
  kVkNumLock = 144,
  kVkScroll = 145,
  kVkOem1 = 186,       // ; :
  kVkOemPlus = 187,    // = +
  kVkOemComma = 188,   // , <
  kVkOemMinus = 189,   // - _
  kVkOemPeriod = 190,  // . >
  kVkOem2 = 191,       // / ?
  kVkOem3 = 192,       // ` ~
  kVkOem4 = 219,       // [ {
  kVkOem5 = 220,       // \ |
  kVkOem6 = 221,       // ] }
  kVkOem7 = 222,       // ' "
  kVkPacket = 231,     // a character without a key of its own
};

// A key and the characters its key-down types without and with Shift (0: none).
struct Key {
  uint8_t vk = 0;
  char plain = 0;
  char shifted = 0;
};

// The key that types a character, and whether Shift is needed for it; nullopt for control
// characters (0-31 and 127), which no key types.
struct KeyForCharacter {
  Key key;
  bool needs_shift = false;
};
std::optional<KeyForCharacter> KeyTypingCharacter(char c);

// The key of a braced send-keys name, compared ignoring case: BACKSPACE BS BKSP BREAK (the
// Pause/Break key, 19) CAPSLOCK DELETE DEL DOWN END ENTER ESC HELP HOME INSERT INS LEFT NUMLOCK
// PGDN PGUP PRTSC RIGHT SCROLLLOCK TAB UP F1-F16 ADD SUBTRACT MULTIPLY DIVIDE. Enter, Tab,
// Backspace and Esc type CR, TAB, BS and ESC, the keypad keys + - * /, as the old platform's
// key translation did. nullopt for any other name.
std::optional<Key> NamedKey(std::string_view name);

// The key of a name for holding keys down (automation's key-down/key-up): every name NamedKey
// knows, SHIFT, CTRL/CONTROL, ALT/MENU, SPACE, and a single character's key.
std::optional<Key> KeyByName(std::string_view name);

// A readable name of a key code: "Shift", "Enter", "F5", "A", "7", ";" for the punctuation
// keys (their unshifted character), "VK200" for codes without a name.
std::string KeyName(uint8_t vk);

}  // namespace nb::keys
