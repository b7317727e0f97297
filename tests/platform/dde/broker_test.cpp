// The broker distrusts its clients: a malformed DDE message drops only its sender (with its
// services), and a client cannot act on another's conversations, services, executes or pokes.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/dde/dde.h"
#include "platform/dde/dde_protocol.h"
#include "platform/desktop/client.h"
#include "tests/platform/dde/dde_fixture.h"

namespace nb::dde::testing {
namespace {

using desktop::Frame;
using desktop::testing::WaitFor;

// Connects without desktop::Connection, so that a test can send bytes of its own making. The
// caller closes the descriptor; -1 means no connection, also when socket() itself failed, because
// connect() then fails on the bad descriptor.
int RawConnect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the array is copied, and the address starts zeroed, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The server may already have closed its end; MSG_NOSIGNAL turns that into a failed send instead
// of a SIGPIPE that would end the test program. A partial send counts as failure and is not
// continued.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The next frame from the server, waiting at most two seconds.
std::optional<Frame> ReadFrame(int fd, desktop::FrameReader& reader) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  for (;;) {
    Frame frame;
    // Asked before the socket is read, because one recv may bring several frames. The caller must
    // therefore pass the same reader for all reads on one socket, or frames left over in it are
    // lost.
    if (reader.Next(&frame) == desktop::FrameReader::State::kFrame)
      return frame;
    // Short waits of 100 ms let the deadline be checked between them. The result of poll only
    // matters when it is an error; whether there is data is left to the recv below, which does not
    // block.
    pollfd wait_for{fd, POLLIN, 0};
    if (Clock::now() >= deadline || poll(&wait_for, 1, 100) < 0)
      return std::nullopt;
    uint8_t buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0)
      return std::nullopt;
    if (n > 0)
      reader.Append(buffer, static_cast<std::size_t>(n));
  }
}

// Reads and discards what is still queued until the end of the stream shows. A hard error such as
// a reset counts as closed too; having nothing to read yet does not.
bool ClosedByServer(int fd) {
  return WaitFor([fd] {
    uint8_t buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  });
}

// The type number comes from the request, but the id is the caller's choice, which lets a test
// give a notification an id or send a request with 0.
template <typename Request>
std::vector<uint8_t> RequestFrame(const Request& request, uint32_t id) {
  return desktop::EncodeFrame(Request::kType, id, desktop::EncodePayload(request));
}

// The match is exact, including case. A failed listing also gives false, so absence alone does not
// prove that the broker still works; ExpectServing checks that.
bool HasService(const std::string& name) {
  Result<std::vector<ServiceInfo>> services = ListServices();
  if (!services.ok())
    return false;
  for (const ServiceInfo& service : *services) {
    if (service.name == name)
      return true;
  }
  return false;
}

class BrokerTest : public DdeTest {
 protected:
  void SetUp() override {
    DdeTest::SetUp();
    // The server has to be registered before Initiate, which otherwise gives 282. If the assertion
    // below fails, the test body is skipped.
    StartServer();
    Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "System");
    ASSERT_TRUE(opened.ok());
    good_ = std::move(opened.value());
  }
  void TearDown() override {
    // Left to the destructor, the conversation would outlive the fixture's own teardown.
    good_.reset();
    DdeTest::TearDown();
  }
  // An execute succeeds only when the server acknowledges it, so this tests the way through the
  // broker in both directions.
  void ExpectServing() { EXPECT_TRUE(good_->Execute("still serving").ok()) << ServerLog(); }
  // A second connection from this same process, so the broker cannot tell it from good_ by process
  // id. Null if it could not be opened.
  std::unique_ptr<desktop::Connection> Intruder() {
    Result<std::unique_ptr<desktop::Connection>> opened =
        desktop::Connection::Open(socket_path_, "intruder");
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? std::move(opened.value()) : nullptr;
  }

  std::unique_ptr<Conversation> good_;
};

struct Malformed {
  const char* name;
  std::vector<uint8_t> bytes;
  // Part of the expected log line. It ties the drop to its reason, so a case cannot pass by being
  // dropped for something else.
  const char* logged;
};

TEST_F(BrokerTest, MalformedDdeMessageDropsOnlyItsSender) {
  std::vector<uint8_t> truncated =
      RequestFrame(desktop::DdeInitiateRequest{"TestApp", "System"}, 3);
  truncated.resize(truncated.size() - 3);
  // The first byte is the low end of the frame's length. Without lowering it by the same 3, the
  // server would go on waiting for the missing bytes instead of decoding a short payload.
  truncated[0] = static_cast<uint8_t>(truncated[0] - 3);  // a whole frame, cut fields
  // The name "X" with its length, then a topic count of 0x7FFFFFFF with no topic behind it.
  std::vector<uint8_t> lying_count = desktop::EncodeFrame(
      desktop::kDdeRegisterService, 3, {1, 0, 0, 0, 'X', 0xFF, 0xFF, 0xFF, 0x7F});
  // The log gives types in decimal: 2064 is 0x0810 and 2048 is 0x0800. Id 3 is the next one free,
  // since the hello and the registration use 1 and 2.
  const Malformed cases[] = {
      {"fields cut short", truncated, "malformed message of type 2064"},
      {"a list count beyond the frame", lying_count, "malformed message of type 2048"},
      {"a notification with a request id",
       RequestFrame(desktop::DdeAnswerExecuteRequest{1, true}, 3),
       "notification with a request id"},
      {"a request without one", RequestFrame(desktop::DdeListServicesRequest{}, 0),
       "request without an id"},
      {"an unknown DDE type", desktop::EncodeFrame(0x0870, 3, {}), "unknown DDE message type"},
      {"a DDE event type", desktop::EncodeFrame(desktop::kDdeValueEvent, 0, {}), "event type"},
  };
  // Each case gets a new connection that first behaves well and registers "Raw". The name is free
  // again because the round before waited for it to disappear.
  for (const Malformed& bad : cases) {
    const int fd = RawConnect(socket_path_);
    ASSERT_GE(fd, 0);
    desktop::FrameReader reader;
    desktop::HelloRequest hello;
    hello.program = "raw";
    ASSERT_TRUE(WriteAll(fd, RequestFrame(hello, 1)));
    ASSERT_TRUE(WriteAll(fd, RequestFrame(desktop::DdeRegisterServiceRequest{"Raw", {"T"}}, 2)));
    std::optional<Frame> hello_reply = ReadFrame(fd, reader);
    std::optional<Frame> register_reply = ReadFrame(fd, reader);
    ASSERT_TRUE(hello_reply && register_reply);
    ASSERT_EQ(register_reply->request_id, 2u);
    // Seen here first, so that its absence later can be put down to the drop.
    ASSERT_TRUE(HasService("Raw"));

    ASSERT_TRUE(WriteAll(fd, bad.bytes));
    // Must come before our own close, which would also end the connection and prove nothing about
    // the server.
    EXPECT_TRUE(ClosedByServer(fd)) << bad.name;
    close(fd);
    // The log comes from another process and may lag behind the closed socket.
    EXPECT_TRUE(WaitFor([&] { return ServerLog().find(bad.logged) != std::string::npos; }))
        << bad.name << "\n"
        << ServerLog();
    EXPECT_TRUE(WaitFor([] { return !HasService("Raw"); })) << bad.name;
    ExpectServing();
  }
}

TEST_F(BrokerTest, NobodyActsOnAnotherClientsConversationOrService) {
  std::unique_ptr<desktop::Connection> intruder = Intruder();
  ASSERT_TRUE(intruder);
  // A real, open conversation id: the refusals below have to come from who is asking, not from a
  // wrong number.
  const uint32_t theirs = good_->id();
  struct Attempt {
    const char* name;
    std::function<int()> call;
    int status;
  };
  using desktop::Empty;
  // Generic, because the calls return results of different reply types.
  const auto code = [](const auto& result) { return result.code(); };
  // Conversation calls give 291, whether the id is another client's or never existed; service
  // calls give 87. Claiming to be the server when terminating changes nothing. A streamed value
  // has no reply of its own, so its refusal shows in the flush that follows; -1 there means it
  // could not even be sent.
  const Attempt attempts[] = {
      {"execute into it",
       [&] {
         return code(intruder->Call(desktop::DdeExecuteRequest{theirs, "evil", 1000}));
       },
       291},
      {"poke into it",
       [&] {
         return code(intruder->Call(desktop::DdePokeRequest{theirs, "JobNotify", "evil", 1000}));
       },
       291},
      {"poke into a conversation that never was",
       [&] {
         return code(
             intruder->Call(desktop::DdePokeRequest{theirs + 1000, "JobNotify", "x", 1000}));
       },
       291},
      {"advise on it",
       [&] {
         return code(intruder->Call(desktop::DdeAdviseRequest{theirs, "JobNotify"}));
       },
       291},
      {"request on it",
       [&] {
         return code(intruder->Call(desktop::DdeRequestRequest{theirs, "JobNotify"}));
       },
       291},
      {"terminate it",
       [&] {
         return code(intruder->Call(desktop::DdeTerminateRequest{theirs, false}));
       },
       291},
      {"terminate it as its server",
       [&] {
         return code(intruder->Call(desktop::DdeTerminateRequest{theirs, true}));
       },
       291},
      {"post to the service",
       [&] {
         return code(intruder->Call(desktop::DdePostValueRequest{1, "Status", "JobNotify", "x"}));
       },
       87},
      {"stream to the service, then flush it",
       [&] {
         if (!intruder->Notify(desktop::DdeStreamValueRequest{1, "Status", "JobNotify", "x"}).ok())
           return -1;
         return code(intruder->Call(desktop::DdeFlushPostsRequest{1}));
       },
       87},
      {"remove its topic",
       [&] {
         return code(intruder->Call(desktop::DdeSetTopicRequest{1, "System", false}));
       },
       87},
      {"unregister it",
       [&] { return code(intruder->Call(desktop::DdeUnregisterServiceRequest{1})); }, 87},
  };
  for (const Attempt& attempt : attempts)
    EXPECT_EQ(attempt.call(), attempt.status) << attempt.name;
  // None of it did anything, and the intruder is still served.
  EXPECT_FALSE(server_.WaitLine("execute", std::chrono::milliseconds(200)).has_value());
  // The 200 ms wait above has given a poke time to show as well. Both checks must precede
  // ExpectServing, whose own execute reaches the server.
  EXPECT_FALSE(server_.TakeSeen("poke").has_value());
  ExpectServing();
  EXPECT_TRUE(HasService("TestApp"));
  EXPECT_TRUE(intruder->Call(desktop::DdeListServicesRequest{}).ok());

  // Answering an execute that was sent to another process drops the one answering.
  Result<desktop::DdeInitiateReply> own =
      intruder->Call(desktop::DdeInitiateRequest{"TestApp", "Status"});
  ASSERT_TRUE(own.ok());
  // The call returns with the transaction number while the server still holds the execute, and the
  // long time-out keeps it open for the false answer.
  Result<desktop::DdeTransactionReply> held =
      intruder->Call(desktop::DdeExecuteRequest{own->conversation, "hang", 60000});
  ASSERT_TRUE(held.ok());
  // The intruder is the client here, and only the server's side may answer. A notification gets no
  // reply, so the log and the server's disconnect line have to show the result.
  ASSERT_TRUE(intruder->Notify(desktop::DdeAnswerExecuteRequest{held->transaction, true}).ok());
  EXPECT_TRUE(WaitFor([&] {
    return ServerLog().find("answered a transaction sent to another process") != std::string::npos;
  })) << ServerLog();
  EXPECT_TRUE(server_.WaitLine("disconnect " + std::to_string(own->conversation)));
  ExpectServing();
}

}  // namespace
}  // namespace nb::dde::testing
