// A text box's link as the forms runtime drives it: the Maker's automatic JobNotify link, the
// word processor's manual link with LinkExecute, notify links, and the partner going away.
#include "platform/dde/text_box_link.h"
#include "tests/platform/dde/dde_fixture.h"

namespace nb::dde::testing {
namespace {

class TextBoxLinkTest : public DdeTest {
 protected:
  // The callbacks write to the fixture through this, so a link made with them must not outlive it;
  // the tests keep theirs as locals.
  TextBoxLink::Sink Recorder() {
    TextBoxLink::Sink sink;
    sink.set_text = [this](const std::string& text) { texts_.push_back(text); };
    sink.link_notify = [this] { ++notices_; };
    sink.link_close = [this] { ++closes_; };
    return sink;
  }
  std::vector<std::string> texts_;
  int notices_ = 0;
  int closes_ = 0;
};

TEST_F(TextBoxLinkTest, AutomaticLinkShowsTheCurrentValueAndEveryNewOne) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  // No link exists yet, so the post reaches 0 links, but the server keeps the value for whoever
  // connects later.
  ASSERT_EQ(server_.Ask("JobNotify [JobPass] old", "posted"), "posted JobNotify 0");
  TextBoxLink link(Recorder());
  ASSERT_TRUE(link.SetMode(0).ok());
  link.SetTopic("NBMaker|Status");
  ASSERT_TRUE(link.SetItem("JobNotify").ok());
  // The kept value is delivered before SetMode returns, which is why the next check of the texts
  // runs without pumping.
  ASSERT_TRUE(link.SetMode(1).ok());
  EXPECT_EQ(link.mode(), LinkMode::kAutomatic);
  EXPECT_EQ(texts_, std::vector<std::string>{"[JobPass] old"});
  ASSERT_EQ(server_.Ask("JobNotify [JobStart] a", "posted"), "posted JobNotify 1");
  // The same text again still arrives.
  ASSERT_EQ(server_.Ask("JobNotify [JobStart] a", "posted"), "posted JobNotify 1");
  // The server's "posted" answer only says that it has sent the value. The text reaches the sink
  // when this process runs its message loop.
  ASSERT_TRUE(PumpFor([&] { return texts_.size() == 3; }));
  EXPECT_EQ(texts_[2], "[JobStart] a");

  // Moving the item moves the link.
  ASSERT_TRUE(link.SetItem("Other").ok());
  // The old item now counts 0 links, so its value is not sent here. "Other" had no value when the
  // link moved, so the fourth text is "seen".
  ASSERT_EQ(server_.Ask("JobNotify ignored", "posted"), "posted JobNotify 0");
  ASSERT_EQ(server_.Ask("Other seen", "posted"), "posted Other 1");
  ASSERT_TRUE(PumpFor([&] { return texts_.size() == 4; }));
  EXPECT_EQ(texts_.back(), "seen");

  // Mode none ends it; a new topic while linked ends it too.
  ASSERT_TRUE(link.SetMode(0).ok());
  EXPECT_TRUE(server_.WaitLine("disconnect"));
  // The topic and item survive mode none, so the link can be made again without setting them. This
  // opens a new conversation, whose end gives the second disconnect line.
  ASSERT_TRUE(link.SetMode(1).ok());
  link.SetTopic("NBMaker|Other");
  EXPECT_EQ(link.mode(), LinkMode::kNone);
  EXPECT_TRUE(server_.WaitLine("disconnect"));
  // The close callback reports only an end made by the partner; neither ending from this side
  // counts.
  EXPECT_EQ(closes_, 0);
}

TEST_F(TextBoxLinkTest, SettingTheModeWithoutAPartnerGives282) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  // The first two are well formed but name a topic or service that nobody serves; the others do
  // not split into application and topic. Both kinds fail with the same code when the mode is set,
  // not when the topic is.
  const char* const topics[] = {"NBMaker|Other", "Nobody|Status", "NBMaker", "|Status", "",
                                "NBMaker|"};
  for (const char* topic : topics) {
    TextBoxLink link(Recorder());
    link.SetTopic(topic);
    ASSERT_TRUE(link.SetItem("JobNotify").ok());
    EXPECT_EQ(link.SetMode(1).code(), 282) << topic;
    EXPECT_EQ(link.mode(), LinkMode::kNone);
  }
  TextBoxLink link(Recorder());
  // Modes run from 0 to 3 and anything outside gives 5, as do Execute and Request while no link is
  // up.
  EXPECT_EQ(link.SetMode(4).code(), 5);
  EXPECT_EQ(link.SetMode(-1).code(), 5);
  EXPECT_EQ(link.Execute("x").code(), 5);
  EXPECT_EQ(link.Request().code(), 5);
}

TEST_F(TextBoxLinkTest, ManualLinkExecutesAndRequests) {
  ASSERT_TRUE(server_.Serve("QuillWord", {"System"}));
  TextBoxLink link(Recorder());
  // Service and topic match without regard to case, and the server reports the topic in its own
  // registered spelling, "System".
  link.SetTopic("quillword|SYSTEM");
  ASSERT_TRUE(link.SetMode(2).ok());
  EXPECT_TRUE(link.Execute("[FilePrint]").ok());
  EXPECT_EQ(server_.WaitLine("execute").value_or(""), "execute 1 System [FilePrint]");
  EXPECT_EQ(link.Execute("refuse it").code(), 285);
  // Two tenths, or 200 ms: the peer never answers a command starting with "hang", so Execute
  // returns 286 once that has passed. A refusal gives 285 instead.
  link.SetTimeout(2);
  EXPECT_EQ(link.Execute("hang").code(), 286);
  // A manual link gets values only when asked.
  ASSERT_TRUE(link.SetItem("Topics").ok());
  // A manual link is not counted among the item's links, hence 0, and the new value waits at the
  // server until Request fetches it.
  ASSERT_EQ(server_.Ask("Topics System", "posted"), "posted Topics 0");
  EXPECT_TRUE(texts_.empty());
  ASSERT_TRUE(link.Request().ok());
  EXPECT_EQ(texts_, std::vector<std::string>{"System"});
  // The server has no value for this item, so the request is refused with the same code as a
  // refused command.
  ASSERT_TRUE(link.SetItem("Missing").ok());
  EXPECT_EQ(link.Request().code(), 285);
}

TEST_F(TextBoxLinkTest, NotifyLinkAnnouncesChangesWithoutData) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  TextBoxLink link(Recorder());
  link.SetTopic("NBMaker|Status");
  ASSERT_TRUE(link.SetItem("JobNotify").ok());
  ASSERT_TRUE(link.SetMode(3).ok());
  ASSERT_TRUE(server_.Send("JobNotify changed"));
  ASSERT_TRUE(PumpFor([&] { return notices_ == 1; }));
  EXPECT_TRUE(texts_.empty());
  // The notice told only that something changed; the text comes from this request, which delivers
  // it before returning.
  ASSERT_TRUE(link.Request().ok());
  EXPECT_EQ(texts_, std::vector<std::string>{"changed"});
  // From notify to automatic on the same conversation.
  ASSERT_TRUE(link.SetMode(1).ok());
  EXPECT_EQ(texts_.size(), 2u);  // the current value
  ASSERT_TRUE(server_.Send("JobNotify again"));
  ASSERT_TRUE(PumpFor([&] { return texts_.size() == 3; }));
  // After the switch a change arrives as text alone, so the count stays at the one notice from
  // before.
  EXPECT_EQ(notices_, 1);
}

TEST_F(TextBoxLinkTest, PartnerQuittingClosesTheLink) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  TextBoxLink link(Recorder());
  link.SetTopic("NBMaker|Status");
  ASSERT_TRUE(link.SetItem("JobNotify").ok());
  ASSERT_TRUE(link.SetMode(1).ok());
  // The process ends without unregistering, and the link learns of it through the message loop, so
  // the close needs pumping.
  server_.Kill();
  ASSERT_TRUE(PumpFor([&] { return closes_ == 1; }));
  EXPECT_EQ(link.mode(), LinkMode::kNone);
  EXPECT_EQ(link.Execute("x").code(), 5);
  // 282 rather than 5, because the mode itself is valid and it is the new connection that finds no
  // server.
  EXPECT_EQ(link.SetMode(1).code(), 282);
}

// A Change handler that ends the link (as CloseMakerLink does) is safe.
TEST_F(TextBoxLinkTest, TheSinkMayEndTheLinkFromItsOwnCall) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  auto link = std::make_unique<TextBoxLink>(TextBoxLink::Sink{});
  TextBoxLink::Sink sink;
  // The sink holds the variable by reference, so it must be declared first and filled with the
  // real link afterwards. The text is recorded before the reset, which destroys the link while its
  // own call is still running.
  sink.set_text = [&](const std::string& text) {
    texts_.push_back(text);
    if (text == "stop")
      link.reset();
  };
  link = std::make_unique<TextBoxLink>(sink);
  link->SetTopic("NBMaker|Status");
  ASSERT_TRUE(link->SetItem("JobNotify").ok());
  ASSERT_TRUE(link->SetMode(1).ok());
  ASSERT_TRUE(server_.Send("JobNotify stop"));
  // Sent before any pumping, so this value may already be on its way when "stop" destroys the
  // link; it must not reach the sink.
  ASSERT_TRUE(server_.Send("JobNotify after"));
  ASSERT_TRUE(PumpFor([&] { return link == nullptr; }));
  EXPECT_TRUE(server_.WaitLine("disconnect"));
  // False is the wanted result: the full 200 ms pass with "stop" as the only text.
  EXPECT_FALSE(PumpFor([&] { return texts_.size() > 1; }, std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace nb::dde::testing
