// The serving loop of line-driven DDE servers: a line is taken when it arrives while the process
// waits on its input and the desktop together, reporting itself idle once per quiet wait (not
// over and over), and the process's messages are dispatched meanwhile, a WM_QUIT ending it.
#include "platform/dde/serve_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/client.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::dde::testing {
namespace {

using desktop::testing::WaitFor;

class ServeLinesTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_EQ(pipe2(input_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    for (int& fd : input_) {
      if (fd >= 0)
        close(fd);
      fd = -1;
    }
    DesktopTest::TearDown();
  }
  void Write(const std::string& text) {
    ASSERT_EQ(write(input_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void EndInput() {
    close(input_[1]);
    input_[1] = -1;
  }

  int input_[2] = {-1, -1};
};

TEST_F(ServeLinesTest, AQuietWaitIsReportedIdleOnce) {
  Result<desktop::Connection*> desktop = win32::Desktop();
  ASSERT_TRUE(desktop.ok());
  const desktop::Connection& connection = *desktop.value();
  std::atomic<bool> first_taken{false};
  std::atomic<uint32_t> idle_outcome{~0u};
  std::thread writer([&] {
    // Another connection of this process, to ask the desktop whether the serving loop is idle.
    Result<std::unique_ptr<desktop::Connection>> watcher =
        desktop::Connection::Open(socket_path_, "watcher");
    Write("first\n");
    if (watcher.ok() && WaitFor([&] { return first_taken.load(); })) {
      Result<desktop::ValueReply> idle = watcher.value()->Call(
          desktop::WaitIdleRequest{static_cast<uint32_t>(getpid()), 10000, false});
      idle_outcome = idle.ok() ? idle->value : ~0u;
      // A quiet spell: a loop that waited in slices would report idle and busy again in each.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Write("second\n");
    EndInput();
  });
  std::vector<std::pair<std::string, uint64_t>> lines;  // with the frames sent before each
  const Status served = ServeLines(input_[0], [&](std::string_view line) {
    lines.emplace_back(std::string(line), connection.frames_sent());
    first_taken = true;
    return true;
  });
  writer.join();
  ASSERT_TRUE(served.ok()) << served.error().description;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, "first");
  EXPECT_EQ(lines[1].first, "second");
  EXPECT_EQ(idle_outcome.load(), static_cast<uint32_t>(desktop::kIdleReady));
  // Between the lines: idle once when it began to wait, busy once when the second line came.
  EXPECT_LE(lines[1].second - lines[0].second, 2u);
}

LRESULT CALLBACK QuitOnUser(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    PostQuitMessage(static_cast<int>(wParam));
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(ServeLinesTest, MessagesAreDispatchedAndAQuitEndsTheLoop) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = QuitOnUser;
  window_class.lpszClassName = "Quitter";
  ASSERT_NE(RegisterClassA(&window_class), 0);
  const HWND window =
      CreateWindowExA(0, "Quitter", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  // Nothing to read: the limit passes; something to read: at once.
  EXPECT_FALSE(PumpUntilReadable(input_[0], std::chrono::milliseconds(0)));
  Write("x");
  EXPECT_TRUE(PumpUntilReadable(input_[0], std::chrono::seconds(10)));

  // The window's message comes before any line is read, and its quit ends serving.
  ASSERT_TRUE(PostMessageA(window, WM_USER, 7, 0));
  int lines = 0;
  EXPECT_TRUE(ServeLines(input_[0], [&](std::string_view) { return ++lines > 0; }).ok());
  EXPECT_EQ(lines, 0);
  // The quit stays posted for the outer loop.
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

}  // namespace
}  // namespace nb::dde::testing
