// Message boxes as the program's code calls them: a text, a style (buttons, icon, default
// button, as the old runtime numbers them) and a title; the answer is the chosen button's
// identifier. One interface, so that the desktop's real dialogs can stand behind it and tests
// can put a recorder in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/window_numbers.h"

namespace nb::forms {

// Style values (buttons + icon + default button + modality), the runtime's names for the
// platform's numbers.
enum MsgBoxStyle : uint32_t {
  kMbOkOnly = wnd::kMbOk,
  kMbOkCancel = wnd::kMbOkCancel,
  kMbAbortRetryIgnore = wnd::kMbAbortRetryIgnore,
  kMbYesNoCancel = wnd::kMbYesNoCancel,
  kMbYesNo = wnd::kMbYesNo,
  kMbRetryCancel = wnd::kMbRetryCancel,
  kMbCritical = wnd::kMbIconHand,
  kMbQuestion = wnd::kMbIconQuestion,
  kMbExclamation = wnd::kMbIconExclamation,
  kMbInformation = wnd::kMbIconAsterisk,
  kMbDefaultButton2 = wnd::kMbDefButton2,
  kMbDefaultButton3 = wnd::kMbDefButton3,
  kMbSystemModal = wnd::kMbSystemModal,
  kMbTaskModal = wnd::kMbTaskModal,
};

// Answers: the standard button identifiers.
enum MsgBoxAnswer : int {
  kIdOk = wnd::kIdOk,
  kIdCancel = wnd::kIdCancel,
  kIdAbort = wnd::kIdAbort,
  kIdRetry = wnd::kIdRetry,
  kIdIgnore = wnd::kIdIgnore,
  kIdYes = wnd::kIdYes,
  kIdNo = wnd::kIdNo
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and returns when it is answered.
  virtual int Show(std::string_view text, uint32_t style, std::string_view title) = 0;
};

// The boxes the program shows go here. Until a desktop provides dialogs, the default writes each
// box to standard error and answers it with its default button.
MessageBoxes& CurrentMessageBoxes();
// Replaces the current boxes (nullptr puts the default back); the caller keeps ownership.
void SetMessageBoxes(MessageBoxes* boxes);

// The answer a box gets when nobody is there to choose: its default button.
int DefaultAnswer(uint32_t style);

// Records every box and answers each with a chosen answer (default: its default button).
class RecordingMessageBoxes : public MessageBoxes {
 public:
  struct Box {
    std::string text;
    uint32_t style = 0;
    std::string title;
  };
  int Show(std::string_view text, uint32_t style, std::string_view title) override;

  std::vector<Box> boxes;
  int answer = 0;  // 0: the box's default button
};

// Installs a recorder for the lifetime of a scope (tests).
class ScopedMessageBoxes {
 public:
  explicit ScopedMessageBoxes(MessageBoxes* boxes) { SetMessageBoxes(boxes); }
  ~ScopedMessageBoxes() { SetMessageBoxes(nullptr); }
  ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
  ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;
};

}  // namespace nb::forms
