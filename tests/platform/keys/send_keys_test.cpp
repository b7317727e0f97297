// Send-keys parsing: the notation's elements as tables of texts and the events they give,
// every kind of malformed text, and the balance of downs and ups.
#include "platform/keys/send_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/keys/key_codes.h"

namespace nb::keys {
namespace {

// Feeds texts in the send-keys notation to ParseSendKeys and compares the events with a readable
// form. In that form "+A'a'" is key A going down and typing 'a', and "-A" is its release. The
// tables of good texts go through ExpectEvents, which also runs ExpectBalanced on each result, so
// a wrong press order and a key left down are both caught. Malformed texts must give
// kErrInvalidCall and name a position. The later tests check TypedCharacters, which keeps only the
// typed characters, and DescribeKeyEvents itself.
struct EventsCase {
  std::string text;
  std::string events;  // DescribeKeyEvents of the result
};

// Every key pressed is released later, nothing is pressed twice, nothing stays down.
void ExpectBalanced(const std::vector<KeyEvent>& events, const std::string& text) {
  // Looking up a key not seen before adds it as false, so every key starts out up.
  std::map<uint8_t, bool> down;
  for (const KeyEvent& event : events) {
    if (event.down) {
      EXPECT_FALSE(down[event.vk]) << text << ": pressed twice: " << KeyName(event.vk);
      down[event.vk] = true;
    } else {
      EXPECT_TRUE(down[event.vk]) << text << ": released while up: " << KeyName(event.vk);
      down[event.vk] = false;
      // Only a press carries a character; a release must have 0.
      EXPECT_EQ(event.character, 0) << text;
    }
  }
  // By the end each key touched must be up again, modifiers included, or it would stay held for
  // whatever is typed next.
  for (const auto& [vk, is_down] : down)
    EXPECT_FALSE(is_down) << text << ": left down: " << KeyName(vk);
}

// The ASSERT here leaves only this helper: the first text that fails to parse ends its table,
// while a wrong event list is reported and the loop goes on.
void ExpectEvents(const std::vector<EventsCase>& cases) {
  for (const EventsCase& c : cases) {
    Result<std::vector<KeyEvent>> events = ParseSendKeys(c.text);
    ASSERT_TRUE(events.ok()) << c.text << ": " << events.error().description;
    EXPECT_EQ(DescribeKeyEvents(*events), c.events) << "text: " << c.text;
    ExpectBalanced(*events, c.text);
  }
}

TEST(SendKeys, PlainCharactersAndImplicitShift) {
  // A character that needs Shift brings its own Shift press and release, even next to another one,
  // and the space is a key like the others. The empty text gives no events and is not an error.
  ExpectEvents({
      {"", ""},
      {"a", "+A'a' -A"},
      {"A", "+Shift +A'A' -A -Shift"},
      {"aB", "+A'a' -A +Shift +B'B' -B -Shift"},
      {"1!", "+1'1' -1 +Shift +1'!' -1 -Shift"},
      {"a b", "+A'a' -A +Space' ' -Space +B'b' -B"},
      {":", "+Shift +;':' -; -Shift"},
      {"\"", "+Shift +''\"' -' -Shift"},      // the quote key, typing a double quote
      {"[x]", "+['[' -[ +X'x' -X +]']' -]"},  // brackets need no braces here
      {"\xE9", "+Packet'\\xE9' -Packet"},
  });
}

TEST(SendKeys, Modifiers) {
  // A prefix covers only the next element, so in "+ec" the c is typed without Shift. Prefixes go
  // down in the order written and come up in reverse. A Shift already held is not pressed again,
  // as "+A" and "++a" show. With Ctrl or Alt down the key carries no character, so "^~" gives a
  // bare Enter, and "^A" still adds Shift for the capital.
  ExpectEvents({
      {"+a", "+Shift +A'A' -A -Shift"},
      {"+A", "+Shift +A'A' -A -Shift"},
      {"+1", "+Shift +1'!' -1 -Shift"},
      {"+ec", "+Shift +E'E' -E -Shift +C'c' -C"},
      {"+EC", "+Shift +E'E' -E -Shift +Shift +C'C' -C -Shift"},  // C is upper case itself
      {"^c", "+Ctrl +C -C -Ctrl"},
      {"^A", "+Ctrl +Shift +A -A -Shift -Ctrl"},
      {"%fc", "+Alt +F -F -Alt +C'c' -C"},
      {"%fx", "+Alt +F -F -Alt +X'x' -X"},
      {"% r", "+Alt +Space -Space -Alt +R'r' -R"},
      {"^+a", "+Ctrl +Shift +A -A -Shift -Ctrl"},
      {"+^a", "+Shift +Ctrl +A -A -Ctrl -Shift"},
      {"++a", "+Shift +A'A' -A -Shift"},
      {"^~", "+Ctrl +Enter -Enter -Ctrl"},
      {"^{F4}", "+Ctrl +F4 -F4 -Ctrl"},
      {"+{TAB}", "+Shift +Tab'\\t' -Tab -Shift"},
  });
}

TEST(SendKeys, Groups) {
  // Parentheses keep the modifier down over the whole group: "+(EC)" presses Shift once where
  // "+EC" presses it twice. A capital inside uses the Shift already held. In "+(a^(b)c)" Ctrl
  // covers only b, and c is again typed with Shift alone. An empty group still presses and
  // releases its modifier.
  ExpectEvents({
      {"+(EC)", "+Shift +E'E' -E +C'C' -C -Shift"},
      {"+(ec)x", "+Shift +E'E' -E +C'C' -C -Shift +X'x' -X"},
      {"(ab)", "+A'a' -A +B'b' -B"},
      {"+(a+b)", "+Shift +A'A' -A +B'B' -B -Shift"},
      {"+(aB)", "+Shift +A'A' -A +B'B' -B -Shift"},
      {"+(a^(b)c)", "+Shift +A'A' -A +Ctrl +B -B -Ctrl +C'C' -C -Shift"},
      {"%(fc)", "+Alt +F -F +C -C -Alt"},
      {"+()", "+Shift -Shift"},
      {"+({LEFT 2})", "+Shift +Left -Left +Left -Left -Shift"},
  });
}

TEST(SendKeys, EnterTabAndNewlines) {
  // A carriage return and line feed together make one Enter, while two carriage returns make two.
  ExpectEvents({
      {"~", "+Enter'\\r' -Enter"},
      {"a\nb", "+A'a' -A +Enter'\\r' -Enter +B'b' -B"},
      {"a\r\nb", "+A'a' -A +Enter'\\r' -Enter +B'b' -B"},
      {"\r\r", "+Enter'\\r' -Enter +Enter'\\r' -Enter"},
      {"\t", "+Tab'\\t' -Tab"},
  });
}

TEST(SendKeys, NamedKeysIgnoreCase) {
  // Several names may stand for one key, such as BACKSPACE, BS and bksp. Keys that type something
  // carry the character in their press, as ADD does with '+', while keys such as the arrows carry
  // none.
  ExpectEvents({
      {"{ENTER}", "+Enter'\\r' -Enter"},
      {"{enter}", "+Enter'\\r' -Enter"},
      {"{EnTeR}", "+Enter'\\r' -Enter"},
      {"{BACKSPACE}{BS}{bksp}",
       "+Backspace'\\b' -Backspace +Backspace'\\b' -Backspace +Backspace'\\b' -Backspace"},
      {"{BREAK}", "+Break -Break"},
      {"{CAPSLOCK}", "+Capslock -Capslock"},
      {"{DELETE}{del}", "+Delete -Delete +Delete -Delete"},
      {"{DOWN}{UP}{LEFT}{RIGHT}", "+Down -Down +Up -Up +Left -Left +Right -Right"},
      {"{END}{HOME}", "+End -End +Home -Home"},
      {"{ESC}", "+Esc'\\e' -Esc"},
      {"{HELP}", "+Help -Help"},
      {"{INSERT}{ins}", "+Insert -Insert +Insert -Insert"},
      {"{NUMLOCK}{SCROLLLOCK}", "+Numlock -Numlock +Scrolllock -Scrolllock"},
      {"{PGDN}{PGUP}", "+Pgdn -Pgdn +Pgup -Pgup"},
      {"{PRTSC}", "+Prtsc -Prtsc"},
      {"{TAB}", "+Tab'\\t' -Tab"},
      {"{F1}{f9}{F10}{F16}", "+F1 -F1 +F9 -F9 +F10 -F10 +F16 -F16"},
      {"{ADD}{SUBTRACT}{MULTIPLY}{DIVIDE}",
       "+Add'+' -Add +Subtract'-' -Subtract +Multiply'*' -Multiply +Divide'/' -Divide"},
  });
}

TEST(SendKeys, BracedLiterals) {
  // Braces take away a character's special meaning, so "{+}" types a plus, with the Shift its key
  // needs. In "{}}" the first closing brace is the literal and the second ends the element.
  ExpectEvents({
      {"{+}", "+Shift +='+' -= -Shift"},
      {"{^}", "+Shift +6'^' -6 -Shift"},
      {"{%}", "+Shift +5'%' -5 -Shift"},
      {"{~}", "+Shift +`'~' -` -Shift"},
      {"{(}{)}", "+Shift +9'(' -9 -Shift +Shift +0')' -0 -Shift"},
      {"{[}{]}", "+['[' -[ +]']' -]"},
      {"{{}", "+Shift +['{' -[ -Shift"},
      {"{}}", "+Shift +]'}' -] -Shift"},
      {"{h}", "+H'h' -H"},
      {"{ }", "+Space' ' -Space"},
  });
}

TEST(SendKeys, RepeatCounts) {
  // The character right after the opening brace is the key even when it is a brace or a space, so
  // "{  2}" is a space, a separator and the count 2. Repeating "H" presses Shift anew each time,
  // but a prefix outside the braces is held once over all repeats. Leading zeros are accepted, and
  // a count of 0 gives no events.
  ExpectEvents({
      {"{LEFT 3}", "+Left -Left +Left -Left +Left -Left"},
      {"{h 2}", "+H'h' -H +H'h' -H"},
      {"{H 2}", "+Shift +H'H' -H -Shift +Shift +H'H' -H -Shift"},
      {"{} 2}", "+Shift +]'}' -] -Shift +Shift +]'}' -] -Shift"},
      {"{{ 2}", "+Shift +['{' -[ -Shift +Shift +['{' -[ -Shift"},
      {"{  2}", "+Space' ' -Space +Space' ' -Space"},
      {"{enter 002}", "+Enter'\\r' -Enter +Enter'\\r' -Enter"},
      {"{a 0}", ""},
      {"+{LEFT 2}", "+Shift +Left -Left +Left -Left -Shift"},
  });
  Result<std::vector<KeyEvent>> longest = ParseSendKeys("{LEFT 10000}");
  ASSERT_TRUE(longest.ok());
  // 10000 is the highest count accepted, and each repeat is a press and a release, hence 20000
  // events.
  EXPECT_EQ(longest->size(), 20000u);
}

struct ErrorCase {
  std::string text;
  std::size_t position;  // 1-based, as the message says
};

TEST(SendKeys, MalformedTextIsInvalidCallSayingWhere) {
  // The position depends on the kind of mistake. An unknown name is reported where the name
  // starts, so "ab{Enterr}" gives 4, and a bad count where the count starts, so "{LEFT x}" gives
  // 7. An unclosed brace or parenthesis is reported at its opening: in "+(a(b)" the inner group is
  // closed, which leaves the outer one at 2. Modifiers with nothing to act on are reported at the
  // first of their run, so "x%+" gives 2. The text with a zero byte needs its length of 3, or the
  // string would end after the a.
  const std::vector<ErrorCase> cases = {
      {"{BOGUS}", 2},
      {"ab{Enterr}", 4},
      {"{F0}", 2},
      {"{F17}", 2},
      {"{F01}", 2},
      {"{SHIFT}", 2},  // modifiers are held with + ^ %, not named
      {"{LEFT 4 2}", 2},
      {"{", 1},
      {"{ENTER", 1},
      {"a{b", 2},
      {"}", 1},
      {"a}", 2},
      {"{}", 1},
      {"{}a}", 1},
      {"(", 1},
      {"a(b", 2},
      {"+(a(b)", 2},
      {")", 1},
      {"+(a))", 5},
      {"+", 1},
      {"a^", 2},
      {"^+", 1},
      {"x%+", 2},
      {"+)", 1},
      {"(+)", 2},
      {"{LEFT x}", 7},
      {"{LEFT }", 7},
      {"{LEFT -1}", 7},
      {"{LEFT 10001}", 7},
      {"{LEFT 99999999999999999999}", 7},
      {"{h 1x}", 4},
      {"a\x01", 2},
      {"\x7f", 1},
      {"{\x01}", 2},
      {std::string("a\0b", 3), 2},
  };
  for (const ErrorCase& c : cases) {
    Result<std::vector<KeyEvent>> events = ParseSendKeys(c.text);
    // The events in the message are read only when parsing wrongly succeeded, since the streamed
    // part runs only on failure.
    ASSERT_FALSE(events.ok()) << c.text << " gave " << DescribeKeyEvents(*events);
    EXPECT_EQ(events.code(), kErrInvalidCall) << c.text;
    const std::string& description = events.error().description;
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(description.rfind("Invalid procedure call or argument: ", 0), 0u) << description;
    EXPECT_NE(description.find("at position " + std::to_string(c.position)), std::string::npos)
        << c.text << ": " << description;
  }
}

TEST(SendKeys, TooManyKeyPressesIsAnError) {
  std::string text;
  // Each piece is 10000 key presses, so the finished text sits exactly at the limit and still
  // parses; the single "b" added below goes over it.
  for (std::size_t i = 0; i < kMaxKeyPresses / kMaxRepeatCount; ++i)
    text += "{a 10000}";
  EXPECT_TRUE(ParseSendKeys(text).ok());
  Result<std::vector<KeyEvent>> events = ParseSendKeys(text + "b");
  ASSERT_FALSE(events.ok());
  EXPECT_EQ(events.code(), kErrInvalidCall);
  EXPECT_NE(events.error().description.find("key presses"), std::string::npos);
}

TEST(SendKeys, EveryPrintableCharacterTypesItself) {
  const std::string special = "+^%~(){}";
  for (int code = 32; code < 127; ++code) {
    const char c = static_cast<char>(code);
    const std::string braced = std::string("{") + c + "}";
    // Characters with a meaning in the notation cannot stand alone, so for them both rounds of the
    // inner loop use the braced form.
    const std::string plain = special.find(c) == std::string::npos ? std::string(1, c) : braced;
    for (const std::string& text : {plain, braced}) {
      Result<std::string> typed = TypedCharacters(text);
      ASSERT_TRUE(typed.ok()) << text;
      EXPECT_EQ(*typed, std::string(1, c)) << text;
      Result<std::vector<KeyEvent>> events = ParseSendKeys(text);
      ASSERT_TRUE(events.ok());
      // A shifted character gives four events, Shift down, key down, key up and Shift up; an
      // unshifted one gives only two.
      const bool shifted = events->size() == 4;
      EXPECT_EQ(shifted, KeyTypingCharacter(c)->needs_shift) << DescribeKeyEvents(*events);
      if (shifted) {
        EXPECT_EQ(events->front().vk, kVkShift);
      }
    }
  }
}

TEST(SendKeys, TypedCharacters) {
  // Keys pressed under Alt or Ctrl type nothing, so "%fc" leaves just the c, and DEL adds nothing
  // either. Enter comes out as a carriage return, not a line feed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello, World!~", "Hello, World!\r"},
      {"%fc", "c"},
      {"^a{DEL}", ""},
      {"+(abc)d", "ABCd"},
      {"{h 3}{+}", "hhh+"},
      {"c:\\in\\a.doc{TAB}", "c:\\in\\a.doc\t"},
      {"{BS}{ESC}{ADD}", "\b\x1b+"},
  };
  for (const auto& [text, expected] : cases) {
    Result<std::string> typed = TypedCharacters(text);
    ASSERT_TRUE(typed.ok()) << text;
    EXPECT_EQ(*typed, expected) << text;
  }
  EXPECT_EQ(TypedCharacters("{BOGUS}").code(), kErrInvalidCall);
}

TEST(SendKeys, DescribeNamesUnknownCodesAndEscapes) {
  EXPECT_EQ(DescribeKeyEvents({{200, true, 0}, {200, false, 0}}), "+VK200 -VK200");
  // Inside the quotes a backslash and a single quote are escaped, but the key names before them
  // are not.
  EXPECT_EQ(DescribeKeyEvents({{kVkOem5, true, '\\'}, {kVkOem7, true, '\''}}), "+\\'\\\\' +''\\''");
  EXPECT_EQ(DescribeKeyEvents({}), "");
}

}  // namespace
}  // namespace nb::keys
