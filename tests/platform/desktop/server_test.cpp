// desktopd against its clients: hello and version, misbehaving clients dropped alone, one server
// per socket, a stale socket replaced, an unsafe folder refused, foreign users refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/desktop/client.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

// Connects without the client library, so that a test can send bytes the library would never
// produce. Returns -1 when nobody accepts; otherwise the caller closes the descriptor. The address
// starts zeroed and its last byte is not copied over, so the path stays terminated.
int RawConnect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A partial send counts as failure. MSG_NOSIGNAL turns a write to a connection the server has
// closed into an error instead of a SIGPIPE that would end the test program.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// True when the server closes the connection (after whatever it sends first).
bool ClosedByServer(int fd) {
  // Reads without blocking and throws the bytes away, such as a reply to hello. End of stream or a
  // real error such as a reset means closed; "nothing yet" means try again.
  return WaitFor([fd] {
    uint8_t buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  });
}

std::vector<uint8_t> HelloFrame(uint32_t version) {
  HelloRequest hello;
  hello.version = version;
  hello.program = "raw";
  return EncodeFrame(kHello, 1, EncodePayload(hello));
}

class ServerTest : public DesktopTest {
 protected:
  // Gives null after a recorded failure, because ASSERT cannot be used in a function that returns
  // a value. Callers assert on the pointer.
  std::unique_ptr<Connection> Good() {
    Result<std::unique_ptr<Connection>> opened = Connection::Open(socket_path_, "good");
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().description);
    return opened.ok() ? std::move(opened.value()) : nullptr;
  }
  // The well-behaved client still gets answers.
  void ExpectServing(Connection& good) {
    Result<FocusStateReply> state = good.Call(GetFocusStateRequest{});
    EXPECT_TRUE(state.ok()) << ServerLog();
  }
};

TEST_F(ServerTest, HelloAndRequests) {
  std::unique_ptr<Connection> good = Good();
  ASSERT_TRUE(good);
  EXPECT_NE(good->client_id(), 0u);
  Result<ClientListReply> clients = good->Call(ListClientsRequest{});
  ASSERT_TRUE(clients.ok());
  ASSERT_EQ(clients->clients.size(), 1u);
  EXPECT_EQ(clients->clients[0].program, "good");
  // The client is this very process, so the server must list its pid.
  EXPECT_EQ(clients->clients[0].pid, static_cast<uint32_t>(getpid()));
  // An error reply carries the old platform's number.
  Result<WindowInfo> missing = good->Call(GetWindowInfoRequest{12345});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.code(), static_cast<int>(kInvalidWindow));
}

// The bytes to send, whether a valid hello goes before them, and a phrase the server's log must
// then contain.
struct Misbehaviour {
  const char* name;
  bool say_hello_first;
  std::vector<uint8_t> bytes;
  const char* logged;
};

TEST_F(ServerTest, MisbehavingClientsAreDroppedAlone) {
  std::vector<uint8_t> half =
      EncodeFrame(kSetClipboard, 2, EncodePayload(SetClipboardRequest{"abc"}));
  // Two bytes short of what the frame's length announces, so the server is left waiting for the
  // rest.
  half.resize(half.size() - 2);
  // Where hello goes first it used id 1, so the requests that follow use 2. The malformed case
  // sends two payload bytes where a 32-bit window handle is expected.
  const Misbehaviour cases[] = {
      {"garbage before hello",
       false,
       {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'},
       "dropped"},
      {"oversized length", true, {0xF0, 0xFF, 0x0F, 0x00, 0, 0}, "impossible length"},
      {"request before hello", false, EncodeFrame(kGetFocusState, 1, {}), "not hello"},
      {"unknown type", true, EncodeFrame(0x0E00, 2, {}), "unknown message type"},
      {"malformed payload", true, EncodeFrame(kGetWindowInfo, 2, {1, 2}), "malformed"},
      {"request without id", true, EncodeFrame(kGetFocusState, 0, {}), "without an id"},
      {"an event type", true, EncodeFrame(kPostedEvent, 0, {}), "event type"},
      {"a second hello", true, HelloFrame(kVersion), "hello twice"},
  };
  // Connected before any of the bad clients and kept throughout, so one connection has to survive
  // every case.
  std::unique_ptr<Connection> good = Good();
  ASSERT_TRUE(good);
  for (const Misbehaviour& bad : cases) {
    const int fd = RawConnect(socket_path_);
    ASSERT_GE(fd, 0);
    if (bad.say_hello_first) {
      ASSERT_TRUE(WriteAll(fd, HelloFrame(kVersion)));
    }
    ASSERT_TRUE(WriteAll(fd, bad.bytes));
    EXPECT_TRUE(ClosedByServer(fd)) << bad.name;
    close(fd);
    // The log is written by another process, so it may lag behind the close. It also grows from
    // case to case, which is why the cases look for different phrases.
    EXPECT_TRUE(WaitFor([&] { return ServerLog().find(bad.logged) != std::string::npos; }))
        << bad.name << "\n"
        << ServerLog();
    ExpectServing(*good);
  }
  // Half a message, then away: logged as such; nothing else changes.
  const int fd = RawConnect(socket_path_);
  ASSERT_TRUE(WriteAll(fd, HelloFrame(kVersion)));
  ASSERT_TRUE(WriteAll(fd, half));
  // An unfinished message must hold up its sender only: another client is answered while the rest
  // is still outstanding.
  ExpectServing(*good);
  close(fd);
  EXPECT_TRUE(WaitFor([&] { return ServerLog().find("middle of a message") != std::string::npos; }))
      << ServerLog();
  ExpectServing(*good);
}

TEST_F(ServerTest, OtherProtocolVersionIsRefused) {
  const int fd = RawConnect(socket_path_);
  ASSERT_TRUE(WriteAll(fd, HelloFrame(kVersion + 1)));
  // Keeps bytes between attempts, so a reply that arrives in pieces is still put together.
  FrameReader reader;
  Frame reply;
  ASSERT_TRUE(WaitFor([&] {
    uint8_t buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0)
      reader.Append(buffer, static_cast<std::size_t>(n));
    return reader.Next(&reply) == FrameReader::State::kFrame;
  }));
  EXPECT_EQ(reply.type, kHello | kReplyFlag);
  // The payload of a reply begins with a 32-bit status, which is all that is read here.
  Reader status(reply.payload);
  uint32_t code = 0;
  status.Get(code);
  EXPECT_EQ(code, static_cast<uint32_t>(kUnsupported));
  // The refusal comes before the close, so a client of another version can learn the reason.
  EXPECT_TRUE(ClosedByServer(fd));
  close(fd);
}

TEST_F(ServerTest, SecondServerOnTheSameSocketIsRefused) {
  const auto [status, message] = RunSecondServer();
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("already serving"), std::string::npos) << message;
  // The message must name the process that holds the socket, here the fixture's server.
  EXPECT_NE(message.find(std::to_string(server_pid_)), std::string::npos) << message;
  std::unique_ptr<Connection> good = Good();
  ASSERT_TRUE(good);
  ExpectServing(*good);
}

TEST_F(ServerTest, StaleSocketOfADeadServerIsReplaced) {
  // SIGKILL leaves no chance to clean up, so the socket file stays. The process is reaped and its
  // pid forgotten here, as the number may be reused afterwards.
  kill(server_pid_, SIGKILL);
  waitpid(server_pid_, nullptr, 0);
  server_pid_ = -1;
  struct stat info {};
  ASSERT_EQ(lstat(socket_path_.c_str(), &info), 0);  // left behind
  Child second;
  // A server that keeps running: started like the fixture's, stopped by the child's destructor.
  ASSERT_TRUE(second.Start({BinPath("desktopd")}));
  EXPECT_TRUE(WaitFor([&] { return Connection::Open(socket_path_, "probe").ok(); }));
}

TEST_F(ServerTest, StopsWhenItsStarterGoes) {
  const std::string folder = root_ + "/other";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  Child server;
  ASSERT_TRUE(server.Start({BinPath("desktopd"), "--lifeline", "--socket", folder + "/socket"}));
  // Waits until the server answers, so that the stop below tests a running server and not one
  // still starting.
  ASSERT_TRUE(WaitFor([&] { return Connection::Open(folder + "/socket", "probe").ok(); }));
  EXPECT_EQ(server.Stop(), 0);  // closes its standard input
  struct stat info {};
  // A server that stops in order removes its socket file, unlike the killed one in the test
  // before.
  EXPECT_NE(lstat((folder + "/socket").c_str(), &info), 0);
}

TEST_F(ServerTest, StopSignalAsSoonAsTheSocketAppearsStopsCleanly) {
  // A starter may stop the server the moment its socket is there, before its loop runs.
  const std::string folder = root_ + "/early";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string socket = folder + "/socket";
  // Repeated because the outcome depends on timing. All rounds share one path, so each server must
  // remove its socket: a leftover would end the next round's wait before the new server had made
  // its own.
  for (int round = 0; round < 5; ++round) {
    Child server;
    ASSERT_TRUE(server.Start({BinPath("desktopd"), "--socket", socket}));
    struct stat info {};
    // Looks for the file instead of connecting, since a connection would wait for the loop and
    // miss the moment under test.
    ASSERT_TRUE(
        WaitFor([&] { return lstat(socket.c_str(), &info) == 0; }, std::chrono::seconds(10)));
    kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.Stop(), 0) << "round " << round;
  }
}

TEST_F(ServerTest, FolderOthersCanEnterIsRefused) {
  const std::string open_folder = root_ + "/open";
  ASSERT_EQ(mkdir(open_folder.c_str(), 0755), 0);
  // The umask may have taken bits from mkdir's mode: with 077, 0755 becomes 0700, a folder the
  // server accepts. chmod is not subject to it.
  ASSERT_EQ(chmod(open_folder.c_str(), 0755), 0);
  // Tells the second server which path to use. It is unset right after the run so that servers
  // started later in this process do not inherit it.
  setenv("NB_DESKTOP", (open_folder + "/socket").c_str(), 1);
  const auto [status, message] = RunSecondServer();
  unsetenv("NB_DESKTOP");
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("mode 0755"), std::string::npos) << message;
  struct stat info {};
  // The refusal must come before a socket is made in the folder.
  EXPECT_NE(lstat((open_folder + "/socket").c_str(), &info), 0);
}

TEST_F(ServerTest, ForeignUserIsRefused) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to connect as another user (CI runs as root)";
  // Credentials are changed in a child so that the test program stays root. The child leaves
  // through _exit, which keeps it from running the fixture's clean-up or the remaining tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another effective user (the one the server sees), while the file-system user stays
    // root so that the private folder can still be entered: only the peer check is left.
    if (setresuid(0, 65534, 0) != 0)
      _exit(3);
    // Changing the effective user moved the file-system user along with it, so this has to come
    // after setresuid. It is allowed because the real and saved users are still 0.
    setfsuid(0);
    // A raw hello: the client library would refuse a folder of another user itself.
    // The write fails when the server has already closed the connection, as it should.
    const int fd = RawConnect(socket_path_);
    if (fd >= 0)
      static_cast<void>(WriteAll(fd, HelloFrame(kVersion)));
    // Success needs both a connection and its closing by the server, so failing to reach the
    // socket does not pass for a refusal.
    _exit(fd >= 0 && ClosedByServer(fd) ? 0 : 1);
  }
  int status = 0;
  // WNOHANG lets the wait run out if the child hangs, where a blocking waitpid would hang the test
  // too.
  ASSERT_TRUE(WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign user's connection was accepted";
  EXPECT_TRUE(WaitFor([&] { return ServerLog().find("uid 65534") != std::string::npos; }))
      << ServerLog();
  std::unique_ptr<Connection> good = Good();
  ASSERT_TRUE(good);
  ExpectServing(*good);
}

}  // namespace
}  // namespace nb::desktop::testing
