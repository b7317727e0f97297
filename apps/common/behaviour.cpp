// Reading the applications' per-world behaviour from nbapps.ini.
#include "apps/common/behaviour.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"
#include "platform/profile/profile.h"

namespace nb::apps {
namespace {

// Turns one section of the profile file into a Behaviour and interprets its answers for the code
// that prints. ReadBehaviour fetches each key through the small readers, and flags are numbers
// underneath, so text, numbers and flags share one profile file. Nothing is cached, so an edit to
// the file shows at the next ReadBehaviour call. DialogStyle and AnswerPrints belong together: an
// answer counts as consent only if AnswerPrints knows it, so a new button set needs both changed.
std::string ReadText(const std::string& section, const char* key) {
  char buffer[1024] = {};
  const uint32_t length =
      GetPrivateProfileStringA(section.c_str(), key, "", buffer, sizeof buffer, kBehaviourFile);
  return std::string(buffer, std::min<std::size_t>(length, sizeof buffer - 1));
}

int ReadNumber(const std::string& section, const char* key, int fallback, int low, int high) {
  // The call returns an unsigned number; the cast turns 0xFFFFFFFB back into -5, which clamps to
  // low. Left unsigned, it would clamp to high instead.
  const auto value =
      static_cast<int32_t>(GetPrivateProfileIntA(section.c_str(), key, fallback, kBehaviourFile));
  return std::clamp<int32_t>(value, low, high);
}

// The range -1 to 1 keeps the sign but not the size: 7 becomes 1 and -4 becomes -1, both true.
bool ReadFlag(const std::string& section, const char* key, bool fallback) {
  return ReadNumber(section, key, fallback ? 1 : 0, -1, 1) != 0;
}

}  // namespace

Behaviour ReadBehaviour(std::string_view application, bool stay_open_default) {
  const std::string section(application);
  Behaviour behaviour;
  behaviour.dialog_title = ReadText(section, "DialogTitle");
  behaviour.dialog_text = ReadText(section, "DialogText");
  // An empty value must not overwrite the default button set that the struct already holds.
  if (std::string buttons = ReadText(section, "DialogButtons"); !buttons.empty())
    behaviour.dialog_buttons = buttons;
  behaviour.after_print_title = ReadText(section, "DialogAfterPrint");
  behaviour.after_print_text = ReadText(section, "DialogAfterPrintText");
  behaviour.print_delay_ms = ReadNumber(section, "PrintDelayMs", 0, 0, kMaxPrintDelayMs);
  behaviour.fail = ReadFlag(section, "Fail", false);
  behaviour.hang = ReadFlag(section, "Hang", false);
  behaviour.stay_open = ReadFlag(section, "StayOpen", stay_open_default);
  behaviour.progress_dialog = ReadFlag(section, "ProgressDialog", false);
  behaviour.system_modal = ReadFlag(section, "SystemModal", true);
  return behaviour;
}

uint32_t DialogStyle(std::string_view buttons) {
  if (EqualsNoCase(buttons, "OK"))
    return wnd::kMbOk;
  if (EqualsNoCase(buttons, "YesNo"))
    return wnd::kMbYesNo;
  return wnd::kMbOkCancel;
}

bool AnswerPrints(int answer) {
  return answer == wnd::kIdOk || answer == wnd::kIdYes;
}

void HangUntilKilled() {
  for (int second = 0; second < 3600; ++second)
    sleep(1);
  // _Exit ends the process with status 3 without running destructors or atexit handlers.
  std::_Exit(3);
}

}  // namespace nb::apps
