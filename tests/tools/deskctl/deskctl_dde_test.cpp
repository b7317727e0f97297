// deskctl's DDE verbs: serve plays a service (values from its input lines reach an advise link,
// executes and pokes are printed and acknowledged, the end of input ends the service), and dde
// lists the services of the desktop with their topics.
#include <unistd.h>

#include "platform/dde/dde.h"
#include "platform/win32/pump.h"
#include "tests/tools/deskctl/deskctl_run.h"

namespace nb::desktop::testing {
namespace {

class DeskctlDdeTest : public DesktopTest {
 protected:
  bool StartServer(Child& server, const std::string& service, const std::string& topic) {
    return server.Start({BinPath("deskctl"), "serve", service, topic}) && WaitFor([&] {
             Result<std::vector<dde::ServiceInfo>> services = dde::ListServices();
             if (!services.ok())
               return false;
             for (const dde::ServiceInfo& info : services.value()) {
               if (info.name == service)
                 return true;
             }
             return false;
           });
  }
};

TEST_F(DeskctlDdeTest, ServePostsValuesAndAcknowledgesExecutesAndPokes) {
  Child server;
  ASSERT_TRUE(StartServer(server, "NBMaker", "Status"));
  Result<std::unique_ptr<dde::Conversation>> conversation =
      dde::Conversation::Initiate("nbmaker", "STATUS");
  ASSERT_TRUE(conversation.ok()) << conversation.error().description;
  std::vector<std::string> values;
  ASSERT_TRUE(conversation.value()
                  ->Advise("JobNotify", [&](const std::string&,
                                            const std::string& value) { values.push_back(value); })
                  .ok());
  ASSERT_TRUE(server.Send("JobNotify [JobStart] c:\\out\\a.vx,a.txt,3,1"));
  ASSERT_TRUE(server.Send(""));  // blank lines are passed over
  ASSERT_TRUE(server.Send("JobNotify [JobPass] c:\\out\\a.vx"));
  win32::PumpUntil([&] { return values.size() == 2; }, Clock::now() + std::chrono::seconds(10));
  EXPECT_EQ(values, (std::vector<std::string>{"[JobStart] c:\\out\\a.vx,a.txt,3,1",
                                              "[JobPass] c:\\out\\a.vx"}));

  EXPECT_TRUE(conversation.value()->Execute("[Print(\"a.txt\")]").ok());
  EXPECT_EQ(server.ReadLine().value_or("none"), "[Print(\"a.txt\")]");
  // A poke is printed with its item, its value escaped to stay on one line.
  EXPECT_TRUE(conversation.value()->Poke("Page", "7\tof\n9").ok());
  EXPECT_EQ(server.ReadLine().value_or("none"), "poke Page 7\\tof\\n9");

  const ToolRun listed = Deskctl({"dde"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "NBMaker pid=" + std::to_string(server.pid()) + "\n  Status\n");

  // A second server of the same name is refused.
  EXPECT_EQ(Deskctl({"serve", "NBMaker", "Other"}).status, 1);

  // The end of its input ends the service.
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(dde::Conversation::Initiate("NBMaker", "Status").code(), kErrDdeNoPartner);
  EXPECT_EQ(Deskctl({"dde"}).out, "");
}

}  // namespace
}  // namespace nb::desktop::testing
