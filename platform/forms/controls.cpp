// Labels, panels, buttons, text boxes, check boxes, option buttons and frames.
#include "platform/forms/controls.h"

#include "platform/dde/text_box_link.h"
#include "platform/forms/form.h"

namespace nb::forms {
namespace {

Status InvalidValue() {
  return FormsRtError(kErrInvalidPropertyValue);
}

// Text that does not parse returns its error and apply is not called. apply is held by value,
// since the table keeps the setter after the constructor that made it has returned.
template <typename Apply>
PropertyTable::Setter NumberSetter(Apply apply) {
  return [apply](std::string_view value) -> Status {
    Result<int64_t> parsed = ParseNumber(value);
    if (!parsed.ok())
      return parsed.error();
    return apply(*parsed);
  };
}

template <typename Apply>
PropertyTable::Setter BoolSetter(Apply apply) {
  return [apply](std::string_view value) -> Status {
    Result<bool> parsed = ParseBool(value);
    if (!parsed.ok())
      return parsed.error();
    return apply(*parsed);
  };
}

}  // namespace

// ---- labels and panels ----

Label::Label(Form* form, std::string name, int index, Control* container)
    : Label(form, ControlKind::kLabel, std::move(name), index, container) {}

Label::Label(Form* form, ControlKind kind, std::string name, int index, Control* container)
    : Control(form, kind, std::move(name), index, container) {
  Register();
}

void Label::Register() {
  RegisterCommon(true);
  properties_.Add(
      "Alignment", [this] { return std::to_string(alignment_); },
      NumberSetter([this](int64_t value) { return SetAlignment(value); }));
  properties_.Add(
      "AutoSize", [this] { return FormatBool(auto_size_); },
      BoolSetter([this](bool value) { return SetAutoSize(value); }));
}

uint32_t Label::window_style() const {
  switch (alignment_) {
    case kAlignRight:
      return 0x0002;  // SS_RIGHT
    case kAlignCenter:
      return 0x0001;  // SS_CENTER
    default:
      return 0x0000;  // SS_LEFT
  }
}

Status Label::SetAlignment(int64_t alignment) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Takes kAlignLeft as the lowest value and kAlignCenter as the highest, so the constants must
  // keep that order. window_style() turns the stored number into SS_ bits, so it is set before
  // SyncStyle.
  if (alignment < kAlignLeft || alignment > kAlignCenter)
    return InvalidValue();
  alignment_ = static_cast<int>(alignment);
  SyncStyle();
  return Ok();
}

// Switching it on fits the label at once; switching it off leaves the current size. When the fit
// fails the error is returned, yet auto_size_ stays true and a later caption change tries again.
Status Label::SetAutoSize(bool auto_size) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  auto_size_ = auto_size;
  if (!auto_size_)
    return Ok();
  return Fit();
}

// Both measures are taken before Move, so a failure of either leaves the size as it was. The top
// left corner stays in place.
Status Label::Fit() {
  Result<int64_t> width = TextWidth(caption_);
  if (!width.ok())
    return width.error();
  Result<int64_t> height = TextHeight(caption_);
  if (!height.ok())
    return height.error();
  return Move(left(), top(), *width, *height);
}

// Also reached from Control::SetFont, so a new font refits the label too.
void Label::OnCaptionChanged() {
  if (auto_size_) {
    // Without fonts the label keeps its size; the caption is set all the same.
    Status fitted = Fit();
    (void)fitted.ok();
  }
}

Panel::Panel(Form* form, std::string name, int index, Control* container)
    : Label(form, ControlKind::kPanel, std::move(name), index, container) {}

// ---- buttons ----

CommandButton::CommandButton(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kCommandButton, std::move(name), index, container) {
  RegisterCommon(true);
  properties_.Add(
      "Default", [this] { return FormatBool(default_); },
      BoolSetter([this](bool value) { return SetDefault(value); }));
  properties_.Add(
      "Cancel", [this] { return FormatBool(cancel_); },
      BoolSetter([this](bool value) { return SetCancel(value); }));
}

uint32_t CommandButton::window_style() const {
  return default_ ? 0x0001 : 0x0000;  // BS_DEFPUSHBUTTON, BS_PUSHBUTTON
}

Status CommandButton::SetDefault(bool is_default) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Stored before SyncStyle, because window_style() reads it to choose the BS_ bit. SetCancel has
  // no such step, as no style bit depends on cancel_.
  default_ = is_default;
  form().SetDefaultButton(this, is_default);
  SyncStyle();
  return Ok();
}

Status CommandButton::SetCancel(bool is_cancel) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  cancel_ = is_cancel;
  form().SetCancelButton(this, is_cancel);
  return Ok();
}

void CommandButton::Press() {
  Fire(on_click);
}

bool CommandButton::OnChar(char c) {
  if (c != ' ')
    return false;
  Press();
  return true;
}

// ---- text boxes ----

TextBox::TextBox(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kTextBox, std::move(name), index, container) {
  RegisterCommon(false);
  properties_.Add(
      "Text", [this] { return text_; }, [this](std::string_view value) { return SetText(value); });
  properties_.Add(
      "MultiLine", [this] { return FormatBool(multi_line_); },
      BoolSetter([this](bool value) -> Status {
        if (Status usable = CheckUsable(); !usable.ok())
          return usable;
        // CreateWindowIn reads MultiLine through window_style(), so it has to be settled before
        // the window is made; while there is one, a change is refused.
        if (hwnd() != nullptr)
          return FormsRtError(kErrReadOnlyAtRunTime);
        multi_line_ = value;
        return Ok();
      }));
  properties_.Add(
      "SelStart", [this] { return std::to_string(sel_start_); },
      NumberSetter([this](int64_t value) { return SetSelStart(value); }));
  properties_.Add(
      "SelLength", [this] { return std::to_string(sel_length_); },
      NumberSetter([this](int64_t value) { return SetSelLength(value); }));
  properties_.Add(
      "SelText", [this] { return sel_text(); },
      [this](std::string_view value) { return SetSelText(value); });
  properties_.Add(
      "MaxLength", [this] { return std::to_string(max_length_); },
      NumberSetter([this](int64_t value) -> Status {
        if (Status usable = CheckUsable(); !usable.ok())
          return usable;
        if (value < 0 || value > INT32_MAX)
          return InvalidValue();
        // The limit takes effect at the next change of the text; what is already in the box is not
        // cut here. 0 means no limit, as AssignText and ReplaceSelection both ask for max_length_
        // > 0.
        max_length_ = value;
        return Ok();
      }));
  properties_.Add(
      "PasswordChar", [this] { return password_char_; },
      [this](std::string_view value) { return SetPasswordChar(value); });
  RegisterLinkProperties();
}

uint32_t TextBox::window_style() const {
  const uint32_t multi_line = multi_line_ ? 0x0004 : 0x0000;           // ES_MULTILINE
  const uint32_t password = password_char_.empty() ? 0x0000 : 0x0020;  // ES_PASSWORD
  return multi_line | password;
}

// Keeps the real text out of the window when a mask is set: "abc" with the mask "*" gives "***".
// Only the length shows, while Text and the selection still work on text_.
std::string TextBox::window_text() const {
  if (password_char_.empty())
    return text_;
  return std::string(text_.size(), password_char_.front());
}

Status TextBox::SetPasswordChar(std::string_view mask) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (mask.size() > 1)
    return InvalidValue();
  // Stored first, because window_style() and window_text() both read it. An empty mask clears the
  // ES_PASSWORD bit and puts the plain text back in the window.
  password_char_ = std::string(mask);
  SyncStyle();
  SyncText();
  return Ok();
}

Status TextBox::SetText(std::string_view text) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Text equal to the present one fires no Change, so a handler that writes the same value back
  // does not call itself again.
  if (text == text_)
    return Ok();
  AssignText(text);
  return Ok();
}

// Brings text, caret and window in line before the event, since the handler may read them or set
// the text again. A limit of 4 cuts "abcdef" to "abcd". The caret is clamped after the cut: an old
// caret at 5 lands on 2 when the new text is "hi".
void TextBox::AssignText(std::string_view text) {
  text_ = std::string(text);
  if (max_length_ > 0 && static_cast<int64_t>(text_.size()) > max_length_)
    text_.resize(static_cast<std::size_t>(max_length_));
  sel_start_ = std::min<int64_t>(sel_start_, static_cast<int64_t>(text_.size()));
  sel_length_ = 0;
  SyncText();
  Fire(on_change);
}

void TextBox::OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != wnd::kNbWmSetTextPosted)
    return;
  const char* text = reinterpret_cast<const char*>(lParam);
  Status set = SetText(text != nullptr ? text : "");
  (void)set.ok();
}

Status TextBox::SetSelStart(int64_t start) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (start < 0)
    return InvalidValue();
  sel_start_ = std::min<int64_t>(start, static_cast<int64_t>(text_.size()));
  sel_length_ = 0;
  return Ok();
}

Status TextBox::SetSelLength(int64_t length) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (length < 0)
    return InvalidValue();
  // Clamped to what follows the caret: with 5 characters and SelStart at 3, a length of 10 becomes
  // 2. SelStart resets the length, so it must be set first.
  sel_length_ = std::min<int64_t>(length, static_cast<int64_t>(text_.size()) - sel_start_);
  return Ok();
}

// Relies on sel_start_ lying between 0 and the text's size, which the setters and AssignText keep;
// substr throws when the start is past the end.
std::string TextBox::sel_text() const {
  return text_.substr(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_length_));
}

Status TextBox::SetSelText(std::string_view text) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  ReplaceSelection(text);
  return Ok();
}

// Works on a copy, so that SetText still sees a difference and fires Change. With "hello", start 1
// and length 3, putting in "a" gives "hao" and the caret 1 + 1 = 2. Text over the limit is refused
// whole and the selection kept, where AssignText would cut it.
void TextBox::ReplaceSelection(std::string_view with) {
  std::string text = text_;
  const auto start = static_cast<std::size_t>(sel_start_);
  text.replace(start, static_cast<std::size_t>(sel_length_), with);
  if (max_length_ > 0 && static_cast<int64_t>(text.size()) > max_length_)
    return;  // the key is refused, as a full box refuses it
  const int64_t caret = sel_start_ + static_cast<int64_t>(with.size());
  Status changed = SetText(text);
  (void)changed.ok();  // the form is loaded: keys reach it only then
  // The Change handler may have set a shorter text meanwhile, so the caret is clamped against
  // text_ as it stands now.
  sel_start_ = std::min<int64_t>(caret, static_cast<int64_t>(text_.size()));
  sel_length_ = 0;
}

bool TextBox::OnKeyDown(int vk) {
  const auto size = static_cast<int64_t>(text_.size());
  switch (vk) {
    case VK_LEFT:
      sel_start_ = std::max<int64_t>(0, sel_start_ - 1);
      sel_length_ = 0;
      return true;
    case VK_RIGHT:
      // Counts from the end of the selection, not its start: start 2 and length 3 lead to 6 if the
      // text is that long.
      sel_start_ = std::min<int64_t>(size, sel_start_ + sel_length_ + 1);
      sel_length_ = 0;
      return true;
    case VK_HOME:
      sel_start_ = 0;
      sel_length_ = 0;
      return true;
    case VK_END:
      sel_start_ = size;
      sel_length_ = 0;
      return true;
    case VK_DELETE:
      // With no selection, the character after the caret is selected and then removed. At the end
      // of the text nothing is selected, the text comes out equal and no Change fires.
      if (sel_length_ == 0 && sel_start_ < size)
        sel_length_ = 1;
      ReplaceSelection("");
      return true;
    default:
      return false;
  }
}

bool TextBox::OnChar(char c) {
  if (c == '\b') {
    // With no selection, the character before the caret is selected: "abc" with the caret at 2
    // becomes start 1, length 1, then "ac" with the caret at 1.
    if (sel_length_ == 0 && sel_start_ > 0) {
      --sel_start_;
      sel_length_ = 1;
    }
    ReplaceSelection("");
    return true;
  }
  if (c == '\r') {
    ReplaceSelection("\r\n");
    return true;
  }
  // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and be taken
  // for control characters.
  if (static_cast<unsigned char>(c) < 0x20)
    return false;
  ReplaceSelection(std::string_view(&c, 1));
  return true;
}

// ---- check boxes and option buttons ----

CheckBox::CheckBox(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kCheckBox, std::move(name), index, container) {
  RegisterCommon(true);
  properties_.Add(
      "Value", [this] { return std::to_string(value_); },
      NumberSetter([this](int64_t value) { return SetValue(value); }));
}

Status CheckBox::SetValue(int64_t value) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (value < 0 || value > 2)
    return InvalidValue();
  // Only a real change fires Click, whether it comes from code, automation or the keyboard, since
  // all of them pass through here.
  if (value == value_)
    return Ok();
  value_ = static_cast<int>(value);
  ContentChanged();
  Fire(on_click);
  return Ok();
}

desktop::WindowContent CheckBox::Content() const {
  desktop::WindowContent content;
  content.kind = desktop::kContentCheck;
  content.value = value_;
  return content;
}

void CheckBox::OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != BM_SETCHECK)
    return;
  Status set = SetValue(static_cast<int64_t>(std::min<WPARAM>(wParam, 3)));  // 3 and up: refused
  (void)set.ok();
}

void CheckBox::Press() {
  // 1 goes to 0, and both 0 and 2 go to 1. SetValue fires the click, so it is not fired here.
  Status toggled = SetValue(value_ == 1 ? 0 : 1);
  (void)toggled.ok();
}

bool CheckBox::OnChar(char c) {
  if (c != ' ')
    return false;
  Press();
  return true;
}

OptionButton::OptionButton(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kOptionButton, std::move(name), index, container) {
  RegisterCommon(true);
  properties_.Add(
      "Value", [this] { return FormatBool(value_); },
      BoolSetter([this](bool value) { return SetValue(value); }));
}

Status OptionButton::SetValue(bool value) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Clearing an option fires no Click and may leave its group with none chosen.
  if (!value) {
    if (value_)
      ContentChanged();
    value_ = false;
    return Ok();
  }
  // One option per container: choosing this one clears its siblings.
  for (const auto& control : form().controls()) {
    auto* other = dynamic_cast<OptionButton*>(control.get());
    // Options with the same container form one group; those directly on the form have a null
    // container and so share one too. Siblings are cleared before the click fires, so the handler
    // finds a single option chosen, and they fire no event themselves.
    if (other != nullptr && other != this && other->container() == container()) {
      if (other->value_)
        other->ContentChanged();
      other->value_ = false;
    }
  }
  if (value_)
    return Ok();
  value_ = true;
  ContentChanged();
  Fire(on_click);
  return Ok();
}

desktop::WindowContent OptionButton::Content() const {
  desktop::WindowContent content;
  content.kind = desktop::kContentCheck;
  content.value = value_ ? 1 : 0;
  return content;
}

void OptionButton::OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != BM_SETCHECK)
    return;
  Status set = SetValue(wParam != 0);
  (void)set.ok();
}

void OptionButton::Press() {
  // A press can only choose: on an option already chosen, SetValue returns before the click.
  Status chosen = SetValue(true);
  (void)chosen.ok();
}

bool OptionButton::OnChar(char c) {
  if (c != ' ')
    return false;
  Press();
  return true;
}

// A frame adds no property of its own, but its visible and enabled flags count for the controls
// inside it, through the walk in CanFocusNow.
Frame::Frame(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kFrame, std::move(name), index, container) {
  RegisterCommon(true);
}

}  // namespace nb::forms
