// Readable forms of key events, and the characters a send-keys text types.
#include <cstdio>

#include "platform/keys/key_codes.h"
#include "platform/keys/send_keys.h"

namespace nb::keys {
namespace {

std::string QuotedCharacter(char c) {
  switch (c) {
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\b':
      return "'\\b'";
    case '\x1b':
      return "'\\e'";
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    default:
      break;
  }
  // A char may be signed, so bytes from 128 up would compare as negative without the cast. The
  // longest form, such as '\xFF', takes six characters and the terminator, which fits hex.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 32 || byte >= 127) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "'\\x%02X'", byte);
    return hex;
  }
  return std::string{'\'', c, '\''};
}

}  // namespace

// Pressing and releasing Enter, with the character on the press only, gives "+Enter'\r' -Enter".
std::string DescribeKeyEvents(const std::vector<KeyEvent>& events) {
  std::string out;
  for (const KeyEvent& event : events) {
    if (!out.empty())
      out += ' ';
    out += event.down ? '+' : '-';
    out += KeyName(event.vk);
    if (event.character != 0)
      out += QuotedCharacter(event.character);
  }
  return out;
}

Result<std::string> TypedCharacters(std::string_view text) {
  Result<std::vector<KeyEvent>> events = ParseSendKeys(text);
  if (!events)
    return events.error();
  std::string typed;
  for (const KeyEvent& event : *events) {
    // Releases are skipped so that no character counts twice, and keys with character 0, such as
    // arrows, type nothing. A text that does not parse returns the parser's error.
    if (event.down && event.character != 0)
      typed += event.character;
  }
  return typed;
}

}  // namespace nb::keys
