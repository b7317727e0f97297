// Global call-window-procedure hooks: installed by one process, they run in the others (each
// with its own copy of the module's data) for the messages sent to their windows, change the
// creation record before the window exists, and go away when removed or when the installer dies.
// Modules that cannot be loaded safely are skipped without harm.
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/desktop/client.h"
#include "tests/platform/win32/peer_support.h"

namespace nb::desktop::testing {
namespace {

constexpr const char* kSystemModalPopup =
    "90C80082";  // WS_POPUP|WS_VISIBLE|WS_CAPTION|...|DS_SYSMODAL

class HooksTest : public DesktopTest {
 protected:
  // A peer with the test hook module loaded (so that it can install it or read its log).
  bool LaunchWithModule(Peer& peer) {
    return peer.Launch() && peer.Ask(std::string("hookmodule ") + NB_TEST_HOOK_MODULE,
                                     "hookmodule") == "hookmodule 1";
  }
  static DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
};

TEST_F(HooksTest, AHookFromOneProcessChangesAnotherProcessesCreation) {
  Peer installer;
  Peer application;
  ASSERT_TRUE(LaunchWithModule(installer));
  ASSERT_TRUE(LaunchWithModule(application));
  ASSERT_NE(installer.Ask("install", "install"), "install 0");

  const HWND main_window = application.Create("ThunderRTMain", "00000000", nullptr, 0, "App");
  const HWND dialog = application.Create("#32770", kSystemModalPopup, main_window, 0, "Print");
  ASSERT_TRUE(main_window && dialog);
  EXPECT_EQ(StyleOf(dialog) & DS_SYSMODAL, 0u);
  EXPECT_EQ(StyleOf(dialog) & WS_POPUP, WS_POPUP);
  const std::string log = application.Ask("hooklog", "hooklog");
  // During WM_NCCREATE the window's class and its parent's were readable.
  EXPECT_NE(log.find("nccreate " + Id(dialog) + " #32770 ThunderRTMain"), std::string::npos) << log;
  EXPECT_NE(log.find("create " + Id(dialog)), std::string::npos) << log;
  EXPECT_NE(log.find("activate " + Id(dialog) + " 1"), std::string::npos) << log;
  // The installer's copy of the module saw none of that.
  EXPECT_EQ(installer.Ask("hooklog", "hooklog"), "hooklog ");

  // A process that connects later is told of the hook too.
  Peer late;
  ASSERT_TRUE(late.Launch());
  EXPECT_EQ(StyleOf(late.Create("Popup", kSystemModalPopup, nullptr, 0, "late")) & DS_SYSMODAL, 0u);

  ASSERT_EQ(installer.Ask("remove", "remove"), "remove 1");
  const HWND after = application.Create("#32770", kSystemModalPopup, main_window, 0, "After");
  EXPECT_EQ(StyleOf(after) & DS_SYSMODAL, DS_SYSMODAL);
  EXPECT_EQ(application.Ask("destroy " + Id(dialog), "destroy"), "destroy 1");
  EXPECT_EQ(application.Ask("hooklog", "hooklog").find("ncdestroy " + Id(dialog)),
            std::string::npos);
}

TEST_F(HooksTest, AHookGoesWithItsInstaller) {
  Peer installer;
  Peer application;
  ASSERT_TRUE(LaunchWithModule(installer));
  ASSERT_TRUE(application.Launch());
  const HWND marker = installer.Create("Marker", "00000000", nullptr, 0, "marker");
  ASSERT_NE(installer.Ask("install", "install"), "install 0");
  EXPECT_EQ(StyleOf(application.Create("Popup", kSystemModalPopup, nullptr, 0, "p1")) & DS_SYSMODAL,
            0u);
  installer.Kill();
  // The desktop drops the installer's windows and hooks together.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(marker); }));
  EXPECT_EQ(StyleOf(application.Create("Popup", kSystemModalPopup, nullptr, 0, "p2")) & DS_SYSMODAL,
            DS_SYSMODAL);
}

TEST_F(HooksTest, ModulesThatCannotBeLoadedSafelyAreSkipped) {
  const std::string writable = root_ + "/writable_hook.so";
  std::filesystem::copy_file(NB_TEST_HOOK_MODULE, writable);
  ASSERT_EQ(chmod(writable.c_str(), 0666), 0);
  Result<std::unique_ptr<Connection>> raw = Connection::Open(socket_path_, "raw");
  ASSERT_TRUE(raw.ok());
  const AddHookRequest bad_hooks[] = {
      {WH_CALLWNDPROC, root_ + "/missing.so", "TestCallWndProc"},
      {WH_CALLWNDPROC, NB_TEST_HOOK_MODULE, "NoSuchProcedure"},
      {WH_CALLWNDPROC, writable, "TestCallWndProc"},
  };
  for (const AddHookRequest& hook : bad_hooks)
    ASSERT_TRUE(raw.value()->Call(hook).ok());
  // Not absolute, or another kind of hook: refused by the desktop itself.
  EXPECT_FALSE(raw.value()->Call(AddHookRequest{WH_CALLWNDPROC, "relative.so", "X"}).ok());
  EXPECT_EQ(raw.value()->Call(AddHookRequest{2, NB_TEST_HOOK_MODULE, "TestCallWndProc"}).code(),
            ERROR_INVALID_HOOK_FILTER);

  Peer application;
  ASSERT_TRUE(application.Launch());
  const HWND popup = application.Create("Popup", kSystemModalPopup, nullptr, 0, "kept");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(StyleOf(popup) & DS_SYSMODAL, DS_SYSMODAL);
  // A good hook beside the bad ones still works.
  ASSERT_TRUE(raw.value()
                  ->Call(AddHookRequest{WH_CALLWNDPROC, NB_TEST_HOOK_MODULE, "TestCallWndProc"})
                  .ok());
  EXPECT_EQ(
      StyleOf(application.Create("Popup", kSystemModalPopup, nullptr, 0, "changed")) & DS_SYSMODAL,
      0u);
}

TEST_F(HooksTest, EachModuleIsLoadedAsItself) {
  // Two copies of the module: two modules, each with its own data.
  const std::string first = root_ + "/first_hook.so";
  const std::string second = root_ + "/second_hook.so";
  std::filesystem::copy_file(NB_TEST_HOOK_MODULE, first);
  std::filesystem::copy_file(NB_TEST_HOOK_MODULE, second);
  Peer application;
  ASSERT_TRUE(application.Launch());
  const HWND window = application.Create("Plain", "00000000", nullptr, 0, "plain");
  Result<std::unique_ptr<Connection>> raw = Connection::Open(socket_path_, "raw");
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(raw.value()->Call(AddHookRequest{WH_CALLWNDPROC, first, "TestCallWndProc"}).ok());
  EXPECT_EQ(application.Ask("send " + Id(window) + " 1025", "send"), "send 0");
  ASSERT_TRUE(raw.value()->Call(AddHookRequest{WH_CALLWNDPROC, second, "TestSecondProc"}).ok());
  EXPECT_EQ(application.Ask("send " + Id(window) + " 1025", "send"), "send 0");
  ASSERT_EQ(application.Ask("hookmodule " + first, "hookmodule"), "hookmodule 1");
  EXPECT_EQ(application.Ask("hooklog", "hooklog"),
            "hooklog user1 " + Id(window) + ";user1 " + Id(window));
  ASSERT_EQ(application.Ask("hookmodule " + second, "hookmodule"), "hookmodule 1");
  EXPECT_EQ(application.Ask("hooklog", "hooklog"), "hooklog second");
}

std::vector<std::string> proc_messages;

LRESULT CALLBACK LocalHook(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1)
    proc_messages.push_back("proc");
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(HooksTest, TheChainInOneProcess) {
  void* module = dlopen(NB_TEST_HOOK_MODULE, RTLD_NOW);
  ASSERT_NE(module, nullptr);
  auto install = reinterpret_cast<unsigned (*)(int)>(dlsym(module, "TestHookInstall"));
  auto remove = reinterpret_cast<int (*)(int)>(dlsym(module, "TestHookRemove"));
  auto log = reinterpret_cast<const char* (*)()>(dlsym(module, "TestHookLog"));
  auto clear = reinterpret_cast<void (*)()>(dlsym(module, "TestHookClear"));
  ASSERT_TRUE(install && remove && log && clear);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = PlainProc;
  window_class.lpszClassName = "Plain";
  window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
  const ATOM plain = RegisterClassA(&window_class);
  const HWND window = CreateWindowExA(0, "Plain", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                      reinterpret_cast<HINSTANCE>(1), nullptr);
  ASSERT_NE(window, nullptr);

  ASSERT_NE(install(0), 0u);
  ASSERT_NE(install(1), 0u);
  // The creation record the hooks see holds the class argument as given, an atom too.
  clear();
  const HWND by_name = CreateWindowExA(0, "plain", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                       reinterpret_cast<HINSTANCE>(1), nullptr);
  const HWND by_atom = CreateWindowExA(0, MAKEINTATOM(plain), "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                       reinterpret_cast<HINSTANCE>(1), nullptr);
  ASSERT_TRUE(by_name && by_atom);
  const std::string created = log();
  EXPECT_NE(created.find("nccreate " + Id(by_name) + " Plain - (plain)"), std::string::npos)
      << created;
  EXPECT_NE(
      created.find("nccreate " + Id(by_atom) + " Plain - (atom " + std::to_string(plain) + ")"),
      std::string::npos)
      << created;
  clear();
  proc_messages.clear();
  // Sent: the newest hook first, then the older one (reached through CallNextHookEx with no
  // handle), then the window procedure.
  SendMessageA(window, WM_USER + 1, 0, 0);
  EXPECT_EQ(std::string(log()), "second;user1 " + Id(window));
  EXPECT_EQ(proc_messages.size(), 1u);
  // Posted: no hook sees it.
  clear();
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  EXPECT_EQ(std::string(log()), "");
  EXPECT_EQ(proc_messages.size(), 2u);

  EXPECT_EQ(remove(1), TRUE);
  EXPECT_EQ(remove(0), TRUE);
  EXPECT_FALSE(UnhookWindowsHookEx(reinterpret_cast<HHOOK>(static_cast<uintptr_t>(1))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
  clear();
  SendMessageA(window, WM_USER + 1, 0, 0);
  EXPECT_EQ(std::string(log()), "");
  // A procedure of the main program has no module other processes could load.
  EXPECT_EQ(SetWindowsHookExA(WH_CALLWNDPROC, LocalHook, reinterpret_cast<HINSTANCE>(1), 0),
            nullptr);
  EXPECT_EQ(
      SetWindowsHookExA(WH_CALLWNDPROC, reinterpret_cast<HOOKPROC>(dlsym(module, "TestSecondProc")),
                        nullptr, 0),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOOK_NEEDS_HMOD));
}

}  // namespace
}  // namespace nb::desktop::testing
