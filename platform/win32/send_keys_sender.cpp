// The send-keys sender: parsed key events handed to the desktop in requests of bounded size.
#include "platform/win32/send_keys_sender.h"

#include <algorithm>

#include "platform/desktop/client.h"
#include "platform/win32/win32.h"

namespace nb::win32 {
namespace {

Status LastError(std::string_view what) {
  const DWORD code = GetLastError();
  return desktop::DesktopError(code != 0 ? static_cast<int>(code) : desktop::kErrNotConnected,
                               what);
}

}  // namespace

Status SendKeyEvents(const std::vector<keys::KeyEvent>& events, bool wait) {
  if (events.empty())
    return Ok();
  const bool wait_each = wait || events.size() > kMaxUnwaitedEvents;
  std::vector<NB_KEY_EVENT> part;
  part.reserve(std::min(events.size(), kKeyEventsPerRequest));
  for (std::size_t start = 0; start < events.size(); start += kKeyEventsPerRequest) {
    const std::size_t end = std::min(events.size(), start + kKeyEventsPerRequest);
    part.clear();
    for (std::size_t i = start; i < end; ++i) {
      part.push_back(NB_KEY_EVENT{events[i].vk, static_cast<BYTE>(events[i].down ? 1 : 0),
                                  static_cast<BYTE>(events[i].character)});
    }
    const bool wait_part = wait_each && (wait || end < events.size());
    SetLastError(0);
    if (!NbSendKeyEvents(part.data(), static_cast<UINT>(part.size()), wait_part ? TRUE : FALSE)) {
      Status failed = LastError(wait_part ? "keys not handled in time" : "keys not sent");
      // The parts not sent held the key-ups of keys already down (Alt, Shift): let them go.
      static_cast<void>(NbReleaseKeys());  // at worst they go with this process
      return failed;
    }
  }
  return Ok();
}

Status SendKeys(std::string_view text, bool wait) {
  Result<std::vector<keys::KeyEvent>> events = keys::ParseSendKeys(text);
  if (!events.ok())
    return events.error();
  return SendKeyEvents(events.value(), wait);
}

}  // namespace nb::win32
