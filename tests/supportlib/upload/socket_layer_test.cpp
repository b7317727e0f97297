// Tests of the socket layer: loading the socket library once, the broken and missing libraries
// and their "Error" boxes, release with and without the clean-up call, the hidden window, host
// resolution and its "TCP/IP-Error" boxes, Esc, and the transfer-rate text.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "supportlib/http/http_stream.h"
#include "supportlib/http/socket_layer.h"
#include "tests/supportlib/upload/http_fixture.h"

namespace nb::supportlib::testing {
namespace {

// Drives the socket layer through a recording platform and checks its results together with the
// calls it made: loads, start-ups, boxes, windows and key reads. The layer keeps its state in
// Sockets(), which LoadSockets() fills and UnloadSockets() clears, so the order of these calls is
// part of what the tests check. NB_LIBRARY_PATH selects a broken or missing library. Host
// resolution is reached by opening an HttpStream, and the last tests cover the transfer-rate text
// and its way to a status display.
class SocketLayerTest : public HttpTest {};

TEST_F(SocketLayerTest, LoadsOnceAndMakesTheHiddenWindow) {
  EXPECT_EQ(LoadSockets(), 1);
  EXPECT_EQ(LoadSockets(), 1);
  EXPECT_EQ(Counts().loads, 1);
  EXPECT_EQ(Counts().startups, 1);
  EXPECT_TRUE(Sockets().started);
  EXPECT_TRUE(platform_->boxes.empty());
  // Fatal, because the next line indexes the first window.
  ASSERT_EQ(platform_->windows.size(), 1u);
  const RecordingPlatform::Window& window = platform_->windows[0];
  EXPECT_EQ(window.class_name, "NB_HttpClass");
  EXPECT_EQ(window.title, "HttpWindow");
  EXPECT_EQ(window.style, WS_POPUP);
  EXPECT_EQ(window.x + window.y + window.width + window.height, 0);
  EXPECT_TRUE(window.hidden);
  EXPECT_EQ(platform_->registered_classes, std::vector<std::string>{"NB_HttpClass"});
}

TEST_F(SocketLayerTest, BrokenLibrariesAreReportedAndReleased) {
  struct Case {
    const char* variant;
    const char* text;
    int cleanups;
  };
  // The clean-up call is owed only after a successful start-up. The first two variants fail before
  // that point; "version_zero" starts, is then turned down for its version, and so needs one
  // clean-up.
  const Case cases[] = {
      {"no_isblocking", "Unusable winsock.dll (missing WSAIsBlocking() entry point)", 0},
      {"startup_fails", "Cannot initialize winsock library, error 10091: unknown", 0},
      {"version_zero", "WinSock version 00.00; needs at least 01.00", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    std::string folder = std::string(NB_TEST_LIB_DIR) + "/" + c.variant;
    setenv("NB_LIBRARY_PATH", folder.c_str(), 1);
    // A load of our own keeps the library's counters alive across its release.
    void* held = dlopen((folder + "/libwsock32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(held, nullptr);
    platform_->boxes.clear();
    EXPECT_EQ(LoadSockets(), 0);
    EXPECT_EQ(BoxTexts("Error"), std::vector<std::string>{c.text});
    EXPECT_EQ(Sockets().module, nullptr);
    EXPECT_FALSE(Sockets().started);
    // Read after the layer has released the library, which works only while "held" is open; the
    // dlclose() therefore comes last.
    EXPECT_EQ(*static_cast<int*>(dlsym(held, "NbBrokenCleanups")), c.cleanups);
    // A failed load stops before the hidden window is made.
    EXPECT_TRUE(platform_->windows.empty());
    dlclose(held);
  }
}

TEST_F(SocketLayerTest, MissingLibraryShowsTheNetworkText) {
  setenv("NB_LIBRARY_PATH", root_.c_str(), 1);  // a folder without the library
  EXPECT_EQ(LoadSockets(), 0);
  EXPECT_EQ(BoxTexts("Error"),
            std::vector<std::string>{
                "The operation you requested requires network access. This program obtains "
                "network access through the Windows sockets facility and a file called "
                "\"winsock.dll.\"  The \"winsock.dll\" file could not be found. This may mean "
                "that your computer does not have a network installed. Please correct the "
                "problem and repeat the operation."});
  EXPECT_EQ(Sockets().module, nullptr);
}

TEST_F(SocketLayerTest, ReleaseCallsCleanupOnlyWhenStarted) {
  ASSERT_EQ(LoadSockets(), 1);
  // Marks left in the state, to show that the release resets it and does not just drop the module.
  Sockets().EscapeSeen = true;
  Sockets().TransferBuffer[0] = 'x';
  EXPECT_EQ(UnloadSockets(), 1);
  EXPECT_EQ(Counts().cleanups, 1);
  EXPECT_EQ(Sockets().module, nullptr);
  EXPECT_FALSE(Sockets().EscapeSeen);
  EXPECT_EQ(Sockets().TransferBuffer[0], '\0');

  // With "started" cleared the library is freed without a clean-up call: the frees go to 2 while
  // the clean-ups stay at 1.
  ASSERT_EQ(LoadSockets(), 1);
  Sockets().started = false;  // as an upload leaves it
  EXPECT_EQ(UnloadSockets(), 1);
  EXPECT_EQ(Counts().cleanups, 1);
  EXPECT_EQ(Counts().frees, 2);
  // Nothing is loaded any more; this still reports 1 and frees nothing.
  EXPECT_EQ(UnloadSockets(), 1);
  EXPECT_EQ(Counts().frees, 2);
}

TEST_F(SocketLayerTest, AWindowThatCannotBeMadeFailsSilentlyOnce) {
  platform_->fail_window = true;
  EXPECT_EQ(LoadSockets(), 0);
  EXPECT_TRUE(platform_->boxes.empty());
  // The failure comes after the start-up, and the library stays loaded and started.
  EXPECT_NE(Sockets().module, nullptr);
  EXPECT_TRUE(Sockets().started);
  // fail_window is still set, so this 1 shows that a loaded library is enough for the second call;
  // no window is asked for successfully.
  EXPECT_EQ(LoadSockets(), 1);
  EXPECT_EQ(Counts().loads, 1);
}

TEST_F(SocketLayerTest, TheHiddenWindowIsMadeOncePerProcess) {
  ASSERT_EQ(LoadSockets(), 1);
  UnloadSockets();
  ASSERT_EQ(LoadSockets(), 1);
  // The window outlives the release, and the second load uses it again. The platform never removes
  // entries, so the size counts the windows made.
  EXPECT_EQ(platform_->windows.size(), 1u);
  // IsWindow() now answers FALSE for the kept handle, which makes the next load create a new
  // window.
  platform_->windows[0].alive = false;  // someone destroyed it
  UnloadSockets();
  ASSERT_EQ(LoadSockets(), 1);
  EXPECT_EQ(platform_->windows.size(), 2u);
}

TEST_F(SocketLayerTest, ErrorTextIsUnknownForEveryNumber) {
  for (int32_t error : {0, 10054, 10061, 11001, -1})
    EXPECT_STREQ(ErrorText(error), "unknown");
}

TEST_F(SocketLayerTest, ResolveHostFillsTheConnectionRecord) {
  struct Case {
    const char* url;
    uint16_t port;
  };
  // The second URL names no port and must get 80.
  for (const Case& c :
       {Case{"http://127.0.0.1:8080/a/doc.vx", 8080}, Case{"http://localhost/doc.vx", 80}}) {
    SCOPED_TRACE(c.url);
    HttpStream stream;
    stream.SetName(c.url, 0);
    ASSERT_TRUE(stream.Open(kModeRead));
    const ConnectionRecord* record = stream.connection();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->address.sin_family, AF_INET_WS);
    // The port is stored in network order, so its bytes are swapped: 8080 is 0x1F90 and becomes
    // 0x901F.
    EXPECT_EQ(record->address.sin_port, static_cast<uint16_t>((c.port >> 8) | (c.port << 8)));
    EXPECT_EQ(record->address.sin_addr.s_addr_ws, 0x0100007Fu);
    // Opening for reading resolves the host but makes no socket yet, hence -1 here and a byte
    // count of 0.
    EXPECT_EQ(record->socket, -1);
    EXPECT_EQ(record->bytes_so_far, 0);
    EXPECT_EQ(record->remaining, -1);
    EXPECT_EQ(record->status_window, nullptr);
    EXPECT_EQ(record->owner, &stream);
  }
  EXPECT_TRUE(platform_->boxes.empty());
}

TEST_F(SocketLayerTest, UnknownHostsNameTheFailedLookUp) {
  struct Case {
    const char* url;
    const char* text;  // up to the error number's last digit
  };
  // A dotted address without a reverse entry fails the open.
  const Case cases[] = {
      {"http://192.0.2.1/doc.vx", "Error: gethostbyaddr(), host 192.0.2.1, error 1100"},
      {"http://no-such-host-for-tests.invalid:81/doc.vx",
       "Error: gethostbyname(), host no-such-host-for-tests.invalid, error 1100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    platform_->boxes.clear();
    HttpStream stream;
    stream.SetName(c.url, 0);
    EXPECT_FALSE(stream.Open(kModeRead));
    EXPECT_EQ(stream.connection(), nullptr);
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    // rfind() from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(texts[0].rfind(c.text, 0), 0u) << texts[0];
    // ": unknown" is 9 characters long; the digit between the prefix and this ending is not
    // checked.
    EXPECT_EQ(texts[0].substr(texts[0].size() - 9), ": unknown") << texts[0];
  }
}

TEST_F(SocketLayerTest, EscapeIsReadTwiceAndLatched) {
  ASSERT_EQ(LoadSockets(), 1);
  EXPECT_FALSE(EscapePressed());
  // A key that is up costs one read.
  EXPECT_EQ(platform_->escape_reads, 1);
  platform_->escape_down = true;
  EXPECT_TRUE(EscapePressed());
  // A key that reads as down is read a second time before it counts: 1 + 2 = 3.
  EXPECT_EQ(platform_->escape_reads, 3);
  platform_->escape_down = false;
  EXPECT_TRUE(EscapePressed());
  EXPECT_EQ(platform_->escape_reads, 3) << "latched: no more reads";
  HttpStream stream;
  stream.SetName("http://127.0.0.1/doc.vx", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_FALSE(Sockets().EscapeSeen) << "resolving clears it";
  EXPECT_FALSE(EscapePressed());
}

TEST_F(SocketLayerTest, EscapeIsSampledAtMostEveryTenMilliseconds) {
  ASSERT_EQ(LoadSockets(), 1);
  // Each tick query moves the clock on by 1 ms, so 100 calls cover 100 ms and read the key once
  // per interval.
  platform_->tick_step = 1;
  for (int i = 0; i < 100; ++i)
    EXPECT_FALSE(EscapePressed());
  EXPECT_EQ(platform_->escape_reads, 100 / static_cast<int>(kEscapeSampleMs));
  platform_->escape_down = true;
  bool seen = false;
  // The calls of one interval must be enough, wherever in the interval the key went down.
  for (DWORD i = 0; i < kEscapeSampleMs && !seen; ++i)
    seen = EscapePressed();
  EXPECT_TRUE(seen) << "held Esc is seen within one interval";
}

TEST(TransferRateTest, RatesAndPrefixes) {
  struct Case {
    int32_t bytes;
    TimeMark start, end;
    const char* text;
  };
  // Marks are seconds and milliseconds. Equal marks count as one second, which avoids a division
  // by zero. Kbytes start above 20000 bytes/sec and Mbytes above 20000000, both in steps of 1000,
  // with the fraction dropped. 10.900 to 11.400 is 500 ms, so 1000 bytes give 2000 bytes/sec. The
  // last case, 2147483647 bytes in 1 ms, is over 2 * 10^12 bytes/sec and needs more than 32 bits
  // on the way.
  const Case cases[] = {
      {5000, {10, 500}, {10, 500}, "5000 bytes (5000 bytes/sec)"},
      {30000, {10, 0}, {11, 0}, "30000 bytes (30 Kbytes/sec)"},
      {20000, {10, 0}, {11, 0}, "20000 bytes (20000 bytes/sec)"},
      {20001, {10, 0}, {11, 0}, "20001 bytes (20 Kbytes/sec)"},
      {20000001, {10, 0}, {11, 0}, "20000001 bytes (20 Mbytes/sec)"},
      {1000, {10, 900}, {11, 400}, "1000 bytes (2000 bytes/sec)"},
      {2147483647, {10, 0}, {10, 1}, "2147483647 bytes (2147483 Mbytes/sec)"},
  };
  for (const Case& c : cases) {
    char text[128];
    FormatTransferRate(text, sizeof text, c.start, c.end, c.bytes);
    EXPECT_STREQ(text, c.text);
  }
}

// Stands in for a status window. The handle only has to be non-null, since Draw() ignores it and
// keeps the text and its two numbers.
struct RecordingDisplay : StatusDisplay {
  HWND StatusWindow() override { return reinterpret_cast<HWND>(uintptr_t{0x77}); }
  void Draw(HWND, const char* text, int32_t part, int32_t whole) override {
    lines.push_back({text, part, whole});
  }
  std::vector<StatusLine> lines;
};

TEST_F(SocketLayerTest, StatusTextsReachOnlyADisplayThatExists) {
  ConnectionRecord record;
  ShowTransferRate(&record, {0, 0}, {1, 0}, 30000);  // no window: nothing, no crash
  RecordingDisplay display;
  SetStatusDisplayForTesting(&display);
  // The record takes its window from the registered display, so the display has to be set first.
  record.status_window = StatusWindowFromProvider();
  ShowTransferRate(&record, {0, 0}, {1, 0}, 30000);
  ASSERT_EQ(display.lines.size(), 1u);
  EXPECT_EQ(display.lines[0].text, "30000 bytes (30 Kbytes/sec)");
  EXPECT_EQ(display.lines[0].part, 1);
  EXPECT_EQ(display.lines[0].whole, 1);
}

}  // namespace
}  // namespace nb::supportlib::testing
