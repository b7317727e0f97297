// desktopd's window records: creation from reserved handles, queries answered for any window,
// z-order and child order, showing and hiding, focus and activation with their notices to the
// owners, posted messages, and clean-up when a window or its owner goes.
#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"
#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {
namespace {

using namespace wnd;

constexpr std::size_t kMaxWindows = 200000;
constexpr std::size_t kMaxReservedPerClient = 256;
constexpr std::size_t kMaxNameLength = 4096;
constexpr int kMaxDepth = 1000;  // guards walks up the parent chain

}  // namespace

bool WindowStation::Owns(uint16_t type) const {
  return InRange(type, 0x0100) || InRange(type, 0x0200) || InRange(type, 0x0300);
}

const WindowRecord* WindowStation::Find(uint32_t hwnd) const {
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? nullptr : &found->second;
}

WindowRecord* WindowStation::FindMutable(uint32_t hwnd) {
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? nullptr : &found->second;
}

WindowRecord* WindowStation::WindowFor(ClientConn& client, const Frame& frame, uint32_t hwnd) {
  WindowRecord* window = FindMutable(hwnd);
  if (window == nullptr)
    context_.ReplyError(client, frame, kInvalidWindow);
  return window;
}

uint32_t WindowStation::KeyTarget() const {
  if (focus_ != 0 && Find(focus_) != nullptr)
    return focus_;
  if (active_ != 0 && Find(active_) != nullptr)
    return active_;
  return 0;
}

uint32_t WindowStation::NewHandle() {
  // Counting up and wrapping around keeps a handle from coming back soon.
  for (;;) {
    const uint32_t candidate = next_handle_;
    next_handle_ = next_handle_ >= 0xFFFFFF00u ? 0x00010010u : next_handle_ + 2;
    if (windows_.count(candidate) == 0 && reserved_.count(candidate) == 0)
      return candidate;
  }
}

uint32_t WindowStation::TopLevelOf(uint32_t hwnd) const {
  const WindowRecord* window = Find(hwnd);
  for (int depth = 0; window != nullptr && window->parent != 0 && depth < kMaxDepth; ++depth) {
    const WindowRecord* parent = Find(window->parent);
    if (parent == nullptr)
      break;
    window = parent;
  }
  return window == nullptr ? 0 : window->hwnd;
}

bool WindowStation::IsVisibleTopLevel(uint32_t hwnd) const {
  const WindowRecord* window = Find(hwnd);
  return window != nullptr && window->parent == 0 && (window->style & kWsVisible) != 0 &&
         (window->style & kWsDisabled) == 0;
}

uint32_t WindowStation::NextToActivate(uint32_t leaving, const std::set<uint32_t>& excluded) const {
  const WindowRecord* window = Find(leaving);
  if (window != nullptr && window->owner != 0 && excluded.count(window->owner) == 0 &&
      IsVisibleTopLevel(window->owner))
    return window->owner;
  for (uint32_t candidate : z_order_) {
    if (candidate != leaving && excluded.count(candidate) == 0 && IsVisibleTopLevel(candidate))
      return candidate;
  }
  return 0;
}

template <typename Event>
void WindowStation::SendToOwner(uint32_t hwnd, const Event& event) {
  const WindowRecord* window = Find(hwnd);
  if (window == nullptr)
    return;
  if (ClientConn* owner = context_.FindClient(window->client_id))
    context_.Send(*owner, event);
}

void WindowStation::ChangeFocus(uint32_t new_active, uint32_t new_focus) {
  const uint32_t old_active = active_;
  const uint32_t old_focus = focus_;
  if (new_active == old_active && new_focus == old_focus)
    return;
  active_ = new_active;
  focus_ = new_focus;
  auto minimized = [this](uint32_t hwnd) {
    const WindowRecord* window = Find(hwnd);
    return window != nullptr && (window->style & kWsMinimize) != 0;
  };
  if (new_active != old_active) {
    if (old_active != 0)
      SendToOwner(old_active, ActivateEvent{old_active, 0, new_active, minimized(old_active)});
    if (old_focus != 0 && old_focus != new_focus)
      SendToOwner(old_focus, KillFocusEvent{old_focus, new_focus});
    if (new_active != 0)
      SendToOwner(new_active, ActivateEvent{new_active, 1, old_active, minimized(new_active)});
  } else if (old_focus != 0) {
    SendToOwner(old_focus, KillFocusEvent{old_focus, new_focus});
  }
  if (new_focus != 0 && new_focus != old_focus)
    SendToOwner(new_focus, SetFocusEvent{new_focus, old_focus});
}

void WindowStation::RaiseToTop(uint32_t hwnd) {
  WindowRecord* window = FindMutable(hwnd);
  if (window == nullptr)
    return;
  std::vector<uint32_t>* siblings = &z_order_;
  if (window->parent != 0) {
    WindowRecord* parent = FindMutable(window->parent);
    if (parent == nullptr)
      return;
    siblings = &parent->children;
  }
  auto at = std::find(siblings->begin(), siblings->end(), hwnd);
  if (at != siblings->end())
    std::rotate(siblings->begin(), at, at + 1);
}

void WindowStation::CollectTree(uint32_t hwnd, std::vector<uint32_t>* out) const {
  // Breadth first over children and owned windows; each window once.
  std::vector<uint32_t> pending{hwnd};
  std::set<uint32_t> seen{hwnd};
  while (!pending.empty()) {
    const uint32_t current = pending.back();
    pending.pop_back();
    const WindowRecord* window = Find(current);
    if (window == nullptr)
      continue;
    out->push_back(current);
    for (uint32_t child : window->children) {
      if (seen.insert(child).second)
        pending.push_back(child);
    }
    for (uint32_t top : z_order_) {
      const WindowRecord* candidate = Find(top);
      if (candidate != nullptr && candidate->owner == current && seen.insert(top).second)
        pending.push_back(top);
    }
  }
}

void WindowStation::RemoveTree(uint32_t hwnd, uint32_t by_client) {
  std::vector<uint32_t> doomed;
  CollectTree(hwnd, &doomed);
  const std::set<uint32_t> doomed_set(doomed.begin(), doomed.end());
  // The window to activate is chosen before the records go, so an owner can be preferred.
  uint32_t next_active = active_;
  if (doomed_set.count(active_) != 0)
    next_active = NextToActivate(active_, doomed_set);
  for (uint32_t gone : doomed) {
    const WindowRecord* window = Find(gone);
    if (window == nullptr)
      continue;
    if (window->client_id != by_client) {
      if (ClientConn* owner = context_.FindClient(window->client_id))
        context_.Send(*owner, WindowGoneEvent{gone});
    }
    if (window->parent == 0) {
      z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), gone), z_order_.end());
    } else if (WindowRecord* parent = FindMutable(window->parent)) {
      parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), gone),
                             parent->children.end());
    }
    windows_.erase(gone);
  }
  const bool focus_gone = doomed_set.count(focus_) != 0;
  const bool active_gone = doomed_set.count(active_) != 0;
  if (focus_gone)
    focus_ = 0;
  if (active_gone) {
    active_ = 0;
    ChangeFocus(next_active, next_active);
  } else if (focus_gone && active_ != 0) {
    ChangeFocus(active_, active_);
  }
}

void WindowStation::OnMessage(ClientConn& client, const Frame& frame) {
  if (InRange(frame.type, 0x0300)) {
    OnFocusMessage(client, frame);
    return;
  }
  OnWindowMessage(client, frame);
}

void WindowStation::Create(ClientConn& client, const Frame& frame) {
  std::optional<CreateWindowRequest> request = context_.Decode<CreateWindowRequest>(client, frame);
  if (!request)
    return;
  auto reserved = reserved_.find(request->hwnd);
  if (reserved == reserved_.end() || reserved->second != client.id) {
    context_.ReplyError(client, frame, kInvalidWindow);
    return;
  }
  const bool child = (request->style & kWsChild) != 0;
  if ((child && (request->parent == 0 || Find(request->parent) == nullptr)) ||
      (!child && request->parent != 0) ||
      (request->owner != 0 && Find(request->owner) == nullptr)) {
    context_.ReplyError(client, frame, kInvalidWindow);
    return;
  }
  if (request->class_name.empty() || request->class_name.size() > kMaxNameLength) {
    context_.ReplyError(client, frame, kInvalidParameter);
    return;
  }
  reserved_.erase(reserved);
  WindowRecord record;
  record.hwnd = request->hwnd;
  record.client_id = client.id;
  record.pid = static_cast<uint32_t>(client.pid);
  record.parent = request->parent;
  record.owner = child ? 0 : TopLevelOf(request->owner);
  record.class_name = std::move(request->class_name);
  record.caption = std::move(request->caption);
  record.style = request->style;
  record.ex_style = request->ex_style;
  record.control_id = request->control_id;
  record.rect = request->rect;
  if (child)
    FindMutable(record.parent)->children.push_back(record.hwnd);
  else
    z_order_.insert(z_order_.begin(), record.hwnd);
  windows_.emplace(record.hwnd, std::move(record));
  context_.ReplyOk(client, frame, Empty{});
}

void WindowStation::Destroy(ClientConn& client, const Frame& frame) {
  std::optional<DestroyWindowRequest> request =
      context_.Decode<DestroyWindowRequest>(client, frame);
  if (!request)
    return;
  const WindowRecord* window = WindowFor(client, frame, request->hwnd);
  if (window == nullptr)
    return;
  if (window->client_id != client.id) {
    context_.ReplyError(client, frame, kAccessDenied);
    return;
  }
  RemoveTree(request->hwnd, client.id);
  context_.ReplyOk(client, frame, Empty{});
}

void WindowStation::Find(ClientConn& client, const Frame& frame) {
  std::optional<FindWindowRequest> request = context_.Decode<FindWindowRequest>(client, frame);
  if (!request)
    return;
  const std::vector<uint32_t>* list = &z_order_;
  if (request->parent != 0) {
    const WindowRecord* parent = WindowFor(client, frame, request->parent);
    if (parent == nullptr)
      return;
    list = &parent->children;
  }
  auto start = list->begin();
  if (request->after != 0) {
    start = std::find(list->begin(), list->end(), request->after);
    if (start == list->end()) {
      context_.ReplyOk(client, frame, HandleReply{0});
      return;
    }
    ++start;
  }
  for (auto at = start; at != list->end(); ++at) {
    const WindowRecord* window = Find(*at);
    if (window == nullptr)
      continue;
    if (request->match_class && !EqualsNoCase(window->class_name, request->class_name))
      continue;
    if (request->match_caption && window->caption != request->caption)
      continue;
    context_.ReplyOk(client, frame, HandleReply{window->hwnd});
    return;
  }
  context_.ReplyOk(client, frame, HandleReply{0});
}

void WindowStation::Related(ClientConn& client, const Frame& frame) {
  std::optional<GetRelatedRequest> request = context_.Decode<GetRelatedRequest>(client, frame);
  if (!request)
    return;
  const WindowRecord* window = WindowFor(client, frame, request->hwnd);
  if (window == nullptr)
    return;
  const std::vector<uint32_t>* siblings = &z_order_;
  if (window->parent != 0) {
    if (const WindowRecord* parent = Find(window->parent))
      siblings = &parent->children;
  }
  uint32_t answer = 0;
  auto self = std::find(siblings->begin(), siblings->end(), window->hwnd);
  switch (request->relation) {
    case kGwFirst:
      answer = siblings->empty() ? 0 : siblings->front();
      break;
    case kGwLast:
      answer = siblings->empty() ? 0 : siblings->back();
      break;
    case kGwNext:
      if (self != siblings->end() && self + 1 != siblings->end())
        answer = *(self + 1);
      break;
    case kGwPrevious:
      if (self != siblings->end() && self != siblings->begin())
        answer = *(self - 1);
      break;
    case kGwOwner:
      answer = window->owner;
      break;
    case kGwChild:
      answer = window->children.empty() ? 0 : window->children.front();
      break;
    case kRelationParent:
      answer = window->parent != 0 ? window->parent
                                   : ((window->style & kWsPopup) != 0 ? window->owner : 0);
      break;
    default:
      context_.ReplyError(client, frame, kInvalidParameter);
      return;
  }
  context_.ReplyOk(client, frame, HandleReply{answer});
}

void WindowStation::Show(ClientConn& client, const Frame& frame) {
  std::optional<ShowWindowRequest> request = context_.Decode<ShowWindowRequest>(client, frame);
  if (!request)
    return;
  WindowRecord* window = WindowFor(client, frame, request->hwnd);
  if (window == nullptr)
    return;
  const uint32_t hwnd = window->hwnd;
  const bool was_visible = (window->style & kWsVisible) != 0;
  const bool top_level = window->parent == 0;
  bool activate = false;
  bool deactivate = false;
  switch (request->command) {
    case kSwHide:
      window->style &= ~kWsVisible;
      deactivate = true;
      break;
    case kSwShowMinimized:
      window->style = (window->style | kWsVisible | kWsMinimize) & ~kWsMaximize;
      activate = true;
      break;
    case kSwMinimize:  // the next window becomes active
      window->style = (window->style | kWsVisible | kWsMinimize) & ~kWsMaximize;
      deactivate = true;
      break;
    case kSwShowMinNoActive:
      window->style = (window->style | kWsVisible | kWsMinimize) & ~kWsMaximize;
      break;
    case kSwShowMaximized:
      window->style = (window->style | kWsVisible | kWsMaximize) & ~kWsMinimize;
      activate = true;
      break;
    case kSwShowNormal:
    case kSwRestore:
    case kSwShowDefault:
      window->style = (window->style | kWsVisible) & ~(kWsMinimize | kWsMaximize);
      activate = true;
      break;
    case kSwShowNoActivate:
      window->style = (window->style | kWsVisible) & ~(kWsMinimize | kWsMaximize);
      break;
    case kSwShow:
      window->style |= kWsVisible;
      activate = true;
      break;
    case kSwShowNa:
      window->style |= kWsVisible;
      break;
    default:
      context_.ReplyError(client, frame, kInvalidParameter);
      return;
  }
  if (top_level && activate) {
    RaiseToTop(hwnd);
    if (active_ != hwnd)
      ChangeFocus(hwnd, hwnd);
  } else if (deactivate) {
    if (top_level && active_ == hwnd) {
      const uint32_t next = NextToActivate(hwnd, {hwnd});
      ChangeFocus(next, next);
    } else if (!top_level && focus_ != 0 && request->command == kSwHide) {
      // Hiding a child that holds the focus gives the focus back to its top-level window.
      std::vector<uint32_t> hidden;
      CollectTree(hwnd, &hidden);
      if (std::find(hidden.begin(), hidden.end(), focus_) != hidden.end())
        ChangeFocus(active_, active_);
    }
  }
  context_.ReplyOk(client, frame, ValueReply{was_visible ? 1u : 0u});
}

void WindowStation::OnWindowMessage(ClientConn& client, const Frame& frame) {
  switch (frame.type) {
    case kReserveHandle: {
      if (!context_.Decode<ReserveHandleRequest>(client, frame))
        return;
      const auto held = static_cast<std::size_t>(
          std::count_if(reserved_.begin(), reserved_.end(),
                        [&](const auto& entry) { return entry.second == client.id; }));
      if (held >= kMaxReservedPerClient || windows_.size() >= kMaxWindows) {
        context_.ReplyError(client, frame, errors::kErrorNotEnoughMemory);
        return;
      }
      const uint32_t hwnd = NewHandle();
      reserved_[hwnd] = client.id;
      context_.ReplyOk(client, frame, HandleReply{hwnd});
      return;
    }
    case kReleaseHandle: {
      std::optional<ReleaseHandleRequest> note =
          context_.Decode<ReleaseHandleRequest>(client, frame);
      if (!note)
        return;
      auto found = reserved_.find(note->hwnd);
      if (found != reserved_.end() && found->second == client.id)
        reserved_.erase(found);
      return;
    }
    case kCreateWindow:
      Create(client, frame);
      return;
    case kDestroyWindow:
      Destroy(client, frame);
      return;
    case kGetWindowInfo: {
      std::optional<GetWindowInfoRequest> request =
          context_.Decode<GetWindowInfoRequest>(client, frame);
      if (!request)
        return;
      const WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      context_.ReplyOk(client, frame,
                       WindowInfo{window->hwnd, window->pid, window->client_id, window->parent,
                                  window->owner, window->class_name, window->caption, window->style,
                                  window->ex_style, window->control_id, window->rect});
      return;
    }
    case kSetWindowText: {
      std::optional<SetWindowTextRequest> request =
          context_.Decode<SetWindowTextRequest>(client, frame);
      if (!request)
        return;
      WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      if (window->client_id != client.id) {
        context_.ReplyError(client, frame, kAccessDenied);
        return;
      }
      window->caption = std::move(request->caption);
      context_.ReplyOk(client, frame, Empty{});
      return;
    }
    case kSetWindowLong: {
      std::optional<SetWindowLongRequest> request =
          context_.Decode<SetWindowLongRequest>(client, frame);
      if (!request)
        return;
      WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      uint32_t* field = request->index == kGwlStyle     ? &window->style
                        : request->index == kGwlExStyle ? &window->ex_style
                        : request->index == kGwlId      ? &window->control_id
                                                        : nullptr;
      if (field == nullptr) {
        context_.ReplyError(client, frame, errors::kErrorInvalidIndex);
        return;
      }
      const uint32_t previous = *field;
      *field = request->value;
      if (request->index == kGwlStyle) {
        // Whether a window is a child is fixed at creation.
        window->style = (window->style & ~kWsChild) | (previous & kWsChild);
      }
      context_.ReplyOk(client, frame, ValueReply{previous});
      return;
    }
    case kFindWindow:
      Find(client, frame);
      return;
    case kGetRelated:
      Related(client, frame);
      return;
    case kGetDlgItem: {
      std::optional<GetDlgItemRequest> request = context_.Decode<GetDlgItemRequest>(client, frame);
      if (!request)
        return;
      const WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      for (uint32_t child : window->children) {
        const WindowRecord* control = Find(child);
        if (control != nullptr && control->control_id == request->control_id) {
          context_.ReplyOk(client, frame, HandleReply{child});
          return;
        }
      }
      context_.ReplyOk(client, frame, HandleReply{0});
      return;
    }
    case kListWindows: {
      std::optional<ListWindowsRequest> request =
          context_.Decode<ListWindowsRequest>(client, frame);
      if (!request)
        return;
      if (request->parent == 0) {
        context_.ReplyOk(client, frame, HandleListReply{z_order_});
        return;
      }
      const WindowRecord* window = WindowFor(client, frame, request->parent);
      if (window == nullptr)
        return;
      context_.ReplyOk(client, frame, HandleListReply{window->children});
      return;
    }
    case kShowWindow:
      Show(client, frame);
      return;
    case kBringToTop: {
      std::optional<BringToTopRequest> request = context_.Decode<BringToTopRequest>(client, frame);
      if (!request)
        return;
      const WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      RaiseToTop(request->hwnd);
      if (window->parent == 0 && (window->style & kWsVisible) != 0 && active_ != window->hwnd)
        ChangeFocus(window->hwnd, window->hwnd);
      context_.ReplyOk(client, frame, Empty{});
      return;
    }
    case kEnableWindow: {
      std::optional<EnableWindowRequest> request =
          context_.Decode<EnableWindowRequest>(client, frame);
      if (!request)
        return;
      WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      const bool was_disabled = (window->style & kWsDisabled) != 0;
      if (request->enable)
        window->style &= ~kWsDisabled;
      else
        window->style |= kWsDisabled;
      context_.ReplyOk(client, frame, ValueReply{was_disabled ? 1u : 0u});
      return;
    }
    case kMoveWindow: {
      std::optional<MoveWindowRequest> request = context_.Decode<MoveWindowRequest>(client, frame);
      if (!request)
        return;
      WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      window->rect = request->rect;
      context_.ReplyOk(client, frame, Empty{});
      return;
    }
    case kPostMessage: {
      std::optional<PostMessageRequest> request =
          context_.Decode<PostMessageRequest>(client, frame);
      if (!request)
        return;
      const WindowRecord* window = WindowFor(client, frame, request->hwnd);
      if (window == nullptr)
        return;
      if (ClientConn* owner = context_.FindClient(window->client_id)) {
        context_.Send(
            *owner, PostedEvent{request->hwnd, request->message, request->wparam, request->lparam});
      }
      context_.ReplyOk(client, frame, Empty{});
      return;
    }
    default:
      context_.Drop(client, "unknown window message type " + std::to_string(frame.type));
  }
}

void WindowStation::OnFocusMessage(ClientConn& client, const Frame& frame) {
  switch (frame.type) {
    case kSetFocus: {
      std::optional<SetFocusRequest> request = context_.Decode<SetFocusRequest>(client, frame);
      if (!request)
        return;
      const uint32_t previous = focus_;
      if (request->hwnd == 0) {
        ChangeFocus(active_, 0);
      } else {
        if (Find(request->hwnd) == nullptr) {
          context_.ReplyError(client, frame, kInvalidWindow);
          return;
        }
        const uint32_t top = TopLevelOf(request->hwnd);
        if (top != active_)
          RaiseToTop(top);
        ChangeFocus(top, request->hwnd);
      }
      context_.ReplyOk(client, frame, ValueReply{previous});
      return;
    }
    case kSetActive: {
      std::optional<SetActiveRequest> request = context_.Decode<SetActiveRequest>(client, frame);
      if (!request)
        return;
      const uint32_t previous = active_;
      const uint32_t top = TopLevelOf(request->hwnd);
      if (top == 0) {
        context_.ReplyError(client, frame, kInvalidWindow);
        return;
      }
      if (top != active_) {
        RaiseToTop(top);
        ChangeFocus(top, top);
      }
      context_.ReplyOk(client, frame, ValueReply{previous});
      return;
    }
    case kGetFocusState:
      if (!context_.Decode<GetFocusStateRequest>(client, frame))
        return;
      context_.ReplyOk(client, frame, FocusStateReply{focus_, active_});
      return;
    default:
      context_.Drop(client, "unknown focus message type " + std::to_string(frame.type));
  }
}

void WindowStation::OnClientGone(ClientConn& client) {
  for (auto at = reserved_.begin(); at != reserved_.end();) {
    if (at->second == client.id)
      at = reserved_.erase(at);
    else
      ++at;
  }
  std::vector<uint32_t> owned;
  for (const auto& [hwnd, window] : windows_) {
    if (window.client_id == client.id)
      owned.push_back(hwnd);
  }
  std::sort(owned.begin(), owned.end());
  for (uint32_t hwnd : owned) {
    if (Find(hwnd) != nullptr)
      RemoveTree(hwnd, client.id);
  }
}

}  // namespace nb::desktop::server
