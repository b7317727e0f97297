// The US keyboard layout for typed characters and the table of named keys.
#include "platform/keys/key_codes.h"

#include <array>

#include "platform/base/ansi.h"

namespace nb::keys {
namespace {

// The punctuation keys: code, unshifted and shifted character.
constexpr std::array<Key, 11> kPunctuationKeys = {{
    {kVkOem1, ';', ':'},
    {kVkOemPlus, '=', '+'},
    {kVkOemComma, ',', '<'},
    {kVkOemMinus, '-', '_'},
    {kVkOemPeriod, '.', '>'},
    {kVkOem2, '/', '?'},
    {kVkOem3, '`', '~'},
    {kVkOem4, '[', '{'},
    {kVkOem5, '\\', '|'},
    {kVkOem6, ']', '}'},
    {kVkOem7, '\'', '"'},
}};

// The digit keys' shifted characters, for '0'..'9'.
constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";

// A key whose two characters are 0 types nothing.
struct NamedKeyEntry {
  std::string_view name;
  Key key;
};

// The order matters. KeyName takes the first entry with a code, so BACKSPACE must stand before BS
// and BKSP. SPACE and ESCAPE must stay last, because kSendKeysNameCount cuts them off; a new
// send-keys name goes before them and raises that count as well as the array size.
constexpr std::array<NamedKeyEntry, 30> kNamedKeys = {{
    {"BACKSPACE", {kVkBack, '\b', '\b'}},
    {"BS", {kVkBack, '\b', '\b'}},
    {"BKSP", {kVkBack, '\b', '\b'}},
    {"BREAK", {kVkPause, 0, 0}},
    {"CAPSLOCK", {kVkCapital, 0, 0}},
    {"DELETE", {kVkDelete, 0, 0}},
    {"DEL", {kVkDelete, 0, 0}},
    {"DOWN", {kVkDown, 0, 0}},
    {"END", {kVkEnd, 0, 0}},
    {"ENTER", {kVkReturn, '\r', '\r'}},
    {"ESC", {kVkEscape, '\x1b', '\x1b'}},
    {"HELP", {kVkHelp, 0, 0}},
    {"HOME", {kVkHome, 0, 0}},
    {"INSERT", {kVkInsert, 0, 0}},
    {"INS", {kVkInsert, 0, 0}},
    {"LEFT", {kVkLeft, 0, 0}},
    {"NUMLOCK", {kVkNumLock, 0, 0}},
    {"PGDN", {kVkNext, 0, 0}},
    {"PGUP", {kVkPrior, 0, 0}},
    {"PRTSC", {kVkSnapshot, 0, 0}},
    {"RIGHT", {kVkRight, 0, 0}},
    {"SCROLLLOCK", {kVkScroll, 0, 0}},
    {"TAB", {kVkTab, '\t', '\t'}},
    {"UP", {kVkUp, 0, 0}},
    {"ADD", {kVkAdd, '+', '+'}},
    {"SUBTRACT", {kVkSubtract, '-', '-'}},
    {"MULTIPLY", {kVkMultiply, '*', '*'}},
    {"DIVIDE", {kVkDivide, '/', '/'}},
    {"SPACE", {kVkSpace, ' ', ' '}},          // only for KeyByName; see NamedKey
    {"ESCAPE", {kVkEscape, '\x1b', '\x1b'}},  // only for KeyByName
}};

// Entries past this index are names for holding keys, not send-keys names.
constexpr std::size_t kSendKeysNameCount = 28;

// F1..F16.
std::optional<Key> FunctionKey(std::string_view name) {
  // At most two digits can follow the F, so the number below cannot overflow.
  if (name.size() < 2 || name.size() > 3 || AsciiUpper(name[0]) != 'F')
    return std::nullopt;
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9')
      return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // Refuses a leading zero, so "F1" is a key but "F01" is not. "F16" gives kVkF1 + 15.
  if (name[1] == '0' || number < 1 || number > 16)
    return std::nullopt;
  return Key{static_cast<uint8_t>(kVkF1 + number - 1), 0, 0};
}

// Searches the first table_size entries without regard to case, then tries the function keys,
// which are therefore known to both callers. The size must not exceed the table's.
std::optional<Key> LookUpName(std::string_view name, std::size_t table_size) {
  for (std::size_t i = 0; i < table_size; ++i) {
    if (EqualsNoCase(kNamedKeys[i].name, name))
      return kNamedKeys[i].key;
  }
  return FunctionKey(name);
}

}  // namespace

// Finds the key and whether Shift must be held. Control characters, such as '\r', have no key here
// and give nothing; they are reached through the named keys.
std::optional<KeyForCharacter> KeyTypingCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes outside ASCII have no place in this layout; the packet key carries the character itself,
  // without Shift.
  if (byte >= 128)
    return KeyForCharacter{{kVkPacket, c, c}, false};
  if (c >= 'a' && c <= 'z') {
    const char upper = AsciiUpper(c);
    // A letter key's code is its capital letter, so 'a' and 'A' give the same key and differ only
    // in Shift.
    return KeyForCharacter{{static_cast<uint8_t>(upper), c, upper}, false};
  }
  if (c >= 'A' && c <= 'Z')
    return KeyForCharacter{{static_cast<uint8_t>(c), AsciiLower(c), c}, true};
  if (c >= '0' && c <= '9') {
    const auto digit = static_cast<std::size_t>(c - '0');
    return KeyForCharacter{{static_cast<uint8_t>(c), c, kShiftedDigits[digit]}, false};
  }
  // The position in the string is the digit: '!' is at 1, so it is the key '1' with Shift.
  const std::size_t shifted_digit = kShiftedDigits.find(c);
  if (shifted_digit != std::string_view::npos) {
    const char digit = static_cast<char>('0' + shifted_digit);
    return KeyForCharacter{{static_cast<uint8_t>(digit), digit, c}, true};
  }
  if (c == ' ')
    return KeyForCharacter{{kVkSpace, ' ', ' '}, false};
  for (const Key& key : kPunctuationKeys) {
    if (key.plain == c)
      return KeyForCharacter{key, false};
    if (key.shifted == c)
      return KeyForCharacter{key, true};
  }
  return std::nullopt;
}

// Leaves out the last two entries: "ESC" is found here, "ESCAPE" is not.
std::optional<Key> NamedKey(std::string_view name) {
  return LookUpName(name, kSendKeysNameCount);
}

// A single character is tried as a typed one first, so "+" means the punctuation key and not ADD.
// Whether it needs Shift is dropped: "a" and "A" name the same key, and "!" names the key '1'.
std::optional<Key> KeyByName(std::string_view name) {
  if (name.size() == 1) {
    std::optional<KeyForCharacter> typed = KeyTypingCharacter(name[0]);
    if (typed)
      return typed->key;
  }
  if (EqualsNoCase(name, "SHIFT"))
    return Key{kVkShift, 0, 0};
  if (EqualsNoCase(name, "CTRL") || EqualsNoCase(name, "CONTROL"))
    return Key{kVkControl, 0, 0};
  if (EqualsNoCase(name, "ALT") || EqualsNoCase(name, "MENU"))
    return Key{kVkMenu, 0, 0};
  return LookUpName(name, kNamedKeys.size());
}

// Gives every code some text, so it can be used on events of unknown keys.
std::string KeyName(uint8_t vk) {
  switch (vk) {
    case kVkShift:
      return "Shift";
    case kVkControl:
      return "Ctrl";
    case kVkMenu:
      return "Alt";
    case kVkSpace:
      return "Space";
    case kVkPacket:
      return "Packet";
    default:
      break;
  }
  // These codes equal the ASCII characters, so the code itself is the name.
  if ((vk >= kVkA && vk <= 'Z') || (vk >= kVk0 && vk <= '9'))
    return std::string(1, static_cast<char>(vk));
  if (vk >= kVkF1 && vk <= kVkF16)
    return std::string("F").append(std::to_string(vk - kVkF1 + 1));
  for (const Key& key : kPunctuationKeys) {
    if (key.vk == vk)
      return std::string(1, key.plain);
  }
  // Where names share a code the first wins, with only its first letter kept large: kVkBack gives
  // "Backspace", kVkNext gives "Pgdn".
  for (std::size_t i = 0; i < kSendKeysNameCount; ++i) {
    if (kNamedKeys[i].key.vk == vk) {
      const std::string_view name = kNamedKeys[i].name;
      return std::string(1, name[0]).append(AsciiLower(name.substr(1)));
    }
  }
  // Codes without a name are written in decimal, 200 as "VK200".
  return "VK" + std::to_string(vk);
}

}  // namespace nb::keys
