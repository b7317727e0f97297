// The send-keys sender against a window of another process (desktop_peer): characters arrive in
// order at whichever window has the focus when each key is delivered; waiting returns only once
// they are handled; malformed text is error 5 and sends nothing; long texts go in parts.
#include <string>
#include <vector>

#include "platform/keys/send_keys.h"
#include "platform/win32/pump.h"
#include "platform/win32/send_keys_sender.h"
#include "tests/platform/win32/peer_support.h"

namespace nb::desktop::testing {
namespace {

class SendKeysSenderTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(peer_.Launch());
    form_ = peer_.Create("Form", "10CF0000", nullptr, 0, "Form");
    first_ = peer_.Create("Edit", "50010000", form_, 1, "");
    second_ = peer_.Create("Edit", "50010000", form_, 2, "");
    ASSERT_EQ(peer_.Ask("tabs " + Id(first_) + " " + Id(second_), "tabs"), "tabs 2");
    SetFocus(first_);
  }

  // The characters the peer's windows got, as "HWND:c", read until `count` are in.
  std::vector<std::string> Characters(std::size_t count) {
    std::vector<std::string> got;
    while (got.size() < count) {
      const std::optional<std::string> line = peer_.WaitLine("msg ");
      if (!line)
        break;
      const std::size_t name = line->find(" WM_CHAR ");
      if (name == std::string::npos)
        continue;
      const std::string hwnd = line->substr(4, name - 4);
      const std::string rest = line->substr(name + 9);
      got.push_back(hwnd + ":" + std::string(1, static_cast<char>(std::stoi(rest))));
    }
    return got;
  }

  Peer peer_;
  HWND form_ = nullptr;
  HWND first_ = nullptr;
  HWND second_ = nullptr;
};

TEST_F(SendKeysSenderTest, CharactersFollowTheFocusInOrder) {
  ASSERT_TRUE(win32::SendKeys("Hi, +there{TAB}(x){+}~", false).ok());
  const std::string a = Id(first_) + ":";
  const std::string b = Id(second_) + ":";
  // Tab types its character where it was pressed; the peer moves the focus on it.
  EXPECT_EQ(Characters(13),
            (std::vector<std::string>{a + "H", a + "i", a + ",", a + " ", a + "T", a + "h", a + "e",
                                      a + "r", a + "e", a + "\t", b + "x", b + "+", b + "\r"}));
}

TEST_F(SendKeysSenderTest, WaitReturnsOnceTheKeysAreHandled) {
  ASSERT_TRUE(win32::SendKeys("abc", true).ok());
  // The peer wrote its lines before it asked for its next message, so they are all there.
  std::vector<std::string> chars;
  while (std::optional<std::string> line = peer_.ReadLine(std::chrono::milliseconds(0))) {
    if (line->find(" WM_CHAR ") != std::string::npos)
      chars.push_back(*line);
  }
  EXPECT_EQ(chars.size(), 3u);
}

TEST_F(SendKeysSenderTest, MalformedTextIsErrorFiveAndSendsNothing) {
  for (const char* bad : {"ab{BOGUS}", "{", "x)", "+", "{LEFT 99999999}"}) {
    const Status sent = win32::SendKeys(bad, false);
    EXPECT_EQ(sent.code(), 5) << bad;
  }
  ASSERT_TRUE(win32::SendKeys("z", false).ok());
  EXPECT_EQ(Characters(1), (std::vector<std::string>{Id(first_) + ":z"}));
}

TEST_F(SendKeysSenderTest, LongTextGoesInPartsInOrder) {
  // 3000 characters: 6000 events, two requests.
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "abc";
  ASSERT_GT(keys::ParseSendKeys(text).value().size(), win32::kKeyEventsPerRequest);
  // Without waiting: the peer's output is read meanwhile (it would block on a full pipe).
  ASSERT_TRUE(win32::SendKeys(text, false).ok());
  const std::vector<std::string> got = Characters(3000);
  ASSERT_EQ(got.size(), 3000u);
  std::string typed;
  for (const std::string& entry : got)
    typed += entry.back();
  EXPECT_EQ(typed, text);
}

TEST_F(SendKeysSenderTest, WaitingOnAHungProcessIsATimeOut) {
  ASSERT_EQ(peer_.Ask("hang 60000", "hanging"), "hanging");
  // Each key is given up after 2 s; the send says so instead of reporting the keys handled.
  EXPECT_EQ(win32::SendKeys("a", true).code(), 1460);
  EXPECT_EQ(GetAsyncKeyState('A'), 0);
}

TEST(SendKeysNoDesktopTest, FailsWithNotConnected) {
  setenv("NB_DESKTOP", "/nonexistent/nb-desktop-socket", 1);
  win32::ResetProcessState();
  EXPECT_EQ(win32::SendKeys("a", false).code(), 2250);
  EXPECT_EQ(win32::SendKeys("{BOGUS}", false).code(), 5);  // the text is looked at first
  win32::ResetProcessState();
  unsetenv("NB_DESKTOP");
}

}  // namespace
}  // namespace nb::desktop::testing
