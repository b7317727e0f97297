// desktopd's window records: handles, z-order and child order, the trees of children and owned
// windows, focus and activation with their notices to the owners, and removal of whole trees in
// one pass (a window destroyed, or every window of a client that went). The requests themselves
// are in window_requests.cpp.
#include <algorithm>
#include <map>

#include "platform/base/window_numbers.h"
#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {
namespace {

using wnd::kWsDisabled;
using wnd::kWsMinimize;
using wnd::kWsVisible;

constexpr int kMaxDepth = 1000;  // guards walks up the parent chain

// Takes the doomed entries out of a list in one sweep; a few are looked for directly, which is
// a plain scan instead of a record look-up per entry.
template <typename IsDoomed>
void Sweep(std::vector<uint32_t>& list, const std::vector<uint32_t>& leaving,
           const IsDoomed& is_doomed) {
  constexpr std::size_t kFewLeaving = 8;
  if (leaving.size() > kFewLeaving) {
    std::erase_if(list, is_doomed);
    return;
  }
  for (uint32_t hwnd : leaving) {
    auto at = std::find(list.begin(), list.end(), hwnd);
    if (at != list.end())
      list.erase(at);
  }
}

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
  return window != nullptr && !window->doomed && window->parent == 0 &&
         (window->style & kWsVisible) != 0 && (window->style & kWsDisabled) == 0;
}

uint32_t WindowStation::NextToActivate(uint32_t leaving, uint32_t also_excluded) const {
  const WindowRecord* window = Find(leaving);
  if (window != nullptr && window->owner != 0 && window->owner != also_excluded &&
      IsVisibleTopLevel(window->owner))
    return window->owner;
  for (uint32_t candidate : z_order_) {
    if (candidate != leaving && candidate != also_excluded && IsVisibleTopLevel(candidate))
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

std::vector<uint32_t> WindowStation::CollectTrees(const std::vector<uint32_t>& roots) const {
  // Over the children and owned-window indexes; each window once (the roots may overlap).
  std::vector<uint32_t> out;
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> pending(roots.rbegin(), roots.rend());
  while (!pending.empty()) {
    const uint32_t current = pending.back();
    pending.pop_back();
    const WindowRecord* window = Find(current);
    if (window == nullptr || !seen.insert(current).second)
      continue;
    out.push_back(current);
    pending.insert(pending.end(), window->owned.rbegin(), window->owned.rend());
    pending.insert(pending.end(), window->children.rbegin(), window->children.rend());
  }
  return out;
}

std::vector<uint32_t> WindowStation::RemoveTrees(const std::vector<uint32_t>& roots,
                                                 uint32_t by_client) {
  std::vector<uint32_t> doomed = CollectTrees(roots);
  if (doomed.empty())
    return doomed;
  for (uint32_t hwnd : doomed)
    FindMutable(hwnd)->doomed = true;
  auto is_doomed = [this](uint32_t hwnd) {
    const WindowRecord* window = Find(hwnd);
    return window == nullptr || window->doomed;
  };
  // The window to activate is chosen before the records go, so an owner can be preferred.
  const bool active_gone = active_ != 0 && is_doomed(active_);
  const bool focus_gone = focus_ != 0 && is_doomed(focus_);
  const uint32_t next_active = active_gone ? NextToActivate(active_, 0) : active_;
  // Each list the windows leave is swept once, however many of its entries go.
  std::vector<uint32_t> top_level;
  std::map<uint32_t, std::vector<uint32_t>> parents;  // surviving parent -> children leaving
  std::map<uint32_t, std::vector<uint32_t>> owners;   // surviving owner -> owned leaving
  for (uint32_t hwnd : doomed) {
    const WindowRecord& window = *Find(hwnd);
    if (window.parent == 0)
      top_level.push_back(hwnd);
    else if (!is_doomed(window.parent))
      parents[window.parent].push_back(hwnd);
    if (window.owner != 0 && !is_doomed(window.owner))
      owners[window.owner].push_back(hwnd);
  }
  if (!top_level.empty())
    Sweep(z_order_, top_level, is_doomed);
  for (const auto& [parent, leaving] : parents)
    Sweep(FindMutable(parent)->children, leaving, is_doomed);
  for (const auto& [owner, leaving] : owners)
    Sweep(FindMutable(owner)->owned, leaving, is_doomed);
  for (uint32_t hwnd : doomed) {
    auto found = windows_.find(hwnd);
    if (found->second.client_id != by_client) {
      if (ClientConn* owner = context_.FindClient(found->second.client_id))
        context_.Send(*owner, WindowGoneEvent{hwnd});
    }
    windows_.erase(found);
  }
  if (focus_gone)
    focus_ = 0;
  if (active_gone) {
    active_ = 0;
    ChangeFocus(next_active, next_active);
  } else if (focus_gone && active_ != 0) {
    ChangeFocus(active_, active_);
  }
  return doomed;
}

void WindowStation::OnClientGone(ClientConn& client) {
  std::erase_if(reserved_, [&](const auto& entry) { return entry.second == client.id; });
  std::vector<uint32_t> roots;
  for (const auto& [hwnd, window] : windows_) {
    if (window.client_id == client.id)
      roots.push_back(hwnd);
  }
  // Oldest handles first, so that what goes is collected in a stable order.
  std::sort(roots.begin(), roots.end());
  RemoveTrees(roots, client.id);
}

}  // namespace nb::desktop::server
