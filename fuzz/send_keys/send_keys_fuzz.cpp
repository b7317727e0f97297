// Fuzzes ParseSendKeys with arbitrary text. A parse either fails with error 5 naming a
// position inside the text, or gives events in which every key is pressed while up, released
// while down, left up at the end, and only key-downs carry characters; TypedCharacters agrees
// with the events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/keys/send_keys.h"

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

void CheckError(const nb::RtError& error, std::size_t text_size) {
  Check(error.code == nb::kErrInvalidCall);
  const std::string marker = "at position ";
  const std::size_t at = error.description.rfind(marker);
  Check(at != std::string::npos);
  const std::size_t position =
      std::strtoul(error.description.c_str() + at + marker.size(), nullptr, 10);
  Check(position >= 1 && position <= text_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nb::Result<std::vector<nb::keys::KeyEvent>> events = nb::keys::ParseSendKeys(text);
  nb::Result<std::string> typed = nb::keys::TypedCharacters(text);
  Check(events.ok() == typed.ok());
  if (!events) {
    CheckError(events.error(), size);
    return 0;
  }
  bool down[256] = {};
  std::string characters;
  for (const nb::keys::KeyEvent& event : *events) {
    Check(event.vk != 0);
    Check(down[event.vk] != event.down);
    down[event.vk] = event.down;
    if (!event.down)
      Check(event.character == 0);
    else if (event.character != 0)
      characters += event.character;
  }
  for (bool is_down : down)
    Check(!is_down);
  Check(characters == *typed);
  Check(events->empty() == nb::keys::DescribeKeyEvents(*events).empty());
  return 0;
}
