// What the desktop sends a process, turned into window messages: activation and focus notices
// and automation's text (kNbWmSetTextPosted) sent to the window procedures, posted messages and
// key events queued, hooks loaded and
// dropped, windows removed by others forgotten, and other subjects' events handed to their
// handlers (DDE).
#include "platform/win32/internal.h"

namespace nb::win32::detail {
namespace {

constexpr LPARAM kKeyContextAlt = LPARAM{1} << 29;
constexpr LPARAM kKeyPreviousDown = LPARAM{1} << 30;
constexpr LPARAM kKeyTransitionUp = static_cast<LPARAM>(uint64_t{1} << 31);

void Enqueue(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint32_t key_sequence) {
  QueuedMessage queued;
  queued.msg.hwnd = ToHwnd(hwnd);
  queued.msg.message = message;
  queued.msg.wParam = wParam;
  queued.msg.lParam = lParam;
  queued.msg.time = GetTickCount();
  queued.key_sequence = key_sequence;
  State().queue.push_back(queued);
}

void OnKeyEvent(const desktop::KeyEvent& event) {
  ProcessState& state = State();
  const LocalWindow* window = FindLocal(event.hwnd);
  if (window == nullptr || window->pending || window->destroying) {
    state.keys_to_acknowledge.push_back(event.sequence);  // not ours (any more): nothing to do
    return;
  }
  const bool alt = (event.flags & desktop::kKeyAltDown) != 0;
  const bool system = alt && (event.flags & desktop::kKeyCtrlDown) == 0;
  LPARAM flags = 1;  // repeat count
  if (alt)
    flags |= kKeyContextAlt;
  if ((event.flags & desktop::kKeyWasDown) != 0 || !event.key.down)
    flags |= kKeyPreviousDown;
  if (!event.key.down)
    flags |= kKeyTransitionUp;
  const WPARAM vk = event.key.vk;
  int messages = 1;
  if (event.key.down) {
    Enqueue(event.hwnd, system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, flags, event.sequence);
    if (event.key.character != 0) {
      Enqueue(event.hwnd, system ? WM_SYSCHAR : WM_CHAR, event.key.character, flags,
              event.sequence);
      ++messages;
    }
  } else {
    Enqueue(event.hwnd, system ? WM_SYSKEYUP : WM_KEYUP, vk, flags, event.sequence);
  }
  state.key_messages_left[event.sequence] = messages;
}

// Sends a notice to a window of this process through the hooks (it is not queued).
void SendNotice(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LocalWindow* window = FindLocal(hwnd);
  if (window == nullptr || window->pending || window->destroying)
    return;
  SendToLocal(*window, message, wParam, lParam);
}

template <typename Event>
std::optional<Event> Decode(const desktop::Frame& frame) {
  return desktop::DecodePayload<Event>(frame.payload);
}

void HandleEvent(const desktop::Frame& frame) {
  ProcessState& state = State();
  // A subject's handler first (copied: it may replace itself while it runs).
  for (const EventHandlerEntry& entry : state.event_handlers) {
    if (frame.type >= entry.first && frame.type <= entry.last) {
      DesktopEventHandler handler = entry.handler;
      handler(frame);
      return;
    }
  }
  switch (frame.type) {
    case desktop::kPostedEvent:
      if (auto posted = Decode<desktop::PostedEvent>(frame)) {
        if (posted->hwnd == 0 || FindLocal(posted->hwnd) != nullptr)
          Enqueue(posted->hwnd, posted->message, static_cast<WPARAM>(posted->wparam),
                  static_cast<LPARAM>(posted->lparam), 0);
      }
      return;
    case desktop::kKeyEvent:
      if (auto key = Decode<desktop::KeyEvent>(frame))
        OnKeyEvent(*key);
      return;
    case desktop::kKeysDoneEvent:
      if (auto done = Decode<desktop::KeysDoneEvent>(frame))
        state.finished_key_batches[done->batch] = done->status;
      return;
    case desktop::kActivateEvent:
      if (auto activate = Decode<desktop::ActivateEvent>(frame)) {
        SendNotice(activate->hwnd, WM_ACTIVATE,
                   MAKEWPARAM(static_cast<WORD>(activate->state), activate->minimized ? 1 : 0),
                   static_cast<LPARAM>(activate->other));
      }
      return;
    case desktop::kSetFocusEvent:
      if (auto focus = Decode<desktop::SetFocusEvent>(frame))
        SendNotice(focus->hwnd, WM_SETFOCUS, static_cast<WPARAM>(focus->other), 0);
      return;
    case desktop::kKillFocusEvent:
      if (auto focus = Decode<desktop::KillFocusEvent>(frame))
        SendNotice(focus->hwnd, WM_KILLFOCUS, static_cast<WPARAM>(focus->other), 0);
      return;
    case desktop::kHookAddedEvent:
      if (auto added = Decode<desktop::HookAddedEvent>(frame))
        OnHookAdded(*added);
      return;
    case desktop::kHookRemovedEvent:
      if (auto removed = Decode<desktop::HookRemovedEvent>(frame))
        OnHookRemoved(removed->hook_id);
      return;
    case desktop::kPostedTextEvent:
      // Sent, not queued, as activation notices are: the text lives only during the call.
      if (auto posted = Decode<desktop::PostedTextEvent>(frame))
        SendNotice(posted->hwnd, ::nb::wnd::kNbWmSetTextPosted, 0,
                   reinterpret_cast<LPARAM>(posted->text.c_str()));
      return;
    case desktop::kWindowGoneEvent:
      if (auto gone = Decode<desktop::WindowGoneEvent>(frame))
        ForgetGoneWindow(gone->hwnd);
      return;
    default:
      break;
  }
}

}  // namespace

bool HandleDesktopEvents() {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return false;
  if (!connection->ReadAvailable().ok())
    return false;
  bool handled = false;
  // One at a time: a window procedure may pump again from inside a notice.
  while (std::optional<desktop::Frame> event = connection->PopEvent()) {
    handled = true;
    HandleEvent(*event);
    connection = desktop::OpenProcessConnection();
    if (connection == nullptr)
      break;
  }
  if (handled)
    State().reported_idle = false;
  return handled;
}

}  // namespace nb::win32::detail

namespace nb::win32 {

void SetDesktopEventHandler(uint16_t first_type, uint16_t last_type, DesktopEventHandler handler) {
  std::vector<detail::EventHandlerEntry>& handlers = detail::State().event_handlers;
  for (auto at = handlers.begin(); at != handlers.end(); ++at) {
    if (at->first == first_type && at->last == last_type) {
      if (handler)
        at->handler = std::move(handler);
      else
        handlers.erase(at);
      return;
    }
  }
  if (handler)
    handlers.push_back(detail::EventHandlerEntry{first_type, last_type, std::move(handler)});
}

}  // namespace nb::win32
