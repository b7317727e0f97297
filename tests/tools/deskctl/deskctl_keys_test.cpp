// deskctl's key verbs against a window of another process (desktop_peer): typed text arriving in
// order at the focused window, and keys held down by the desktop for GetAsyncKeyState after
// deskctl itself has exited.
#include "platform/desktop/client.h"
#include "platform/win32/pump.h"
#include "tests/platform/win32/peer_support.h"
#include "tests/tools/deskctl/deskctl_run.h"

namespace nb::desktop::testing {
namespace {

using DeskctlKeysTest = DesktopTest;

TEST_F(DeskctlKeysTest, KeysReachTheFocusedWindowInOrder) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  const HWND form = peer.Create("Form", "10CF0000", nullptr, 0, "Form");
  const HWND edit = peer.Create("Edit", "50010000", form, 1, "");
  SetFocus(edit);
  const ToolRun run = Deskctl({"keys", "Dear Sir,~{h 3}+(ok)"});
  ASSERT_EQ(run.status, 0) << run.err;
  // deskctl returned once the keys were handled: every character is in the peer's output.
  std::string typed;
  while (std::optional<std::string> line = peer.ReadLine(std::chrono::milliseconds(0))) {
    const std::string prefix = "msg " + Id(edit) + " WM_CHAR ";
    if (line->rfind(prefix, 0) == 0)
      typed += static_cast<char>(std::stoi(line->substr(prefix.size())));
  }
  EXPECT_EQ(typed, "Dear Sir,\rhhhOK");
}

TEST_F(DeskctlKeysTest, HeldKeysOutliveDeskctl) {
  Peer peer;
  ASSERT_TRUE(peer.Launch());
  EXPECT_EQ(peer.Ask("keystate 27", "keystate"), "keystate 0");
  ASSERT_EQ(Deskctl({"keydown", "esc"}).status, 0);
  EXPECT_EQ(peer.Ask("keystate 27", "keystate"), "keystate 1");
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0x8000);
  ASSERT_EQ(Deskctl({"keydown", "SHIFT"}).status, 0);
  ASSERT_EQ(Deskctl({"keyup", "Esc"}).status, 0);
  EXPECT_EQ(peer.Ask("keystate 27", "keystate"), "keystate 0");
  EXPECT_EQ(peer.Ask("keystate 16", "keystate"), "keystate 1");
  ASSERT_EQ(Deskctl({"keyup", "shift"}).status, 0);
  EXPECT_EQ(peer.Ask("keystate 16", "keystate"), "keystate 0");
  // Letting go of a key nobody holds is fine.
  EXPECT_EQ(Deskctl({"keyup", "F5"}).status, 0);
}

TEST_F(DeskctlKeysTest, KeyupLetsGoWhoeverHasTheKeyDown) {
  Result<std::unique_ptr<Connection>> holder = Connection::Open(socket_path_, "holder");
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder.value()->Call(HoldKeyRequest{VK_SHIFT, true}).ok());
  Peer sender;
  ASSERT_TRUE(sender.Launch());
  ASSERT_EQ(sender.Ask("press 27", "press"), "press 1");  // Esc down, its key-up never sent
  ASSERT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  ASSERT_NE(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);
  EXPECT_EQ(Deskctl({"keyup", "shift"}).status, 0);
  EXPECT_EQ(Deskctl({"keyup", "esc"}).status, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
}

TEST_F(DeskctlKeysTest, KeysToAHungProcessFail) {
  Peer hung;
  ASSERT_TRUE(hung.Launch());
  const HWND form = hung.Create("Form", "10CF0000", nullptr, 0, "Form");
  SetFocus(form);
  ASSERT_EQ(hung.Ask("hang 60000", "hanging"), "hanging");
  const ToolRun run = Deskctl({"keys", "a"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("1460"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace nb::desktop::testing
