// Text boxes with DDE links on a private desktop, against dde_peer servers: the Maker's
// automatic JobNotify link changing Text and firing Change for every value, manual links with
// LinkRequest, LinkExecute and LinkPoke, notify links, the run-time errors, and the partner going
// away.
#include <chrono>
#include <string>
#include <vector>

#include "platform/base/rt_error.h"
#include "tests/platform/dde/dde_fixture.h"
#include "tests/platform/forms/forms_world.h"

namespace nb::forms::testing {
namespace {

using dde::testing::DdePeer;

class TextBoxLinkTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form_ = std::make_unique<Form>(*app_, "MainForm");
    box_ = form_->Add<TextBox>("ddeStatus");
    ASSERT_NE(box_, nullptr);
    ASSERT_TRUE(box_->SetVisible(false).ok());
    // The handler reads the text as the program does.
    box_->on_change = [this] { events_.push_back("change " + *box_->Get("Text")); };
    box_->on_link_notify = [this] { events_.push_back("notify"); };
    box_->on_link_close = [this] { events_.push_back("close"); };
    ASSERT_TRUE(form_->Load().ok());
  }
  void TearDown() override {
    form_.reset();
    server_.Stop();
    FormsTest::TearDown();
  }

  // Sets properties by name in order, as the program's code does.
  Status SetAll(const std::vector<std::pair<std::string, std::string>>& settings) {
    for (const auto& [name, value] : settings) {
      if (Status set = box_->Set(name, value); !set.ok())
        return set;
    }
    return Ok();
  }
  // The program's loop as Run runs it, without a deadline of its own: an event handled while
  // the loop looked for messages must end it at once (the fixture's watchdog ends a hang).
  bool PumpUntil(const std::function<bool()>& done) { return app_->RunUntil(done); }
  Status OpenMakerLink() {
    return SetAll({{"LinkMode", "0"},
                   {"LinkTopic", "NBMaker|Status"},
                   {"LinkItem", "JobNotify"},
                   {"LinkMode", "1"}});
  }

  DdePeer server_;
  std::unique_ptr<Form> form_;
  TextBox* box_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(TextBoxLinkTest, AutomaticValuesChangeTextAndFireChangeInOrder) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  ASSERT_EQ(server_.Ask("JobNotify [JobPass] old", "posted"), "posted JobNotify 0");
  ASSERT_TRUE(OpenMakerLink().ok());
  EXPECT_EQ(*box_->Get("LinkMode"), "1");
  EXPECT_EQ(*box_->Get("LinkTopic"), "NBMaker|Status");
  EXPECT_EQ(*box_->Get("LinkItem"), "JobNotify");
  // The current value comes at once.
  EXPECT_EQ(events_, std::vector<std::string>{"change [JobPass] old"});
  // Each value fires Change, a repeated one too.
  for (const char* value : {"[JobStart] a", "[JobStart] a", "[JobPass] a"})
    ASSERT_TRUE(server_.Send(std::string("JobNotify ") + value));
  ASSERT_TRUE(PumpUntil([&] { return events_.size() == 4; }));
  EXPECT_EQ(events_, (std::vector<std::string>{"change [JobPass] old", "change [JobStart] a",
                                               "change [JobStart] a", "change [JobPass] a"}));
  EXPECT_EQ(box_->text(), "[JobPass] a");
  EXPECT_EQ(TextOf(box_->hwnd()), "[JobPass] a");  // the window shows it too

  // Closing as the program does: mode none, text empty.
  ASSERT_TRUE(SetAll({{"LinkMode", "0"}, {"Text", ""}}).ok());
  EXPECT_TRUE(server_.WaitLine("disconnect"));
  EXPECT_EQ(events_.back(), "change ");
  EXPECT_EQ(*box_->Get("LinkMode"), "0");
}

TEST_F(TextBoxLinkTest, ManualLinkRequestsAndExecutes) {
  ASSERT_TRUE(server_.Serve("QuillWord", {"System"}));
  ASSERT_TRUE(SetAll({{"LinkTopic", "quillword|SYSTEM"}, {"LinkMode", "2"}}).ok());
  EXPECT_TRUE(box_->LinkExecute("[FilePrint(\"c:\\in\\a.doc\")]").ok());
  EXPECT_EQ(server_.WaitLine("execute").value_or(""),
            "execute 1 System [FilePrint(\"c:\\in\\a.doc\")]");

  Status refused = box_->LinkExecute("refuse it");
  ASSERT_EQ(refused.code(), kErrDdeRefused);
  EXPECT_EQ(refused.error().description, RtErrorText(kErrDdeRefused));

  ASSERT_TRUE(box_->Set("LinkTimeout", "2").ok());
  Status timed_out = box_->LinkExecute("hang on");
  ASSERT_EQ(timed_out.code(), kErrDdeTimeout);
  EXPECT_EQ(timed_out.error().description, "Timeout while waiting for DDE response");

  // Values reach a manual link only when asked for.
  ASSERT_TRUE(box_->Set("LinkItem", "Topics").ok());
  ASSERT_EQ(server_.Ask("Topics System", "posted"), "posted Topics 0");
  EXPECT_TRUE(events_.empty());
  ASSERT_TRUE(box_->LinkRequest().ok());
  EXPECT_EQ(events_, std::vector<std::string>{"change System"});
  ASSERT_TRUE(box_->LinkRequest().ok());  // the same value again is a Change again
  EXPECT_EQ(events_.size(), 2u);
  ASSERT_TRUE(box_->Set("LinkItem", "Missing").ok());
  EXPECT_EQ(box_->LinkRequest().code(), kErrDdeRefused);
}

TEST_F(TextBoxLinkTest, LinkPokeSendsTheTextToTheItem) {
  ASSERT_TRUE(server_.Serve("QuillWord", {"System"}));
  ASSERT_TRUE(SetAll({{"LinkTopic", "QuillWord|System"}, {"LinkMode", "2"}}).ok());
  // No item to send it to.
  ASSERT_TRUE(box_->SetText("7").ok());
  EXPECT_EQ(box_->LinkPoke().code(), kErrInvalidCall);

  ASSERT_TRUE(box_->Set("LinkItem", "Page").ok());
  EXPECT_TRUE(box_->LinkPoke().ok());
  const std::string conversation = server_.WaitLine("connect").value_or("connect 0").substr(8);
  const std::string prefix = "poke " + conversation.substr(0, conversation.find(' ')) + " System ";
  EXPECT_EQ(server_.WaitLine("poke").value_or(""), prefix + "Page 7");

  ASSERT_TRUE(box_->SetText("refuse 8").ok());
  Status refused = box_->LinkPoke();
  ASSERT_EQ(refused.code(), kErrDdeRefused);
  EXPECT_EQ(refused.error().description, RtErrorText(kErrDdeRefused));
  EXPECT_EQ(server_.WaitLine("poke").value_or(""), prefix + "Page refuse 8");

  ASSERT_TRUE(SetAll({{"LinkTimeout", "2"}, {"Text", "hang on"}}).ok());
  Status timed_out = box_->LinkPoke();
  ASSERT_EQ(timed_out.code(), kErrDdeTimeout);
  EXPECT_EQ(timed_out.error().description, "Timeout while waiting for DDE response");
  EXPECT_EQ(server_.WaitLine("poke").value_or(""), prefix + "Page hang on");

  // Poking changes nothing on this side: the text stays, no Change fires, the link goes on.
  EXPECT_EQ(box_->text(), "hang on");
  EXPECT_EQ(box_->link_mode(), 2);
  ASSERT_TRUE(box_->Set("Text", "").ok());
  events_.clear();
  EXPECT_TRUE(box_->LinkPoke().ok());  // an empty text is a value too
  EXPECT_EQ(server_.WaitLine("poke").value_or(""), prefix + "Page ");
  EXPECT_TRUE(events_.empty());
}

TEST_F(TextBoxLinkTest, NotifyModeFiresLinkNotifyAndLeavesTheText) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  ASSERT_TRUE(SetAll({{"LinkTopic", "NBMaker|Status"}, {"LinkItem", "JobNotify"}}).ok());
  ASSERT_TRUE(box_->SetLinkMode(3).ok());
  ASSERT_TRUE(server_.Send("JobNotify changed"));
  ASSERT_TRUE(PumpUntil([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"notify"});
  EXPECT_EQ(box_->text(), "");
  ASSERT_TRUE(box_->LinkRequest().ok());
  EXPECT_EQ(events_, (std::vector<std::string>{"notify", "change changed"}));
}

TEST_F(TextBoxLinkTest, ErrorsAreRunTimeErrorsWithTheirTexts) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  EXPECT_EQ(*box_->Get("LinkTimeout"), "50");
  // Nobody answers: 282, and the mode stays none.
  for (const char* topic : {"Nobody|Status", "NBMaker|Other", "NBMaker", ""}) {
    ASSERT_TRUE(box_->Set("LinkTopic", topic).ok());
    Status opened = box_->Set("LinkMode", "1");
    ASSERT_EQ(opened.code(), kErrDdeNoPartner) << topic;
    EXPECT_EQ(opened.error().description, "No foreign application responded to a DDE initiate");
    EXPECT_EQ(*box_->Get("LinkMode"), "0");
  }
  struct BadValue {
    const char* property;
    const char* value;
    int code;
  };
  const BadValue bad_values[] = {
      {"LinkMode", "4", 380},        {"LinkMode", "-1", 380},        {"LinkMode", "one", 13},
      {"LinkTimeout", "65536", 380}, {"LinkTimeout", "-32769", 380},
  };
  for (const BadValue& bad : bad_values)
    EXPECT_EQ(box_->Set(bad.property, bad.value).code(), bad.code) << bad.property << bad.value;
  EXPECT_EQ(*box_->Get("LinkTimeout"), "50");
  ASSERT_TRUE(box_->Set("LinkTimeout", "-1").ok());  // the longest wait
  EXPECT_EQ(box_->LinkExecute("x").code(), kErrInvalidCall);
  EXPECT_EQ(box_->LinkRequest().code(), kErrInvalidCall);
  Status no_link = box_->LinkPoke();
  ASSERT_EQ(no_link.code(), kErrInvalidCall);
  EXPECT_EQ(no_link.error().description, RtErrorText(kErrInvalidCall));
  EXPECT_TRUE(events_.empty());
}

TEST_F(TextBoxLinkTest, ThePartnerEndingFiresLinkClose) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  ASSERT_TRUE(OpenMakerLink().ok());
  server_.Kill();
  ASSERT_TRUE(PumpUntil([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"close"});
  EXPECT_EQ(box_->link_mode(), 0);
  EXPECT_EQ(box_->LinkExecute("x").code(), kErrInvalidCall);
  EXPECT_EQ(box_->LinkPoke().code(), kErrInvalidCall);
  EXPECT_EQ(box_->SetLinkMode(1).code(), kErrDdeNoPartner);
}

TEST_F(TextBoxLinkTest, UnloadingTheFormEndsTheLink) {
  ASSERT_TRUE(server_.Serve("NBMaker", {"Status"}));
  ASSERT_TRUE(OpenMakerLink().ok());
  ASSERT_TRUE(form_->Unload().value());
  EXPECT_TRUE(server_.WaitLine("disconnect"));
  EXPECT_EQ(box_->Set("LinkMode", "1").code(), 364);
  // Loaded again, the box starts without a link and can open it anew.
  ASSERT_TRUE(form_->Load().ok());
  EXPECT_EQ(box_->link_mode(), 0);
  ASSERT_TRUE(box_->SetLinkMode(1).ok());
  EXPECT_TRUE(server_.WaitLine("connect"));
  EXPECT_TRUE(events_.empty());  // the item has no value yet
}

}  // namespace
}  // namespace nb::forms::testing
