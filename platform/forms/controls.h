// The standard controls: their windows' classes, their own properties and their events.
//
//   Label          "Static"   Caption, Alignment (0 left, 1 right, 2 centre), AutoSize (the size
//                             follows the caption, measured with platform/text)
//   Panel          "Static"   the status panel: a label-like caption with Alignment
//   CommandButton  "Button"   Caption, Default, Cancel (one of each per form), Click
//   TextBox        "Edit"     Text (the window's text), MultiLine, SelStart, SelLength, SelText,
//                             MaxLength, PasswordChar (the window's text masked), Change on
//                             every change of Text; the destination end
//                             of a DDE link (text_box_links.cpp): LinkTopic, LinkItem,
//                             LinkMode, LinkTimeout, LinkExecute, LinkRequest, LinkPoke,
//                             LinkNotify and LinkClose
//   CheckBox       "Button"   Value 0 unchecked, 1 checked, 2 grey; Click when Value changes
//   OptionButton   "Button"   Value True/False; choosing one clears the others of its container
//   Frame          "Button"   a group box holding controls (their windows are its children)
//   ListBox        "ListBox"  List(i), ListIndex, ListCount, Sorted, Text; AddItem, RemoveItem,
//                             Clear; Click when ListIndex changes. The window's text is the
//                             selected item, so automation can read the choice
//   ComboBox       "ComboBox" the list's properties, Style 0 drop-down combo / 2 drop-down list,
//                             Text (in a list-style combo only an item's text), Change, Click
//   PictureBox     "Static"   Cls, Print, Line with a drawing record; Paint when shown and on
//                             Refresh; CurrentX, CurrentY
//   Timer          no window  Interval 0-65535 ms (380 beyond), Enabled; Timer event, never
//                             started again while its own event still runs
// Values out of range are 380 (invalid property value) and change nothing; list operations with
// an index out of range are 5 (invalid procedure call), List(i) beyond the list 381.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace nb::dde {
class TextBoxLink;
}

namespace nb::forms {

enum Alignment : int { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2 };

class Label : public Control {
 public:
  Label(Form* form, std::string name, int index, Control* container);
  int alignment() const { return alignment_; }
  Status SetAlignment(int64_t alignment);
  bool auto_size() const { return auto_size_; }
  Status SetAutoSize(bool auto_size);

 protected:
  Label(Form* form, ControlKind kind, std::string name, int index, Control* container);
  const char* window_class() const override { return "Static"; }
  uint32_t window_style() const override;
  void OnCaptionChanged() override;

 private:
  void Register();
  Status Fit();
  int alignment_ = kAlignLeft;
  bool auto_size_ = false;
};

class Panel : public Label {
 public:
  Panel(Form* form, std::string name, int index, Control* container);
};

class CommandButton : public Control {
 public:
  CommandButton(Form* form, std::string name, int index, Control* container);
  bool is_default() const { return default_; }
  Status SetDefault(bool is_default);
  bool is_cancel() const { return cancel_; }
  Status SetCancel(bool is_cancel);
  void Press() override;

 protected:
  const char* window_class() const override { return "Button"; }
  uint32_t window_style() const override;
  bool takes_focus() const override { return true; }
  bool OnChar(char c) override;

 private:
  friend class Form;
  bool default_ = false;
  bool cancel_ = false;
};

// The DDE link of a text box (platform/dde/text_box_link.h behind it):
// - LinkTopic "application|topic" (a new topic ends an open link), LinkItem, LinkTimeout in
//   tenths of a second (default 50; -32768 to 65535, read as an unsigned 16-bit count, so -1 is
//   the longest wait; 380 beyond), LinkMode 0 none, 1 automatic, 2 manual, 3 notify (380
//   beyond). Setting a mode other than none opens the conversation: 282 "No foreign application
//   responded to a DDE initiate" when nobody answers, and the mode stays none.
// - Every value an automatic link (or LinkRequest) brings sets Text and fires Change, also a
//   value equal to the text shown: each value is news to the program (a repeated notice is a
//   second notice). MaxLength cuts it as it cuts any text.
// - LinkRequest: 285 when the item has no value; LinkExecute, and LinkPoke (Text sent as the
//   item's value): 285 refused, 286 "Timeout while waiting for DDE response" after LinkTimeout,
//   287 Esc; all three 5 without an open link, LinkPoke also without a LinkItem.
// - LinkNotify fires for each change on a notify link; LinkClose when the partner ends the link
//   (LinkMode is none by then). Unloading the form ends the link.
class TextBox : public Control {
 public:
  TextBox(Form* form, std::string name, int index, Control* container);
  ~TextBox() override;
  const std::string& text() const { return text_; }
  Status SetText(std::string_view text);
  bool multi_line() const { return multi_line_; }
  int64_t sel_start() const { return sel_start_; }
  Status SetSelStart(int64_t start);
  int64_t sel_length() const { return sel_length_; }
  Status SetSelLength(int64_t length);
  std::string sel_text() const;
  Status SetSelText(std::string_view text);
  // PasswordChar: "" or one character the window shows in place of every character of the
  // text, so the desktop and automation never see the text itself (380 for longer values).
  const std::string& password_char() const { return password_char_; }
  Status SetPasswordChar(std::string_view mask);

  const std::string& link_topic() const;
  Status SetLinkTopic(std::string_view topic);
  const std::string& link_item() const;
  Status SetLinkItem(std::string_view item);
  int link_mode() const;
  Status SetLinkMode(int64_t mode);
  int link_timeout() const;
  Status SetLinkTimeout(int64_t tenths);
  Status LinkExecute(std::string_view command);
  Status LinkRequest();
  Status LinkPoke();

  std::function<void()> on_change;
  std::function<void()> on_link_notify;
  std::function<void()> on_link_close;

 protected:
  const char* window_class() const override { return "Edit"; }
  uint32_t window_style() const override;
  std::string window_text() const override;
  bool takes_focus() const override { return true; }
  bool OnKeyDown(int vk) override;
  bool OnChar(char c) override;
  void OnUnloading() override;
  void OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Replaces the selection, keeping the caret after what was put in.
  void ReplaceSelection(std::string_view with);
  // Sets the text (cut to MaxLength) and fires Change.
  void AssignText(std::string_view text);
  void RegisterLinkProperties();
  // A value the link brought: Text and Change, whatever the text was.
  void ShowLinkedValue(const std::string& value);
  std::unique_ptr<dde::TextBoxLink> link_;
  std::string text_;
  bool multi_line_ = false;
  int64_t sel_start_ = 0;
  int64_t sel_length_ = 0;
  int64_t max_length_ = 0;  // 0: no limit
  std::string password_char_;
};

class CheckBox : public Control {
 public:
  CheckBox(Form* form, std::string name, int index, Control* container);
  int value() const { return value_; }
  Status SetValue(int64_t value);
  void Press() override;

 protected:
  const char* window_class() const override { return "Button"; }
  uint32_t window_style() const override { return 0x0003; }  // BS_AUTOCHECKBOX
  bool takes_focus() const override { return true; }
  bool OnChar(char c) override;
  desktop::WindowContent Content() const override;
  void OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int value_ = 0;
};

class OptionButton : public Control {
 public:
  OptionButton(Form* form, std::string name, int index, Control* container);
  bool value() const { return value_; }
  Status SetValue(bool value);
  void Press() override;

 protected:
  const char* window_class() const override { return "Button"; }
  uint32_t window_style() const override { return 0x0009; }  // BS_AUTORADIOBUTTON
  bool takes_focus() const override { return true; }
  bool OnChar(char c) override;
  desktop::WindowContent Content() const override;
  void OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool value_ = false;
};

class Frame : public Control {
 public:
  Frame(Form* form, std::string name, int index, Control* container);

 protected:
  const char* window_class() const override { return "Button"; }
  uint32_t window_style() const override { return 0x0007; }  // BS_GROUPBOX
};

// The list of a list box or combo box.
class ListControl : public Control {
 public:
  int list_count() const { return static_cast<int>(items_.size()); }
  int list_index() const { return list_index_; }
  Status SetListIndex(int64_t index);
  // The item; "" past the end, 381 below 0.
  Result<std::string> List(int64_t index) const;
  Status SetList(int64_t index, std::string_view item);
  // At index (5 outside 0..ListCount); without one, in name order when Sorted, else last.
  Status AddItem(std::string_view item, std::optional<int64_t> index = std::nullopt);
  Status RemoveItem(int64_t index);
  Status Clear();
  bool sorted() const { return sorted_; }
  // Only while the form is not loaded (382 afterwards).
  Status SetSorted(bool sorted);
  const std::vector<std::string>& items() const { return items_; }

 protected:
  ListControl(Form* form, ControlKind kind, std::string name, int index, Control* container);
  bool takes_focus() const override { return true; }
  bool OnKeyDown(int vk) override;
  desktop::WindowContent Content() const override;
  // LB_SETCURSEL (a list box) or CB_SETCURSEL (a combo box) selects item wParam.
  void OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The selection moved (combo boxes copy the item into their text).
  virtual void OnSelectionChanged() {}

  std::vector<std::string> items_;
  int list_index_ = -1;
  bool sorted_ = false;
  // The lists of the file system controls come from the disk: AddItem, RemoveItem, Clear and
  // List(i) = ... are 438 for them.
  bool fixed_items_ = false;
};

class ListBox : public ListControl {
 public:
  ListBox(Form* form, std::string name, int index, Control* container);
  std::string text() const;

 protected:
  const char* window_class() const override { return "ListBox"; }
  uint32_t window_style() const override { return 0x00A00001; }  // LBS_NOTIFY|WS_VSCROLL|WS_BORDER
  std::string window_text() const override { return text(); }
  bool OnChar(char c) override;
  void OnSelectionChanged() override { SyncText(); }
};

enum ComboStyle : int { kComboDropDown = 0, kComboSimple = 1, kComboDropDownList = 2 };

class ComboBox : public ListControl {
 public:
  ComboBox(Form* form, std::string name, int index, Control* container);
  const std::string& text() const { return text_; }
  // In a drop-down list only an item's text (which selects it), else 383.
  Status SetText(std::string_view text);
  int style() const { return style_; }
  // Only while the form is not loaded (382 afterwards); 380 outside 0-2.
  Status SetStyle(int64_t style);

  std::function<void()> on_change;

 protected:
  const char* window_class() const override { return "ComboBox"; }
  uint32_t window_style() const override { return static_cast<uint32_t>(style_ + 1); }
  std::string window_text() const override { return text_; }
  bool OnChar(char c) override;
  void OnSelectionChanged() override;
  void OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ChangeText(std::string text);
  std::string text_;
  int style_ = kComboDropDown;
};

class PictureBox : public Control {
 public:
  PictureBox(Form* form, std::string name, int index, Control* container);
  // Clears the drawing and puts the drawing position at 0, 0.
  Status Cls();
  // Writes a line of text at the drawing position, which moves down a line.
  Status Print(std::string_view text);
  Status Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  // Fires Paint.
  Status Refresh();
  // What was drawn since the last Cls: "print <x> <y> <text>", "line <x1> <y1> <x2> <y2>".
  const std::vector<std::string>& drawing() const { return drawing_; }
  int64_t current_x() const { return current_x_; }
  int64_t current_y() const { return current_y_; }

  std::function<void()> on_paint;

 protected:
  const char* window_class() const override { return "Static"; }
  uint32_t window_style() const override { return 0x000D; }  // SS_OWNERDRAW
  void OnLoaded() override;
  desktop::WindowContent Content() const override;

 private:
  friend class Form;
  std::vector<std::string> drawing_;
  int64_t current_x_ = 0;
  int64_t current_y_ = 0;
};

class Timer : public Control {
 public:
  Timer(Form* form, std::string name, int index, Control* container);
  int64_t interval() const { return interval_; }
  Status SetInterval(int64_t interval_ms);

  std::function<void()> on_timer;

 protected:
  const char* window_class() const override { return ""; }
  bool has_window() const override { return false; }
  void OnLoaded() override { Arm(); }
  void OnUnloading() override { Disarm(); }
  void OnEnabledChanged() override { Arm(); }

 private:
  friend class Form;
  void Arm();
  void Disarm();
  void Tick();
  int64_t interval_ = 0;
  UINT_PTR timer_id_ = 0;
  bool armed_ = false;
  bool ticking_ = false;
};

}  // namespace nb::forms
