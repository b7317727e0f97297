// A world made by nbworld prints end to end: on a private desktop, with the Maker's server
// running and the Maker the default printer, the text application prints the sample letter
// through its registered print command's program and a .vx with the letter's pages appears in
// the Maker's output folder, with [JobStart] and [JobPass] on NBMaker|Status JobNotify.
#include <signal.h>

#include <memory>

#include "maker/nbserver/maker_commands.h"
#include "maker/vxformat/vx_document.h"
#include "platform/dde/dde.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/win32/pump.h"
#include "tests/support/desktop_world.h"

namespace nb::maker {
namespace {

using nb::desktop::testing::Child;
using nb::desktop::testing::DesktopTest;

class WorldPrintTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    Child init;
    ASSERT_TRUE(init.Start({BinPath("nbworld"), "init", root_}));
    ASSERT_EQ(init.Stop(std::chrono::seconds(20)), 0);
    server_ = std::make_unique<Child>();
    ASSERT_TRUE(server_->Start({root_ + "/drive_c/windows/system32/nbserver.exe"}));
    ASSERT_TRUE(nb::desktop::testing::WaitFor([&] {
      Result<std::unique_ptr<nb::dde::Conversation>> talk =
          nb::dde::Conversation::Initiate(kServiceName, kStatusTopic);
      if (!talk)
        return false;
      conversation_ = std::move(*talk);
      return true;
    }));
    Result<std::optional<std::string>> linked = conversation_->Advise(
        kJobNotifyItem,
        [&](const std::string&, const std::string& value) { notices_.push_back(value); });
    ASSERT_TRUE(linked.ok()) << linked.error().description;
  }
  void TearDown() override {
    conversation_.reset();
    if (server_ && server_->pid() > 0) {
      kill(server_->pid(), SIGTERM);
      EXPECT_EQ(server_->Stop(), 0);
    }
    DesktopTest::TearDown();
  }

  std::unique_ptr<Child> server_;
  std::unique_ptr<nb::dde::Conversation> conversation_;
  std::vector<std::string> notices_;
};

TEST_F(WorldPrintTest, TheTextApplicationPrintsTheSampleLetterToTheMaker) {
  // The registered print command names the program the world installed.
  char command[256] = {};
  int32_t size = sizeof command;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "nbtextfile\\shell\\print\\command", command, &size),
            0);
  ASSERT_EQ(std::string(command).rfind("nbtextapp.exe /p", 0), 0u) << command;
  char maker_device[128] = {};
  ASSERT_GT(GetProfileStringA("devices", std::string(kMakerPrinter).c_str(), "", maker_device,
                              sizeof maker_device),
            0u);
  ASSERT_NE(WriteProfileStringA("windows", "device",
                                (std::string(kMakerPrinter) + "," + maker_device).c_str()),
            0);

  Child app;
  ASSERT_TRUE(app.Start(
      {root_ + "/drive_c/windows/system32/nbtextapp.exe", "/p", "c:\\samples\\letter.txt"}));
  EXPECT_EQ(app.Stop(std::chrono::seconds(20)), 0);

  nb::win32::PumpUntil([&] { return notices_.size() >= 2; },
                       std::chrono::steady_clock::now() + std::chrono::seconds(20));
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0], "[JobStart] c:\\nimbrel\\output\\letter.vx,letter.txt,2,1");
  EXPECT_EQ(notices_[1], "[JobPass] c:\\nimbrel\\output\\letter.vx,letter.txt,2,1");

  Result<nb::vx::Document> made = nb::vx::ReadDocumentFile("c:\\nimbrel\\output\\letter.vx");
  ASSERT_TRUE(made.ok()) << made.error().description;
  ASSERT_EQ(made->pages.size(), 2u);
  const std::string first = nb::vx::PageText(made->pages[0]);
  EXPECT_EQ(first.rfind("Nimbrel Sample Letter\r\n", 0), 0u) << first;
  EXPECT_NE(first.find("Line 20 of the first page.\r\n"), std::string::npos) << first;
  EXPECT_EQ(nb::vx::PageText(made->pages[1]),
            "Page two of the letter.\r\n\r\nYours sincerely,\r\nThe demo\r\n");
}

}  // namespace
}  // namespace nb::maker
