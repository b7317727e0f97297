// Key state and key events, the clipboard and idle waits: calls answered by the desktop.
#include <algorithm>
#include <cstring>

#include "platform/win32/internal.h"

using namespace nb::win32::detail;
namespace desktop = nb::desktop;

namespace {

// The desktop gives each key up to two seconds before it goes on; a batch never takes longer.
std::chrono::milliseconds KeysLimit(UINT count) {
  return std::chrono::milliseconds(5000) + std::chrono::milliseconds(2100) * count;
}

}  // namespace

extern "C" {

SHORT WINAPI GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 0xFF)
    return 0;
  std::optional<desktop::ValueReply> down =
      Ask(desktop::GetKeyStateRequest{static_cast<uint16_t>(vk)});
  return down && down->value != 0 ? static_cast<SHORT>(0x8000 - 0x10000) : 0;
}

BOOL WINAPI NbSendKeyEvents(const NB_KEY_EVENT* events, UINT count, BOOL wait) {
  if (events == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  desktop::SendKeysRequest request;
  request.notify_done = wait != FALSE;
  for (UINT i = 0; i < count; ++i)
    request.keys.push_back(
        desktop::KeyStroke{events[i].vk, events[i].down != 0, events[i].character});
  std::optional<desktop::ValueReply> batch = Ask(request);
  if (!batch)
    return FALSE;
  if (wait == FALSE)
    return TRUE;
  const uint32_t number = batch->value;
  // Keys for this process's own windows are handled while we wait for the batch to finish.
  const bool finished =
      nb::win32::PumpUntil([number] { return State().finished_key_batches.count(number) != 0; },
                           std::chrono::steady_clock::now() + KeysLimit(count));
  auto done = State().finished_key_batches.find(number);
  // Done, but a key was given up: the window's process did not answer in time.
  const bool handled =
      finished && done != State().finished_key_batches.end() && done->second == desktop::kOk;
  if (done != State().finished_key_batches.end())
    State().finished_key_batches.erase(done);
  if (!handled)
    SetLastError(ERROR_TIMEOUT);
  return handled ? TRUE : FALSE;
}

BOOL WINAPI NbReleaseKeys(void) {
  return Ask(desktop::ReleaseKeysRequest{}) ? TRUE : FALSE;
}

BOOL WINAPI NbHoldKey(int vk, BOOL down) {
  if (vk <= 0 || vk > 0xFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Ask(desktop::HoldKeyRequest{static_cast<uint16_t>(vk), down != FALSE}) ? TRUE : FALSE;
}

BOOL WINAPI NbSetClipboardText(LPCSTR text) {
  return Ask(desktop::SetClipboardRequest{text != nullptr ? text : ""}) ? TRUE : FALSE;
}

int WINAPI NbGetClipboardText(LPSTR buffer, int size) {
  std::optional<desktop::ClipboardReply> reply = Ask(desktop::GetClipboardRequest{});
  if (!reply || !reply->has_text)
    return -1;
  if (buffer != nullptr && size > 0) {
    const std::size_t length = std::min(reply->text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, reply->text.data(), length);
    buffer[length] = '\0';
  }
  return static_cast<int>(reply->text.size());
}

int WINAPI NbWaitForProcessIdle(DWORD process_id, DWORD timeout_ms, BOOL wait_for_connect) {
  desktop::Connection* connection = Connection();
  if (connection == nullptr)
    return -1;
  desktop::WaitIdleRequest request{process_id, timeout_ms, wait_for_connect != FALSE};
  nb::Result<desktop::ValueReply> reply =
      connection->Call(request, std::chrono::milliseconds(timeout_ms) + std::chrono::seconds(5));
  if (!Check(reply))
    return -1;
  return static_cast<int>(reply->value);
}

}  // extern "C"
