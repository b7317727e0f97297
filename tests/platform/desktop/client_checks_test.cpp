// The client's checks before it says hello: a desktop whose socket folder others can enter or
// that belongs to another user is refused, and so is a server running as another user (shown
// on a socket pair, whose credentials are this process's own).
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/client.h"
#include "platform/desktop/private_socket.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

using ClientChecksTest = DesktopTest;

TEST_F(ClientChecksTest, FolderOthersCanEnterIsRefused) {
  const std::string folder = SocketFolderOf(socket_path_);
  for (const mode_t mode : {0750u, 0705u, 0701u, 0777u}) {
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    Result<std::unique_ptr<Connection>> opened = Connection::Open(socket_path_, "careful");
    ASSERT_FALSE(opened.ok()) << std::oct << mode;
    EXPECT_EQ(opened.code(), kErrNotConnected);
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    EXPECT_NE(opened.error().description.find(std::string("mode ") + text), std::string::npos)
        << opened.error().description;
  }
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  EXPECT_TRUE(Connection::Open(socket_path_, "careful").ok());
  // The server never heard of the refused attempts: none said hello.
  EXPECT_EQ(ServerLog().find("dropped"), std::string::npos) << ServerLog();
}

TEST_F(ClientChecksTest, FolderOfAnotherUserIsRefused) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give the folder away (CI runs as root)";
  const std::string folder = SocketFolderOf(socket_path_);
  // Served before: the server's loop is up (it takes its signals from then on).
  ASSERT_TRUE(Connection::Open(socket_path_, "first").ok());
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  Result<std::unique_ptr<Connection>> opened = Connection::Open(socket_path_, "careful");
  ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().description.find("belongs to another user"), std::string::npos)
      << opened.error().description;
}

TEST(PrivateSocketTest, PeerOfAnotherUidIsRefused) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  EXPECT_TRUE(CheckPeerUid(pair[0], geteuid()).ok());
  const Status other = CheckPeerUid(pair[0], geteuid() + 1);
  EXPECT_FALSE(other.ok());
  EXPECT_NE(other.error().description.find("uid " + std::to_string(geteuid())), std::string::npos)
      << other.error().description;
  close(pair[0]);
  close(pair[1]);
  // Not a socket: no credentials, refused too.
  EXPECT_FALSE(CheckPeerUid(-1, geteuid()).ok());
}

TEST(PrivateSocketTest, FolderChecks) {
  char pattern[] = "/tmp/nb-private-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  EXPECT_TRUE(CheckPrivateFolder(root).ok());
  const std::string link = root + "/link";
  ASSERT_EQ(symlink(root.c_str(), link.c_str()), 0);
  EXPECT_FALSE(CheckPrivateFolder(link).ok());  // a link could be pointed elsewhere later
  EXPECT_FALSE(CheckPrivateFolder(root + "/missing").ok());
  EXPECT_EQ(SocketFolderOf(root + "/socket"), root);
  EXPECT_EQ(SocketFolderOf("socket"), ".");
  EXPECT_EQ(SocketFolderOf("/socket"), "/");
  unlink(link.c_str());
  rmdir(root.c_str());
}

}  // namespace
}  // namespace nb::desktop::testing
