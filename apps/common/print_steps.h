// The steps every application takes to print one open document, as its behaviour says:
// stop answering (Hang), the box before printing (DialogTitle), a failure (Fail), the time
// printing takes (PrintDelayMs, the message loop running meanwhile), the print job, then the
// box after printing (DialogAfterPrint).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "apps/common/behaviour.h"
#include "apps/common/document.h"
#include "platform/base/result.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace nb::apps {

// The error of a document that was not printed on purpose (a box answered Cancel or No, a
// staged failure, a print cancelled): the runtime's "Printer error".
inline constexpr int kErrNotPrinted = 482;

// Prints document; the job's number. cancelled, when given, is asked while printing takes its
// time and ends it without a job when it turns true.
Result<uint32_t> PrintAsConfigured(forms::Application& app, const Behaviour& behaviour,
                                   const OpenDocument& document,
                                   const std::function<bool()>& cancelled = {});

// A program's start: the message loop waits once (so whoever started the program sees it
// idle, able to answer) before the work begins. Declared on the main form before it loads.
class StartSignal {
 public:
  explicit StartSignal(forms::Form& form);
  // Runs the loop until the signal comes; false when the session ended or WM_QUIT came first.
  bool Wait(forms::Application& app);

 private:
  forms::Timer* timer_;
  bool fired_ = false;
};

// A line on standard error: "<program>: <text>".
void Report(std::string_view program, std::string_view text);

}  // namespace nb::apps
