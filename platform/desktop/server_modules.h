// desktopd's subject modules: window records with focus and posting, the keyboard, hooks, the
// clipboard and idle tracking.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/desktop/server_module.h"

namespace nb::desktop::server {

// A window as the desktop keeps it: the record every client can read (the wire's WindowInfo)
// and the indexes that make walks and removals linear.
struct WindowRecord : WindowInfo {
  std::vector<uint32_t> children;  // creation order (a child brought to the top goes first)
  std::vector<uint32_t> owned;     // top-level windows this one owns, creation order
  bool doomed = false;             // being removed (only during a removal)
};

// Window records, z-order, focus and activation, posted messages (ranges 0x0100-0x0300).
class WindowStation : public ServerModule {
 public:
  explicit WindowStation(ServerContext& context) : context_(context) {}

  bool Owns(uint16_t type) const override;
  void OnMessage(ClientConn& client, const Frame& frame) override;
  void OnClientGone(ClientConn& client) override;

  // For the keyboard: where a key goes now (the focus, else the active window; 0: nowhere).
  uint32_t KeyTarget() const;
  const WindowRecord* Find(uint32_t hwnd) const;
  // The top-level windows, topmost first.
  const std::vector<uint32_t>& TopLevelWindows() const { return z_order_; }

 private:
  // Requests (window_requests.cpp): a table of handlers, each with the window it names and who
  // may act on it.
  struct Route;
  template <typename Request>
  struct Answer;
  template <typename Request, auto kHandler>
  static void ForWindow(WindowStation& station, ClientConn& client, const Frame& frame);
  template <typename Request, auto kHandler>
  static void ForOwnWindow(WindowStation& station, ClientConn& client, const Frame& frame);
  template <typename Request, auto kHandler>
  static void ForDesktop(WindowStation& station, ClientConn& client, const Frame& frame);
  template <typename Request>
  void Reply(ClientConn& client, const Frame& frame, const Answer<Request>& answer);

  Answer<ReserveHandleRequest> Reserve(ClientConn& client, ReserveHandleRequest& request);
  Answer<ReleaseHandleRequest> Release(ClientConn& client, ReleaseHandleRequest& note);
  Answer<CreateWindowRequest> Create(ClientConn& client, CreateWindowRequest& request);
  Answer<DestroyWindowRequest> Destroy(ClientConn& client, WindowRecord& window,
                                       DestroyWindowRequest& request);
  Answer<GetWindowInfoRequest> Info(ClientConn& client, WindowRecord& window,
                                    GetWindowInfoRequest& request);
  Answer<SetWindowTextRequest> SetText(ClientConn& client, WindowRecord& window,
                                       SetWindowTextRequest& request);
  Answer<SetWindowLongRequest> SetLong(ClientConn& client, WindowRecord& window,
                                       SetWindowLongRequest& request);
  Answer<FindWindowRequest> FindAmong(ClientConn& client, FindWindowRequest& request);
  Answer<GetRelatedRequest> Related(ClientConn& client, WindowRecord& window,
                                    GetRelatedRequest& request);
  Answer<GetDlgItemRequest> DialogItem(ClientConn& client, WindowRecord& window,
                                       GetDlgItemRequest& request);
  Answer<ListWindowsRequest> List(ClientConn& client, ListWindowsRequest& request);
  Answer<ShowWindowRequest> Show(ClientConn& client, WindowRecord& window,
                                 ShowWindowRequest& request);
  Answer<BringToTopRequest> BringToTop(ClientConn& client, WindowRecord& window,
                                       BringToTopRequest& request);
  Answer<EnableWindowRequest> Enable(ClientConn& client, WindowRecord& window,
                                     EnableWindowRequest& request);
  Answer<MoveWindowRequest> Move(ClientConn& client, WindowRecord& window,
                                 MoveWindowRequest& request);
  Answer<PostMessageRequest> Post(ClientConn& client, WindowRecord& window,
                                  PostMessageRequest& request);
  Answer<SetFocusRequest> Focus(ClientConn& client, SetFocusRequest& request);
  Answer<SetActiveRequest> Activate(ClientConn& client, SetActiveRequest& request);
  Answer<GetFocusStateRequest> FocusState(ClientConn& client, GetFocusStateRequest& request);

  // Records and their trees (window_station.cpp).
  WindowRecord* FindMutable(uint32_t hwnd);
  uint32_t NewHandle();
  uint32_t TopLevelOf(uint32_t hwnd) const;
  bool IsVisibleTopLevel(uint32_t hwnd) const;
  // The window that becomes active when `leaving` stops being active (0: none); windows being
  // removed, and `also_excluded`, are passed over.
  uint32_t NextToActivate(uint32_t leaving, uint32_t also_excluded) const;
  // Moves activation and focus, telling the owners in the old platform's order.
  void ChangeFocus(uint32_t new_active, uint32_t new_focus);
  void RaiseToTop(uint32_t hwnd);
  // The windows, their descendants and owned windows, each once, parents before children.
  std::vector<uint32_t> CollectTrees(const std::vector<uint32_t>& roots) const;
  // Removes the windows of CollectTrees(roots) in one pass; owners other than by_client are
  // told. Returns the removed handles.
  std::vector<uint32_t> RemoveTrees(const std::vector<uint32_t>& roots, uint32_t by_client);
  template <typename Event>
  void SendToOwner(uint32_t hwnd, const Event& event);

  ServerContext& context_;
  std::unordered_map<uint32_t, WindowRecord> windows_;
  std::vector<uint32_t> z_order_;                    // top-level windows, topmost first
  std::unordered_map<uint32_t, uint32_t> reserved_;  // handle -> client id
  uint32_t next_handle_ = 0x00010010;
  uint32_t focus_ = 0;
  uint32_t active_ = 0;
};

// Key events in one queue for the whole desktop, delivered one at a time to the window that has
// the focus at delivery, each acknowledged by its owner (or given up after kKeyAckLimit, which
// the batch's done event reports); key state for GetAsyncKeyState (range 0x0400). A key is down
// while some sender's delivered key-down awaits that sender's key-up, or while it is held: each
// press belongs to its sender, so a sender that goes away (or lets go) releases its own.
class KeysModule : public ServerModule {
 public:
  static constexpr std::chrono::milliseconds kKeyAckLimit{2000};

  KeysModule(ServerContext& context, const WindowStation& station)
      : context_(context), station_(station) {}

  bool Owns(uint16_t type) const override { return InRange(type, 0x0400); }
  void OnMessage(ClientConn& client, const Frame& frame) override;
  void OnClientGone(ClientConn& client) override;

 private:
  struct Pending {
    uint32_t sequence = 0;
    KeyStroke key;
    uint32_t batch = 0;
    uint32_t sender = 0;  // client id
    bool last_of_batch = false;
    bool notify_done = false;
    bool release_sender = false;  // no key: let go of every key the sender has down
  };
  void QueueKeys(ClientConn& client, const Frame& frame);
  // Lets go of the sender's keys after the events it has queued (at once when it has none).
  void QueueRelease(uint32_t sender);
  void DeliverNext();
  // The awaited event is done: Complete does the bookkeeping, Finish also delivers the next.
  void Complete();
  void Finish();
  bool IsDown(uint16_t vk) const;
  // holder: a client id, or kDesktopHolder for holds that outlive their client.
  void Hold(uint16_t vk, uint32_t holder, bool down);
  // Every press and hold of vk, whoever made it, ends.
  void ReleaseEverywhere(uint16_t vk);
  void ReleasePressedBy(uint32_t sender);
  static constexpr uint32_t kDesktopHolder = 0;  // no client has id 0

  ServerContext& context_;
  const WindowStation& station_;
  std::deque<Pending> queue_;
  std::optional<Pending> awaiting_;
  uint32_t awaiting_client_ = 0;
  ServerContext::TimerId ack_timer_ = 0;
  uint32_t next_sequence_ = 1;
  uint32_t next_batch_ = 1;
  std::set<uint32_t> timed_out_batches_;            // a key of it was given up
  std::map<uint16_t, std::set<uint32_t>> pressed_;  // vk -> senders whose key-down it was
  std::map<uint16_t, std::set<uint32_t>> held_;     // vk -> holders (client ids, kDesktopHolder)
};

// Global call-window-procedure hooks: every process is told of every hook (range 0x0500).
class HooksModule : public ServerModule {
 public:
  explicit HooksModule(ServerContext& context) : context_(context) {}
  bool Owns(uint16_t type) const override { return InRange(type, 0x0500); }
  void OnMessage(ClientConn& client, const Frame& frame) override;
  void OnClientReady(ClientConn& client) override;
  void OnClientGone(ClientConn& client) override;

 private:
  struct Hook {
    HookAddedEvent added;
    uint32_t client_id = 0;
  };
  void Remove(uint32_t hook_id);

  ServerContext& context_;
  std::map<uint32_t, Hook> hooks_;
  uint32_t next_hook_id_ = 1;
};

// Text on the clipboard (range 0x0600).
class ClipboardModule : public ServerModule {
 public:
  explicit ClipboardModule(ServerContext& context) : context_(context) {}
  bool Owns(uint16_t type) const override { return InRange(type, 0x0600); }
  void OnMessage(ClientConn& client, const Frame& frame) override;

 private:
  ServerContext& context_;
  std::optional<std::string> text_;
};

// Which processes wait for input, and requests that wait for a process to (range 0x0700).
class IdleModule : public ServerModule {
 public:
  explicit IdleModule(ServerContext& context) : context_(context) {}
  bool Owns(uint16_t type) const override { return InRange(type, 0x0700); }
  void OnMessage(ClientConn& client, const Frame& frame) override;
  void OnClientReady(ClientConn& client) override;
  void OnClientGone(ClientConn& client) override;

 private:
  struct Waiter {
    uint32_t client_id = 0;
    uint32_t request_id = 0;
    uint32_t pid = 0;
    bool wait_for_connect = false;
    ServerContext::TimerId timer = 0;
  };
  // The process's state: no connection, busy, or idle.
  enum class ProcessState { kAbsent, kBusy, kIdle };
  ProcessState StateOf(uint32_t pid, const ClientConn* leaving) const;
  void Answer(uint64_t waiter_key, uint32_t outcome);
  void Reconsider(uint32_t pid, const ClientConn* leaving);

  ServerContext& context_;
  std::map<uint64_t, Waiter> waiters_;
  uint64_t next_waiter_key_ = 1;
};

}  // namespace nb::desktop::server
