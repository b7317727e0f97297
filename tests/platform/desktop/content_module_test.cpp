// Windows' contents on a server in the test's own thread: the owner publishes and anyone reads;
// another client's publication, or one beyond the bounds, is refused and changes nothing; the
// content goes with its window and its owner; automation's text reaches the owner only; the
// client clips what is too big instead of having it refused.
#include <gtest/gtest.h>

#include "platform/base/window_numbers.h"
#include "platform/desktop/content_client.h"
#include "platform/desktop/content_module.h"
#include "tests/platform/desktop/in_process_server.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

// The window station goes in first because the content module is built with a reference to it,
// taken from what AddModule returns.
void AddModules(server::Server& desktop) {
  const server::WindowStation& station =
      desktop.AddModule(std::make_unique<server::WindowStation>(desktop));
  desktop.AddModule(std::make_unique<server::ContentModule>(desktop, station));
}

// Takes two calls: the server hands out a handle, then the window is created under it. A failure
// of either gives 0, so callers must check for a non-zero result before using the handle.
uint32_t Make(Connection& client) {
  Result<HandleReply> reserved = client.Call(ReserveHandleRequest{});
  if (!reserved.ok())
    return 0;
  CreateWindowRequest create;
  create.hwnd = reserved->hwnd;
  create.class_name = "ListBox";
  create.style = wnd::kWsVisible;
  return client.Call(create).ok() ? create.hwnd : 0;
}

WindowContent List(uint32_t hwnd, std::vector<std::string> items, int32_t selected) {
  WindowContent content;
  content.hwnd = hwnd;
  content.kind = kContentList;
  content.items = std::move(items);
  content.selected = selected;
  return content;
}

// A failed call and a window without content both give {"-"}, so neither can pass for an empty
// list or for the items a test expects.
std::vector<std::string> ItemsOf(Connection& reader, uint32_t hwnd) {
  Result<ContentReply> read = reader.Call(GetContentRequest{hwnd});
  return read.ok() && read->has_content ? read->content.items : std::vector<std::string>{"-"};
}

// Two connections to one server, with a window that belongs to owner_. Each test gets a fresh
// server, so contents never carry over.
class ContentModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.ok());
    Result<std::unique_ptr<Connection>> a = desktop_.Connect("owner");
    Result<std::unique_ptr<Connection>> b = desktop_.Connect("other");
    ASSERT_TRUE(a.ok() && b.ok());
    owner_ = std::move(a.value());
    other_ = std::move(b.value());
    window_ = Make(*owner_);
    ASSERT_NE(window_, 0u);
  }
  // Declared before the connections, so it is destroyed after them: both clients disconnect while
  // the server still runs.
  InProcessServer desktop_{AddModules};
  std::unique_ptr<Connection> owner_;
  std::unique_ptr<Connection> other_;
  uint32_t window_ = 0;
};

TEST_F(ContentModuleTest, TheOwnerPublishesAndAnyoneReads) {
  // A window nobody has published for answers successfully with has_content false; only a handle
  // that names no window is an error, as the last check shows.
  Result<ContentReply> none = other_->Call(GetContentRequest{window_});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_content);
  ASSERT_TRUE(owner_->Call(PublishContentRequest{List(window_, {"Alpha", "Beta"}, 1)}).ok());
  Result<ContentReply> read = other_->Call(GetContentRequest{window_});
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(read->has_content);
  EXPECT_EQ(read->content.items, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(read->content.selected, 1);
  EXPECT_EQ(other_->Call(GetContentRequest{window_ + 999}).code(),
            static_cast<int>(kInvalidWindow));
}

TEST_F(ContentModuleTest, OthersAndOversizedContentsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(owner_->Call(PublishContentRequest{List(window_, {"Kept"}, 0)}).ok());
  struct Case {
    const char* what;
    Connection* from;
    WindowContent content;
    ReplyStatus status;
  };
  // One byte over the line limit, while full_line is exactly at it. A list of full lines therefore
  // passes the check of each line and can only fail on the total.
  const std::string long_line(kMaxContentLine + 1, 'x');
  const std::string full_line(kMaxContentLine, 'y');
  // No items and a different kind, so the number of drawing lines is the only bound this content
  // breaks.
  WindowContent too_many_lines = List(window_, {}, -1);
  too_many_lines.kind = kContentDrawing;
  too_many_lines.drawing.assign(kMaxDrawingLines + 1, "line 0 0 1 1");
  // The total is exceeded by rounding down and adding one: were the limits 10 bytes in all and 4 a
  // line, 10 / 4 + 1 = 3 lines would make 12 bytes.
  const Case cases[] = {
      {"another client's", other_.get(), List(window_, {"Forged"}, 0), kAccessDenied},
      {"no such window", owner_.get(), List(window_ + 999, {"x"}, 0), kInvalidWindow},
      {"too many items", owner_.get(),
       List(window_, std::vector<std::string>(kMaxContentItems + 1, "i"), 0), kInvalidParameter},
      {"an item too long", owner_.get(), List(window_, {long_line}, 0), kInvalidParameter},
      {"too much in all", owner_.get(),
       List(window_, std::vector<std::string>(kMaxContentBytes / kMaxContentLine + 1, full_line),
            0),
       kInvalidParameter},
      {"too many drawing lines", owner_.get(), too_many_lines, kInvalidParameter},
  };
  // Each refusal is followed by a read through the other connection. "Kept" must still be there,
  // so a publication has to be checked in full before it replaces anything.
  for (const Case& bad : cases) {
    Result<Empty> published = bad.from->Call(PublishContentRequest{bad.content});
    EXPECT_EQ(published.code(), static_cast<int>(bad.status)) << bad.what;
    EXPECT_EQ(ItemsOf(*other_, window_), std::vector<std::string>{"Kept"}) << bad.what;
  }
  // A refused publication is an ordinary error reply and must not cost the client its connection.
  EXPECT_TRUE(owner_->Call(GetFocusStateRequest{}).ok()) << "the owner is still served";
}

TEST_F(ContentModuleTest, ContentGoesWithItsWindowAndItsOwner) {
  ASSERT_TRUE(owner_->Call(PublishContentRequest{List(window_, {"A"}, 0)}).ok());
  ASSERT_TRUE(owner_->Call(DestroyWindowRequest{window_}).ok());
  // The handle itself is invalid now, which is a stronger result than a window with no content.
  EXPECT_EQ(other_->Call(GetContentRequest{window_}).code(), static_cast<int>(kInvalidWindow));
  const uint32_t second = Make(*owner_);
  ASSERT_TRUE(owner_->Call(PublishContentRequest{List(second, {"B"}, 0)}).ok());
  // Closes the owner's connection without destroying the window. The server notices on its own
  // thread, so the read is repeated until it fails.
  owner_.reset();
  EXPECT_TRUE(WaitFor([&] { return !other_->Call(GetContentRequest{second}).ok(); }));
}

TEST_F(ContentModuleTest, PostedTextReachesTheOwnerAlone) {
  ASSERT_TRUE(other_->Call(PostTextRequest{window_, "typed"}).ok());
  EXPECT_EQ(other_->Call(PostTextRequest{window_, std::string(kMaxPostedText + 1, 'x')}).code(),
            static_cast<int>(kInvalidParameter));
  EXPECT_EQ(other_->Call(PostTextRequest{window_ + 999, "x"}).code(),
            static_cast<int>(kInvalidWindow));
  std::optional<PostedTextEvent> posted;
  ASSERT_TRUE(WaitFor([&] {
    (void)owner_->ReadAvailable();
    // Empties the whole queue at each attempt and passes over other event types, since the owner
    // may have been sent more than the posted text.
    while (std::optional<Frame> event = owner_->PopEvent()) {
      if (event->type == kPostedTextEvent)
        posted = DecodePayload<PostedTextEvent>(event->payload);
    }
    return posted.has_value();
  }));
  EXPECT_EQ(posted->hwnd, window_);
  EXPECT_EQ(posted->text, "typed");
  (void)other_->ReadAvailable();
  // Looked at only once the owner has its event, and after reading what is waiting, so a copy sent
  // to the poster as well would show up here.
  EXPECT_FALSE(other_->HasEvents());
}

TEST(ContentClipTest, TheClientCutsToTheBoundsAndSaysSo) {
  WindowContent small = List(1, {"a", "b"}, 0);
  EXPECT_FALSE(ClipContent(small).truncated);
  EXPECT_EQ(ClipContent(small).items, small.items);
  // One content for each bound: too many items, one line too long, and a count and line length
  // both exactly at their limits whose product is too much in all.
  const WindowContent cuts[] = {
      List(1, std::vector<std::string>(kMaxContentItems + 5, "i"), 0),
      List(1, {std::string(kMaxContentLine + 5, 'x')}, 0),
      List(1, std::vector<std::string>(kMaxContentItems, std::string(kMaxContentLine, 'z')), 0),
  };
  for (const WindowContent& big : cuts) {
    const WindowContent clipped = ClipContent(big);
    EXPECT_TRUE(clipped.truncated);
    // Uses the server's own check, so the test fails if the client's clipping and the server's
    // bounds drift apart.
    EXPECT_TRUE(server::WithinContentBounds(clipped));
    EXPECT_FALSE(
        EncodeFrame(kPublishContent, 1, EncodePayload(PublishContentRequest{clipped})).empty());
  }
}

}  // namespace
}  // namespace nb::desktop::testing
