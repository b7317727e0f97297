// Picture boxes (a drawing record for Cls, Print and Line, published as the window's content;
// the Paint event) and timers.
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace nb::forms {

// Keeps a picture box as a list of text drawing commands and drives a Windows timer on behalf of a
// form. Cls, Print and Line change the list first and then call ContentChanged, and Content hands
// the list over as the window's content. Print and Line share one current position, which the
// program can also set through CurrentX and CurrentY. For timers, Arm and Disarm start and stop
// the system timer on the form's window, and Tick turns an expiry into the program's event.
PictureBox::PictureBox(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kPictureBox, std::move(name), index, container) {
  RegisterCommon(false);
  properties_.Add(
      "CurrentX", [this] { return std::to_string(current_x_); },
      [this](std::string_view value) -> Status {
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        current_x_ = *parsed;
        return Ok();
      });
  properties_.Add(
      "CurrentY", [this] { return std::to_string(current_y_); },
      [this](std::string_view value) -> Status {
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        current_y_ = *parsed;
        return Ok();
      });
}

Status PictureBox::Cls() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  drawing_.clear();
  ContentChanged();
  current_x_ = 0;
  current_y_ = 0;
  return Ok();
}

Status PictureBox::Print(std::string_view text) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Measured before anything is recorded, so a failed measurement leaves both the record and the
  // position unchanged.
  Result<int64_t> height = TextHeight(text);
  if (!height.ok())
    return height.error();
  // The text goes last and unescaped, so it may hold blanks itself: "a b" printed at 0, 240
  // becomes "print 0 240 a b".
  drawing_.push_back("print " + std::to_string(current_x_) + " " + std::to_string(current_y_) +
                     " " + std::string(text));
  ContentChanged();
  current_x_ = 0;
  current_y_ += *height;
  return Ok();
}

Status PictureBox::Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  drawing_.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                     std::to_string(x2) + " " + std::to_string(y2));
  ContentChanged();
  // The end point becomes the current position, so a Print after Line(0, 0, 100, 50) starts at
  // 100, 50.
  current_x_ = x2;
  current_y_ = y2;
  return Ok();
}

Status PictureBox::Refresh() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // The record is not cleared here: a handler that draws without calling Cls adds to what is
  // already there.
  Fire(on_paint);
  return Ok();
}

void PictureBox::OnLoaded() {}

desktop::WindowContent PictureBox::Content() const {
  desktop::WindowContent content;
  content.kind = desktop::kContentDrawing;
  content.drawing = drawing_;
  return content;
}

Timer::Timer(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kTimer, std::move(name), index, container) {
  RegisterCommon(false, false);
  properties_.Add(
      "Interval", [this] { return std::to_string(interval_); },
      [this](std::string_view value) -> Status {
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        return SetInterval(*parsed);
      });
}

Status Timer::SetInterval(int64_t interval_ms) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Both ends are allowed, and a rejected value leaves the old interval and a running timer alone.
  // Zero is valid and stops the timer, because Arm returns early on it.
  if (interval_ms < 0 || interval_ms > 65535)
    return FormsRtError(kErrInvalidPropertyValue);
  interval_ = interval_ms;
  Arm();
  return Ok();
}

void Timer::Disarm() {
  if (armed_ && form().hwnd() != nullptr)
    KillTimer(form().hwnd(), timer_id_);
  armed_ = false;
}

void Timer::Arm() {
  // Stopping first means each early return below leaves the timer off, and a restart begins a full
  // new interval.
  Disarm();
  if (!form().loaded() || form().hwnd() == nullptr || !enabled() || interval_ == 0)
    return;
  if (timer_id_ == 0) {
    // Identifiers above the control identifiers of the form, one per timer.
    static UINT_PTR next_id = 0x7000;
    timer_id_ = ++next_id;
  }
  // With no callback, Windows posts WM_TIMER to the form's window. The cast loses nothing, as
  // SetInterval keeps the value within 65535.
  armed_ = SetTimer(form().hwnd(), timer_id_, static_cast<UINT>(interval_), nullptr) != 0;
}

void Timer::Tick() {
  // The armed_ test drops a WM_TIMER that was already queued when KillTimer ran, since KillTimer
  // does not remove posted messages.
  if (ticking_ || !armed_)
    return;  // its previous event is still running (a modal form inside it)
  ticking_ = true;
  Fire(on_timer);
  ticking_ = false;
}

}  // namespace nb::forms
