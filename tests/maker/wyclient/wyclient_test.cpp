// libwyclient.so loaded by name through the platform's loader, as the program loads it, on a
// private desktop: starting applications (idle, bounded, command lines never given to a shell),
// window search by exact title preferring the last started application, file extensions, and
// the settings commands to a stand-in for the Maker's server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "maker/nbserver/maker_commands.h"
#include "platform/dde/dde.h"
#include "platform/loader/loader.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::desktop::testing {
namespace {

using OSVersionFn = int32_t (*)();
using MakerSettingsFn = int32_t (*)(int32_t);
using RunApplicationFn = int32_t (*)(const char*);
using SearchWindowFn = int32_t (*)(const char*, int32_t);
using GetFileExtensionFn = int32_t (*)(char*);
using ReleaseFn = int32_t (*)();

// Calls a shared library through pointers looked up by name, against a scratch drive_c and real
// child processes. Tests copy the test application into that world, steer it through environment
// variables that must be set before it starts, and launch it with Run, which remembers the handle
// for TearDown to kill. That handle is the child's process id, and the window and idle checks rely
// on this too. The settings commands go to StandInServer, a DDE service living in the test process
// itself.
class WyclientTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1);
    // The streams and file copies used by the tests create no directories, so these must exist
    // first.
    std::filesystem::create_directories(root_ + "/drive_c/windows/system32");
    std::filesystem::create_directories(root_ + "/drive_c/docs");
    module_ = LoadLibraryA("WYCLIENT.DLL");
    ASSERT_NE(module_, nullptr);
    os_version_ = Entry<OSVersionFn>("OSVersion");
    maker_settings_ = Entry<MakerSettingsFn>("MakerSettings");
    run_ = Entry<RunApplicationFn>("RunApplication");
    search_ = Entry<SearchWindowFn>("SearchWindow");
    extension_ = Entry<GetFileExtensionFn>("GetFileExtension");
    destroy_setup_ = Entry<ReleaseFn>("DestroyNimbrelMakerSetup");
    remove_server_ = Entry<ReleaseFn>("RemoveBNServerFromMemory");
    ASSERT_TRUE(os_version_ && maker_settings_ && run_ && search_ && extension_ && destroy_setup_ &&
                remove_server_);
  }
  void TearDown() override {
    // Applications still running would stay for up to 20 seconds. SIGKILL also ends the busy one,
    // which handles no messages.
    for (const int32_t handle : started_) {
      kill(static_cast<pid_t>(handle), SIGKILL);
    }
    if (module_ != nullptr) {
      // This calls into the library, so it has to come before the unload.
      EXPECT_EQ(remove_server_(), 1);
      EXPECT_TRUE(FreeLibrary(module_));
    }
    // The environment belongs to the whole process; a value left behind would steer applications
    // started by later tests.
    unsetenv("WYCLIENT_TEST_REPORT");
    unsetenv("WYCLIENT_TEST_TITLE");
    unsetenv("WYCLIENT_TEST_BUSY");
    unsetenv("NB_LIBRARY_PATH");
    DesktopTest::TearDown();
  }

  template <typename Fn>
  Fn Entry(const char* name) {
    FARPROC entry = GetProcAddress(module_, name);
    EXPECT_NE(entry, nullptr) << name;
    return entry == nullptr ? nullptr : nb::EntryPointAs<Fn>(entry);
  }

  // Copies the test application into the world at a path below drive_c.
  void InstallApp(const std::string& relative) {
    const std::filesystem::path target = root_ + "/drive_c/" + relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(NB_TEST_APP, target,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Tests start applications through this rather than run_, so that every non-zero handle is
  // cleaned up.
  int32_t Run(const std::string& command_line) {
    const int32_t handle = run_(command_line.c_str());
    if (handle != 0) {
      started_.push_back(handle);
    }
    return handle;
  }

  // A file that cannot be opened gives no lines, so a missing report shows up as a failed
  // comparison.
  std::vector<std::string> ReadLines(const std::string& host_path) {
    std::ifstream in(host_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  // A timeout of 0 asks for the state at this moment without waiting, which shows whether
  // RunApplication had already done the waiting.
  static int Idleness(int32_t handle) {
    return NbWaitForProcessIdle(static_cast<DWORD>(handle), 0, FALSE);
  }

  HMODULE module_ = nullptr;
  OSVersionFn os_version_ = nullptr;
  MakerSettingsFn maker_settings_ = nullptr;
  RunApplicationFn run_ = nullptr;
  SearchWindowFn search_ = nullptr;
  GetFileExtensionFn extension_ = nullptr;
  ReleaseFn destroy_setup_ = nullptr;
  ReleaseFn remove_server_ = nullptr;
  std::vector<int32_t> started_;
};

TEST_F(WyclientTest, ExportsOnlyItsRoutinesAndAnswersPlatformTwo) {
  EXPECT_EQ(os_version_(), 2);
  EXPECT_EQ(GetProcAddress(module_, "FileExtensionStart"), nullptr);
  // The fixture itself calls LoadLibraryA, so the name exists in the process; a lookup that
  // strayed beyond this module would find it.
  EXPECT_EQ(GetProcAddress(module_, "LoadLibraryA"), nullptr);
}

TEST_F(WyclientTest, RunApplicationReturnsOnceTheApplicationIsIdle) {
  InstallApp("apps/my apps/test app.exe");
  const std::string report = root_ + "/report.txt";
  setenv("WYCLIENT_TEST_REPORT", report.c_str(), 1);
  // Blanks and quotes in the document's name, and text a shell would act on.
  const int32_t handle =
      Run("\"c:\\apps\\my apps\\test app.exe\" \"c:\\docs\\my \\\"best\\\" file.doc\" "
          "$(touch${IFS}c:\\docs\\shell) ;touch");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Idleness(handle), NB_IDLE_READY) << "returned before the application was idle";
  // The escaped quotes become part of the first argument. The rest splits at blanks only: the
  // $(...) text contains none and stays whole, and ";touch" is an argument of its own. The
  // application writes its report before it opens a window, so the report is complete once it is
  // idle.
  EXPECT_EQ(ReadLines(report),
            (std::vector<std::string>{"c:\\docs\\my \"best\" file.doc",
                                      "$(touch${IFS}c:\\docs\\shell)", ";touch"}));
  // A shell would have run the substitution and created this file.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/drive_c/docs/shell"));
}

TEST_F(WyclientTest, RunApplicationSearchesTheProgramAndRefusesWhatCannotStart) {
  // Unquoted, with blanks: tried progressively, as the old platform did; no ".exe" written.
  InstallApp("apps/my apps/viewer.exe");
  // Cut at the first blank, "c:\apps\my" names no program; cut at the second, the name fits
  // viewer.exe once the extension is added, and the rest is the argument.
  const int32_t found = Run("c:\\apps\\my apps\\viewer c:\\docs\\a.doc");
  EXPECT_GT(found, 0);
  EXPECT_EQ(Run("c:\\apps\\no such program.exe"), 0);
  EXPECT_EQ(Run(""), 0);
  // Run takes a std::string, which cannot be made from null, so the pointer is called directly.
  EXPECT_EQ(run_(nullptr), 0);
}

TEST_F(WyclientTest, RunApplicationIsBoundedForAnApplicationThatNeverGetsIdle) {
  // The temporary stream closes at the end of this statement, so the setting is on disk before the
  // application starts.
  std::ofstream(root_ + "/drive_c/windows/nbmaker.ini") << "[Client]\nStartWait=300\n";
  InstallApp("apps/busy.exe");
  setenv("WYCLIENT_TEST_BUSY", "1", 1);
  const int32_t handle = Run("c:\\apps\\busy.exe");
  ASSERT_GT(handle, 0);  // started, though it never answered
  // The application sleeps for 20 seconds without asking for a message. Finding it still busy
  // shows that the call gave up waiting instead of lasting until the program ended.
  EXPECT_EQ(Idleness(handle), NB_IDLE_TIMEOUT) << "it was never idle, yet the call waited for it";
}

TEST_F(WyclientTest, RunApplicationReturnsForAProgramThatEndsWithoutWindows) {
  std::filesystem::create_directories(root_ + "/drive_c/apps");
  // This program exits at once and never becomes idle in the message sense, so its end must finish
  // the wait too, and the start still counts as a success.
  std::filesystem::copy_file("/bin/true", root_ + "/drive_c/apps/quick.exe");
  EXPECT_GT(Run("c:\\apps\\quick.exe"), 0);
}

TEST_F(WyclientTest, SearchWindowPrefersTheLastStartedApplication) {
  InstallApp("apps/first.exe");
  InstallApp("apps/second.exe");
  setenv("WYCLIENT_TEST_TITLE", "Same Title", 1);
  const int32_t first = Run("c:\\apps\\first.exe");
  const int32_t second = Run("c:\\apps\\second.exe");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Turns a window into the process id of its owner, which can be compared directly with the
  // handles from Run. The cast goes through uintptr_t to widen the 32-bit value to pointer size.
  const auto owner = [](int32_t window) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), &process_id);
    return static_cast<int32_t>(process_id);
  };
  // Whichever lies on top, the window of the application asked for is the answer.
  EXPECT_EQ(owner(search_("Same Title", second)), second);
  // One of the two windows lies above the other, so a search that went by stacking order alone
  // would fail one of these two checks.
  EXPECT_EQ(owner(search_("Same Title", first)), first);
  const int32_t any = search_("Same Title", 0);
  EXPECT_TRUE(owner(any) == first || owner(any) == second);
  // An unknown handle behaves like 0: the search falls back to any window with the title.
  EXPECT_EQ(owner(search_("Same Title", 12345678)), owner(any));  // not a handle it gave out
  // The title must match exactly.
  EXPECT_EQ(search_("Same", second), 0);
  EXPECT_EQ(search_("same title", second), 0);
  EXPECT_EQ(search_("Same Title ", second), 0);
  EXPECT_EQ(search_(nullptr, second), 0);
}

// The routine works in place: it moves the extension to the front of the buffer and returns its
// length, or returns 0 and leaves the buffer as it was. Only the last dot of the last path part
// counts, and not when it begins or ends that part: "archive.tar.gz" gives 2 and "gz", while
// ".profile" and "name." give 0.
TEST_F(WyclientTest, GetFileExtension) {
  struct Case {
    const char* name;
    int32_t length;
    const char* text;  // the buffer's start afterwards
  } const cases[] = {
      {"report.doc", 3, "doc"},
      {"REPORT.DOC", 3, "DOC"},
      {"archive.tar.gz", 2, "gz"},
      {"c:\\in\\report.xlsx", 4, "xlsx"},
      {"c:\\my.dir\\report", 0, "c:\\my.dir\\report"},
      {"http://host/my.dir/report", 0, "http://host/my.dir/report"},
      {"http://host/out/report.vx", 2, "vx"},
      {"c:report.txt", 3, "txt"},
      {"c:\\in\\.profile", 0, "c:\\in\\.profile"},
      {"name.", 0, "name."},
      {"noextension", 0, "noextension"},
      {"a.b", 1, "b"},
      {"my file.long extension", 14, "long extension"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    // The buffer must be writable, as the routine changes it, and must hold the longest name in
    // the table with its NUL; a longer case needs a larger array.
    char buffer[64];
    std::strcpy(buffer, c.name);
    EXPECT_EQ(extension_(buffer), c.length) << c.name;
    EXPECT_STREQ(buffer, c.text) << c.name;
  }
  EXPECT_EQ(extension_(nullptr), 0);
}

// The Maker's server stand-in: the service and topic the client talks to, recording commands.
class StandInServer {
 public:
  // The handlers capture this, so the object must stay where it was built while the service is
  // registered.
  explicit StandInServer(bool accept) {
    dde::Service::Handlers handlers;
    handlers.on_execute = [this, accept](const dde::ExecuteCall& call) {
      commands.push_back(call.command);
      return accept ? dde::ExecuteAnswer::kAcknowledge : dde::ExecuteAnswer::kRefuse;
    };
    handlers.on_disconnect = [this](uint32_t) { ++disconnects; };
    Result<std::unique_ptr<dde::Service>> registered = dde::Service::Register(
        maker::kServiceName, {std::string(maker::kStatusTopic)}, std::move(handlers));
    // GoogleTest's fatal checks cannot be used in a constructor, hence the separate test before
    // the value is taken.
    EXPECT_TRUE(registered.ok());
    if (registered.ok()) {
      service = std::move(registered.value());
    }
  }
  std::unique_ptr<dde::Service> service;
  std::vector<std::string> commands;
  int disconnects = 0;
};

TEST_F(WyclientTest, MakerSettingsSendsTheServersCommands) {
  EXPECT_EQ(maker_settings_(0), 0) << "no server yet";
  {
    StandInServer server(true);
    EXPECT_EQ(maker_settings_(0), 1);
    EXPECT_EQ(maker_settings_(1), 1);
    EXPECT_EQ(maker_settings_(2), 0);
    EXPECT_EQ(maker_settings_(-1), 0);
    // Only 0 and 1 produced commands; the calls with 2 and -1 were refused without anything
    // reaching the server.
    EXPECT_EQ(server.commands, (std::vector<std::string>{"[Settings(0)]", "[Settings(1)]"}));
    // A close request ends the conversation; the next call opens a new one.
    EXPECT_EQ(destroy_setup_(), 1);
    EXPECT_TRUE(WaitFor([&] {
      win32::PumpUntil([] { return false; },
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      return server.disconnects == 1;
    }));
    EXPECT_EQ(maker_settings_(1), 1);
  }
  // The server went away, and a new one that refuses comes: the client notices both.
  EXPECT_EQ(maker_settings_(0), 0);
  StandInServer refusing(false);
  EXPECT_EQ(maker_settings_(1), 0);
  // The command did arrive, so the 0 above comes from the server's refusal and not from a failed
  // connection.
  EXPECT_EQ(refusing.commands, (std::vector<std::string>{"[Settings(1)]"}));
}

}  // namespace
}  // namespace nb::desktop::testing
