// desktopd's window requests (ranges 0x0100-0x0300), one table: each request with the handler
// that answers it and the rule for the window it names. Decoding, looking the window up and
// replying are done once, by the rule, for every request.
//
// Who may act, as on the old platform: any process may read any window and change its
// long values, visibility, enabled state, position and z-order, and post to it; only the
// process that created a window may destroy it or set its text (others get access denied).
#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/base/system_errors.h"
#include "platform/base/window_numbers.h"
#include "platform/desktop/server_modules.h"

namespace nb::desktop::server {
namespace {

using namespace wnd;

// Reserve tests this against the windows that exist, not counting handles still reserved; Create
// doesn't test it again.
constexpr std::size_t kMaxWindows = 200000;
constexpr std::size_t kMaxReservedPerClient = 256;
// Counted in bytes; a class name of exactly 4096 bytes still passes.
constexpr std::size_t kMaxNameLength = 4096;

}  // namespace

// A handler's outcome: a status, and on success the reply's fields.
template <typename Request>
struct WindowStation::Answer {
  using Fields =
      std::conditional_t<std::is_void_v<typename Request::Reply>, Empty, typename Request::Reply>;
  // Not explicit, so a handler can return HandleReply{...} or Empty{} directly and the status
  // stays kOk.
  Answer(Fields fields = {}) : reply(std::move(fields)) {}  // NOLINT: a reply is an answer
  // The fields keep their defaults here; Reply doesn't send them once the status is not kOk.
  static Answer Error(uint32_t error) {
    Answer answer;
    answer.status = error;
    return answer;
  }
  uint32_t status = kOk;
  Fields reply;
};

struct WindowStation::Route {
  uint16_t type;
  void (*handle)(WindowStation& station, ClientConn& client, const Frame& frame);
};

// The request type decides at compile time whether anything is sent. Where its Reply type is void,
// even an error status from the handler goes unsent.
template <typename Request>
void WindowStation::Reply(ClientConn& client, const Frame& frame, const Answer<Request>& answer) {
  if constexpr (std::is_void_v<typename Request::Reply>) {
    return;  // a notification
  } else if (answer.status != kOk) {
    context_.ReplyError(client, frame, answer.status);
  } else {
    context_.ReplyOk(client, frame, answer.reply);
  }
}

// The request names a window of the desktop, whoever created it.
template <typename Request, auto kHandler>
void WindowStation::ForWindow(WindowStation& station, ClientConn& client, const Frame& frame) {
  // An empty result ends the request here, before any window is looked up or changed, and this
  // function sends no reply of its own for it.
  std::optional<Request> request = station.context_.Decode<Request>(client, frame);
  if (!request)
    return;
  WindowRecord* window = station.FindMutable(request->hwnd);
  if (window == nullptr) {
    station.context_.ReplyError(client, frame, kInvalidWindow);
    return;
  }
  // The handler finishes before Reply starts, so events it sends, such as the focus notices caused
  // by Show, are handed to context_ ahead of the reply. The handler gets the live record and
  // changes it in place.
  station.Reply(client, frame, (station.*kHandler)(client, *window, *request));
}

// The request names a window the asking client created.
template <typename Request, auto kHandler>
void WindowStation::ForOwnWindow(WindowStation& station, ClientConn& client, const Frame& frame) {
  std::optional<Request> request = station.context_.Decode<Request>(client, frame);
  if (!request)
    return;
  WindowRecord* window = station.FindMutable(request->hwnd);
  if (window == nullptr) {
    station.context_.ReplyError(client, frame, kInvalidWindow);
    return;
  }
  // Ownership is the client id that Create recorded, not the pid. It is tested after existence, so
  // an unknown handle gives kInvalidWindow and another client's window gives kAccessDenied.
  if (window->client_id != client.id) {
    station.context_.ReplyError(client, frame, kAccessDenied);
    return;
  }
  station.Reply(client, frame, (station.*kHandler)(client, *window, *request));
}

// The request is about the desktop as a whole, or names windows the handler checks itself.
template <typename Request, auto kHandler>
void WindowStation::ForDesktop(WindowStation& station, ClientConn& client, const Frame& frame) {
  // No handle in the request has been checked when the handler runs, so handlers such as Create,
  // Focus and List must look up what they use.
  std::optional<Request> request = station.context_.Decode<Request>(client, frame);
  if (!request)
    return;
  station.Reply(client, frame, (station.*kHandler)(client, *request));
}

// A new request needs a row here and a handler whose parameters fit its rule: ForWindow and
// ForOwnWindow pass the window's record, ForDesktop passes only the client and the request.
void WindowStation::OnMessage(ClientConn& client, const Frame& frame) {
  using S = WindowStation;
  static constexpr Route kRoutes[] = {
      {kReserveHandle, &S::ForDesktop<ReserveHandleRequest, &S::Reserve>},
      {kReleaseHandle, &S::ForDesktop<ReleaseHandleRequest, &S::Release>},
      {kCreateWindow, &S::ForDesktop<CreateWindowRequest, &S::Create>},
      {kDestroyWindow, &S::ForOwnWindow<DestroyWindowRequest, &S::Destroy>},
      {kGetWindowInfo, &S::ForWindow<GetWindowInfoRequest, &S::Info>},
      {kSetWindowText, &S::ForOwnWindow<SetWindowTextRequest, &S::SetText>},
      {kSetWindowLong, &S::ForWindow<SetWindowLongRequest, &S::SetLong>},
      {kFindWindow, &S::ForDesktop<FindWindowRequest, &S::FindAmong>},
      {kGetRelated, &S::ForWindow<GetRelatedRequest, &S::Related>},
      {kGetDlgItem, &S::ForWindow<GetDlgItemRequest, &S::DialogItem>},
      {kListWindows, &S::ForDesktop<ListWindowsRequest, &S::List>},
      {kShowWindow, &S::ForWindow<ShowWindowRequest, &S::Show>},
      {kBringToTop, &S::ForWindow<BringToTopRequest, &S::BringToTop>},
      {kEnableWindow, &S::ForWindow<EnableWindowRequest, &S::Enable>},
      {kMoveWindow, &S::ForWindow<MoveWindowRequest, &S::Move>},
      {kPostMessage, &S::ForWindow<PostMessageRequest, &S::Post>},
      {kSetFocus, &S::ForDesktop<SetFocusRequest, &S::Focus>},
      {kSetActive, &S::ForDesktop<SetActiveRequest, &S::Activate>},
      {kGetFocusState, &S::ForDesktop<GetFocusStateRequest, &S::FocusState>},
  };
  for (const Route& route : kRoutes) {
    if (route.type == frame.type) {
      route.handle(*this, client, frame);
      return;
    }
  }
  // A type without a row gets no error reply from here; the client is handed to Drop with the
  // reason.
  context_.Drop(client, "unknown window message type " + std::to_string(frame.type));
}

// Creating a window takes two steps: the client reserves a handle, then names it in Create. The
// handle stays in reserved_ until Create uses it, Release gives it back or OnClientGone clears it.
auto WindowStation::Reserve(ClientConn& client, ReserveHandleRequest&)
    -> Answer<ReserveHandleRequest> {
  // There is no count per client, so this walks the reservations of all clients.
  const auto held = static_cast<std::size_t>(
      std::count_if(reserved_.begin(), reserved_.end(),
                    [&](const auto& entry) { return entry.second == client.id; }));
  // A client holding 255 handles gets one more; at 256 it is refused until it uses or releases
  // one.
  if (held >= kMaxReservedPerClient || windows_.size() >= kMaxWindows)
    return Answer<ReserveHandleRequest>::Error(errors::kErrorNotEnoughMemory);
  const uint32_t hwnd = NewHandle();
  reserved_[hwnd] = client.id;
  return HandleReply{hwnd};
}

auto WindowStation::Release(ClientConn& client, ReleaseHandleRequest& note)
    -> Answer<ReleaseHandleRequest> {
  auto found = reserved_.find(note.hwnd);
  // A handle that is unknown, already used by Create or reserved by another client is ignored
  // without an error.
  if (found != reserved_.end() && found->second == client.id)
    reserved_.erase(found);
  return {};
}

auto WindowStation::Create(ClientConn& client, CreateWindowRequest& request)
    -> Answer<CreateWindowRequest> {
  using Result = Answer<CreateWindowRequest>;
  // The handle must have been reserved by this same client; another client's reservation is
  // answered like an unknown handle.
  auto reserved = reserved_.find(request.hwnd);
  if (reserved == reserved_.end() || reserved->second != client.id)
    return Result::Error(kInvalidWindow);
  const bool child = (request.style & kWsChild) != 0;
  // A child needs an existing parent, a top-level window must name none, and an owner must exist
  // if one is given. The new handle is not in windows_ yet, so a window can't name itself as
  // parent or owner.
  if ((child && (request.parent == 0 || Find(request.parent) == nullptr)) ||
      (!child && request.parent != 0) || (request.owner != 0 && Find(request.owner) == nullptr))
    return Result::Error(kInvalidWindow);
  if (request.class_name.empty() || request.class_name.size() > kMaxNameLength)
    return Result::Error(kInvalidParameter);
  // The reservation is used up only after every check has passed, so a refused request leaves the
  // handle reserved and the client can try again with it.
  reserved_.erase(reserved);
  WindowRecord record;
  record.hwnd = request.hwnd;
  record.client_id = client.id;
  record.pid = static_cast<uint32_t>(client.pid);
  record.parent = request.parent;
  // Ownership is kept between top-level windows: if the request names a button inside a dialog,
  // the dialog becomes the owner. A child's owner is dropped, and with no owner named TopLevelOf
  // finds no record and gives 0.
  record.owner = child ? 0 : TopLevelOf(request.owner);
  record.class_name = std::move(request.class_name);
  record.caption = std::move(request.caption);
  record.style = request.style;
  record.ex_style = request.ex_style;
  record.control_id = request.control_id;
  record.rect = request.rect;
  // A new child goes behind its siblings, while a new top-level window goes to the front of the
  // z-order. Neither changes activation or focus, even if the style already has kWsVisible.
  if (child)
    FindMutable(record.parent)->children.push_back(record.hwnd);
  else
    z_order_.insert(z_order_.begin(), record.hwnd);
  // The owner's list must mirror record.owner, because CollectTrees follows owned and children to
  // find what goes with a window.
  if (record.owner != 0)
    FindMutable(record.owner)->owned.push_back(record.hwnd);
  windows_.emplace(record.hwnd, std::move(record));
  return Empty{};
}

// The tree may hold windows of other clients, which get a WindowGoneEvent from RemoveTrees; the
// asking client learns of its own through the reply. The record behind window is erased by that
// call, so it must not be used afterwards.
auto WindowStation::Destroy(ClientConn& client, WindowRecord& window, DestroyWindowRequest&)
    -> Answer<DestroyWindowRequest> {
  // The reply names every window that went, so the client need not ask for the tree first.
  return HandleListReply{RemoveTrees({window.hwnd}, client.id)};
}

auto WindowStation::Info(ClientConn&, WindowRecord& window, GetWindowInfoRequest&)
    -> Answer<GetWindowInfoRequest> {
  // Only the WindowInfo part of the record is copied into the reply.
  return static_cast<const WindowInfo&>(window);
}

auto WindowStation::SetText(ClientConn&, WindowRecord& window, SetWindowTextRequest& request)
    -> Answer<SetWindowTextRequest> {
  window.caption = std::move(request.caption);
  return Empty{};
}

auto WindowStation::SetLong(ClientConn&, WindowRecord& window, SetWindowLongRequest& request)
    -> Answer<SetWindowLongRequest> {
  uint32_t* field = request.index == kGwlStyle     ? &window.style
                    : request.index == kGwlExStyle ? &window.ex_style
                    : request.index == kGwlId      ? &window.control_id
                                                   : nullptr;
  // Tested before anything is written, so an unknown index leaves the record unchanged.
  if (field == nullptr)
    return Answer<SetWindowLongRequest>::Error(errors::kErrorInvalidIndex);
  const uint32_t previous = *field;
  *field = request.value;
  // The child bit comes from the old style and all other bits from the request: setting 0 on a
  // child leaves just kWsChild. Changing kWsVisible this way moves no focus or activation, unlike
  // Show.
  if (request.index == kGwlStyle) {
    // Whether a window is a child is fixed at creation.
    window.style = (window.style & ~kWsChild) | (previous & kWsChild);
  }
  return ValueReply{previous};
}

// Searches one level only, the top-level windows or the direct children of parent, from front to
// back.
auto WindowStation::FindAmong(ClientConn&, FindWindowRequest& request)
    -> Answer<FindWindowRequest> {
  const std::vector<uint32_t>* list = &z_order_;
  if (request.parent != 0) {
    const WindowRecord* parent = Find(request.parent);
    if (parent == nullptr)
      return Answer<FindWindowRequest>::Error(kInvalidWindow);
    list = &parent->children;
  }
  auto start = list->begin();
  // The search resumes behind the given window, so a client can step through all matches. With the
  // order A, B, C and after set to B it starts at C. If that window has left the list the answer
  // is 0, not a restart from the front.
  if (request.after != 0) {
    start = std::find(list->begin(), list->end(), request.after);
    if (start == list->end())
      return HandleReply{0};
    ++start;
  }
  for (auto at = start; at != list->end(); ++at) {
    const WindowRecord* window = Find(*at);
    if (window == nullptr)
      continue;
    // Class names match without regard to case, captions exactly. A test that isn't requested lets
    // every window through, so with both off the first one from start is returned.
    if (request.match_class && !EqualsNoCase(window->class_name, request.class_name))
      continue;
    if (request.match_caption && window->caption != request.caption)
      continue;
    return HandleReply{window->hwnd};
  }
  return HandleReply{0};
}

auto WindowStation::Related(ClientConn&, WindowRecord& window, GetRelatedRequest& request)
    -> Answer<GetRelatedRequest> {
  // A top-level window's siblings are the z-order, a child's are its parent's children; both run
  // from front to back.
  const std::vector<uint32_t>* siblings = &z_order_;
  if (window.parent != 0) {
    if (const WindowRecord* parent = Find(window.parent))
      siblings = &parent->children;
  }
  auto self = std::find(siblings->begin(), siblings->end(), window.hwnd);
  switch (request.relation) {
    case kGwFirst:
      // First and last may be the window itself, when it stands at that end.
      return HandleReply{siblings->empty() ? 0 : siblings->front()};
    case kGwLast:
      return HandleReply{siblings->empty() ? 0 : siblings->back()};
    case kGwNext:
      // In the order A, B, C the next of B is C and the next of C is 0. The test for end comes
      // first because self + 1 is not valid there.
      return HandleReply{self != siblings->end() && self + 1 != siblings->end() ? *(self + 1) : 0};
    case kGwPrevious:
      return HandleReply{self != siblings->end() && self != siblings->begin() ? *(self - 1) : 0};
    case kGwOwner:
      return HandleReply{window.owner};
    case kGwChild:
      return HandleReply{window.children.empty() ? 0 : window.children.front()};
    case kRelationParent:
      // A top-level window reports its owner as parent only if it has the popup style; otherwise
      // the answer is 0, though kGwOwner would still name the owner.
      return HandleReply{window.parent != 0               ? window.parent
                         : (window.style & kWsPopup) != 0 ? window.owner
                                                          : 0};
    default:
      return Answer<GetRelatedRequest>::Error(kInvalidParameter);
  }
}

auto WindowStation::DialogItem(ClientConn&, WindowRecord& window, GetDlgItemRequest& request)
    -> Answer<GetDlgItemRequest> {
  // Looks at direct children only. If several share the id the frontmost wins, so BringToTop on
  // one of them can change the answer.
  for (uint32_t child : window.children) {
    const WindowRecord* control = Find(child);
    if (control != nullptr && control->control_id == request.control_id)
      return HandleReply{child};
  }
  return HandleReply{0};
}

auto WindowStation::List(ClientConn&, ListWindowsRequest& request) -> Answer<ListWindowsRequest> {
  if (request.parent == 0)
    return HandleListReply{z_order_};
  const WindowRecord* window = Find(request.parent);
  if (window == nullptr)
    return Answer<ListWindowsRequest>::Error(kInvalidWindow);
  return HandleListReply{window->children};
}

// Works in two stages: the command sets the style bits and at most one of activate and deactivate,
// then the z-order and focus follow from those flags. The reply tells whether the window was
// visible before.
auto WindowStation::Show(ClientConn&, WindowRecord& window, ShowWindowRequest& request)
    -> Answer<ShowWindowRequest> {
  const uint32_t hwnd = window.hwnd;
  const bool was_visible = (window.style & kWsVisible) != 0;
  const bool top_level = window.parent == 0;
  bool activate = false;
  bool deactivate = false;
  switch (request.command) {
    case kSwHide:
      window.style &= ~kWsVisible;
      deactivate = true;
      break;
    case kSwShowMinimized:
      // Minimized and maximized exclude each other, so setting one clears the other.
      window.style = (window.style | kWsVisible | kWsMinimize) & ~kWsMaximize;
      activate = true;
      break;
    case kSwMinimize:  // the next window becomes active
      window.style = (window.style | kWsVisible | kWsMinimize) & ~kWsMaximize;
      deactivate = true;
      break;
    case kSwShowMinNoActive:
      window.style = (window.style | kWsVisible | kWsMinimize) & ~kWsMaximize;
      break;
    case kSwShowMaximized:
      window.style = (window.style | kWsVisible | kWsMaximize) & ~kWsMinimize;
      activate = true;
      break;
    case kSwShowNormal:
    case kSwRestore:
    case kSwShowDefault:
      // Clears both states, so restoring a minimized window gives the normal state even if it was
      // maximized earlier.
      window.style = (window.style | kWsVisible) & ~(kWsMinimize | kWsMaximize);
      activate = true;
      break;
    case kSwShowNoActivate:
      window.style = (window.style | kWsVisible) & ~(kWsMinimize | kWsMaximize);
      break;
    case kSwShow:
      // Leaves the minimized and maximized bits alone: a minimized window shown this way stays
      // minimized.
      window.style |= kWsVisible;
      activate = true;
      break;
    case kSwShowNa:
      window.style |= kWsVisible;
      break;
    default:
      return Answer<ShowWindowRequest>::Error(kInvalidParameter);
  }
  if (top_level && activate) {
    RaiseToTop(hwnd);
    // If the window is already active, the focus may be on one of its children, and
    // ChangeFocus(hwnd, hwnd) would take it away.
    if (active_ != hwnd)
      ChangeFocus(hwnd, hwnd);
  } else if (deactivate) {
    if (top_level && active_ == hwnd) {
      // A minimized window still has kWsVisible, so it must be excluded as the leaving window or
      // it could be chosen again. A usable owner is preferred, then the frontmost visible, enabled
      // window; with none, next is 0 and nothing is active.
      const uint32_t next = NextToActivate(hwnd, hwnd);
      ChangeFocus(next, next);
    } else if (!top_level && focus_ != 0 && request.command == kSwHide) {
      // Hiding a child that holds the focus gives the focus back to its top-level window.
      const std::vector<uint32_t> hidden = CollectTrees({hwnd});
      // The focus may be on the hidden window itself or anywhere in its tree, so the whole tree is
      // searched.
      if (std::find(hidden.begin(), hidden.end(), focus_) != hidden.end())
        ChangeFocus(active_, active_);
    }
  }
  return ValueReply{was_visible ? 1u : 0u};
}

auto WindowStation::BringToTop(ClientConn&, WindowRecord& window, BringToTopRequest&)
    -> Answer<BringToTopRequest> {
  RaiseToTop(window.hwnd);
  // A child is only moved in front of its siblings, and a hidden window only raised. For the
  // active window ChangeFocus is skipped so that a focused child keeps the focus.
  if (window.parent == 0 && (window.style & kWsVisible) != 0 && active_ != window.hwnd)
    ChangeFocus(window.hwnd, window.hwnd);
  return Empty{};
}

// Changes only the style bit: disabling the active or focused window leaves it active or focused.
// The reply is 1 if it was disabled before.
auto WindowStation::Enable(ClientConn&, WindowRecord& window, EnableWindowRequest& request)
    -> Answer<EnableWindowRequest> {
  const bool was_disabled = (window.style & kWsDisabled) != 0;
  if (request.enable)
    window.style &= ~kWsDisabled;
  else
    window.style |= kWsDisabled;
  return ValueReply{was_disabled ? 1u : 0u};
}

auto WindowStation::Move(ClientConn&, WindowRecord& window, MoveWindowRequest& request)
    -> Answer<MoveWindowRequest> {
  window.rect = request.rect;
  return Empty{};
}

auto WindowStation::Post(ClientConn&, WindowRecord& window, PostMessageRequest& request)
    -> Answer<PostMessageRequest> {
  // The message goes to the client that created the window, not to the asking one. If that client
  // isn't found, the request still succeeds.
  if (ClientConn* owner = context_.FindClient(window.client_id))
    context_.Send(*owner,
                  PostedEvent{request.hwnd, request.message, request.wparam, request.lparam});
  return Empty{};
}

auto WindowStation::Focus(ClientConn&, SetFocusRequest& request) -> Answer<SetFocusRequest> {
  const uint32_t previous = focus_;
  if (request.hwnd == 0) {
    // Handle 0 takes the focus from every window but leaves the active window active.
    ChangeFocus(active_, 0);
    return ValueReply{previous};
  }
  if (Find(request.hwnd) == nullptr)
    return Answer<SetFocusRequest>::Error(kInvalidWindow);
  // Focus on a child also activates its top-level window, which is raised only if it wasn't active
  // already. Moving the focus within the active window leaves the z-order alone.
  const uint32_t top = TopLevelOf(request.hwnd);
  if (top != active_)
    RaiseToTop(top);
  ChangeFocus(top, request.hwnd);
  return ValueReply{previous};
}

auto WindowStation::Activate(ClientConn&, SetActiveRequest& request) -> Answer<SetActiveRequest> {
  const uint32_t previous = active_;
  // A child's handle activates its top-level window. Handle 0 finds no window and is refused, so
  // this request can't clear the activation.
  const uint32_t top = TopLevelOf(request.hwnd);
  if (top == 0)
    return Answer<SetActiveRequest>::Error(kInvalidWindow);
  if (top != active_) {
    RaiseToTop(top);
    ChangeFocus(top, top);
  }
  return ValueReply{previous};
}

auto WindowStation::FocusState(ClientConn&, GetFocusStateRequest&) -> Answer<GetFocusStateRequest> {
  return FocusStateReply{focus_, active_};
}

}  // namespace nb::desktop::server
