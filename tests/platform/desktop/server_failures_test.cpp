// desktopd's core when a system call fails: a stop-signal descriptor that cannot be had ends
// Run with a message and leaves the stop signals as they were; a client that epoll will not
// watch is refused or dropped alone, and the others are served.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/desktop/server_modules.h"
#include "tests/platform/desktop/in_process_server.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

bool SigTermBlocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGTERM) == 1;
}

TEST(ServerFailuresTest, FailedSignalDescriptorEndsRunAndUnblocksTheStopSignals) {
  char folder[] = "/tmp/nb_desktop_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Result<server::ListenSocket> listen = server::OpenListenSocket(std::string(folder) + "/socket");
  ASSERT_TRUE(listen.ok());
  ASSERT_FALSE(SigTermBlocked());
  server::ServerSystemCalls calls;
  calls.signalfd = [](int, const sigset_t*, int) {
    errno = EMFILE;
    return -1;
  };
  {
    server::Server desktop(std::move(listen.value()), calls);
    Status run = desktop.Run();
    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().description.find("signalfd"), std::string::npos)
        << run.error().description;
  }
  // Otherwise only SIGKILL would end a process that goes on after the failure.
  EXPECT_FALSE(SigTermBlocked());
  std::filesystem::remove_all(folder);
}

// Fails the next epoll registration of a client (ADD) or every change of one (MOD) on request.
struct FailingEpoll {
  std::atomic<bool> fail_next_add{false};
  std::atomic<bool> fail_changes{false};

  server::ServerSystemCalls Calls() {
    server::ServerSystemCalls calls;
    calls.epoll_ctl = [this](int epoll_fd, int op, int fd, epoll_event* event) {
      if ((op == EPOLL_CTL_ADD && fail_next_add.exchange(false)) ||
          (op == EPOLL_CTL_MOD && fail_changes.load())) {
        errno = ENOSPC;
        return -1;
      }
      return ::epoll_ctl(epoll_fd, op, fd, event);
    };
    return calls;
  }
};

void AddClipboard(server::Server& desktop) {
  desktop.AddModule(std::make_unique<server::ClipboardModule>(desktop));
}

TEST(ServerFailuresTest, ClientThatCannotBeWatchedIsRefusedAtOnce) {
  FailingEpoll epoll;
  InProcessServer desktop(AddClipboard, epoll.Calls());
  ASSERT_TRUE(desktop.ok());
  Result<std::unique_ptr<Connection>> first = desktop.Connect("first");
  ASSERT_TRUE(first.ok());
  epoll.fail_next_add = true;
  // Refused rather than left unpolled: the hello fails now, not at its time-out.
  const Clock::time_point start = Clock::now();
  Result<std::unique_ptr<Connection>> refused = desktop.Connect("refused");
  EXPECT_FALSE(refused.ok());
  EXPECT_LT(Clock::now() - start, kDefaultCallTimeout / 2);
  Result<std::unique_ptr<Connection>> third = desktop.Connect("third");
  ASSERT_TRUE(third.ok());
  Result<ClientListReply> clients = third.value()->Call(ListClientsRequest{});
  ASSERT_TRUE(clients.ok());
  ASSERT_EQ(clients->clients.size(), 2u);
  EXPECT_EQ(clients->clients[0].program, "first");
  EXPECT_EQ(clients->clients[1].program, "third");
  EXPECT_TRUE(first.value()->Call(GetClipboardRequest{}).ok());
}

TEST(ServerFailuresTest, ClientWhoseOutputCannotBeWatchedIsDroppedAlone) {
  FailingEpoll epoll;
  InProcessServer desktop(AddClipboard, epoll.Calls());
  ASSERT_TRUE(desktop.ok());
  Result<std::unique_ptr<Connection>> good = desktop.Connect("good");
  ASSERT_TRUE(good.ok());
  ASSERT_TRUE(good.value()->Call(SetClipboardRequest{std::string(60000, 'x')}).ok());
  // A client that asks for far more than its socket holds and reads nothing: the server must
  // wait for room, and epoll refuses to watch for it.
  const int raw = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(raw, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, desktop.socket_path().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  HelloRequest hello;
  hello.version = kVersion;
  hello.program = "flooded";
  std::vector<uint8_t> bytes = EncodeFrame(kHello, 1, EncodePayload(hello));
  for (uint32_t id = 2; id < 40; ++id) {
    const std::vector<uint8_t> ask = EncodeFrame(kGetClipboard, id, {});
    bytes.insert(bytes.end(), ask.begin(), ask.end());
  }
  epoll.fail_changes = true;
  ASSERT_EQ(send(raw, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  EXPECT_TRUE(WaitFor([&] {
    Result<ClientListReply> clients = good.value()->Call(ListClientsRequest{});
    return clients.ok() && clients->clients.size() == 1;
  }));
  epoll.fail_changes = false;
  Result<ClipboardReply> still = good.value()->Call(GetClipboardRequest{});
  ASSERT_TRUE(still.ok());
  EXPECT_EQ(still->text.size(), 60000u);
  close(raw);
}

}  // namespace
}  // namespace nb::desktop::testing
