// Tests of libwsock32.so through its entry points: start-up and versions, the last-error numbers,
// dotted addresses and host look-ups, blocking connections against a scripted peer (echo,
// refusal, reset, stalls bounded by the library's time-out), and the minimal entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/platform/winsock/tcp_peer.h"
#include "tests/platform/winsock/winsock_api.h"

namespace nb::testing {
namespace {

using std::chrono::milliseconds;

uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t value = 0;
  std::memcpy(&value, bytes, 4);
  return value;
}

class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1);
    // The environment outlives a test, so a limit set by the time-out or hook test is removed
    // before the next one.
    unsetenv("NB_SOCKET_TIMEOUT_MS");
    ASSERT_TRUE(ws_.Load());
  }
  void TearDown() override {
    // Undoes however many start-ups the test made: the loop ends at the first cleanup that fails
    // because none is left.
    while (ws_.WSACleanup() == 0) {
    }
    ws_.Free();
  }

  // A failed ASSERT leaves only this helper; the calling test goes on.
  void Start() {
    WSADATA data{};
    ASSERT_EQ(ws_.WSAStartup(0x0101, &data), 0);
  }

  // A connected socket to 127.0.0.1:port.
  SOCKET Connect(uint16_t port) {
    // The checks here are EXPECTs, because ASSERT cannot be used in a function that returns a
    // value. The socket is returned even after a failure, and the caller closes it.
    SOCKET s = ws_.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET_WS;
    address.sin_port = ws_.htons(port);
    address.sin_addr.s_addr_ws = Address(127, 0, 0, 1);
    EXPECT_EQ(ws_.connect(s, reinterpret_cast<const SOCKADDR*>(&address), sizeof address), 0)
        << ws_.WSAGetLastError();
    return s;
  }

  // Ends only when the peer closes its side, so the script must return or close. An error instead
  // of the end gives -1 and fails the check.
  std::string ReceiveAll(SOCKET s) {
    std::string data;
    char buffer[4096];
    int n = 0;
    while ((n = ws_.recv(s, buffer, sizeof buffer, 0)) > 0)
      data.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << ws_.WSAGetLastError();
    return data;
  }

  WinsockApi ws_;
};

// The low byte is the major version and the high byte the minor one: 0x0001 asks for 1.0 and is
// granted, 0x0100 asks for 0.1 and is refused. 0x0303 is above the highest version, so 2.2 is
// granted.
TEST_F(WinsockTest, StartupGrantsTheRequestedVersionUpToTwoTwo) {
  struct Case {
    WORD requested;
    int result;
    WORD granted;
  };
  const Case cases[] = {
      {0x0101, 0, 0x0101},
      {0x0001, 0, 0x0001},
      {0x0202, 0, 0x0202},
      {0x0303, 0, 0x0202},
      {0x0100, WSAVERNOTSUPPORTED, 0},
  };
  for (const Case& c : cases) {
    WSADATA data{};
    EXPECT_EQ(ws_.WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
    if (c.result == 0) {
      EXPECT_EQ(data.wVersion, c.granted) << std::hex << c.requested;
      EXPECT_EQ(data.wHighVersion, 0x0202);
      EXPECT_GT(std::strlen(data.szDescription), 0u);
    }
  }
  EXPECT_EQ(ws_.WSAStartup(0x0101, nullptr), WSAEFAULT);
}

// Two start-ups need two cleanups; the third finds nothing to undo and must say so.
TEST_F(WinsockTest, CleanupBalancesStartups) {
  Start();
  Start();
  EXPECT_EQ(ws_.WSACleanup(), 0);
  EXPECT_EQ(ws_.WSACleanup(), 0);
  EXPECT_EQ(ws_.WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSANOTINITIALISED);
}

// Start is left out on purpose. htons and inet_addr only convert values, so they must work where
// socket and gethostbyname report the missing start-up.
TEST_F(WinsockTest, CallsBeforeStartupFailButConversionsWork) {
  EXPECT_EQ(ws_.socket(AF_INET_WS, SOCK_STREAM_WS, 0), INVALID_SOCKET);
  EXPECT_EQ(ws_.WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(ws_.gethostbyname("localhost"), nullptr);
  EXPECT_EQ(ws_.WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(ws_.htons(0x1234), 0x3412);
  EXPECT_EQ(ws_.inet_addr("127.0.0.1"), Address(127, 0, 0, 1));
}

// With fewer than four parts the last one fills the remaining bytes: in "10.1.2" the 2 covers two
// bytes, giving 10.1.0.2. A leading 0x means hexadecimal and a leading 0 octal, so 0177 is 127.
// The broadcast address has the same bits as the error value, so the two look alike.
TEST_F(WinsockTest, InetAddrReadsTheDottedFormsOnly) {
  struct Case {
    const char* text;
    uint32_t expected;
  };
  const Case cases[] = {
      {"127.0.0.1", Address(127, 0, 0, 1)},
      {"10.1", Address(10, 0, 0, 1)},
      {"10.1.2", Address(10, 1, 0, 2)},
      {"0x7f.1", Address(127, 0, 0, 1)},
      {"0177.0.0.1", Address(127, 0, 0, 1)},
      {"255.255.255.255", INADDR_NONE_WS},
      {"localhost", INADDR_NONE_WS},
      {"", INADDR_NONE_WS},
      {"1.2.3.256", INADDR_NONE_WS},
      {"1.2.3.4.5", INADDR_NONE_WS},
      {nullptr, INADDR_NONE_WS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ws_.inet_addr(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST_F(WinsockTest, HostByNameGivesTheOldRecord) {
  Start();
  HOSTENT* entry = ws_.gethostbyname("localhost");
  ASSERT_NE(entry, nullptr);
  EXPECT_STRNE(entry->h_name, "");
  EXPECT_EQ(entry->h_addrtype, AF_INET_WS);
  EXPECT_EQ(entry->h_length, 4);
  // No aliases means a list holding just its null end mark, not a null list.
  ASSERT_NE(entry->h_aliases, nullptr);
  EXPECT_EQ(entry->h_aliases[0], nullptr);
  ASSERT_NE(entry->h_addr_list[0], nullptr);
  uint32_t first = 0;
  // Copied rather than read through a cast, because the list holds char pointers and promises no
  // alignment.
  std::memcpy(&first, entry->h_addr_list[0], 4);
  EXPECT_EQ(first, Address(127, 0, 0, 1));

  // A dotted address is accepted as a name. The record belongs to the library and a later call may
  // overwrite it, so entry is not used from here on.
  HOSTENT* dotted = ws_.gethostbyname("127.0.0.2");
  ASSERT_NE(dotted, nullptr);
  std::memcpy(&first, dotted->h_addr_list[0], 4);
  EXPECT_EQ(first, Address(127, 0, 0, 2));
}

TEST_F(WinsockTest, UnknownNamesAreNotFound) {
  Start();
  // 300 characters are more than a DNS name may have, and names under .invalid are reserved never
  // to exist. Both give the same error as the empty name, while a null pointer is an argument
  // error.
  const std::string too_long(300, 'a');
  for (const char* name : {"no-such-host-for-tests.invalid", "", too_long.c_str()}) {
    EXPECT_EQ(ws_.gethostbyname(name), nullptr) << name;
    EXPECT_EQ(ws_.WSAGetLastError(), WSAHOST_NOT_FOUND) << name;
  }
  EXPECT_EQ(ws_.gethostbyname(nullptr), nullptr);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEFAULT);
}

TEST_F(WinsockTest, HostByAddressNamesLoopbackAndChecksItsArguments) {
  Start();
  for (uint32_t address : {Address(127, 0, 0, 1), Address(127, 9, 8, 7)}) {
    HOSTENT* entry = ws_.gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET_WS);
    ASSERT_NE(entry, nullptr);
    EXPECT_STRNE(entry->h_name, "");
    uint32_t first = 0;
    std::memcpy(&first, entry->h_addr_list[0], 4);
    EXPECT_EQ(first, address);
    EXPECT_EQ(entry->h_addr_list[1], nullptr);
  }
  uint32_t loopback = Address(127, 0, 0, 1);
  // This call has only the family wrong and the next only the length, so each error is tied to one
  // argument.
  EXPECT_EQ(ws_.gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, 23), nullptr);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(ws_.gethostbyaddr(reinterpret_cast<const char*>(&loopback), 2, AF_INET_WS), nullptr);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEFAULT);
}

TEST_F(WinsockTest, ExchangesDataOverABlockingConnection) {
  Start();
  // The script refers to peer inside peer's own initializer. That works because it runs only once
  // a client connects, and the test needs the finished object's port() for that.
  TcpPeer peer({[&](PeerConnection& c) {
    // Recorded before the answer is sent, so the entry is there once the client has read "world".
    peer.Record(c.ReadAtLeast(5, milliseconds(10000)));
    c.Send("world");
  }});
  SOCKET s = Connect(peer.port());
  EXPECT_EQ(ws_.send(s, "hello", 5, 0), 5);
  EXPECT_EQ(ReceiveAll(s), "world");
  EXPECT_EQ(ws_.closesocket(s), 0);
  EXPECT_EQ(peer.received(), std::vector<std::string>{"hello"});
}

TEST_F(WinsockTest, BlockingSendHandsOverEveryByte) {
  Start();
  // 8 << 20 is 8388608 bytes, which normally exceeds what the socket buffers hold. The send has to
  // wait while the peer reads, and must still report the full count from one call.
  const size_t size = 8 << 20;
  TcpPeer peer({[&](PeerConnection& c) {
    peer.Record(std::to_string(c.ReadToEnd(milliseconds(20000)).size()));
  }});
  SOCKET s = Connect(peer.port());
  std::string data(size, 'x');
  EXPECT_EQ(ws_.send(s, data.data(), static_cast<int>(size), 0), static_cast<int>(size));
  // Ends the stream for the peer's ReadToEnd, which would otherwise wait for its time limit.
  EXPECT_EQ(ws_.shutdown(s, SD_SEND), 0);
  char byte = 0;
  // Zero here means the script has returned and its connection is closed, so Record has already
  // run when received() is read.
  EXPECT_EQ(ws_.recv(s, &byte, 1, 0), 0);
  ws_.closesocket(s);
  EXPECT_EQ(peer.received(), std::vector<std::string>{std::to_string(size)});
}

TEST_F(WinsockTest, RefusedConnectionReportsConnectionRefused) {
  Start();
  SOCKET s = ws_.socket(AF_INET_WS, SOCK_STREAM_WS, IPPROTO_TCP_WS);
  SOCKADDR_IN address{};
  address.sin_family = AF_INET_WS;
  // The port was bound and released without listening, so the refusal comes at once and not
  // through a time-out.
  address.sin_port = ws_.htons(UnusedPort());
  address.sin_addr.s_addr_ws = Address(127, 0, 0, 1);
  EXPECT_EQ(ws_.connect(s, reinterpret_cast<const SOCKADDR*>(&address), sizeof address),
            SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAECONNREFUSED);
  // A length of 8 is shorter than the address structure, so this must fail as a bad argument, not
  // as another refusal.
  EXPECT_EQ(ws_.connect(s, reinterpret_cast<const SOCKADDR*>(&address), 8), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEFAULT);
  ws_.closesocket(s);
}

TEST_F(WinsockTest, StalledPeerTimesOutAfterTheBound) {
  // Set before start-up and well below the script's 20 seconds, so the library's limit is what
  // ends the recv.
  setenv("NB_SOCKET_TIMEOUT_MS", "300", 1);
  Start();
  std::atomic<bool> done{false};
  TcpPeer peer({[&](PeerConnection& c) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Keeps the connection open and silent. If the script returned, the socket would close and
    // recv would give 0 instead of timing out.
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(10));
  }});
  SOCKET s = Connect(peer.port());
  char buffer[16];
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(ws_.recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAETIMEDOUT);
  // Checks that recv really waited; 250 leaves 50 ms of slack below the limit of 300.
  EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(250));
  // Must come before peer is destroyed, whose destructor joins the script's thread and would
  // otherwise wait out the 20 seconds.
  done = true;
  ws_.closesocket(s);
}

// The blocking hook of the test below: counts its calls, sees itself inside a blocking call,
// and cancels that call at its third run.
WinsockApi* g_hook_api = nullptr;
// Globals, because the hook is a plain function without a context argument. The test sets the
// pointer and the count before it installs the hook.
int g_hook_calls = 0;
BOOL g_blocking_inside = FALSE;
BOOL WINAPI CancelAtThirdCall() {
  g_blocking_inside = g_hook_api->WSAIsBlocking();
  if (++g_hook_calls == 3)
    g_hook_api->WSACancelBlockingCall();
  // The result is the same on each run, so the cancelling comes from WSACancelBlockingCall alone.
  return FALSE;
}

TEST_F(WinsockTest, ABlockingHookRunsWhileACallWaitsAndCanCancelIt) {
  // Long enough that the hook's third run comes first; recv must then end with WSAEINTR and not
  // WSAETIMEDOUT.
  setenv("NB_SOCKET_TIMEOUT_MS", "20000", 1);
  Start();
  ASSERT_NE(ws_.WSASetBlockingHook, nullptr);
  ASSERT_NE(ws_.WSAUnhookBlockingHook, nullptr);
  ASSERT_NE(ws_.WSACancelBlockingCall, nullptr);
  EXPECT_EQ(ws_.WSACancelBlockingCall(), SOCKET_ERROR) << "no call is waiting";
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
  std::atomic<bool> done{false};
  TcpPeer peer({[&](PeerConnection& c) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(10));
  }});
  SOCKET s = Connect(peer.port());
  g_hook_api = &ws_;
  g_hook_calls = 0;
  // Installed after Connect, so that waits during the connect do not add to the count of 3
  // expected below.
  EXPECT_EQ(ws_.WSASetBlockingHook(&CancelAtThirdCall), nullptr) << "no hook before";
  char buffer[16];
  EXPECT_EQ(ws_.recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINTR);
  EXPECT_EQ(g_hook_calls, 3);
  EXPECT_TRUE(g_blocking_inside);
  EXPECT_FALSE(ws_.WSAIsBlocking());
  EXPECT_EQ(ws_.WSAUnhookBlockingHook(), 0);
  // Setting a hook returns the one before it, so null shows that the unhooking took effect. The
  // next line removes it again.
  EXPECT_EQ(ws_.WSASetBlockingHook(&CancelAtThirdCall), nullptr) << "unhooked";
  ws_.WSAUnhookBlockingHook();
  done = true;
  ws_.closesocket(s);
}

TEST_F(WinsockTest, ResetByThePeerReportsConnectionReset) {
  Start();
  TcpPeer peer({[&](PeerConnection& c) {
    // Waits for the client's byte, so the reset comes after the connection is made and meets the
    // waiting recv.
    c.ReadAtLeast(1, milliseconds(10000));
    c.Reset();
  }});
  SOCKET s = Connect(peer.port());
  ASSERT_EQ(ws_.send(s, "x", 1, 0), 1);
  char buffer[16];
  EXPECT_EQ(ws_.recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAECONNRESET);
  ws_.closesocket(s);
}

TEST_F(WinsockTest, SendToAPeerThatHasGoneFailsWithoutASignal) {
  Start();
  // The peer resets only after the first byte, so the reset cannot meet the connect.
  TcpPeer peer({[&](PeerConnection& c) {
    c.ReadAtLeast(1, milliseconds(10000));
    c.Reset();
  }});
  SOCKET s = Connect(peer.port());
  ASSERT_EQ(ws_.send(s, "x", 1, 0), 1);
  char byte = 0;
  ws_.recv(s, &byte, 1, 0);  // the reset has arrived once this returns
  std::string chunk(4096, 'y');
  int result = 0;
  // A send may still be accepted into the buffer, so up to 100 are tried and the first failure
  // ends the loop. On Linux, writing after a reset that was already reported gives EPIPE and
  // raises SIGPIPE unless suppressed. The process must survive and the error must read
  // WSAECONNRESET.
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i)
    result = ws_.send(s, chunk.data(), static_cast<int>(chunk.size()), 0);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAECONNRESET);
  ws_.closesocket(s);
}

TEST_F(WinsockTest, ShutdownHalfClosesAndChecksHow) {
  Start();
  TcpPeer peer({[&](PeerConnection& c) {
    // Returns at the client's half-close. The answer goes out after that, which shows that the
    // client can still receive once it has shut down sending.
    peer.Record(c.ReadToEnd(milliseconds(10000)));
    c.Send("bye");
  }});
  SOCKET s = Connect(peer.port());
  // The refused value must leave the connection untouched: the send and the proper shutdown below
  // use the same socket.
  EXPECT_EQ(ws_.shutdown(s, 7), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
  ASSERT_EQ(ws_.send(s, "abc", 3, 0), 3);
  EXPECT_EQ(ws_.shutdown(s, SD_SEND), 0);
  EXPECT_EQ(ReceiveAll(s), "bye");
  ws_.closesocket(s);
  EXPECT_EQ(peer.received(), std::vector<std::string>{"abc"});
}

TEST_F(WinsockTest, RefusesWhatIsNotASocket) {
  Start();
  // A pipe end is a valid descriptor but no socket, so closesocket has to check the kind before it
  // closes anything.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(ws_.closesocket(static_cast<SOCKET>(pipe_ends[0])), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAENOTSOCK);
  EXPECT_NE(fcntl(pipe_ends[0], F_GETFD), -1) << "the pipe must stay open";
  char buffer[4];
  EXPECT_EQ(ws_.recv(INVALID_SOCKET, buffer, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAENOTSOCK);
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  struct Case {
    int family, type, protocol, error;
  };
  // Each case spoils one argument, in the order family, type, protocol, and each has its own error
  // number.
  for (const Case& c :
       {Case{23, SOCK_STREAM_WS, 0, WSAEAFNOSUPPORT}, Case{AF_INET_WS, 3, 0, WSAESOCKTNOSUPPORT},
        Case{AF_INET_WS, SOCK_STREAM_WS, 17, WSAEPROTONOSUPPORT}}) {
    EXPECT_EQ(ws_.socket(c.family, c.type, c.protocol), INVALID_SOCKET);
    EXPECT_EQ(ws_.WSAGetLastError(), c.error);
  }
}

TEST_F(WinsockTest, SelectAndIoctlSeeWaitingData) {
  Start();
  std::atomic<bool> sent{false};
  std::atomic<bool> done{false};
  TcpPeer peer({[&](PeerConnection& c) {
    c.Send("12345");
    sent = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Holds the connection open after the data. A closed one would count as readable, and the
    // later empty select and WSAEWOULDBLOCK checks would fail.
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(10));
  }});
  SOCKET s = Connect(peer.port());
  WS_FD_SET read_set{1, {s}};
  WS_TIMEVAL wait{10, 0};
  // Waits up to 10 seconds for the data, so the test does not depend on how soon the peer sends
  // it.
  EXPECT_EQ(ws_.select(0, &read_set, nullptr, nullptr, &wait), 1);
  EXPECT_EQ(read_set.fd_count, 1u);
  uint32_t waiting = 0;
  EXPECT_EQ(ws_.ioctlsocket(s, FIONREAD_WS, &waiting), 0);
  // Asking for the count takes nothing out of the socket: the recv below still gets all 5 bytes.
  EXPECT_EQ(waiting, 5u);
  char buffer[8];
  EXPECT_EQ(ws_.recv(s, buffer, sizeof buffer, 0), 5);

  // With non-blocking mode on, the now empty socket must answer at once instead of waiting for the
  // time limit.
  uint32_t on = 1;
  EXPECT_EQ(ws_.ioctlsocket(s, FIONBIO_WS, &on), 0);
  EXPECT_EQ(ws_.recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEWOULDBLOCK);
  // A fresh set, because select rewrites the one it is given to hold only the ready sockets. Here
  // none is ready, so its count drops to 0.
  WS_FD_SET again{1, {s}};
  WS_TIMEVAL no_wait{0, 0};
  EXPECT_EQ(ws_.select(0, &again, nullptr, nullptr, &no_wait), 0);
  EXPECT_EQ(again.fd_count, 0u);
  // With no set at all there is nothing to wait for, which is an error and not a time-out of 0.
  EXPECT_EQ(ws_.select(0, nullptr, nullptr, nullptr, &no_wait), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(ws_.ioctlsocket(s, 0x1234, &on), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
  done = true;
  ws_.closesocket(s);
}

TEST_F(WinsockTest, WindowNotificationsAreNotOffered) {
  Start();
  // The entry point has to exist, since Load requires it, but calling it must fail with a clear
  // error.
  EXPECT_EQ(ws_.WSAAsyncSelect(0, nullptr, 0, 0), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEOPNOTSUPP);
  EXPECT_FALSE(ws_.WSAIsBlocking());
}

}  // namespace
}  // namespace nb::testing
