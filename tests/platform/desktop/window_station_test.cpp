// The window station's removals on a server in the test's own thread: a destroyed window takes
// its children and owned windows, whoever made them, and names them all in the reply; a client
// that goes takes all its windows at once and the other clients are told of theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/base/window_numbers.h"
#include "platform/desktop/server_modules.h"
#include "tests/platform/desktop/in_process_server.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

void AddWindows(server::Server& desktop) {
  desktop.AddModule(std::make_unique<server::WindowStation>(desktop));
}

// Makes a window: a top-level one when parent is 0 (owned by owner), else a child.
uint32_t Make(Connection& client, uint32_t parent, uint32_t owner = 0) {
  Result<HandleReply> reserved = client.Call(ReserveHandleRequest{});
  if (!reserved.ok())
    return 0;
  CreateWindowRequest create;
  create.hwnd = reserved->hwnd;
  create.parent = parent;
  create.owner = owner;
  create.class_name = "Test";
  create.style = parent != 0 ? wnd::kWsChild | wnd::kWsVisible : wnd::kWsVisible;
  return client.Call(create).ok() ? create.hwnd : 0;
}

// The windows the server said were gone, from the events read so far.
std::set<uint32_t> GoneEvents(Connection& client) {
  std::set<uint32_t> gone;
  (void)client.ReadAvailable();
  while (std::optional<Frame> event = client.PopEvent()) {
    if (event->type == kWindowGoneEvent) {
      if (auto decoded = DecodePayload<WindowGoneEvent>(event->payload))
        gone.insert(decoded->hwnd);
    }
  }
  return gone;
}

bool Exists(Connection& client, uint32_t hwnd) {
  return client.Call(GetWindowInfoRequest{hwnd}).ok();
}

TEST(WindowStationTest, DestroyedWindowTakesItsTreeAndTheReplyNamesIt) {
  InProcessServer desktop(AddWindows);
  ASSERT_TRUE(desktop.ok());
  Result<std::unique_ptr<Connection>> a = desktop.Connect("a");
  Result<std::unique_ptr<Connection>> b = desktop.Connect("b");
  ASSERT_TRUE(a.ok() && b.ok());
  Connection& mine = *a.value();
  Connection& other = *b.value();
  const uint32_t top = Make(mine, 0);
  const uint32_t child = Make(mine, top);
  const uint32_t grandchild = Make(mine, child);
  const uint32_t owned = Make(mine, 0, child);  // owned by the child's top-level window
  const uint32_t foreign_child = Make(other, child);
  const uint32_t foreign_owned = Make(other, 0, top);
  const uint32_t kept = Make(mine, 0);
  ASSERT_TRUE(top && child && grandchild && owned && foreign_child && foreign_owned && kept);

  // Another process's window is not its to destroy.
  EXPECT_EQ(other.Call(DestroyWindowRequest{top}).code(), static_cast<int>(kAccessDenied));
  Result<HandleListReply> removed = mine.Call(DestroyWindowRequest{top});
  ASSERT_TRUE(removed.ok());
  ASSERT_FALSE(removed->handles.empty());
  EXPECT_EQ(removed->handles.front(), top);
  const std::set<uint32_t> named(removed->handles.begin(), removed->handles.end());
  EXPECT_EQ(named.size(), removed->handles.size()) << "each window once";
  EXPECT_EQ(named,
            (std::set<uint32_t>{top, child, grandchild, owned, foreign_child, foreign_owned}));
  for (uint32_t gone : named)
    EXPECT_FALSE(Exists(other, gone)) << gone;
  EXPECT_TRUE(Exists(other, kept));
  // Only the other process is told: the destroyer knows from the reply.
  EXPECT_EQ(GoneEvents(other), (std::set<uint32_t>{foreign_child, foreign_owned}));
  EXPECT_TRUE(GoneEvents(mine).empty());
  Result<HandleListReply> top_level = other.Call(ListWindowsRequest{0});
  ASSERT_TRUE(top_level.ok());
  EXPECT_EQ(top_level->handles, std::vector<uint32_t>{kept});
}

TEST(WindowStationTest, ClientThatGoesTakesAllItsWindowsAndOthersAreTold) {
  InProcessServer desktop(AddWindows);
  ASSERT_TRUE(desktop.ok());
  Result<std::unique_ptr<Connection>> doomed = desktop.Connect("doomed");
  Result<std::unique_ptr<Connection>> b = desktop.Connect("survivor");
  ASSERT_TRUE(doomed.ok() && b.ok());
  Connection& survivor = *b.value();
  const uint32_t kept = Make(survivor, 0);
  ASSERT_NE(kept, 0u);
  std::vector<uint32_t> tops;
  for (int i = 0; i < 1500; ++i) {
    const uint32_t top = Make(*doomed.value(), 0, tops.empty() ? 0 : tops.back());
    ASSERT_NE(top, 0u);
    ASSERT_NE(Make(*doomed.value(), top), 0u);
    tops.push_back(top);
  }
  const uint32_t owned_by_doomed = Make(survivor, 0, tops[700]);
  const uint32_t child_of_doomed = Make(survivor, tops[300]);
  const uint32_t kept_child = Make(survivor, kept);
  ASSERT_TRUE(owned_by_doomed && child_of_doomed && kept_child);
  ASSERT_TRUE(survivor.Call(SetActiveRequest{tops.back()}).ok());

  doomed.value().reset();  // disconnects
  ASSERT_TRUE(WaitFor([&] {
    Result<HandleListReply> top_level = survivor.Call(ListWindowsRequest{0});
    return top_level.ok() && top_level->handles == std::vector<uint32_t>{kept};
  }));
  EXPECT_EQ(GoneEvents(survivor), (std::set<uint32_t>{owned_by_doomed, child_of_doomed}));
  Result<HandleListReply> children = survivor.Call(ListWindowsRequest{kept});
  ASSERT_TRUE(children.ok());
  EXPECT_EQ(children->handles, std::vector<uint32_t>{kept_child});
  // Activation moves to what is left.
  Result<FocusStateReply> focus = survivor.Call(GetFocusStateRequest{});
  ASSERT_TRUE(focus.ok());
  EXPECT_EQ(focus->active, kept);
  // The handles of the gone windows answer "invalid window" now.
  EXPECT_FALSE(Exists(survivor, tops[0]));
  EXPECT_FALSE(Exists(survivor, tops.back()));
}

}  // namespace
}  // namespace nb::desktop::testing
