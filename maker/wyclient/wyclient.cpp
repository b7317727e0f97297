// libwyclient.so's entry points (wyclient.h): starting applications through platform/process,
// finding windows on the desktop, file extensions, and the commands to the Maker's server.
#include "maker/wyclient/wyclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "maker/nbserver/maker_commands.h"
#include "maker/wyclient/file_extension.h"
#include "maker/wyclient/started_programs.h"
#include "platform/dde/dde.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/win32/win32.h"

namespace {

constexpr int32_t kPlatformVersion = 2;
constexpr int kErrDdeRefused = 285;
constexpr int32_t kDefaultStartWaitMs = 30000;
constexpr int32_t kShortestStartWaitMs = 100;
constexpr int32_t kLongestStartWaitMs = 600000;
// More windows of one title than this are not looked through (the desktop's z-order may change
// while the list is walked).
constexpr int kMostWindowsOfATitle = 4096;

nb::maker::StartedPrograms& Started() {
  static nb::maker::StartedPrograms started;
  return started;
}

std::unique_ptr<nb::dde::Conversation>& ServerConversation() {
  static std::unique_ptr<nb::dde::Conversation> conversation;
  return conversation;
}

nb::dde::Conversation* OpenServerConversation() {
  std::unique_ptr<nb::dde::Conversation>& conversation = ServerConversation();
  if (conversation != nullptr && conversation->open()) {
    return conversation.get();
  }
  conversation.reset();
  nb::Result<std::unique_ptr<nb::dde::Conversation>> opened =
      nb::dde::Conversation::Initiate(nb::maker::kServiceName, nb::maker::kStatusTopic);
  if (!opened.ok()) {
    return nullptr;
  }
  conversation = std::move(opened.value());
  return conversation.get();
}

void CloseServerConversation() {
  std::unique_ptr<nb::dde::Conversation>& conversation = ServerConversation();
  if (conversation != nullptr) {
    (void)conversation->Terminate();  // ok also when the server had ended it
    conversation.reset();
  }
}

std::chrono::milliseconds StartWait() {
  const auto configured = static_cast<int32_t>(
      GetPrivateProfileIntA("Client", "StartWait", kDefaultStartWaitMs, "nbmaker.ini"));
  return std::chrono::milliseconds(
      std::clamp(configured, kShortestStartWaitMs, kLongestStartWaitMs));
}

DWORD OwnerOf(HWND window) {
  DWORD process_id = 0;
  (void)GetWindowThreadProcessId(window, &process_id);
  return process_id;
}

int32_t HandleOf(HWND window) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t OSVersion(void) {
  return kPlatformVersion;
}

__attribute__((visibility("default"))) int32_t MakerSettings(int32_t what) {
  std::string_view command;
  if (what == 0) {
    command = nb::maker::kSettingsCommand;
  } else if (what == 1) {
    command = nb::maker::kOptionsCommand;
  } else {
    return 0;
  }
  // A conversation kept from an earlier call may belong to a server that has gone since (and
  // may have come back): then the command goes once more, on a new conversation.
  for (int attempt = 0; attempt < 2; ++attempt) {
    nb::dde::Conversation* conversation = OpenServerConversation();
    if (conversation == nullptr) {
      return 0;
    }
    const nb::Status sent = conversation->Execute(command, nb::maker::kCommandTimeoutTenths);
    if (sent.ok()) {
      return 1;
    }
    const bool server_gone = sent.code() == nb::kErrDdePartnerQuit || !conversation->open();
    if (sent.code() != kErrDdeRefused) {
      CloseServerConversation();
    }
    if (!server_gone) {
      return 0;
    }
  }
  return 0;
}

__attribute__((visibility("default"))) int32_t RunApplication(const char* command_line) {
  if (command_line == nullptr || command_line[0] == '\0') {
    return 0;
  }
  nb::Result<nb::process::Process> started = nb::process::StartCommandLine(command_line);
  if (!started.ok() || !started.value().valid()) {
    return 0;
  }
  // Idle, ended or still busy when the bound passes: the program was started either way, and the
  // caller's own steps (DDE, the Maker's notices) tell whether it did its work.
  (void)nb::process::WaitUntilIdle(started.value(), StartWait());
  return Started().Keep(std::move(started.value()));
}

__attribute__((visibility("default"))) int32_t SearchWindow(const char* title,
                                                            int32_t application) {
  if (title == nullptr) {
    return 0;
  }
  const std::optional<pid_t> preferred = Started().ProcessOf(application);
  HWND first = nullptr;
  HWND window = nullptr;
  for (int seen = 0; seen < kMostWindowsOfATitle; ++seen) {
    window = FindWindowExA(nullptr, window, nullptr, title);
    if (window == nullptr) {
      break;
    }
    if (preferred.has_value() && OwnerOf(window) == static_cast<DWORD>(*preferred)) {
      return HandleOf(window);
    }
    if (first == nullptr) {
      first = window;
    }
    if (!preferred.has_value()) {
      break;  // no application to prefer: the first one is the answer
    }
  }
  return HandleOf(first);
}

__attribute__((visibility("default"))) int32_t GetFileExtension(char* buffer) {
  if (buffer == nullptr) {
    return 0;
  }
  const std::string_view name(buffer);
  const std::size_t start = nb::maker::FileExtensionStart(name);
  if (start == std::string_view::npos) {
    return 0;
  }
  const std::size_t length = name.size() - start;
  std::memmove(buffer, buffer + start, length);
  buffer[length] = '\0';
  return static_cast<int32_t>(length);
}

__attribute__((visibility("default"))) int32_t DestroyNimbrelMakerSetup(void) {
  CloseServerConversation();
  return 1;
}

__attribute__((visibility("default"))) int32_t RemoveBNServerFromMemory(void) {
  CloseServerConversation();
  Started().Clear();
  return 1;
}

}  // extern "C"
