// Hot-folder safeguards through the real program, the Maker's server, the text application and
// the desktop, in automatic mode: a document whose application hangs is ended at its deadline
// and the run goes on; a file another process is still writing is taken only once it is
// complete and never moved while it is open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/support/program_world.h"

namespace nb::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr const char* kFormClass = "ThunderRTFormDC";
constexpr const char* kIdle = " Veltrex Duvivez idle";
constexpr uint32_t kStatusPanelId = 27;
constexpr auto kLimit = 30s;
constexpr const char* kPlaces[] = {"in", "work", "pass", "fail"};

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

// How a text run stands in a Veltrex document (blanks escaped).
std::string VxRun(const std::string& text) {
  std::string escaped;
  for (const char c : text)
    escaped += c == ' ' ? std::string("\\x20") : std::string(1, c);
  return escaped;
}

class BeyondTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.problem();
    world_.UseRunFolders();
    Set("Mode", "0");  // automatic, a pass every second
    Set("Period", "1");
  }

  void TearDown() override { world_.EndLeftovers({"nbtextapp"}); }

  void Set(const char* key, const char* value) {
    WritePrivateProfileStringA("Settings", key, value, "nbostrel.ini");
  }
  void TextApp(const char* key, const char* value) {
    WritePrivateProfileStringA("nbtextapp", key, value, "nbapps.ini");
  }
  std::string C(const std::string& relative) const { return world_.Host("drive_c/" + relative); }
  void Input(const std::string& name, const std::string& content) {
    std::ofstream(C("in/" + name), std::ios::binary) << content;
  }
  std::string Log() const { return ReadFile(C("maker/nbmaker.log")); }
  std::vector<std::string> PlacesOf(const std::string& name) const {
    std::vector<std::string> places;
    for (const char* place : kPlaces) {
      if (Exists(C(std::string(place) + "/" + name)))
        places.emplace_back(place);
    }
    return places;
  }
  bool Filed(const std::string& name, const char* place) const {
    return PlacesOf(name) == std::vector<std::string>{place};
  }
  static std::string Record(const std::string& application, const std::string& file,
                            const std::string& warning, const std::string& status) {
    auto line = [](std::string label, const std::string& value) {
      label.resize(16, ' ');
      return label + value + "\r\n";
    };
    return line("Application", application) + line("Output file", file) +
           (warning.empty() ? "" : line("Warning", warning)) + line("Status", status) + "\r\n";
  }
  std::string Value(const char* file, const char* section, const char* key) const {
    return world_.ProfileValue(file, section, key).value_or("<missing>");
  }

  std::string Status() const { return world_.WindowText(status_).value_or("<gone>"); }
  bool Show(const std::vector<std::string>& arguments) {
    if (world_.StartProgram(arguments) <= 0)
      return false;
    main_ = world_.WaitForWindow(kTitle, kLimit, std::string(kFormClass));
    status_ = main_ != 0 ? world_.FindControl(main_, kStatusPanelId) : 0;
    return status_ != 0;
  }
  bool Click(const char* caption) {
    const uint32_t button = world_.FindButton(main_, caption);
    return button != 0 && world_.Click(button);
  }
  // Polls condition (bounded), every 10 ms.
  static bool Until(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = kLimit) {
    return WaitFor(condition, limit);
  }
  // Stop, then the run's end: the Maker's options back, the status idle.
  bool StopAndWaitForTheEnd() {
    return Click("&Stop") && Until([&] {
             return Value("nbostrel.ini", "Maker", "Saved") == "0" && Status() == kIdle;
           });
  }

  ProgramWorld world_;
  uint32_t main_ = 0;
  uint32_t status_ = 0;
};

// The hung application is ended once the document has had its DocumentTimeout; the original
// is filed as failed with the warning, and a document after it is converted.
TEST_F(BeyondTest, AHungApplicationIsEndedAtTheDeadlineAndTheNextDocumentConverts) {
  Set("DocumentTimeout", "2");
  TextApp("Hang", "1");
  Input("hung.txt", "never printed\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(Until([&] { return Status() == " Processing file hung.txt"; })) << Status();
  const Clock::time_point handed_over = Clock::now();
  const std::string warning =
      Record("NbText Document", "hung.txt", "Timed out after 2 seconds", "failed");
  ASSERT_TRUE(Until([&] { return Log().find(warning) != std::string::npos; })) << Log();
  EXPECT_GE(Clock::now() - handed_over, 2s);
  ASSERT_TRUE(Until([&] { return Filed("hung.txt", "fail"); }))
      << ::testing::PrintToString(PlacesOf("hung.txt"));
  EXPECT_EQ(world_.EndProcessesOf("nbtextapp"), 0) << "the program ended it";
  EXPECT_FALSE(Exists(C("out/hung.vx")));

  // The next document (in the next pass) is printed by a fresh application.
  TextApp("Hang", nullptr);
  Input("next.txt", "printed after the hung one\n");
  ASSERT_TRUE(Until([&] { return Filed("next.txt", "pass") && Exists(C("out/next.vx")); }))
      << Status() << ::testing::PrintToString(PlacesOf("next.txt"));
  EXPECT_NE(ReadFile(C("out/next.vx")).find(VxRun("printed after the hung one")),
            std::string::npos);
  ASSERT_TRUE(StopAndWaitForTheEnd()) << Status();
  const std::string log = Log();
  EXPECT_NE(log.find(Record("Nimbrel Maker", "next.vx", "", "success")), std::string::npos) << log;
  EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << "logged once";
}

// Without the key a document may take longer than that: nothing is ended.
TEST_F(BeyondTest, WithoutADeadlineASlowDocumentIsWaitedFor) {
  TextApp("PrintDelayMs", "3500");
  Input("slow.txt", "takes three seconds and a half\n");
  ASSERT_TRUE(world_.StartMakerServer());
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  ASSERT_TRUE(Until([&] { return Filed("slow.txt", "pass") && Exists(C("out/slow.vx")); }))
      << Status() << ::testing::PrintToString(PlacesOf("slow.txt"));
  ASSERT_TRUE(StopAndWaitForTheEnd()) << Status();
  EXPECT_EQ(Log().find("Timed out"), std::string::npos) << Log();
}

// A child process that writes c:\in\<name> the way a slow copy does: a few separate appends with
// pauses, then one open held for a while with a pause longer than the settle time before the
// last line. It writes to the pipe once the file is closed, then ends. Only system calls after
// the fork (the test process has threads).
void Append(int fd, const char* text) {
  (void)!write(fd, text, strlen(text));
}
void Pause(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
}
pid_t StartSlowWriter(const std::string& path, int done_pipe) {
  const pid_t child = fork();
  if (child != 0)
    return child;
  const char* parts[] = {"part 0\n", "part 1\n", "part 2\n", "part 3\n", "part 4\n"};
  for (const char* part : parts) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    Append(fd, part);
    close(fd);
    Pause(300);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  Append(fd, "the held part\n");
  Pause(3500);  // open, unchanged, longer than the settle time
  Append(fd, "the last line\n");
  close(fd);
  Append(done_pipe, "d");
  _exit(0);
}

TEST_F(BeyondTest, AFileStillBeingWrittenIsTakenOnlyOnceComplete) {
  Set("SettleSeconds", "2");
  Input("ready.txt", "was there before\n");
  ASSERT_TRUE(world_.StartMakerServer());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(Show({"/S"})) << world_.ProgramLog();
  const pid_t writer = StartSlowWriter(C("in/arriving.txt"), fds[1]);
  ASSERT_GT(writer, 0);
  close(fds[1]);

  // While the writer runs the file stays in Input, whatever the passes do meanwhile.
  bool done = false;
  const Clock::time_point deadline = Clock::now() + kLimit;
  while (!done && Clock::now() < deadline) {
    const std::vector<std::string> places = PlacesOf("arriving.txt");
    ASSERT_TRUE(places.empty() || places == std::vector<std::string>{"in"})
        << ::testing::PrintToString(places);
    ASSERT_FALSE(Exists(C("out/arriving.vx")));
    pollfd poll_fd{fds[0], POLLIN, 0};
    done = poll(&poll_fd, 1, 10) == 1;
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(done);
  // A file that was complete from the start is taken too (after its settle time).
  EXPECT_TRUE(Until([&] { return Filed("ready.txt", "pass"); }))
      << ::testing::PrintToString(PlacesOf("ready.txt"));

  ASSERT_TRUE(Until([&] { return Filed("arriving.txt", "pass") && Exists(C("out/arriving.vx")); }))
      << Status() << ::testing::PrintToString(PlacesOf("arriving.txt"));
  const std::string output = ReadFile(C("out/arriving.vx"));
  for (const char* line : {"part 0", "part 4", "the held part", "the last line"})
    EXPECT_NE(output.find(VxRun(line)), std::string::npos) << line;
  EXPECT_EQ(ReadFile(C("pass/arriving.txt")),
            "part 0\npart 1\npart 2\npart 3\npart 4\nthe held part\nthe last line\n");
  ASSERT_TRUE(StopAndWaitForTheEnd()) << Status();
}

}  // namespace
}  // namespace nb::testing
