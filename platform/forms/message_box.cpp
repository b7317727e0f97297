// The message-box interface, its console default and the recorder.
#include "platform/forms/message_box.h"

#include <cstdio>

namespace nb::forms {
namespace {

// Routes message boxes to a replaceable receiver and supplies answers when nobody can choose.
// CurrentMessageBoxes returns the installed object, or a console writer if there is none. The
// console and the recorder both use DefaultAnswer, which reads the buttons and the default button
// from the style.
const char* AnswerName(int answer) {
  static const char* const kNames[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  return (answer >= 1 && answer <= 7) ? kNames[answer] : "?";
}

class ConsoleMessageBoxes : public MessageBoxes {
 public:
  int Show(std::string_view text, uint32_t style, std::string_view title) override {
    const int answer = DefaultAnswer(style);
    std::fprintf(stderr, "[%.*s] %.*s\n  (answered %s: no desktop to ask)\n",
                 static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
                 text.data(), AnswerName(answer));
    return answer;
  }
};

// Not owned: the installed object must outlive its use here. Null selects the console.
MessageBoxes* g_current = nullptr;

}  // namespace

MessageBoxes& CurrentMessageBoxes() {
  static ConsoleMessageBoxes console;
  return g_current != nullptr ? *g_current : console;
}

void SetMessageBoxes(MessageBoxes* boxes) {
  g_current = boxes;
}

int DefaultAnswer(uint32_t style) {
  // One row per button set, one column per default button. Sets with fewer than three buttons
  // repeat their last one.
  static const int kButtons[6][3] = {
      {kIdOk, kIdOk, kIdOk},      {kIdOk, kIdCancel, kIdCancel}, {kIdAbort, kIdRetry, kIdIgnore},
      {kIdYes, kIdNo, kIdCancel}, {kIdYes, kIdNo, kIdNo},        {kIdRetry, kIdCancel, kIdCancel},
  };
  const uint32_t buttons = style & 0xF;
  // For 0x103, buttons is 3 and which is 1, so the answer is kIdNo.
  const uint32_t which = (style >> 8) & 0x3;
  if (buttons > 5 || which > 2)
    return kIdOk;
  return kButtons[buttons][which];
}

int RecordingMessageBoxes::Show(std::string_view text, uint32_t style, std::string_view title) {
  boxes.push_back(Box{std::string(text), style, std::string(title)});
  return answer != 0 ? answer : DefaultAnswer(style);
}

}  // namespace nb::forms
