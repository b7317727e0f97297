// A control of a form: a window of the desktop with a standard class, its properties registered
// by name (property_table.h) and its events as callback members. The control keeps the value
// of every property itself; while its form is loaded each change is also made to the window
// (caption, enabled, visible, rectangle in pixels), so the desktop's record and automation see
// what the program sees. What a control shows beyond that (a list's items and selection, a
// check state, a drawing) is published to the desktop's content record (content_client.h):
// at once when its window is made, then once per burst of changes, when the process next
// dispatches its messages (a kNbWmPublishContent it posts itself).
//
// Automation acts on a control in this process, as a person would, and its events fire: text
// (kNbWmSetTextPosted: TextBox, ComboBox; Change), a list's selection (LB_SETCURSEL,
// CB_SETCURSEL with the index; Click), a check state (BM_SETCHECK; Click), a menu item
// (WM_COMMAND with its identifier, to the form). Controls that are hidden or disabled, or cannot
// take the focus, are left alone.
//
// Life: a control is declared on a form that is not loaded yet (Form::Add) and its properties
// set; Form::Load makes the windows. After the form is unloaded every property read or write
// and every method fails with 364 (object was unloaded) until the form is loaded again.
// Geometry is in twips (15 a pixel), relative to the container (the form's client area or a
// frame); the window's rectangle is the same rounded to whole pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/desktop/protocol.h"
#include "platform/forms/property_table.h"
#include "platform/win32/win32.h"

namespace nb::forms {

class Form;

inline constexpr int kTwipsPerPixel = 15;

enum class ControlKind {
  kForm,
  kLabel,
  kPanel,
  kCommandButton,
  kTextBox,
  kCheckBox,
  kOptionButton,
  kFrame,
  kListBox,
  kComboBox,
  kPictureBox,
  kTimer,
  kFileListBox,
  kDirListBox,
  kDriveListBox,
  kMenu,
  kCommonDialog,
};

// The kind's name as forms declare it ("CommandButton", "TextBox", ...).
std::string_view KindName(ControlKind kind);

class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  int index() const { return index_; }  // -1: not in a control array
  std::string key() const;              // "cmdOK", "lblDir(2)"
  ControlKind kind() const { return kind_; }
  Form& form() const { return *form_; }
  // The frame or picture box holding it; nullptr for the form and its direct controls.
  Control* container() const { return container_; }
  // The window while the form is loaded; nullptr otherwise and for timers.
  HWND hwnd() const { return hwnd_; }

  // Any property by name, as text.
  Result<std::string> Get(std::string_view property) const;
  Status Set(std::string_view property, std::string_view value);
  const PropertyTable& properties() const { return properties_; }

  const std::string& caption() const { return caption_; }
  Status SetCaption(std::string_view caption);
  const std::string& tag() const { return tag_; }
  Status SetTag(std::string_view tag);
  bool enabled() const { return enabled_; }
  Status SetEnabled(bool enabled);
  bool visible() const { return visible_; }
  virtual Status SetVisible(bool visible);
  int64_t left() const { return left_; }
  int64_t top() const { return top_; }
  int64_t width() const { return width_; }
  int64_t height() const { return height_; }
  // Width and height must not be negative (380); all four within the 32-bit range (380).
  Status Move(int64_t left, int64_t top, int64_t width, int64_t height);
  int tab_index() const;
  // Moves the control to that place in the form's tab order, the others shifting up or down
  // (380 below 0; a number past the end puts it last).
  Status SetTabIndex(int64_t position);
  bool tab_stop() const { return tab_stop_; }

  // Font (the form's when the control was declared).
  const std::string& font_name() const { return font_name_; }
  double font_size() const { return font_size_; }
  bool font_bold() const { return font_bold_; }
  // Text width and height in twips in the control's font (platform/text).
  Result<int64_t> TextWidth(std::string_view text) const;
  Result<int64_t> TextHeight(std::string_view text) const;

  // Gives the control the focus; 5 when it is hidden or disabled or cannot take the focus.
  Status SetFocus();
  // Whether it can have the focus now: a kind that takes it, visible and enabled, in visible
  // and enabled containers.
  bool CanFocusNow() const;

  // The control acts as if clicked (buttons press, check boxes toggle, options select).
  virtual void Press();

  std::function<void()> on_click;
  std::function<void()> on_dbl_click;
  std::function<void()> on_got_focus;
  std::function<void()> on_lost_focus;
  // The character typed; setting it to 0 swallows the key.
  std::function<void(int& key_ascii)> on_key_press;

 protected:
  Control(Form* form, ControlKind kind, std::string name, int index, Control* container);

  // The window: its class and the style bits of its kind.
  virtual const char* window_class() const = 0;
  virtual uint32_t window_style() const { return 0; }
  // The text the window record carries.
  virtual std::string window_text() const { return caption_; }
  virtual bool takes_focus() const { return false; }
  virtual bool has_window() const { return true; }
  // Keys while it has the focus; true when handled.
  virtual bool OnKeyDown(int vk) { return false; }
  virtual bool OnChar(char c) { return false; }
  // After the form's windows were made, and before they go.
  virtual void OnLoaded() {}
  virtual void OnUnloading() {}
  // The caption changed (labels resize themselves).
  virtual void OnCaptionChanged() {}
  virtual void OnEnabledChanged() {}
  // What the control shows for the desktop's content record; kind kContentNone: nothing.
  virtual desktop::WindowContent Content() const { return {}; }
  // Automation's action (kNbWmSetTextPosted, LB_SETCURSEL, CB_SETCURSEL, BM_SETCHECK) on a
  // control that can have the focus; lParam of kNbWmSetTextPosted is the text.
  virtual void OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) {}
  // The content changed: it is published when the process next dispatches its messages.
  void ContentChanged();

  // 364 when the form was unloaded.
  Status CheckUsable() const;
  bool has_live_window() const { return hwnd_ != nullptr; }
  void SyncText();
  void SyncRect();
  void SyncStyle();
  void Fire(const std::function<void()>& event) const;

  // Registers Caption (or not), Tag, Enabled, Visible, Left, Top, Width, Height, TabIndex,
  // TabStop and the font, for the kinds that have them.
  void RegisterCommon(bool with_caption, bool with_geometry = true);

  PropertyTable properties_;
  std::string caption_;
  bool tab_stop_ = true;

 private:
  friend class Form;
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);

  Status CreateWindowIn(HWND parent, int control_id);
  void ForgetWindow() {
    hwnd_ = nullptr;
    content_posted_ = false;
  }
  void PublishContentNow();
  Status SetFont(std::string_view name, double size, bool bold);

  Form* form_;
  ControlKind kind_;
  std::string name_;
  int index_;
  Control* container_;
  HWND hwnd_ = nullptr;
  bool content_posted_ = false;  // a kNbWmPublishContent waits in the queue
  std::string tag_;
  bool enabled_ = true;
  bool visible_ = true;
  int64_t left_ = 0;
  int64_t top_ = 0;
  int64_t width_ = 1215;
  int64_t height_ = 375;
  std::string font_name_ = "MS Sans Serif";
  double font_size_ = 8.25;
  bool font_bold_ = false;
};

// The letter after the first single "&" of a caption, lower case ("&&" is an ampersand); 0 when
// there is none.
char MnemonicOf(std::string_view caption);

// Twips to whole pixels, to the nearest.
int TwipsToPixels(int64_t twips);

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace nb::forms
