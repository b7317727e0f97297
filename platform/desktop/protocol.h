// The desktop protocol: every message between desktopd and its clients, defined once.
//
// Message types come in ranges of 0x100, one range per subject. In each range, 0x00-0x7F are
// requests or notifications from a client and 0x80-0xFF are events from the server. A request
// carries a non-zero request id and is answered by one reply frame of type (request type |
// kReplyFlag) with the same id; its payload is a u32 status (0, or an old-platform error number
// such as 1400 "invalid window handle") followed, on success only, by the reply's fields. A
// notification (request id 0) gets no reply. Events have request id 0.
//
// Adding a message: give it a number in its range, a struct with kType, Reply (or void for a
// notification) and NB_FIELDS; the encoder and decoder follow from the fields. Bump kVersion
// when an existing message changes form. A new subject (DDE: 0x0800) gets a range of its own and
// a server module (server_module.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/system_errors.h"
#include "platform/desktop/wire.h"

namespace nb::desktop {

inline constexpr uint32_t kVersion = 4;
inline constexpr uint16_t kReplyFlag = 0x8000;
inline constexpr uint16_t kEventBase = 0x80;  // within a range

enum MsgType : uint16_t {
  // 0x0000: the connection.
  kHello = 0x0001,

  // 0x0100: window records.
  kReserveHandle = 0x0100,
  kReleaseHandle = 0x0101,  // notification
  kCreateWindow = 0x0102,
  kDestroyWindow = 0x0103,
  kGetWindowInfo = 0x0104,
  kSetWindowText = 0x0105,
  kSetWindowLong = 0x0106,
  kFindWindow = 0x0107,
  kGetRelated = 0x0108,
  kGetDlgItem = 0x0109,
  kListWindows = 0x010A,
  kShowWindow = 0x010B,
  kBringToTop = 0x010C,
  kEnableWindow = 0x010D,
  kMoveWindow = 0x010E,
  kWindowGoneEvent = 0x0180,  // a window of this client was destroyed by someone else

  // 0x0200: posted messages.
  kPostMessage = 0x0200,
  kPostedEvent = 0x0280,

  // 0x0300: focus and activation.
  kSetFocus = 0x0300,
  kSetActive = 0x0301,
  kGetFocusState = 0x0302,
  kActivateEvent = 0x0380,
  kSetFocusEvent = 0x0381,
  kKillFocusEvent = 0x0382,

  // 0x0400: keyboard.
  kSendKeys = 0x0400,
  kKeyAck = 0x0401,  // notification
  kHoldKey = 0x0402,
  kGetKeyState = 0x0403,
  kHoldKeyForDesktop = 0x0404,
  kReleaseKeys = 0x0405,
  kKeyEvent = 0x0480,
  kKeysDoneEvent = 0x0481,

  // 0x0500: global call-window-procedure hooks.
  kAddHook = 0x0500,
  kRemoveHook = 0x0501,
  kHookAddedEvent = 0x0580,
  kHookRemovedEvent = 0x0581,

  // 0x0600: clipboard.
  kSetClipboard = 0x0600,
  kGetClipboard = 0x0601,

  // 0x0700: idle tracking.
  kIdleReport = 0x0700,  // notification
  kWaitIdle = 0x0701,    // answered when the process is idle, gone, or the time is up

  // 0x0800: DDE; the messages' fields are in platform/dde/dde_protocol.h.
  kDdeFirst = 0x0800,
  kDdeRegisterService = 0x0800,
  kDdeUnregisterService = 0x0801,
  kDdeSetTopic = 0x0802,
  kDdePostValue = 0x0803,
  kDdeAnswerExecute = 0x0804,  // notification; answers pokes too
  kDdeListServices = 0x0805,
  kDdeStreamValue = 0x0806,  // notification
  kDdeFlushPosts = 0x0807,
  kDdeInitiate = 0x0810,
  kDdeTerminate = 0x0811,
  kDdeAdvise = 0x0812,
  kDdeRequest = 0x0813,
  kDdeExecute = 0x0814,
  kDdePoke = 0x0815,
  kDdeConnectEvent = 0x0880,  // to a service's owner
  kDdeExecuteEvent = 0x0881,
  kDdeServerEndedEvent = 0x0882,
  kDdePokeEvent = 0x0883,
  kDdeValueEvent = 0x0890,          // to a conversation's client
  kDdeExecuteResultEvent = 0x0891,  // of an execute or a poke
  kDdeClientEndedEvent = 0x0892,
  kDdeLast = 0x08FF,

  // 0x0900: the desktop as a whole.
  kListClients = 0x0900,

  // 0x0A00: windows' contents (list items, check state, drawings) and automation's text.
  kPublishContent = 0x0A00,
  kGetContent = 0x0A01,
  kPostText = 0x0A02,
  kPostedTextEvent = 0x0A80,
};

// Status values in replies: the old platform's error numbers.
enum ReplyStatus : uint32_t {
  kOk = errors::kErrorSuccess,
  kAccessDenied = errors::kErrorAccessDenied,
  kInvalidParameter = errors::kErrorInvalidParameter,
  kInvalidWindow = errors::kErrorInvalidWindowHandle,
  kInvalidHook = errors::kErrorInvalidHookHandle,
  kTimedOut = errors::kErrorTimeout,
  kUnsupported = errors::kErrorNotSupported,
};

struct Empty {
  NB_NO_FIELDS
};

// ---- connection ----
struct HelloReply {
  uint32_t version = 0;
  uint32_t server_pid = 0;
  uint32_t client_id = 0;
  NB_FIELDS(version, server_pid, client_id)
};
// The first message of every connection. The server answers with its version; a different
// version is refused (status kUnsupported) and the connection closed. Before the reply the server
// sends a kHookAddedEvent for every hook already installed.
struct HelloRequest {
  static constexpr uint16_t kType = kHello;
  using Reply = HelloReply;
  uint32_t version = kVersion;
  std::string program;  // for logs and listings
  NB_FIELDS(version, program)
};

// ---- window records ----
struct HandleReply {
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};
struct HandleListReply {
  std::vector<uint32_t> handles;
  NB_FIELDS(handles)
};
// A fresh handle, reserved for this client until it creates the window or releases it.
struct ReserveHandleRequest {
  static constexpr uint16_t kType = kReserveHandle;
  using Reply = HandleReply;
  NB_NO_FIELDS
};
struct ReleaseHandleRequest {
  static constexpr uint16_t kType = kReleaseHandle;
  using Reply = void;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  NB_FIELDS(x, y, width, height)
};

// Makes the record of a reserved handle. parent 0: a top-level window (owner may be set); a
// WS_CHILD window needs a parent. A visible top-level window is put on top and activated.
struct CreateWindowRequest {
  static constexpr uint16_t kType = kCreateWindow;
  using Reply = Empty;
  uint32_t hwnd = 0;
  uint32_t parent = 0;
  uint32_t owner = 0;
  std::string class_name;
  std::string caption;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  uint32_t control_id = 0;
  Rect rect;
  NB_FIELDS(hwnd, parent, owner, class_name, caption, style, ex_style, control_id, rect)
};

// Removes a window of this client with its descendants and owned windows (windows of other
// clients among them are removed too and their owners told with kWindowGoneEvent). The reply
// lists every window removed, the named one first.
struct DestroyWindowRequest {
  static constexpr uint16_t kType = kDestroyWindow;
  using Reply = HandleListReply;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};

struct WindowInfo {
  uint32_t hwnd = 0;
  uint32_t pid = 0;
  uint32_t client_id = 0;
  uint32_t parent = 0;
  uint32_t owner = 0;
  std::string class_name;
  std::string caption;
  uint32_t style = 0;  // WS_VISIBLE, WS_DISABLED and WS_MINIMIZE reflect the current state
  uint32_t ex_style = 0;
  uint32_t control_id = 0;
  Rect rect;
  NB_FIELDS(hwnd, pid, client_id, parent, owner, class_name, caption, style, ex_style, control_id,
            rect)
};
struct GetWindowInfoRequest {
  static constexpr uint16_t kType = kGetWindowInfo;
  using Reply = WindowInfo;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};

struct SetWindowTextRequest {
  static constexpr uint16_t kType = kSetWindowText;
  using Reply = Empty;
  uint32_t hwnd = 0;
  std::string caption;
  NB_FIELDS(hwnd, caption)
};

struct ValueReply {
  uint32_t value = 0;
  NB_FIELDS(value)
};
// index: GWL_STYLE, GWL_EXSTYLE or GWL_ID; the reply holds the previous value.
struct SetWindowLongRequest {
  static constexpr uint16_t kType = kSetWindowLong;
  using Reply = ValueReply;
  uint32_t hwnd = 0;
  int32_t index = 0;
  uint32_t value = 0;
  NB_FIELDS(hwnd, index, value)
};

// The first window after `after` (0: from the start) among the children of `parent` (0: the
// top-level windows, in z-order) whose class (case-insensitive) and caption (exact) match the
// given ones. Reply hwnd 0 when none.
struct FindWindowRequest {
  static constexpr uint16_t kType = kFindWindow;
  using Reply = HandleReply;
  uint32_t parent = 0;
  uint32_t after = 0;
  bool match_class = false;
  std::string class_name;
  bool match_caption = false;
  std::string caption;
  NB_FIELDS(parent, after, match_class, class_name, match_caption, caption)
};

// relation: GW_HWNDFIRST 0, GW_HWNDLAST 1, GW_HWNDNEXT 2, GW_HWNDPREV 3, GW_OWNER 4, GW_CHILD 5,
// and kRelationParent (GetParent: the parent of a child, the owner of a popup, else 0).
inline constexpr uint32_t kRelationParent = 100;
struct GetRelatedRequest {
  static constexpr uint16_t kType = kGetRelated;
  using Reply = HandleReply;
  uint32_t hwnd = 0;
  uint32_t relation = 0;
  NB_FIELDS(hwnd, relation)
};

struct GetDlgItemRequest {
  static constexpr uint16_t kType = kGetDlgItem;
  using Reply = HandleReply;
  uint32_t hwnd = 0;
  uint32_t control_id = 0;
  NB_FIELDS(hwnd, control_id)
};

// The children of parent in order (0: the top-level windows in z-order, topmost first).
struct ListWindowsRequest {
  static constexpr uint16_t kType = kListWindows;
  using Reply = HandleListReply;
  uint32_t parent = 0;
  NB_FIELDS(parent)
};

// command: the SW_ values. Reply value: 1 when the window was visible before.
struct ShowWindowRequest {
  static constexpr uint16_t kType = kShowWindow;
  using Reply = ValueReply;
  uint32_t hwnd = 0;
  int32_t command = 0;
  NB_FIELDS(hwnd, command)
};

// Puts a top-level window on top of the z-order and activates it; a child goes first among
// its siblings.
struct BringToTopRequest {
  static constexpr uint16_t kType = kBringToTop;
  using Reply = Empty;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};

// Reply value: 1 when the window was disabled before.
struct EnableWindowRequest {
  static constexpr uint16_t kType = kEnableWindow;
  using Reply = ValueReply;
  uint32_t hwnd = 0;
  bool enable = true;
  NB_FIELDS(hwnd, enable)
};

struct MoveWindowRequest {
  static constexpr uint16_t kType = kMoveWindow;
  using Reply = Empty;
  uint32_t hwnd = 0;
  Rect rect;
  NB_FIELDS(hwnd, rect)
};

struct WindowGoneEvent {
  static constexpr uint16_t kType = kWindowGoneEvent;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};

// ---- posted messages ----
struct PostMessageRequest {
  static constexpr uint16_t kType = kPostMessage;
  using Reply = Empty;
  uint32_t hwnd = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  NB_FIELDS(hwnd, message, wparam, lparam)
};
struct PostedEvent {
  static constexpr uint16_t kType = kPostedEvent;
  uint32_t hwnd = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  NB_FIELDS(hwnd, message, wparam, lparam)
};

// ---- focus and activation ----
// Focuses a window (activating its top-level window first); 0 removes the focus. Reply value:
// the window that had the focus.
struct SetFocusRequest {
  static constexpr uint16_t kType = kSetFocus;
  using Reply = ValueReply;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};
// Activates a top-level window (and focuses it). Reply value: the previously active window.
struct SetActiveRequest {
  static constexpr uint16_t kType = kSetActive;
  using Reply = ValueReply;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};
struct FocusStateReply {
  uint32_t focus = 0;
  uint32_t active = 0;
  NB_FIELDS(focus, active)
};
struct GetFocusStateRequest {
  static constexpr uint16_t kType = kGetFocusState;
  using Reply = FocusStateReply;
  NB_NO_FIELDS
};
// WM_ACTIVATE for hwnd: state WA_INACTIVE 0 / WA_ACTIVE 1; other: the window gaining or losing
// activation (0 when none).
struct ActivateEvent {
  static constexpr uint16_t kType = kActivateEvent;
  uint32_t hwnd = 0;
  uint32_t state = 0;
  uint32_t other = 0;
  bool minimized = false;
  NB_FIELDS(hwnd, state, other, minimized)
};
struct SetFocusEvent {
  static constexpr uint16_t kType = kSetFocusEvent;
  uint32_t hwnd = 0;
  uint32_t other = 0;  // the window that lost the focus
  NB_FIELDS(hwnd, other)
};
struct KillFocusEvent {
  static constexpr uint16_t kType = kKillFocusEvent;
  uint32_t hwnd = 0;
  uint32_t other = 0;  // the window that gets the focus
  NB_FIELDS(hwnd, other)
};

// ---- keyboard ----
struct KeyStroke {
  uint16_t vk = 0;
  bool down = true;
  uint8_t character = 0;  // the WM_CHAR a key-down produces; 0: none
  NB_FIELDS(vk, down, character)
};
// Queues key events for delivery, in order, each to the window that has the focus when it is
// delivered. Reply value: the batch number; with notify_done, kKeysDoneEvent follows once the
// last event of the batch has been handled. A key-down delivered stays down until the same
// sender's key-up for it is delivered, until the sender lets go of its keys (ReleaseKeysRequest)
// or goes away (after the events it queued), or until deskctl keyup (HoldKeyForDesktopRequest).
struct SendKeysRequest {
  static constexpr uint16_t kType = kSendKeys;
  using Reply = ValueReply;
  std::vector<KeyStroke> keys;
  bool notify_done = false;
  NB_FIELDS(keys, notify_done)
};
struct KeyAckRequest {
  static constexpr uint16_t kType = kKeyAck;
  using Reply = void;
  uint32_t sequence = 0;
  NB_FIELDS(sequence)
};
// Holds a key down (or lets it go) for GetAsyncKeyState, until released or this client goes.
struct HoldKeyRequest {
  static constexpr uint16_t kType = kHoldKey;
  using Reply = Empty;
  uint16_t vk = 0;
  bool down = false;
  NB_FIELDS(vk, down)
};
// Holds a key down (or lets it go) on behalf of the desktop itself: the hold outlives the client
// that asked (automation that exits between key-down and key-up). Letting a key go this way
// releases it whoever has it down: the desktop's hold, clients' holds and keys left down by
// key events.
struct HoldKeyForDesktopRequest {
  static constexpr uint16_t kType = kHoldKeyForDesktop;
  using Reply = Empty;
  uint16_t vk = 0;
  bool down = false;
  NB_FIELDS(vk, down)
};
// Lets go of every key this client's key events left down, once the events it has queued so far
// are delivered (a sender that gives up in the middle of a text, between a key's down and up).
struct ReleaseKeysRequest {
  static constexpr uint16_t kType = kReleaseKeys;
  using Reply = Empty;
  NB_NO_FIELDS
};
// Reply value: 1 while the key is down.
struct GetKeyStateRequest {
  static constexpr uint16_t kType = kGetKeyState;
  using Reply = ValueReply;
  uint16_t vk = 0;
  NB_FIELDS(vk)
};
// flags: kKeyAltDown, kKeyCtrlDown, kKeyShiftDown (modifier state at delivery), kKeyWasDown.
inline constexpr uint32_t kKeyAltDown = 1;
inline constexpr uint32_t kKeyCtrlDown = 2;
inline constexpr uint32_t kKeyShiftDown = 4;
inline constexpr uint32_t kKeyWasDown = 8;
// One key event for the focused window hwnd; the owner acknowledges it (kKeyAck with the same
// sequence) once it has dispatched the messages it made of it.
struct KeyEvent {
  static constexpr uint16_t kType = kKeyEvent;
  uint32_t sequence = 0;
  uint32_t hwnd = 0;
  KeyStroke key;
  uint32_t flags = 0;
  NB_FIELDS(sequence, hwnd, key, flags)
};
// status: kOk when every event of the batch was acknowledged by the window's owner (or went
// nowhere, no window having the focus); kTimedOut when one or more were given up after
// kKeyAckLimit (the owner is hung).
struct KeysDoneEvent {
  static constexpr uint16_t kType = kKeysDoneEvent;
  uint32_t batch = 0;
  uint32_t status = kOk;
  NB_FIELDS(batch, status)
};

// ---- hooks ----
// Installs a global hook; the server tells every other process (kHookAddedEvent). Reply value:
// the hook's id (non-zero).
struct AddHookRequest {
  static constexpr uint16_t kType = kAddHook;
  using Reply = ValueReply;
  int32_t hook_type = 0;
  std::string module_path;
  std::string procedure;
  NB_FIELDS(hook_type, module_path, procedure)
};
// Removes a hook this process installed.
struct RemoveHookRequest {
  static constexpr uint16_t kType = kRemoveHook;
  using Reply = Empty;
  uint32_t hook_id = 0;
  NB_FIELDS(hook_id)
};
struct HookAddedEvent {
  static constexpr uint16_t kType = kHookAddedEvent;
  uint32_t hook_id = 0;
  int32_t hook_type = 0;
  std::string module_path;
  std::string procedure;
  uint32_t owner_pid = 0;
  NB_FIELDS(hook_id, hook_type, module_path, procedure, owner_pid)
};
struct HookRemovedEvent {
  static constexpr uint16_t kType = kHookRemovedEvent;
  uint32_t hook_id = 0;
  NB_FIELDS(hook_id)
};

// ---- clipboard ----
struct SetClipboardRequest {
  static constexpr uint16_t kType = kSetClipboard;
  using Reply = Empty;
  std::string text;
  NB_FIELDS(text)
};
struct ClipboardReply {
  bool has_text = false;
  std::string text;
  NB_FIELDS(has_text, text)
};
struct GetClipboardRequest {
  static constexpr uint16_t kType = kGetClipboard;
  using Reply = ClipboardReply;
  NB_NO_FIELDS
};

// ---- idle ----
// The client waits for input with nothing queued (idle) or has woken (busy). frames_received:
// how many frames the client has read from the server; an idle report that has not seen every
// frame sent to it is stale and ignored.
struct IdleReportRequest {
  static constexpr uint16_t kType = kIdleReport;
  using Reply = void;
  bool idle = false;
  uint64_t frames_received = 0;
  NB_FIELDS(idle, frames_received)
};
enum IdleOutcome : uint32_t { kIdleReady = 0, kIdleTimedOut = 1, kIdleNoProcess = 2 };
// Waits until process pid is idle, at most timeout_ms. Without wait_for_connect a pid with no
// connection is answered kIdleNoProcess at once; with it, the wait covers its connecting too.
// Reply value: an IdleOutcome.
struct WaitIdleRequest {
  static constexpr uint16_t kType = kWaitIdle;
  using Reply = ValueReply;
  uint32_t pid = 0;
  uint32_t timeout_ms = 0;
  bool wait_for_connect = false;
  NB_FIELDS(pid, timeout_ms, wait_for_connect)
};

// ---- the desktop ----
struct ClientInfo {
  uint32_t client_id = 0;
  uint32_t pid = 0;
  std::string program;
  bool idle = false;
  NB_FIELDS(client_id, pid, program, idle)
};
struct ClientListReply {
  std::vector<ClientInfo> clients;
  NB_FIELDS(clients)
};
struct ListClientsRequest {
  static constexpr uint16_t kType = kListClients;
  using Reply = ClientListReply;
  NB_NO_FIELDS
};

// ---- windows' contents ----
// What a window shows beyond its record: a list's items and selection, a check box's or option
// button's state, a picture box's drawing. The owning process publishes it whenever it changes;
// any client reads it. Bounded so that it fits a frame: at most kMaxContentItems items and
// kMaxDrawingLines drawing lines, each at most kMaxContentLine bytes, kMaxContentBytes in all
// (the owner clips and sets truncated; the server refuses more with kInvalidParameter).
inline constexpr std::size_t kMaxContentItems = 2000;
inline constexpr std::size_t kMaxDrawingLines = 500;
inline constexpr std::size_t kMaxContentLine = 256;
inline constexpr std::size_t kMaxContentBytes = 48 * 1024;
enum ContentKind : uint32_t {
  kContentNone = 0,
  kContentList = 1,     // items, selected
  kContentCheck = 2,    // value: 0 unchecked, 1 checked, 2 grey
  kContentDrawing = 3,  // drawing
};
struct WindowContent {
  uint32_t hwnd = 0;
  uint32_t kind = kContentNone;
  std::vector<std::string> items;
  int32_t selected = -1;  // -1: none
  int32_t value = 0;
  std::vector<std::string> drawing;
  bool truncated = false;  // the owner has more than the bounds let it publish
  NB_FIELDS(hwnd, kind, items, selected, value, drawing, truncated)
};
// Replaces the content of a window of this client (another's: kAccessDenied).
struct PublishContentRequest {
  static constexpr uint16_t kType = kPublishContent;
  using Reply = Empty;
  WindowContent content;
  NB_FIELDS(content)
};
struct ContentReply {
  bool has_content = false;  // false: its owner never published any
  WindowContent content;
  NB_FIELDS(has_content, content)
};
struct GetContentRequest {
  static constexpr uint16_t kType = kGetContent;
  using Reply = ContentReply;
  uint32_t hwnd = 0;
  NB_FIELDS(hwnd)
};
// Automation sets a window's text in its owner's process, as if typed: the owner gets
// kPostedTextEvent, which its window API sends to the window procedure as kNbWmSetTextPosted
// (platform/base/window_numbers.h). At most kMaxPostedText bytes.
inline constexpr std::size_t kMaxPostedText = 32 * 1024;
struct PostTextRequest {
  static constexpr uint16_t kType = kPostText;
  using Reply = Empty;
  uint32_t hwnd = 0;
  std::string text;
  NB_FIELDS(hwnd, text)
};
struct PostedTextEvent {
  static constexpr uint16_t kType = kPostedTextEvent;
  uint32_t hwnd = 0;
  std::string text;
  NB_FIELDS(hwnd, text)
};

// True for the event half of a range.
inline constexpr bool IsEventType(uint16_t type) {
  return (type & kReplyFlag) == 0 && (type & 0xFF) >= kEventBase;
}

}  // namespace nb::desktop
