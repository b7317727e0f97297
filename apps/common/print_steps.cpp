// Printing one document as the world's behaviour file says.
#include "apps/common/print_steps.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/base/window_numbers.h"

namespace nb::apps {

// Runs one document through the configured stages, then prints it, and gives programs their start
// signal and error line. Each stage can end the run early: a declined box, a staged failure or a
// cancelled wait returns kErrNotPrinted before any job exists. Errors from the fonts or the job
// itself pass through unchanged. StartSignal is separate: it is built on a form, and Wait then
// runs the message loop until its timer has fired.
Result<uint32_t> PrintAsConfigured(forms::Application& app, const Behaviour& behaviour,
                                   const OpenDocument& document,
                                   const std::function<bool()>& cancelled) {
  if (behaviour.hang)
    HangUntilKilled();
  if (!behaviour.dialog_title.empty()) {
    const std::string text =
        behaviour.dialog_text.empty() ? "Print " + document.name() + "?" : behaviour.dialog_text;
    const int answer =
        app.MsgBox(text, DialogStyle(behaviour.dialog_buttons), behaviour.dialog_title);
    if (!AnswerPrints(answer))
      return RtError{kErrNotPrinted, "printing " + document.name() + " was declined"};
  }
  if (behaviour.fail)
    return RtError{kErrNotPrinted, "cannot print " + document.name()};
  if (behaviour.print_delay_ms > 0) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(behaviour.print_delay_ms);
    const bool stopped = app.RunUntil(
        [&] { return (cancelled && cancelled()) || std::chrono::steady_clock::now() >= until; },
        until);
    // The wait also ends when the time is up, so stopped alone does not mean cancelled and the
    // callback is asked again. Its own test comes first because calling an empty std::function
    // throws.
    if ((stopped && cancelled && cancelled()) || app.session_ended())
      return RtError{kErrNotPrinted, "printing " + document.name() + " was cancelled"};
  }
  Result<text::FontMetrics*> fonts = app.Fonts();
  if (!fonts)
    return fonts.error();
  Result<uint32_t> job = PrintText(**fonts, document.name(), document.text());
  // The job has already gone out here, so the answer to this box is ignored and cannot change the
  // result. A failed job shows no box.
  if (job && !behaviour.after_print_title.empty()) {
    const std::string text = behaviour.after_print_text.empty()
                                 ? document.name() + " has been printed."
                                 : behaviour.after_print_text;
    (void)app.MsgBox(text, wnd::kMbOk, behaviour.after_print_title);
  }
  return job;
}

StartSignal::StartSignal(forms::Form& form) : timer_(form.Add<forms::Timer>("tmrStart")) {
  if (timer_ == nullptr || !timer_->SetInterval(10).ok())
    return;
  // The handler captures this, so the StartSignal must stay at the same address and outlive the
  // timer's last event.
  timer_->on_timer = [this] {
    // Wait's condition reads this flag; disabling the timer makes the signal a single shot.
    fired_ = true;
    (void)timer_->SetEnabled(false).ok();
  };
}

bool StartSignal::Wait(forms::Application& app) {
  if (timer_ == nullptr)
    return false;
  return app.RunUntil([this] { return fired_; });
}

void Report(std::string_view program, std::string_view text) {
  // A string_view need not end in a null character, so the precision passes each length
  // explicitly.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace nb::apps
