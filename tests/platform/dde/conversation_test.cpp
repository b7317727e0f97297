// DDE across processes: a dde_peer server (and clients) and this process as a client, each test
// on its own desktop. Initiate and its 282, advise in order, requests, executes acknowledged,
// refused, timed out and interrupted, the death of either side, terminating from either side,
// values streamed without a round trip each.
#include <signal.h>

#include "platform/dde/dde.h"
#include "platform/win32/win32.h"
#include "tests/platform/dde/dde_fixture.h"

namespace nb::dde::testing {
namespace {

using std::chrono::milliseconds;

// A client that hears nothing gives up by itself 2 s after the link time-out: an execute of 0.3 s
// that ends before this ended by the broker's time-out. Wide enough for the sanitizer build.
constexpr milliseconds kBeforeTheClientGivesUp{2200};
// Bounds for waits that would otherwise last the 10 s of their link time-out.
constexpr std::chrono::seconds kWellBeforeTheTimeOut{8};

class ConversationTest : public DdeTest {};

struct InitiateCase {
  const char* service;
  const char* topic;
  int code;
};

TEST_F(ConversationTest, InitiateMatchesNamesIgnoringCaseOrGives282) {
  StartServer();
  const InitiateCase cases[] = {
      {"TestApp", "Status", 0},    {"TESTAPP", "status", 0},  {"testapp", "SyStEm", 0},
      {"TestApp", "Other", 282},   {"Nobody", "Status", 282}, {"", "", 282},
      {"TestApp|Status", "", 282}, {"TestAp", "Status", 282},
  };
  for (const InitiateCase& c : cases) {
    Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate(c.service, c.topic);
    EXPECT_EQ(opened.code(), c.code) << c.service << "|" << c.topic;
    if (!opened.ok()) {
      EXPECT_EQ(opened.error().description, "No foreign application responded to a DDE initiate");
      continue;
    }
    // The server's spelling, and the server hears of it.
    EXPECT_EQ(opened.value()->service(), "TestApp");
    EXPECT_TRUE(opened.value()->topic() == "Status" || opened.value()->topic() == "System");
    EXPECT_EQ(opened.value()->server_pid(), static_cast<uint32_t>(server_.pid()));
    const std::string connect =
        server_.WaitLine("connect " + std::to_string(opened.value()->id())).value_or("");
    EXPECT_NE(connect.find(std::to_string(getpid())), std::string::npos) << connect;
  }
}

TEST_F(ConversationTest, AdviseDeliversEveryValueInOrderAndRequestReadsTheLast) {
  StartServer();
  ASSERT_EQ(server_.Ask("JobNotify first", "posted"), "posted JobNotify 0");
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("testapp", "status");
  ASSERT_TRUE(opened.ok());
  Conversation& conversation = *opened.value();

  std::vector<std::string> values;
  Result<std::optional<std::string>> current =
      conversation.Advise("JOBNOTIFY", [&](const std::string& item, const std::string& value) {
        EXPECT_EQ(item, "JOBNOTIFY");  // as this side spelled it
        values.push_back(value);
      });
  ASSERT_TRUE(current.ok());
  ASSERT_TRUE(current->has_value());
  EXPECT_EQ(**current, "first");

  // A notify link on another item gets a bare notice per change.
  int notices = 0;
  ASSERT_TRUE(conversation
                  .Advise(
                      "Other",
                      [&](const std::string&, const std::string& value) {
                        EXPECT_EQ(value, "");
                        ++notices;
                      },
                      false)
                  .ok());

  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i)
    ASSERT_TRUE(server_.Send("JobNotify [JobStart] value " + std::to_string(i)));
  ASSERT_TRUE(server_.Send("Other x y"));
  ASSERT_TRUE(PumpFor([&] { return values.size() == kCount && notices == 1; }))
      << values.size() << " values, " << notices << " notices";
  ASSERT_TRUE(server_.WaitLine("posted Other"));  // the server's answers so far, read
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(values[static_cast<std::size_t>(i)], "[JobStart] value " + std::to_string(i));

  Result<std::string> last = conversation.Request("jobnotify");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.value(), "[JobStart] value " + std::to_string(kCount - 1));
  EXPECT_EQ(conversation.Request("Other").value(), "x y");
  EXPECT_EQ(conversation.Request("NeverPosted").code(), 285);

  // Values of another topic do not reach this conversation; after StopAdvise none do.
  ASSERT_TRUE(conversation.StopAdvise("JobNotify").ok());
  ASSERT_EQ(server_.Ask("JobNotify after", "posted"), "posted JobNotify 0") << ServerLog();
  ASSERT_FALSE(PumpFor([&] { return values.size() > kCount; }, milliseconds(200)));
}

struct ExecuteCase {
  const char* command;
  int timeout_tenths;
  int code;
};

TEST_F(ConversationTest, ExecuteIsAcknowledgedRefusedOrTimesOut) {
  StartServer();
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "System");
  ASSERT_TRUE(opened.ok());
  const ExecuteCase cases[] = {
      {"[FilePrint(\"c:\\docs\\a.txt\")]", kDefaultLinkTimeout, 0},
      {"refuse [FileExit()]", kDefaultLinkTimeout, 285},
      {"hang forever", 3, 286},
      {"", kDefaultLinkTimeout, 0},
  };
  for (const ExecuteCase& c : cases) {
    const Clock::time_point start = Clock::now();
    Status done = opened.value()->Execute(c.command, c.timeout_tenths);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_EQ(done.code(), c.code) << c.command;
    EXPECT_EQ(server_.WaitLine("execute").value_or(""),
              "execute " + std::to_string(opened.value()->id()) + " System " + c.command);
    if (c.code == 286) {
      EXPECT_EQ(done.error().description, "Timeout while waiting for DDE response");
      EXPECT_GE(took, milliseconds(300));
      EXPECT_LT(took, kBeforeTheClientGivesUp);
      // A late answer is ignored, and the conversation goes on.
      const std::string held = server_.WaitLine("held").value_or("held 0");
      ASSERT_EQ(server_.Ask("!answer " + held.substr(5) + " 1", "answered"),
                "answered " + held.substr(5));
    }
  }
  EXPECT_TRUE(opened.value()->Execute("again").ok());
}

struct PokeCase {
  std::string item;
  std::string value;
  int timeout_tenths;
  int code;
  bool reaches_server;
};

// A poke goes to the server, which takes or refuses it, as an execute; the broker holds it to the
// bounds of names and values.
TEST_F(ConversationTest, PokeIsAcknowledgedRefusedTimesOutOrIsOutOfBounds) {
  StartServer();
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "Status");
  ASSERT_TRUE(opened.ok());
  const std::string prefix = "poke " + std::to_string(opened.value()->id()) + " Status ";
  const PokeCase cases[] = {
      {"JobNotify", "[JobPass] c:\\out\\a.vx", kDefaultLinkTimeout, 0, true},
      {"JobNotify", "", kDefaultLinkTimeout, 0, true},
      {"Page", "refuse 7", kDefaultLinkTimeout, 285, true},
      {"Page", "hang on", 3, 286, true},
      {"Big", std::string(32 * 1024, 'v'), kDefaultLinkTimeout, 0, true},
      {"Big", std::string(32 * 1024 + 1, 'v'), kDefaultLinkTimeout, 5, false},
      {"", "no item", kDefaultLinkTimeout, 5, false},
      {std::string(256, 'i'), "too long a name", kDefaultLinkTimeout, 5, false},
      {"Bad\tName", "a control character", kDefaultLinkTimeout, 5, false},
  };
  for (const PokeCase& c : cases) {
    const Clock::time_point start = Clock::now();
    Status done = opened.value()->Poke(c.item, c.value, c.timeout_tenths);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_EQ(done.code(), c.code) << c.item;
    if (!c.reaches_server)
      continue;
    EXPECT_EQ(server_.WaitLine("poke").value_or(""), prefix + c.item + " " + c.value) << c.item;
    if (c.code == 286) {
      EXPECT_EQ(done.error().description, "Timeout while waiting for DDE response");
      EXPECT_GE(took, milliseconds(300));
      EXPECT_LT(took, kBeforeTheClientGivesUp);
      // A late answer is ignored, and the conversation goes on.
      const std::string held = server_.WaitLine("held").value_or("held 0");
      ASSERT_EQ(server_.Ask("!answer " + held.substr(5) + " 1", "answered"),
                "answered " + held.substr(5));
    }
  }
  // What was refused before the server never reached it.
  EXPECT_FALSE(server_.WaitLine("poke", milliseconds(200)).has_value());
  EXPECT_TRUE(opened.value()->Poke("Page", "again").ok());
  // A poke is not a post: the broker keeps nothing of it.
  EXPECT_EQ(opened.value()->Request("JobNotify").code(), kErrDdeRefused);
}

// Each execute keeps its own time-out, whatever else is waiting.
TEST_F(ConversationTest, AShortTimeOutEndsWhileALongerOneStillWaits) {
  StartServer();
  DdePeer patient;
  ASSERT_NE(patient.Client("TestApp", "System", "Nothing"), 0u);
  ASSERT_TRUE(patient.Send("exec 100 hang long"));
  const std::string long_one = server_.WaitLine("held").value_or("held 0");
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "System");
  ASSERT_TRUE(opened.ok());
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(opened.value()->Execute("hang short", 3).code(), 286);
  EXPECT_LT(Clock::now() - start, kBeforeTheClientGivesUp);
  // The longer one is still waiting: answered now, it is acknowledged.
  ASSERT_TRUE(server_.Send("!answer " + long_one.substr(5) + " 1"));
  EXPECT_EQ(patient.WaitLine("result").value_or(""), "result 0");
}

// The wait for an answer is a modal loop: timers fire and DDE values arrive meanwhile.
TEST_F(ConversationTest, ExecuteWaitKeepsTheMessageLoopRunning) {
  StartServer();
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "Status");
  ASSERT_TRUE(opened.ok());
  std::vector<std::string> values;
  ASSERT_TRUE(opened.value()
                  ->Advise("JobNotify", [&](const std::string&,
                                            const std::string& value) { values.push_back(value); })
                  .ok());
  static int ticks = 0;
  ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
  ASSERT_NE(timer, 0u);
  ASSERT_TRUE(server_.Send("JobNotify during the wait"));
  Status done = opened.value()->Execute("hang on", 10);
  KillTimer(nullptr, timer);
  EXPECT_EQ(done.code(), 286);
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(values, std::vector<std::string>{"during the wait"});
}

TEST_F(ConversationTest, EscapeHeldDuringTheWaitGives287) {
  StartServer();
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "Status");
  ASSERT_TRUE(opened.ok());
  const UINT_PTR timer =
      SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR, DWORD) { NbHoldKey(VK_ESCAPE, TRUE); });
  const Clock::time_point start = Clock::now();
  Status done = opened.value()->Execute("hang on", 100);
  KillTimer(nullptr, timer);
  NbHoldKey(VK_ESCAPE, FALSE);
  EXPECT_EQ(done.code(), kErrDdeEscape);
  EXPECT_LT(Clock::now() - start, kWellBeforeTheTimeOut);
}

TEST_F(ConversationTest, ServerKilledMidExecuteEndsTheConversationCleanly) {
  StartServer();
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "Status");
  ASSERT_TRUE(opened.ok());
  Conversation& conversation = *opened.value();
  bool closed = false;
  conversation.SetClosedHandler([&] { closed = true; });
  static pid_t victim = 0;
  victim = server_.pid();
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    if (victim > 0)
      kill(victim, SIGKILL);
    victim = 0;
  });
  const Clock::time_point start = Clock::now();
  Status done = conversation.Execute("hang until killed", 100);  // 10 s
  KillTimer(nullptr, timer);
  EXPECT_EQ(done.code(), kErrDdePartnerQuit);
  EXPECT_LT(Clock::now() - start, kWellBeforeTheTimeOut);
  ASSERT_TRUE(PumpFor([&] { return closed; }));
  EXPECT_FALSE(conversation.open());
  // Everything after fails at once, and nobody answers any more.
  EXPECT_EQ(conversation.Execute("again").code(), kErrDdePartnerQuit);
  EXPECT_EQ(conversation.Request("JobNotify").code(), kErrDdePartnerQuit);
  EXPECT_TRUE(conversation.Terminate().ok());
  EXPECT_EQ(Conversation::Initiate("TestApp", "Status").code(), 282);
  Result<std::vector<ServiceInfo>> services = ListServices();
  ASSERT_TRUE(services.ok());
  EXPECT_TRUE(services->empty());
}

// Three processes: the server, a client that is killed, and this one.
TEST_F(ConversationTest, ClientKilledIsCleanedUpOnTheServerSide) {
  StartServer();
  DdePeer doomed;
  const uint32_t doomed_conversation = doomed.Client("TestApp", "Status", "JobNotify");
  ASSERT_NE(doomed_conversation, 0u);
  ASSERT_TRUE(server_.WaitLine("connect " + std::to_string(doomed_conversation)));
  Result<std::unique_ptr<Conversation>> mine = Conversation::Initiate("TestApp", "Status");
  ASSERT_TRUE(mine.ok());
  std::vector<std::string> values;
  ASSERT_TRUE(mine.value()
                  ->Advise("JobNotify", [&](const std::string&,
                                            const std::string& value) { values.push_back(value); })
                  .ok());
  // Both clients hear a value.
  ASSERT_EQ(server_.Ask("JobNotify one", "posted"), "posted JobNotify 2");
  EXPECT_EQ(doomed.WaitLine("value").value_or(""), "value JobNotify one");

  // The doomed client dies while the server holds its execute.
  ASSERT_TRUE(doomed.Send("exec 100 hang please"));
  const std::string held = server_.WaitLine("held").value_or("held 0");
  doomed.Kill();
  EXPECT_TRUE(server_.WaitLine("disconnect " + std::to_string(doomed_conversation)));
  // The server's late answer goes nowhere; it and the other client go on.
  EXPECT_EQ(server_.Ask("!answer " + held.substr(5) + " 1", "answered"),
            "answered " + held.substr(5));
  EXPECT_EQ(server_.Ask("JobNotify two", "posted"), "posted JobNotify 1");
  ASSERT_TRUE(PumpFor([&] { return values.size() == 2; }));
  EXPECT_EQ(values.back(), "two");
  EXPECT_TRUE(mine.value()->Execute("still here").ok());
}

TEST_F(ConversationTest, TerminatingFromEitherSideTellsTheOther) {
  StartServer();
  {
    Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "Status");
    ASSERT_TRUE(opened.ok());
    const uint32_t id = opened.value()->id();
    ASSERT_TRUE(opened.value()->Terminate().ok());
    EXPECT_FALSE(opened.value()->open());
    EXPECT_TRUE(server_.WaitLine("disconnect " + std::to_string(id)));
    EXPECT_TRUE(opened.value()->Terminate().ok());  // twice is harmless
  }
  struct ServerEnding {
    const char* command;  // %C: the conversation id
    const char* answer;
  };
  const ServerEnding endings[] = {
      {"!disconnect %C", "disconnected"},
      {"!untopic Status", "removed"},
      {"!unregister", "unregistered"},
  };
  for (const ServerEnding& ending : endings) {
    // The round before may have removed the topic.
    ASSERT_EQ(server_.Ask("!topic Status", "added"), "added Status");
    Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("TestApp", "Status");
    ASSERT_TRUE(opened.ok()) << ending.command;
    bool closed = false;
    opened.value()->SetClosedHandler([&] { closed = true; });
    std::string command = ending.command;
    if (const std::size_t at = command.find("%C"); at != std::string::npos)
      command.replace(at, 2, std::to_string(opened.value()->id()));
    ASSERT_NE(server_.Ask(command, ending.answer), "") << command;
    EXPECT_TRUE(PumpFor([&] { return closed; })) << command;
    EXPECT_FALSE(opened.value()->open());
    EXPECT_EQ(opened.value()->Execute("x").code(), kErrDdePartnerQuit);
  }
  EXPECT_EQ(Conversation::Initiate("TestApp", "Status").code(), 282);
}

TEST_F(ConversationTest, ListServicesShowsNamesTopicsAndOwners) {
  StartServer();
  DdePeer other;
  ASSERT_TRUE(other.Serve("NBMaker", {"Status"}));
  Result<std::vector<ServiceInfo>> services = ListServices();
  ASSERT_TRUE(services.ok());
  ASSERT_EQ(services->size(), 2u);
  EXPECT_EQ((*services)[0].name, "TestApp");
  EXPECT_EQ((*services)[0].owner_pid, static_cast<uint32_t>(server_.pid()));
  EXPECT_EQ((*services)[0].topics, (std::vector<std::string>{"Status", "System"}));
  EXPECT_EQ((*services)[1].name, "NBMaker");
  other.Stop();
  ASSERT_TRUE(desktop::testing::WaitFor([] {
    Result<std::vector<ServiceInfo>> now = ListServices();
    return now.ok() && now->size() == 1;
  }));
}

struct RegisterCase {
  const char* name;
  std::vector<std::string> topics;
  int code;
};

TEST_F(ConversationTest, RegisteringChecksNamesAndRefusesATakenOne) {
  StartServer();
  const RegisterCase cases[] = {
      {"TESTAPP", {"Other"}, 183},       {"", {"Status"}, 5},
      {"Bad|Name", {"Status"}, 5},       {"NoTopics", {}, 5},
      {"EmptyTopic", {""}, 5},           {"Control\tChar", {"Status"}, 5},
      {"Fine", {"Status", "status"}, 0},
  };
  for (const RegisterCase& c : cases) {
    Result<std::unique_ptr<Service>> service = Service::Register(c.name, c.topics, {});
    EXPECT_EQ(service.code(), c.code) << c.name;
  }
  EXPECT_EQ(Service::Register(std::string(256, 'n'), {"Status"}, {}).code(), 5);
  EXPECT_TRUE(Service::Register(std::string(255, 'n'), {"Status"}, {}).ok());
}

// This process as both ends: the execute handler runs from the client's own modal wait.
TEST_F(ConversationTest, AProcessCanTalkToItsOwnService) {
  std::vector<std::string> executed;
  Service::Handlers handlers;
  handlers.on_execute = [&](const ExecuteCall& call) {
    executed.push_back(call.command);
    return call.command == "no" ? ExecuteAnswer::kRefuse : ExecuteAnswer::kAcknowledge;
  };
  Result<std::unique_ptr<Service>> service = Service::Register("Self", {"System"}, handlers);
  ASSERT_TRUE(service.ok());
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("self", "system");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened.value()->Execute("yes").ok());
  EXPECT_EQ(opened.value()->Execute("no").code(), 285);
  EXPECT_EQ(executed, (std::vector<std::string>{"yes", "no"}));
  // A service without a poke handler refuses every poke.
  EXPECT_EQ(opened.value()->Poke("Page", "7").code(), 285);
  // Values too large are refused; the largest allowed passes.
  EXPECT_EQ(service.value()->Post("System", "Big", std::string(32 * 1024 + 1, 'v')).code(), 5);
  EXPECT_TRUE(service.value()->Post("System", "Big", std::string(32 * 1024, 'v')).ok());
  EXPECT_EQ(opened.value()->Request("big").value().size(), 32u * 1024);
  EXPECT_EQ(service.value()->Conversations(), std::vector<uint32_t>{opened.value()->id()});
  // Unregistering ends the conversation.
  bool closed = false;
  opened.value()->SetClosedHandler([&] { closed = true; });
  ASSERT_TRUE(service.value()->Unregister().ok());
  EXPECT_TRUE(PumpFor([&] { return closed; }));
}

// Streamed values go out without a round trip each, arrive in order among posted ones, and a
// value the broker refuses is not lost silently: the next Flush tells it.
TEST_F(ConversationTest, StreamedValuesKeepTheirOrderAndFlushTellsRefusals) {
  Result<std::unique_ptr<Service>> service = Service::Register("Streamer", {"Status"}, {});
  ASSERT_TRUE(service.ok());
  Result<std::unique_ptr<Conversation>> opened = Conversation::Initiate("Streamer", "Status");
  ASSERT_TRUE(opened.ok());
  std::vector<std::string> values;
  ASSERT_TRUE(opened.value()
                  ->Advise("Tick", [&](const std::string&,
                                       const std::string& value) { values.push_back(value); })
                  .ok());
  constexpr int kCount = 3000;
  std::vector<std::string> sent;
  for (int i = 0; i < kCount; ++i) {
    sent.push_back(std::to_string(i));
    if (i == kCount / 2) {
      ASSERT_TRUE(service.value()->Post("Status", "Tick", sent.back()).ok());
      continue;
    }
    ASSERT_TRUE(service.value()->Stream("Status", "Tick", sent.back()).ok()) << i;
  }
  EXPECT_TRUE(service.value()->Flush().ok());
  ASSERT_TRUE(PumpFor([&] { return values.size() >= sent.size(); }));
  EXPECT_EQ(values, sent);
  EXPECT_EQ(opened.value()->Request("tick").value(), sent.back());

  // Refused by the broker (no such topic, a bad item name): told once, by the next Flush.
  ASSERT_TRUE(service.value()->Stream("NoSuchTopic", "Tick", "x").ok());
  ASSERT_TRUE(service.value()->Stream("Status", "Bad\nItem", "x").ok());
  ASSERT_TRUE(service.value()->Stream("Status", "Tick", "after").ok());
  const Status flushed = service.value()->Flush();
  EXPECT_EQ(flushed.code(), 5);
  EXPECT_NE(flushed.error().description.find("2 streamed values refused"), std::string::npos)
      << flushed.error().description;
  EXPECT_TRUE(service.value()->Flush().ok());
  EXPECT_TRUE(PumpFor([&] { return values.back() == "after"; }));
  // Refused here: too large, or the service gone.
  EXPECT_EQ(service.value()->Stream("Status", "Tick", std::string(32 * 1024 + 1, 'v')).code(), 5);
  ASSERT_TRUE(service.value()->Unregister().ok());
  EXPECT_EQ(service.value()->Stream("Status", "Tick", "late").code(), 291);
  EXPECT_EQ(service.value()->Flush().code(), 291);
}

}  // namespace
}  // namespace nb::dde::testing
