// SendVXViaHTTP through libnbosapp.so as the program loads it, on a private desktop: the hidden
// window, the boxes of refused uploads (a real nginx) and of broken or missing socket libraries
// read and answered with deskctl, and Esc held on the desktop cancelling a stalled upload
// without a box. The upload runs on this thread (the window API's one thread); a watcher thread
// only runs deskctl, which reads each box that comes up and answers it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/platform/winsock/tcp_peer.h"
#include "tests/supportlib/upload/nginx_server.h"
#include "tests/tools/deskctl/deskctl_run.h"

namespace nb::supportlib::testing {
namespace {

using nb::desktop::testing::Deskctl;
using nb::desktop::testing::ToolRun;
using SendFn = int32_t (*)(const char*, const char*, const char*);

struct SeenBox {
  std::vector<std::string> lines;  // caption, then the texts of its controls (deskctl text)
  std::string list_line;           // its line in deskctl list
};

// Watches the desktop for message boxes while an upload runs: reads each one, then clicks OK.
class BoxWatcher {
 public:
  BoxWatcher() : thread_([this] { Run(); }) {}
  ~BoxWatcher() { Finish(); }
  std::vector<SeenBox> Finish() {
    done_ = true;
    if (thread_.joinable())
      thread_.join();
    return boxes_;
  }

 private:
  void Run() {
    while (!done_) {
      ToolRun wait = Deskctl({"wait", "--class", "#32770", "--timeout", "0.2"});
      if (wait.status != 0)
        continue;
      const std::string handle = wait.out.substr(0, wait.out.find('\n'));
      if (!handled_.insert(handle).second) {
        // Clicked already and not gone yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      SeenBox box;
      box.lines = Deskctl({"text", handle}).Lines();
      for (const std::string& line : Deskctl({"list"}).Lines()) {
        if (line.find(handle) != std::string::npos)
          box.list_line = line;
      }
      boxes_.push_back(box);
      Deskctl({"click", "--title", box.lines.empty() ? "" : box.lines[0], "--id", "1"});
    }
  }

  std::atomic<bool> done_{false};
  std::set<std::string> handled_;
  std::vector<SeenBox> boxes_;
  std::thread thread_;
};

class DesktopUploadTest : public nb::desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    std::ofstream(root_ + "/drives.ini") << "[Drives]\nc=drive_c\n";
    std::filesystem::create_directories(root_ + "/drive_c/up");
    unsetenv("NB_LIBRARY_PATH");  // the library finds libwsock32.so beside itself
    Load(NB_LIBNBOSAPP);
    ASSERT_TRUE(nginx_.Start()) << nginx_.error();
  }
  void Load(const std::string& path) {
    if (library_ != nullptr)
      dlclose(library_);
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    send_ = reinterpret_cast<SendFn>(dlsym(library_, "SendVXViaHTTP"));
    ASSERT_NE(send_, nullptr);
  }
  void TearDown() override {
    Deskctl({"keyup", "ESC"});
    if (library_ != nullptr)
      dlclose(library_);
    nginx_.Stop();
    unsetenv("NB_LIBRARY_PATH");
    DesktopTest::TearDown();
  }

  std::string LocalFile(const std::string& content) {
    std::ofstream(root_ + "/drive_c/up/doc.vx", std::ios::binary) << content;
    return "c:\\up\\doc.vx";
  }

  // Uploads with boxes watched; the boxes seen, in order.
  std::vector<SeenBox> Upload(const std::string& url, const std::string& content,
                              const std::string& authorization, int32_t expected) {
    BoxWatcher watcher;
    EXPECT_EQ(send_(url.c_str(), LocalFile(content).c_str(), authorization.c_str()), expected)
        << url;
    return watcher.Finish();
  }

  static void ExpectBox(const std::vector<SeenBox>& boxes, const std::string& title,
                        const std::string& text) {
    ASSERT_EQ(boxes.size(), 1u) << text;
    EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{title, text, "OK"}));
    EXPECT_EQ(boxes[0].list_line.find("owner="), std::string::npos) << "a box without owner";
    // Task-modal: the desktop marks it in the box's style (NB_DS_TASKMODAL, 0x20).
    size_t style = boxes[0].list_line.find("style=0x");
    ASSERT_NE(style, std::string::npos) << boxes[0].list_line;
    unsigned long value = std::stoul(boxes[0].list_line.substr(style + 8, 8), nullptr, 16);
    EXPECT_NE(value & 0x20u, 0u) << boxes[0].list_line;
  }

  void* library_ = nullptr;
  SendFn send_ = nullptr;
  NginxServer nginx_;
};

TEST_F(DesktopUploadTest, AnUploadLandsAndLeavesOneHiddenWindow) {
  const std::string content(48213, 'v');
  EXPECT_TRUE(Upload(nginx_.Url("/up/a.vx"), content, "", 1).empty());
  EXPECT_TRUE(Upload(nginx_.Url("/up/b.vx"), content, "", 1).empty());
  EXPECT_EQ(nginx_.ReadDocument("/up/a.vx"), content);
  EXPECT_EQ(nginx_.ReadDocument("/up/b.vx"), content);
  HWND window = FindWindowA("NB_HttpClass", "HttpWindow");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & static_cast<LONG>(WS_POPUP),
            static_cast<LONG>(WS_POPUP));
  int windows = 0;
  for (const std::string& line : Deskctl({"list"}).Lines())
    windows += line.find("class=\"NB_HttpClass\"") != std::string::npos ? 1 : 0;
  EXPECT_EQ(windows, 1) << "two uploads, one hidden window";
}

TEST_F(DesktopUploadTest, RefusedUploadsShowTheStatusTextInATaskModalBox) {
  ExpectBox(Upload(nginx_.Url("/secure/doc.vx"), "hello", "", 0), "TCP/IP-Error",
            "401 Unauthorized");
  ExpectBox(Upload(nginx_.Url("/missing/doc.vx"), "hello", "", 0), "TCP/IP-Error", "404 Not Found");
  EXPECT_TRUE(
      Upload(nginx_.Url("/secure/doc.vx"), "hello", NginxServer::GoodAuthorization(), 1).empty());
}

TEST_F(DesktopUploadTest, BrokenSocketLibrariesShowErrorBoxes) {
  struct Case {
    std::string folder;
    std::string text;
  };
  const Case cases[] = {
      {std::string(NB_TEST_LIB_DIR) + "/no_isblocking",
       "Unusable winsock.dll (missing WSAIsBlocking() entry point)"},
      {std::string(NB_TEST_LIB_DIR) + "/startup_fails",
       "Cannot initialize winsock library, error 10091: unknown"},
      {std::string(NB_TEST_LIB_DIR) + "/version_zero",
       "WinSock version 00.00; needs at least 01.00"},
  };
  for (const Case& c : cases) {
    setenv("NB_LIBRARY_PATH", c.folder.c_str(), 1);
    ExpectBox(Upload(nginx_.Url("/up/doc.vx"), "hello", "", 0), "Error", c.text);
  }
  unsetenv("NB_LIBRARY_PATH");
  EXPECT_TRUE(Upload(nginx_.Url("/up/doc.vx"), "hello", "", 1).empty()) << "the real one again";
}

TEST_F(DesktopUploadTest, AMissingSocketLibraryShowsTheNetworkText) {
  // A copy of the library in a folder without libwsock32.so beside it.
  const std::string alone = root_ + "/alone";
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(NB_LIBNBOSAPP, alone + "/libnbosapp.so");
  Load(alone + "/libnbosapp.so");
  ExpectBox(Upload(nginx_.Url("/up/doc.vx"), "hello", "", 0), "Error",
            "The operation you requested requires network access. This program obtains network "
            "access through the Windows sockets facility and a file called \"winsock.dll.\"  "
            "The \"winsock.dll\" file could not be found. This may mean that your computer does "
            "not have a network installed. Please correct the problem and repeat the operation.");
}

TEST_F(DesktopUploadTest, AnUnknownHostNamesTheLookUp) {
  std::vector<SeenBox> boxes = Upload("http://no-such-host-for-tests.invalid/doc.vx", "x", "", 0);
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_EQ(boxes[0].lines.size(), 3u);
  EXPECT_EQ(boxes[0].lines[0], "TCP/IP-Error");
  EXPECT_EQ(boxes[0].lines[1].rfind(
                "Error: gethostbyname(), host no-such-host-for-tests.invalid, error 1100", 0),
            0u)
      << boxes[0].lines[1];
}

TEST_F(DesktopUploadTest, EscHeldOnTheDesktopCancelsAStalledUploadSilently) {
  std::atomic<bool> closed{false};
  nb::testing::TcpPeer server({[&](nb::testing::PeerConnection& c) {
    c.ReadAtLeast(1, std::chrono::seconds(20));
    c.ReadToEnd(std::chrono::seconds(20));  // stalls, answering nothing, until the client goes
    closed = true;
  }});
  ASSERT_EQ(Deskctl({"keydown", "ESC"}).status, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/up/doc.vx";
  EXPECT_TRUE(Upload(url, std::string(100000, 'e'), "", 0).empty());
  ASSERT_EQ(Deskctl({"keyup", "ESC"}).status, 0);
  EXPECT_TRUE(nb::desktop::testing::WaitFor([&] { return closed.load(); }));
}

}  // namespace
}  // namespace nb::supportlib::testing
