// The control base: common properties, their windows on the desktop, and the window procedure
// that hands focus changes, clicks and keys to the form.
#include "platform/forms/control.h"

#include <cmath>
#include <cstdio>

#include "platform/base/ansi.h"
#include "platform/desktop/content_client.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/text/font_choice.h"

namespace nb::forms {
namespace {

// Largest coordinate in twips, taken on both sides of zero, so INT32_MIN itself is refused. Values
// kept inside it also fit an int once TwipsToPixels has divided them.
constexpr int64_t kMaxCoordinate = INT32_MAX;

Status InvalidValue() {
  return FormsRtError(kErrInvalidPropertyValue);
}

std::string Number(int64_t value) {
  return std::to_string(value);
}

}  // namespace

std::string_view KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kForm:
      return "Form";
    case ControlKind::kLabel:
      return "Label";
    case ControlKind::kPanel:
      return "Panel";
    case ControlKind::kCommandButton:
      return "CommandButton";
    case ControlKind::kTextBox:
      return "TextBox";
    case ControlKind::kCheckBox:
      return "CheckBox";
    case ControlKind::kOptionButton:
      return "OptionButton";
    case ControlKind::kFrame:
      return "Frame";
    case ControlKind::kListBox:
      return "ListBox";
    case ControlKind::kComboBox:
      return "ComboBox";
    case ControlKind::kPictureBox:
      return "PictureBox";
    case ControlKind::kTimer:
      return "Timer";
    case ControlKind::kFileListBox:
      return "FileListBox";
    case ControlKind::kDirListBox:
      return "DirListBox";
    case ControlKind::kDriveListBox:
      return "DriveListBox";
    case ControlKind::kMenu:
      return "Menu";
    case ControlKind::kCommonDialog:
      return "CommonDialog";
  }
  return "Control";
}

// Looks for a single "&" and stops one short of the end, so a trailing "&" names no letter. A
// doubled "&" is stepped over as a pair: in "Save && E&xit" the indexes 5 and 6 are skipped and
// the "&" at 9 gives 'x'.
char MnemonicOf(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&')
      continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return AsciiLower(caption[i + 1]);
  }
  return 0;
}

// Adds half a pixel before dividing, and mirrors negative values because integer division
// truncates toward zero. With half at 7, 7 twips give 0 and 8 give 1; -8 gives -1, where (-8 + 7)
// / 15 would give 0.
int TwipsToPixels(int64_t twips) {
  const int64_t half = kTwipsPerPixel / 2;
  const int64_t pixels =
      twips >= 0 ? (twips + half) / kTwipsPerPixel : -((-twips + half) / kTwipsPerPixel);
  return static_cast<int>(pixels);
}

Control::Control(Form* form, ControlKind kind, std::string name, int index, Control* container)
    : form_(form), kind_(kind), name_(std::move(name)), index_(index), container_(container) {
  if (form_ != nullptr && kind != ControlKind::kForm) {
    font_name_ = form_->font_name_;
    font_size_ = form_->font_size_;
    font_bold_ = form_->font_bold_;
  }
}

Control::~Control() = default;

std::string Control::key() const {
  return index_ < 0 ? name_ : name_ + "(" + std::to_string(index_) + ")";
}

// Tests unloaded(), not loaded(): a form that has not been loaded yet passes, so properties can be
// set while it is being declared. Fire asks for loaded() instead, so the same setters run no event
// handler at that stage.
Status Control::CheckUsable() const {
  if (form_->unloaded())
    return FormsRtError(kErrObjectUnloaded);
  return Ok();
}

Result<std::string> Control::Get(std::string_view property) const {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable.error();
  return properties_.Get(property);
}

Status Control::Set(std::string_view property, std::string_view value) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  return properties_.Set(property, value);
}

void Control::Fire(const std::function<void()>& event) const {
  if (event && form_->loaded())
    event();
}

// Without a window there is nothing to do, as CreateWindowIn reads window_text() itself. That
// method, not caption_, decides what is shown: a text box gives its text or mask.
void Control::SyncText() {
  if (hwnd_ != nullptr)
    SetWindowTextA(hwnd_, window_text().c_str());
}

// A burst of changes posts one message: the flag stays set until ControlWindowProc takes it, and
// calls in between return at once. When the post fails the flag stays false and the content is
// published directly, so the change is not lost.
void Control::ContentChanged() {
  if (hwnd_ == nullptr || content_posted_)
    return;
  content_posted_ = PostMessageA(hwnd_, wnd::kNbWmPublishContent, 0, 0) != 0;
  if (!content_posted_)
    PublishContentNow();
}

void Control::PublishContentNow() {
  if (hwnd_ == nullptr)
    return;
  desktop::WindowContent content = Content();
  if (content.kind == desktop::kContentNone)
    return;
  content.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd_));
  // Best effort: a desktop that refuses or is gone leaves the program running as it was.
  Status published = desktop::PublishContent(content);
  (void)published.ok();
}

void Control::SyncRect() {
  if (hwnd_ != nullptr)
    MoveWindow(hwnd_, TwipsToPixels(left_), TwipsToPixels(top_), TwipsToPixels(width_),
               TwipsToPixels(height_), TRUE);
}

// The low 16 bits of a style belong to the window class, the high 16 to the WS_ flags. Replacing
// only the low half keeps the visible, disabled and tab-stop bits: 0x50010001 with window_style()
// at 0 becomes 0x50010000.
void Control::SyncStyle() {
  if (hwnd_ == nullptr)
    return;
  const auto style = static_cast<uint32_t>(GetWindowLongA(hwnd_, GWL_STYLE));
  const uint32_t kind_bits = 0x0000FFFFu;
  const uint32_t wanted = (style & ~kind_bits) | (window_style() & kind_bits);
  if (wanted != style)
    SetWindowLongA(hwnd_, GWL_STYLE, static_cast<LONG>(wanted));
}

Status Control::SetCaption(std::string_view caption) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Stored before the two calls because both read it: SyncText through window_text(), and a
  // label's OnCaptionChanged when it measures the text.
  caption_ = std::string(caption);
  SyncText();
  OnCaptionChanged();
  return Ok();
}

Status Control::SetTag(std::string_view tag) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  tag_ = std::string(tag);
  return Ok();
}

Status Control::SetEnabled(bool enabled) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  enabled_ = enabled;
  if (hwnd_ != nullptr)
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  OnEnabledChanged();
  return Ok();
}

Status Control::SetVisible(bool visible) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  visible_ = visible;
  if (hwnd_ != nullptr)
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  return Ok();
}

// All four values are checked before the first is stored, so a refused move leaves the old
// rectangle whole.
Status Control::Move(int64_t left, int64_t top, int64_t width, int64_t height) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (width < 0 || height < 0)
    return InvalidValue();
  for (int64_t value : {left, top, width, height}) {
    if (value > kMaxCoordinate || value < -kMaxCoordinate)
      return InvalidValue();
  }
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  SyncRect();
  return Ok();
}

int Control::tab_index() const {
  return form_->TabIndexOf(this);
}

Status Control::SetTabIndex(int64_t position) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Checked before the cast below, which would turn a negative number into a huge std::size_t. The
  // upper limit does not depend on how many controls the form has.
  if (position < 0 || position > 32767)
    return InvalidValue();
  form_->MoveInTabOrder(this, static_cast<std::size_t>(position));
  return Ok();
}

Status Control::SetFont(std::string_view name, double size, bool bold) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // The font is resolved only to prove that it can be; the result is dropped and the name is kept
  // as given. Whatever the reason for a failure, the caller sees kErrInvalidPropertyValue and the
  // old font stays.
  Result<text::SizedFont> font = text::ResolveFont(name, size, bold);
  if (!font.ok())
    return InvalidValue();
  font_name_ = std::string(name);
  font_size_ = size;
  font_bold_ = bold;
  // The caption is the same but its measure may not be, so a label that sizes itself must fit
  // again.
  OnCaptionChanged();
  return Ok();
}

// Resolves the font anew on each call, so no stored font has to follow SetFont. It needs the
// form's application for the metrics but no window; a form without an application gives
// kErrInvalidCall.
Result<int64_t> Control::TextWidth(std::string_view text) const {
  Result<text::SizedFont> font = text::ResolveFont(font_name_, font_size_, font_bold_);
  if (!font.ok())
    return font.error();
  if (form_->app() == nullptr)
    return FormsRtError(kErrInvalidCall);
  Result<text::FontMetrics*> fonts = form_->app()->Fonts();
  if (!fonts.ok())
    return fonts.error();
  return (*fonts)->TextWidth(*font, text);
}

Result<int64_t> Control::TextHeight(std::string_view text) const {
  Result<text::SizedFont> font = text::ResolveFont(font_name_, font_size_, font_bold_);
  if (!font.ok())
    return font.error();
  if (form_->app() == nullptr)
    return FormsRtError(kErrInvalidCall);
  Result<text::FontMetrics*> fonts = form_->app()->Fonts();
  if (!fonts.ok())
    return fonts.error();
  return (*fonts)->TextHeight(*font, text);
}

bool Control::CanFocusNow() const {
  if (!takes_focus() || !form_->loaded())
    return false;
  // The walk begins at the control itself and ends with its outermost container. The form is not
  // in this chain, as its direct controls have a null container, which is why SetFocus asks for
  // the form's visibility separately.
  for (const Control* at = this; at != nullptr; at = at->container_) {
    if (!at->visible_ || !at->enabled_)
      return false;
  }
  return hwnd_ != nullptr;
}

// The form goes by its own window and visible flag; other controls must pass CanFocusNow. The
// focus is given with ::SetFocus because the plain name would call this method again.
Status Control::SetFocus() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (kind_ == ControlKind::kForm) {
    if (hwnd_ == nullptr || !visible_)
      return FormsRtError(kErrInvalidCall);
    ::SetFocus(hwnd_);
    return Ok();
  }
  if (!CanFocusNow() || !form_->visible())
    return FormsRtError(kErrInvalidCall);
  ::SetFocus(hwnd_);
  return Ok();
}

void Control::Press() {
  Fire(on_click);
}

Status Control::CreateWindowIn(HWND parent, int control_id) {
  if (!has_window())
    return Ok();
  // WS_VISIBLE is not set here: the window is made hidden and shown at the end, once its procedure
  // and content are in place.
  uint32_t style = WS_CHILD | window_style();
  if (!enabled_)
    style |= WS_DISABLED;
  if (takes_focus() && tab_stop_)
    style |= WS_TABSTOP;
  const HWND hwnd =
      CreateWindowExA(0, window_class(), window_text().c_str(), style, TwipsToPixels(left_),
                      TwipsToPixels(top_), TwipsToPixels(width_), TwipsToPixels(height_), parent,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(control_id)), nullptr, nullptr);
  if (hwnd == nullptr) {
    return RtError{kErrInvalidCall, "The desktop refused the window of " + key() + " (error " +
                                        std::to_string(GetLastError()) + ")"};
  }
  // The control's address goes in before the procedure, so ControlWindowProc can find it from its
  // first message. Until hwnd_ is set as well, the procedure passes messages to DefWindowProcA,
  // because it compares the two handles.
  SetWindowLongPtrA(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc));
  hwnd_ = hwnd;
  PublishContentNow();
  if (visible_)
    ShowWindow(hwnd, SW_SHOWNA);
  return Ok();
}

// Must be called from the constructor body of a class that already has its takes_focus(): during
// construction a virtual call reaches no further than the class being built, so Control's own
// constructor would not see the kind's answer. The accessors capture this, which holds because a
// control cannot be copied and owns its table.
void Control::RegisterCommon(bool with_caption, bool with_geometry) {
  properties_.Add("Name", [this] { return name_; });
  if (index_ >= 0)
    properties_.Add("Index", [this] { return Number(index_); });
  if (with_caption) {
    properties_.Add(
        "Caption", [this] { return caption_; },
        [this](std::string_view value) { return SetCaption(value); });
  }
  properties_.Add(
      "Tag", [this] { return tag_; }, [this](std::string_view value) { return SetTag(value); });
  properties_.Add(
      "Enabled", [this] { return FormatBool(enabled_); },
      [this](std::string_view value) -> Status {
        Result<bool> parsed = ParseBool(value);
        if (!parsed.ok())
          return parsed.error();
        return SetEnabled(*parsed);
      });
  if (!with_geometry)
    return;
  properties_.Add(
      "Visible", [this] { return FormatBool(visible_); },
      [this](std::string_view value) -> Status {
        Result<bool> parsed = ParseBool(value);
        if (!parsed.ok())
          return parsed.error();
        return SetVisible(*parsed);
      });
  struct Edge {
    const char* name;
    int64_t Control::*member;
  };
  for (const Edge edge : {Edge{"Left", &Control::left_}, Edge{"Top", &Control::top_},
                          Edge{"Width", &Control::width_}, Edge{"Height", &Control::height_}}) {
    const auto member = edge.member;
    properties_.Add(
        edge.name, [this, member] { return Number(this->*member); },
        [this, member](std::string_view value) -> Status {
          Result<int64_t> parsed = ParseNumber(value);
          if (!parsed.ok())
            return parsed.error();
          // Move takes all four values, so the current ones are collected and the one this
          // property stands for is replaced. Setting Left to 600 on a new control calls Move(600,
          // 0, 1215, 375), which brings the range checks and the window update with it.
          int64_t place[4] = {left_, top_, width_, height_};
          const int64_t Control::*members[4] = {&Control::left_, &Control::top_, &Control::width_,
                                                &Control::height_};
          for (int i = 0; i < 4; ++i) {
            if (members[i] == member)
              place[i] = *parsed;
          }
          return Move(place[0], place[1], place[2], place[3]);
        });
  }
  properties_.Add(
      "FontName", [this] { return font_name_; },
      [this](std::string_view value) { return SetFont(value, font_size_, font_bold_); });
  properties_.Add(
      "FontSize",
      [this] {
        char text[32];
        std::snprintf(text, sizeof text, "%g", font_size_);
        return std::string(text);
      },
      [this](std::string_view value) -> Status {
        // strtod needs a terminated string, which a string_view does not promise, so the text is
        // copied. All of it must be consumed: "12pt" stops at 'p' and is refused, as are empty
        // text, infinities and NaN.
        const std::string copy(value);
        char* end = nullptr;
        const double size = std::strtod(copy.c_str(), &end);
        if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(size))
          return FormsRtError(kErrTypeMismatch);
        return SetFont(font_name_, size, font_bold_);
      });
  properties_.Add(
      "FontBold", [this] { return FormatBool(font_bold_); },
      [this](std::string_view value) -> Status {
        Result<bool> parsed = ParseBool(value);
        if (!parsed.ok())
          return parsed.error();
        return SetFont(font_name_, font_size_, *parsed);
      });
  if (kind_ == ControlKind::kForm)
    return;
  properties_.Add(
      "TabIndex", [this] { return Number(tab_index()); },
      [this](std::string_view value) -> Status {
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        return SetTabIndex(*parsed);
      });
  if (takes_focus()) {
    properties_.Add(
        "TabStop", [this] { return FormatBool(tab_stop_); },
        [this](std::string_view value) -> Status {
          if (Status usable = CheckUsable(); !usable.ok())
            return usable;
          Result<bool> parsed = ParseBool(value);
          if (!parsed.ok())
            return parsed.error();
          tab_stop_ = *parsed;
          return Ok();
        });
  }
}

namespace {

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
         message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

}  // namespace

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer is null until CreateWindowIn stores it, and after ForgetWindow the handles no
  // longer match. Both cases get default handling, so no control code runs for a window the
  // control does not hold.
  auto* control = reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
  if (control == nullptr || control->hwnd_ != hwnd)
    return DefWindowProcA(hwnd, message, wParam, lParam);
  Form& form = control->form();
  switch (message) {
    case WM_SETFOCUS:
      form.OnFocusChanged(control, true);
      return 0;
    case WM_KILLFOCUS:
      form.OnFocusChanged(control, false);
      return 0;
    case BM_CLICK:
      if (control->CanFocusNow())
        control->Press();
      return 0;
    case WM_LBUTTONDBLCLK:  // as automation posts it (the mouse is not modelled)
      if (control->enabled())
        control->Fire(control->on_dbl_click);
      return 0;
    case WM_COMMAND:
      // A frame passes its children's commands to the form.
      return SendMessageA(form.hwnd(), message, wParam, lParam);
    case wnd::kNbWmPublishContent:
      // Cleared before publishing, so a change made from here on posts a new message and is not
      // taken for one already waiting.
      control->content_posted_ = false;
      control->PublishContentNow();
      return 0;
    case wnd::kNbWmSetTextPosted:
    case LB_SETCURSEL:
    case CB_SETCURSEL:
    case BM_SETCHECK:
      if (control->CanFocusNow())
        control->OnAutomation(message, wParam, lParam);
      return 0;
    default:
      break;
  }
  // HandleKey takes a whole MSG, so one is built with time and position at zero. A key it does not
  // handle goes on to the default procedure.
  if (IsKeyMessage(message)) {
    const MSG msg{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
    if (form.HandleKey(control, msg))
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace nb::forms
