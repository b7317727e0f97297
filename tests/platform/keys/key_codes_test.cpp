// The US layout table and the key names: every printable character has exactly one key and
// Shift state, and names for holding keys cover the modifiers.
#include "platform/keys/key_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace nb::keys {
namespace {

// Looks keys up from both ends: characters and names are turned into keys, and key codes are
// turned back into names. KeyTypingCharacter is swept over codes 32 to 126 and then sampled
// against fixed codes, KeyByName is set against the narrower NamedKey, and KeyName is checked
// last. The tests share no state, so their order does not matter.
TEST(KeyCodes, PrintableCharactersMapOneToOneOntoKeyAndShift) {
  std::set<std::pair<uint8_t, bool>> seen;
  for (int code = 32; code < 127; ++code) {
    const char c = static_cast<char>(code);
    std::optional<KeyForCharacter> typed = KeyTypingCharacter(c);
    ASSERT_TRUE(typed.has_value()) << code;
    EXPECT_EQ(typed->needs_shift ? typed->key.shifted : typed->key.plain, c) << code;
    // The pair has to be new: 'a' and 'A' share key 65 and differ only in the Shift flag, so both
    // go in.
    EXPECT_TRUE(seen.insert({typed->key.vk, typed->needs_shift}).second)
        << "two characters on key " << int{typed->key.vk} << " for '" << c << "'";
  }
}

TEST(KeyCodes, LayoutSamples) {
  struct Case {
    char c;
    uint8_t vk;
    bool shift;
  };
  // The last entry lies outside the US layout and still gets a key, 231, without Shift.
  const Case cases[] = {
      {'a', 65, false}, {'Z', 90, true},      {'0', 48, false},   {')', 48, true},
      {'@', 50, true},  {' ', 32, false},     {';', 186, false},  {'+', 187, true},
      {'<', 188, true}, {'_', 189, true},     {'.', 190, false},  {'?', 191, true},
      {'~', 192, true}, {'{', 219, true},     {'\\', 220, false}, {'}', 221, true},
      {'"', 222, true}, {'\xE9', 231, false},
  };
  for (const Case& c : cases) {
    std::optional<KeyForCharacter> typed = KeyTypingCharacter(c.c);
    ASSERT_TRUE(typed.has_value()) << c.c;
    EXPECT_EQ(typed->key.vk, c.vk) << c.c;
    EXPECT_EQ(typed->needs_shift, c.shift) << c.c;
  }
  for (char control : {'\0', '\n', '\x1f', '\x7f'})
    EXPECT_FALSE(KeyTypingCharacter(control).has_value()) << int{control};
}

TEST(KeyCodes, NamesForHoldingKeys) {
  // A one-character name gives only the key, not its Shift state: "%" is typed with Shift+5, so
  // the answer is 53, the code of '5'.
  const std::pair<const char*, uint8_t> cases[] = {
      {"shift", kVkShift},
      {"CTRL", kVkControl},
      {"Control", kVkControl},
      {"alt", kVkMenu},
      {"MENU", kVkMenu},
      {"space", kVkSpace},
      {"escape", kVkEscape},
      {"esc", kVkEscape},
      {"f12", 123},
      {"a", 65},
      {"%", 53},
      {"pgdn", kVkNext},
  };
  for (const auto& [name, vk] : cases) {
    std::optional<Key> key = KeyByName(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(key->vk, vk) << name;
  }
  EXPECT_FALSE(KeyByName("bogus").has_value());
  EXPECT_FALSE(KeyByName("").has_value());
  // Send-keys braces know neither the modifiers nor the holding-only names.
  for (const char* name : {"SHIFT", "CTRL", "ALT", "SPACE", "ESCAPE"})
    EXPECT_FALSE(NamedKey(name).has_value()) << name;
}

TEST(KeyCodes, KeyNames) {
  EXPECT_EQ(KeyName(kVkMenu), "Alt");
  EXPECT_EQ(KeyName(kVkReturn), "Enter");
  EXPECT_EQ(KeyName(kVkNext), "Pgdn");
  // F-keys have consecutive codes, so F1 plus 15 is F16.
  EXPECT_EQ(KeyName(kVkF1 + 15), "F16");
  EXPECT_EQ(KeyName('Q'), "Q");
  EXPECT_EQ(KeyName(kVkOem1), ";");
  // A code with no name falls back to "VK" and its decimal number.
  EXPECT_EQ(KeyName(0), "VK0");
}

}  // namespace
}  // namespace nb::keys
