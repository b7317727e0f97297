// deskctl's key verbs: type send-keys text into the focused window, hold a key down and let it
// go again (the hold is the desktop's, so it outlives this process).
#include <algorithm>

#include "platform/keys/key_codes.h"
#include "platform/keys/send_keys.h"
#include "tools/deskctl/deskctl.h"

namespace deskctl {
namespace {

namespace desktop = nb::desktop;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kKeysPerRequest = 4096;

// The desktop gives each key up to two seconds to be handled; a batch never takes longer.
std::chrono::milliseconds BatchLimit(std::size_t count) {
  return std::chrono::milliseconds(5000) +
         std::chrono::milliseconds(2100) * static_cast<long long>(count);
}

// Waits for the batch's done event: ok, or why the keys were not all handled.
nb::Status WaitForBatch(desktop::Connection& connection, uint32_t batch,
                        std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    while (std::optional<desktop::Frame> event = connection.PopEvent()) {
      if (event->type != desktop::kKeysDoneEvent)
        continue;  // deskctl has no windows: other events are not its business
      std::optional<desktop::KeysDoneEvent> done =
          desktop::DecodePayload<desktop::KeysDoneEvent>(event->payload);
      if (!done || done->batch != batch)
        continue;
      if (done->status != desktop::kOk)
        return desktop::DesktopError(static_cast<int>(done->status),
                                     "the focused window's process did not handle the keys in "
                                     "time");
      return nb::Ok();
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return desktop::DesktopError(desktop::kErrTimeout, "the keys were not handled in time");
    if (nb::Status read = connection.WaitReadable(static_cast<int>(left.count()) + 1); !read.ok())
      return nb::RtError{read.code(), "the desktop went away"};
  }
}

int Hold(const Args& args, bool down) {
  const std::optional<nb::keys::Key> key = nb::keys::KeyByName(args.words[0]);
  if (!key)
    return Fail(kExitUsage, "unknown key " + args.words[0]);
  desktop::Connection* connection = Desktop();
  if (connection == nullptr)
    return kExitNotFound;
  nb::Result<desktop::Empty> held =
      connection->Call(desktop::HoldKeyForDesktopRequest{key->vk, down});
  if (!held.ok())
    return Fail(kExitNotFound, held.error().description);
  return kExitOk;
}

}  // namespace

int Keys(const Args& args) {
  nb::Result<std::vector<nb::keys::KeyEvent>> events = nb::keys::ParseSendKeys(args.words[0]);
  if (!events.ok())
    return Fail(kExitUsage, "bad keys: " + events.error().description);
  desktop::Connection* connection = Desktop();
  if (connection == nullptr)
    return kExitNotFound;
  nb::Result<desktop::FocusStateReply> focus = connection->Call(desktop::GetFocusStateRequest{});
  if (!focus.ok())
    return Fail(kExitNotFound, focus.error().description);
  if (focus->focus == 0 && focus->active == 0)
    return Fail(kExitNotFound, "no window has the focus");
  const bool wait = !args.Flag("--no-wait");
  const std::vector<nb::keys::KeyEvent>& all = events.value();
  for (std::size_t start = 0; start < all.size(); start += kKeysPerRequest) {
    desktop::SendKeysRequest request;
    request.notify_done = wait;
    const std::size_t end = std::min(all.size(), start + kKeysPerRequest);
    for (std::size_t i = start; i < end; ++i) {
      request.keys.push_back(
          desktop::KeyStroke{all[i].vk, all[i].down, static_cast<uint8_t>(all[i].character)});
    }
    nb::Result<desktop::ValueReply> batch = connection->Call(request);
    if (!batch.ok())
      return Fail(kExitNotFound, batch.error().description);
    if (!wait)
      continue;
    // On failure the rest is not sent; the keys left down go with this process.
    if (nb::Status done = WaitForBatch(*connection, batch->value, BatchLimit(end - start));
        !done.ok())
      return Fail(kExitNotFound,
                  done.error().description + " (" + std::to_string(done.code()) + ")");
  }
  return kExitOk;
}

int KeyDown(const Args& args) {
  return Hold(args, true);
}

int KeyUp(const Args& args) {
  return Hold(args, false);
}

}  // namespace deskctl
