// The optional features of delivery through the real program, the Maker's server, the text
// application and the desktop: the status file and the job history after a run with passes and
// failures, and confirmed uploads with retries against a real nginx and scripted servers that
// drop the connection, answer 500 or hold a shorter document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/platform/winsock/tcp_peer.h"
#include "tests/support/program_world.h"
#include "tests/supportlib/upload/nginx_server.h"

namespace nb::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using supportlib::testing::NginxServer;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr const char* kFormClass = "ThunderRTFormDC";
constexpr const char* kIdle = " Veltrex Duvivez idle";
constexpr uint32_t kStatusPanelId = 27;
constexpr auto kLimit = 30s;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// key=value lines as a map.
std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(text)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// The history line of a document, empty when there is none.
std::string HistoryLineOf(const std::string& history, const std::string& name) {
  for (const std::string& line : Lines(history)) {
    if (line.find("\"name\":\"" + name + "\"") != std::string::npos)
      return line;
  }
  return {};
}

bool IsIsoTime(const std::string& text) {
  return text.size() == 24 && text[4] == '-' && text[10] == 'T' && text.back() == 'Z';
}

// The value of a "key":"value" field of a JSON line, empty when missing.
std::string Field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = line.find(start);
  if (at == std::string::npos)
    return {};
  const std::size_t from = at + start.size();
  return line.substr(from, line.find('"', from) - from);
}

// A world with Input, Work, Output and the two originals' folders on c:, a manual run, and
// the Maker's directory c:\maker.
class BeyondUploadTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.problem();
    world_.UseRunFolders();
    std::filesystem::create_directories(world_.Host("drive_c/status"));
    Set("Mode", "1");
  }

  void TearDown() override { world_.EndLeftovers({"nbtextapp"}); }

  void Set(const char* key, const char* value) {
    WritePrivateProfileStringA("Settings", key, value, "nbostrel.ini");
  }
  // An http Output that needs no credentials (remembered as such: nothing is asked).
  void UploadTo(const std::string& location) {
    Set("OutputDir", location.c_str());
    Set("Authorization", location.c_str());
  }
  std::string Value(const char* file, const char* section, const char* key) const {
    return world_.ProfileValue(file, section, key).value_or("<missing>");
  }
  std::string C(const std::string& relative) const { return world_.Host("drive_c/" + relative); }
  void Input(const std::string& name, const std::string& content) {
    std::ofstream(C("in/" + name), std::ios::binary) << content;
  }
  std::string Log() const { return ReadFile(C("maker/nbmaker.log")); }
  std::string Status() const { return world_.WindowText(status_).value_or("<gone>"); }
  bool Show(const std::vector<std::string>& arguments) {
    if (world_.StartProgram(arguments) <= 0)
      return false;
    main_ = world_.WaitForWindow(kTitle, kLimit, std::string(kFormClass));
    status_ = main_ != 0 ? world_.FindControl(main_, kStatusPanelId) : 0;
    return status_ != 0;
  }
  // Waits for condition; meanwhile the support library's failure boxes are answered with OK
  // and their texts kept.
  bool Until(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLimit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!condition()) {
      if (Clock::now() >= deadline)
        return false;
      for (const char* title : {"Error", "TCP/IP-Error"}) {
        if (const uint32_t box = world_.WaitForWindow(title, 0ms, std::string("#32770"))) {
          const std::vector<std::string> texts = world_.Texts(box);
          library_boxes_.insert(library_boxes_.end(), texts.begin(), texts.end());
          if (const uint32_t ok = world_.FindButton(box, "OK"))
            (void)world_.Click(ok);
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // A manual run has ended once done() holds, the Maker's options are back and the status is
  // idle.
  bool RunEnds(const std::function<bool()>& done) {
    return Until([&] {
      return done() && Value("nbostrel.ini", "Maker", "Saved") == "0" && Status() == kIdle;
    });
  }
  bool Filed(const std::string& name, const char* place) const {
    return Exists(C(std::string(place) + "/" + name)) && !Exists(C("in/" + name)) &&
           !Exists(C("work/" + name));
  }

  ProgramWorld world_;
  uint32_t main_ = 0;
  uint32_t status_ = 0;
  std::vector<std::string> library_boxes_;
};

// After a run with one converted document and two failures: the status file holds the counts,
// the last job and the state, and the history one line per job with its times, outcome and
// cause.
TEST_F(BeyondUploadTest, StatusFileAndHistoryTellEveryJob) {
  Set("StatusFile", "c:\\status\\nbstatus.txt");
  Set("JobHistory", "1");
  Input("good.txt", "converted\n");
  Input("data.xyz", "no application\n");
  Input("noext", "no extension\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(RunEnds([&] {
    return Filed("good.txt", "pass") && Filed("data.xyz", "fail") && Filed("noext", "fail");
  })) << Status();
  ASSERT_TRUE(Until([&] {
    return KeyValues(ReadFile(C("status/nbstatus.txt")))["state"] == "idle";
  })) << ReadFile(C("status/nbstatus.txt"));

  std::map<std::string, std::string> status = KeyValues(ReadFile(C("status/nbstatus.txt")));
  EXPECT_EQ(status["converted"], "1");
  EXPECT_EQ(status["failed"], "2");
  EXPECT_EQ(status["skipped"], "0");
  EXPECT_TRUE(IsIsoTime(status["started"])) << status["started"];
  EXPECT_FALSE(status["last_duration_ms"].empty());
  EXPECT_FALSE(Exists(C("status/nbstatus.txt.tmp"))) << "no temporary file is left";

  const std::string history = ReadFile(C("maker/nbjobs.jsonl"));
  EXPECT_EQ(Lines(history).size(), 3u) << history;
  bool last_job_found = false;
  struct Expected {
    const char* name;
    const char* outcome;
    const char* cause;  // nullptr: no cause
  };
  for (const Expected& e : {
           Expected{"good.txt", "passed", nullptr},
           Expected{"data.xyz", "failed", "There is no application associated with this file"},
           Expected{"noext", "failed", "There is no extension on this file name"},
       }) {
    const std::string line = HistoryLineOf(history, e.name);
    ASSERT_FALSE(line.empty()) << e.name << "\n" << history;
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    EXPECT_EQ(Field(line, "outcome"), e.outcome) << line;
    EXPECT_EQ(Field(line, "cause"), e.cause == nullptr ? "" : e.cause) << line;
    EXPECT_TRUE(IsIsoTime(Field(line, "start"))) << line;
    EXPECT_TRUE(IsIsoTime(Field(line, "end"))) << line;
    EXPECT_LE(Field(line, "start"), Field(line, "end")) << line;
    EXPECT_NE(line.find("\"duration_ms\":"), std::string::npos) << line;
    if (e.name == status["last_job"]) {
      last_job_found = true;
      EXPECT_EQ(status["last_outcome"], e.outcome);
      EXPECT_EQ(status["last_cause"], e.cause == nullptr ? "" : e.cause);
    }
  }
  EXPECT_TRUE(last_job_found) << status["last_job"];
  // The job log is as it was without the features.
  EXPECT_NE(Log().find("There is no extension on this file name"), std::string::npos) << Log();
}

// Without the keys nothing of either is written.
TEST_F(BeyondUploadTest, WithoutTheKeysNoStatusFileAndNoHistory) {
  Input("good.txt", "converted\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(RunEnds([&] { return Filed("good.txt", "pass"); })) << Status();
  EXPECT_FALSE(Exists(C("maker/nbjobs.jsonl")));
  EXPECT_TRUE(std::filesystem::is_empty(C("status")));
}

// What a scripted server does with one connection.
enum class Answer {
  kDrop,      // reads the request and resets the connection
  kError500,  // answers a PUT with 500
  kCreated,   // answers a PUT with 201 and remembers its length
  kWhole,     // answers a HEAD with the remembered length
  kShorter,   // answers a HEAD with 5 bytes fewer
};

struct ConfirmCase {
  const char* name;
  std::vector<Answer> answers;  // one per connection, in order
  const char* retries;          // UploadRetries
  bool delivered;
  const char* cause;  // the end of the log's warning when not delivered
};

void PrintTo(const ConfirmCase& c, std::ostream* out) {
  *out << c.name;
}

class ConfirmedUploadTest : public BeyondUploadTest,
                            public ::testing::WithParamInterface<ConfirmCase> {};

// Uploads from the Work location to a scripted server with UploadConfirm: each failure is tried
// again while retries are left; only a confirmed upload lets the output go, an unconfirmed one
// fails the job with the output kept in Work and the original in Failed Originals.
TEST_P(ConfirmedUploadTest, OnlyAConfirmedUploadCounts) {
  const ConfirmCase& c = GetParam();
  std::atomic<long> put_length{-1};
  std::vector<TcpPeer::Script> scripts;
  std::atomic<TcpPeer*> peer_of_scripts{nullptr};
  for (const Answer answer : c.answers) {
    scripts.push_back([answer, &put_length, &peer_of_scripts](PeerConnection& connection) {
      const std::string request = connection.ReadRequest();
      if (TcpPeer* recorder = peer_of_scripts.load())
        recorder->Record(request.substr(0, request.find("\r\n")));
      switch (answer) {
        case Answer::kDrop:
          connection.Reset();
          return;
        case Answer::kError500:
          (void)connection.Send("HTTP/1.0 500 Internal Server Error\r\n\r\n");
          break;
        case Answer::kCreated: {
          const std::size_t at = request.find("Content-length: ");
          if (at != std::string::npos)
            put_length = std::stol(request.substr(at + 16));
          (void)connection.Send("HTTP/1.0 201 Created\r\nContent-Length: 0\r\n\r\n");
          break;
        }
        case Answer::kWhole:
        case Answer::kShorter:
          (void)connection.Send("HTTP/1.0 200 OK\r\nContent-Length: " +
                                std::to_string(put_length - (answer == Answer::kShorter ? 5 : 0)) +
                                "\r\n\r\n");
          break;
      }
      connection.Close();
    });
  }
  TcpPeer peer(std::move(scripts));
  peer_of_scripts = &peer;
  const std::string location = "http://127.0.0.1:" + std::to_string(peer.port()) + "/up/";
  UploadTo(location);
  Set("UploadConfirm", "1");
  Set("UploadRetries", c.retries);
  Set("UploadRetryWait", "100");
  Input("report.txt", "uploaded and confirmed\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  const char* place = c.delivered ? "pass" : "fail";
  ASSERT_TRUE(RunEnds([&] { return Filed("report.txt", place); }))
      << Status() << Log() << ::testing::PrintToString(peer.received());
  EXPECT_EQ(peer.accepted(), static_cast<int>(c.answers.size()))
      << ::testing::PrintToString(peer.received());
  // Every request went to the document: PUTs and the HEADs that check them.
  for (const std::string& line : peer.received()) {
    EXPECT_TRUE(line == "PUT /up/report.vx HTTP/1.0" || line == "HEAD /up/report.vx HTTP/1.0")
        << line;
  }
  EXPECT_EQ(peer.received().back(), "HEAD /up/report.vx HTTP/1.0");
  if (c.delivered) {
    EXPECT_FALSE(Exists(C("work/report.vx"))) << "the work copy goes once confirmed";
    EXPECT_EQ(Log().find("could not be delivered"), std::string::npos) << Log();
  } else {
    EXPECT_TRUE(Exists(C("work/report.vx"))) << "the output is kept in Work";
    const std::string warning =
        "The document could not be delivered: the upload to " + location + "report.vx " + c.cause;
    EXPECT_NE(Log().find(warning), std::string::npos) << warning << "\n" << Log();
    if (std::string(c.retries) != "0") {
      const std::string attempts = "(" + std::to_string(1 + std::stoi(c.retries)) + " attempts)";
      EXPECT_NE(Log().find(attempts), std::string::npos) << Log();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Program, ConfirmedUploadTest,
    ::testing::Values(ConfirmCase{"DroppedThenConfirmed",
                                  {Answer::kDrop, Answer::kCreated, Answer::kWhole},
                                  "2",
                                  true,
                                  nullptr},
                      ConfirmCase{"Error500ThenConfirmed",
                                  {Answer::kError500, Answer::kCreated, Answer::kWhole},
                                  "1",
                                  true,
                                  nullptr},
                      ConfirmCase{
                          "ShorterEveryTime",
                          {Answer::kCreated, Answer::kShorter, Answer::kCreated, Answer::kShorter},
                          "1",
                          false,
                          "was not confirmed: the server holds "},
                      ConfirmCase{"ShorterWithoutRetries",
                                  {Answer::kCreated, Answer::kShorter},
                                  "0",
                                  false,
                                  "was not confirmed: the server holds "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A real nginx answers the HEAD with the length it stored: the upload is confirmed.
TEST_F(BeyondUploadTest, NginxConfirmsTheWholeDocument) {
  NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  UploadTo(nginx.Url("/up/"));
  Set("UploadConfirm", "1");
  Input("whole.txt", std::string(20000, 'w') + "\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(RunEnds([&] { return Filed("whole.txt", "pass"); })) << Status() << Log();
  const std::string access = nginx.AccessLog();
  EXPECT_NE(access.find("PUT /up/whole.vx 201"), std::string::npos) << access;
  EXPECT_NE(access.find("HEAD /up/whole.vx 200"), std::string::npos) << access;
  EXPECT_FALSE(Exists(C("work/whole.vx")));
  EXPECT_TRUE(library_boxes_.empty()) << ::testing::PrintToString(library_boxes_);
  nginx.Stop();
}

}  // namespace
}  // namespace nb::testing
