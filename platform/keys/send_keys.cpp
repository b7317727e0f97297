// The send-keys parser: one pass over the text, with the modifiers held by open groups and
// those waiting for their key.
#include "platform/keys/send_keys.h"

#include <optional>
#include <utility>

#include "platform/keys/key_codes.h"

namespace nb::keys {
namespace {

// Turns send-keys text into a flat list of key-down and key-up events. Step consumes one item at a
// time at pos_: modifiers only queue in pending_, "(" presses the queue for its group, and
// whatever types a key ends in TypeKey, which presses the queue, emits the key and releases the
// queue again. held_ tracks which modifiers are down at the current end of events_; it prevents
// double presses and decides the typed character. The first error discards the events collected so
// far.
constexpr Key kEnterKey{kVkReturn, '\r', '\r'};
constexpr Key kTabKey{kVkTab, '\t', '\t'};

std::optional<uint8_t> ModifierKey(char c) {
  switch (c) {
    case '+':
      return kVkShift;
    case '^':
      return kVkControl;
    case '%':
      return kVkMenu;
    default:
      return std::nullopt;
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Waiting modifiers are checked before open groups, so "(a^" reports the "^" and not the
  // parenthesis. The events are moved out at the end, so a Parser serves one Run.
  Result<std::vector<KeyEvent>> Run() {
    while (pos_ < text_.size()) {
      Status step = Step();
      if (!step)
        return step.error();
    }
    if (modifier_waiting_)
      return Fail(modifier_pos_, "a modifier with no key after it");
    if (!groups_.empty())
      return Fail(groups_.back().position, "\"(\" without \")\"");
    return std::move(events_);
  }

 private:
  // A group releases only what it pressed itself: in "+(^(a)b)" the inner ")" releases Ctrl and
  // leaves Shift down for b.
  struct Group {
    std::vector<uint8_t> pressed;  // the modifiers pressed when it opened
    std::size_t position = 0;
  };

  Status Step() {
    const char c = text_[pos_];
    if (std::optional<uint8_t> modifier = ModifierKey(c)) {
      AddModifier(*modifier);
      ++pos_;
      return Ok();
    }
    switch (c) {
      case '(':
        // PressPending also ends the waiting state, so a group counts as the modifiers' key even
        // when empty: "+()" gives Shift down, Shift up.
        groups_.push_back(Group{PressPending(), pos_});
        ++pos_;
        return Ok();
      case ')':
        return CloseGroup();
      case '{':
        return Braced();
      case '}':
        return Fail(pos_, "\"}\" without \"{\"");
      case '~':
      case '\n':
        ++pos_;
        return TypeKey(kEnterKey, false, 1);
      case '\r':
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n')
          ++pos_;
        return TypeKey(kEnterKey, false, 1);
      case '\t':
        ++pos_;
        return TypeKey(kTabKey, false, 1);
      default:
        break;
    }
    std::optional<KeyForCharacter> typed = KeyTypingCharacter(c);
    if (!typed)
      return Fail(pos_, "a control character");
    ++pos_;
    return TypeKey(typed->key, typed->needs_shift, 1);
  }

  // A modifier is pressed when its key (or group) comes, unless something holds it already.
  void AddModifier(uint8_t vk) {
    if (!modifier_waiting_)
      modifier_pos_ = pos_;
    modifier_waiting_ = true;
    // A modifier already down or queued adds no press, but a key must still follow it. In "+(+a)"
    // the inner "+" queues nothing, so Shift goes down once and the group releases it. This is why
    // held_ can be a flag and not a count.
    if (!IsHeld(vk) && !IsPending(vk))
      pending_.push_back(vk);
  }

  Status CloseGroup() {
    if (modifier_waiting_)
      return Fail(modifier_pos_, "a modifier with no key after it");
    if (groups_.empty())
      return Fail(pos_, "\")\" without \"(\"");
    Release(groups_.back().pressed);
    groups_.pop_back();
    ++pos_;
    return Ok();
  }

  Status Braced() {
    const std::size_t open = pos_;
    if (open + 1 >= text_.size())
      return Fail(open, "\"{\" without \"}\"");
    // "{}}" and "{} 3}" brace a "}"; any other "{}" is empty.
    if (text_[open + 1] == '}' &&
        (open + 2 >= text_.size() || (text_[open + 2] != '}' && text_[open + 2] != ' ')))
      return Fail(open, "empty braces");
    // Searching from open + 2 makes the character after "{" part of the name even when it is "}":
    // "{}}" closes at index 2 and the name is "}".
    const std::size_t close = text_.find('}', open + 2);
    if (close == std::string_view::npos)
      return Fail(open, "\"{\" without \"}\"");
    std::string_view name = text_.substr(open + 1, close - open - 1);
    int count = 1;
    // The last space splits off the count, but a space in first place is the key itself: "{ }"
    // types one space.
    const std::size_t space = name.size() > 1 ? name.rfind(' ') : std::string_view::npos;
    if (space != std::string_view::npos && space >= 1) {
      std::optional<int> parsed = ParseCount(name.substr(space + 1));
      if (!parsed)
        return Fail(open + 1 + space + 1,
                    "a bad repeat count (0 to " + std::to_string(kMaxRepeatCount) + " expected)");
      count = *parsed;
      name = name.substr(0, space);
    }
    pos_ = close + 1;
    if (name.size() == 1) {
      std::optional<KeyForCharacter> typed = KeyTypingCharacter(name[0]);
      if (!typed)
        return Fail(open + 1, "a control character in braces");
      return TypeKey(typed->key, typed->needs_shift, count, open);
    }
    std::optional<Key> named = NamedKey(name);
    if (!named)
      return Fail(open + 1, "an unknown key name \"" + std::string(name) + "\"");
    return TypeKey(*named, false, count, open);
  }

  static std::optional<int> ParseCount(std::string_view digits) {
    if (digits.empty())
      return std::nullopt;
    int value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9')
        return std::nullopt;
      value = value * 10 + (c - '0');
      // Checked after each digit, so value is at most 100009 when refused and a long run of digits
      // cannot overflow int.
      if (value > kMaxRepeatCount)
        return std::nullopt;
    }
    return value;
  }

  // Presses the waiting modifiers, types the key count times, releases them again.
  Status TypeKey(const Key& key, bool needs_shift, int count,
                 std::optional<std::size_t> item_pos = std::nullopt) {
    const auto repeats = static_cast<std::size_t>(count);
    // presses_ never exceeds the limit, so the subtraction cannot wrap. Modifier presses are not
    // counted.
    if (repeats > kMaxKeyPresses - presses_)
      return Fail(item_pos.value_or(pos_ - 1),
                  "more than " + std::to_string(kMaxKeyPresses) + " key presses");
    presses_ += repeats;
    // Runs for a count of 0 too: "+{a 0}" gives only Shift down and up, and the Shift does not
    // carry over to the next key.
    const std::vector<uint8_t> pressed = PressPending();
    for (std::size_t i = 0; i < repeats; ++i)
      PressAndRelease(key, needs_shift);
    Release(pressed);
    return Ok();
  }

  void PressAndRelease(const Key& key, bool needs_shift) {
    const bool add_shift = needs_shift && !IsHeld(kVkShift);
    if (add_shift)
      Down(kVkShift);
    // Read after any added Shift is down, so the character follows the actual state: "A" adds its
    // own Shift and types 'A', "+a" types 'A' through the held one, and "+1" types '!'.
    const bool shifted = IsHeld(kVkShift);
    const bool translated = !IsHeld(kVkControl) && !IsHeld(kVkMenu);
    const char character = translated ? (shifted ? key.shifted : key.plain) : '\0';
    events_.push_back(KeyEvent{key.vk, true, character});
    events_.push_back(KeyEvent{key.vk, false, 0});
    if (add_shift)
      Up(kVkShift);
  }

  // The caller must hand the returned list to Release, at once or when its group closes, or the
  // modifiers stay down.
  std::vector<uint8_t> PressPending() {
    std::vector<uint8_t> pressed = std::move(pending_);
    pending_.clear();
    modifier_waiting_ = false;
    for (uint8_t vk : pressed)
      Down(vk);
    return pressed;
  }

  void Release(const std::vector<uint8_t>& pressed) {
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
      Up(*it);
  }

  void Down(uint8_t vk) {
    events_.push_back(KeyEvent{vk, true, 0});
    held_[vk] = true;
  }
  void Up(uint8_t vk) {
    events_.push_back(KeyEvent{vk, false, 0});
    held_[vk] = false;
  }

  bool IsHeld(uint8_t vk) const { return held_[vk]; }
  bool IsPending(uint8_t vk) const {
    for (uint8_t p : pending_) {
      if (p == vk)
        return true;
    }
    return false;
  }

  static RtError Fail(std::size_t position, const std::string& what) {
    RtError error = MakeRtError(kErrInvalidCall);
    error.description +=
        ": send-keys text has " + what + " at position " + std::to_string(position + 1);
    return error;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<KeyEvent> events_;
  std::size_t presses_ = 0;
  bool held_[256] = {};           // modifiers down now, by key code
  std::vector<uint8_t> pending_;  // modifiers to press before the next key, in order
  bool modifier_waiting_ = false;
  std::size_t modifier_pos_ = 0;  // the first of the waiting modifiers
  std::vector<Group> groups_;
};

}  // namespace

Result<std::vector<KeyEvent>> ParseSendKeys(std::string_view text) {
  return Parser(text).Run();
}

}  // namespace nb::keys
