// List boxes and combo boxes: the item list, the selection, sorting and the combo's text.
#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace nb::forms {
namespace {

// Keeps the items and selected index of list and combo boxes, and derives the combo's text from
// them. Program calls, property text, automation messages and keys all select through
// SetListIndex, which checks the range, stores the index, runs OnSelectionChanged and fires Click.
// ComboBox overrides that hook to copy the selected item into its text, and ChangeText fires
// Change when the text differs. Inserting or removing items shifts list_index_ so that it stays on
// the same item, with -1 meaning no selection.
bool NoCaseBefore(std::string_view a, std::string_view b) {
  return NoCaseLess{}(std::string(a), std::string(b));
}

}  // namespace

ListControl::ListControl(Form* form, ControlKind kind, std::string name, int index,
                         Control* container)
    : Control(form, kind, std::move(name), index, container) {
  RegisterCommon(false);
  properties_.Add("ListCount", [this] { return std::to_string(items_.size()); });
  properties_.Add(
      "ListIndex", [this] { return std::to_string(list_index_); },
      [this](std::string_view value) -> Status {
        // Parsed first, so text that is no number leaves the selection as it was.
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        return SetListIndex(*parsed);
      });
  properties_.Add(
      "Sorted", [this] { return FormatBool(sorted_); },
      [this](std::string_view value) -> Status {
        Result<bool> parsed = ParseBool(value);
        if (!parsed.ok())
          return parsed.error();
        return SetSorted(*parsed);
      });
  properties_.AddIndexed(
      "List", [this](int at) { return List(at); },
      [this](int at, std::string_view value) { return SetList(at, value); });
}

Status ListControl::SetListIndex(int64_t index) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // -1 is valid and clears the selection; in an empty list it is the only index accepted.
  if (index < -1 || index >= list_count())
    return FormsRtError(kErrInvalidPropertyValue);
  // Selecting the current item again fires no Click.
  if (index == list_index_)
    return Ok();
  // Stored before the hook and the Click, so handlers that read ListIndex see the new value. In a
  // combo the hook may fire Change, which therefore comes before Click.
  list_index_ = static_cast<int>(index);
  ContentChanged();
  OnSelectionChanged();
  Fire(on_click);
  return Ok();
}

desktop::WindowContent ListControl::Content() const {
  desktop::WindowContent content;
  content.kind = desktop::kContentList;
  content.items = items_;
  content.selected = list_index_;
  return content;
}

void ListControl::OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) {
  // Combo and list windows have different message numbers for the same request, so the window
  // class decides which one is accepted.
  const bool combo = std::string_view(window_class()) == "ComboBox";
  if (message != (combo ? CB_SETCURSEL : LB_SETCURSEL))
    return;
  // An index out of range is refused by SetListIndex, as it would be from the program.
  Status selected = SetListIndex(static_cast<int32_t>(static_cast<uint32_t>(wParam)));
  (void)selected.ok();
}

Result<std::string> ListControl::List(int64_t index) const {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable.error();
  if (index < 0)
    return FormsRtError(kErrInvalidArrayIndex);
  // Reading past the end gives an empty string, while a negative index is an error. SetList
  // refuses both.
  if (index >= list_count())
    return std::string();
  return items_[static_cast<std::size_t>(index)];
}

Status ListControl::SetList(int64_t index, std::string_view item) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // With fixed_items_ set, the program cannot edit the entries; SetList, AddItem, RemoveItem and
  // Clear all refuse before touching anything.
  if (fixed_items_)
    return FormsRtError(kErrNoSuchProperty);
  if (index < 0 || index >= list_count())
    return FormsRtError(kErrInvalidArrayIndex);
  items_[static_cast<std::size_t>(index)] = std::string(item);
  ContentChanged();
  // Replacing the selected item's text leaves the index alone but must refresh what depends on it,
  // such as a combo's text. No Click fires.
  if (index == list_index_)
    OnSelectionChanged();
  return Ok();
}

Status ListControl::AddItem(std::string_view item, std::optional<int64_t> index) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (fixed_items_)
    return FormsRtError(kErrNoSuchProperty);
  std::size_t at = items_.size();
  if (index) {
    // An index equal to the count is allowed and appends.
    if (*index < 0 || *index > list_count())
      return FormsRtError(kErrInvalidCall);
    // A given index wins over sorting: the item goes exactly there, even in a sorted list.
    at = static_cast<std::size_t>(*index);
  } else if (sorted_) {
    // Finds the place after any equal items, ignoring case: adding "pear" to "apple", "Pear" gives
    // position 2. The search relies on the items already being in this order.
    at = static_cast<std::size_t>(std::upper_bound(items_.begin(), items_.end(), item,
                                                   [](std::string_view a, const std::string& b) {
                                                     return NoCaseBefore(a, b);
                                                   }) -
                                  items_.begin());
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::string(item));
  // An item put in at or before the selected one pushes it down: with index 2 selected, inserting
  // at 2 makes it 3. The same item stays selected, so no event is due.
  if (list_index_ >= 0 && static_cast<std::size_t>(list_index_) >= at)
    ++list_index_;
  ContentChanged();
  return Ok();
}

Status ListControl::RemoveItem(int64_t index) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (fixed_items_)
    return FormsRtError(kErrNoSuchProperty);
  if (index < 0 || index >= list_count())
    return FormsRtError(kErrInvalidCall);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  ContentChanged();
  // Removing the selected item leaves nothing selected and fires no Click. Removing an earlier one
  // moves the index down: 3 becomes 2 when item 1 goes.
  if (list_index_ == index) {
    list_index_ = -1;
    OnSelectionChanged();
  } else if (list_index_ > index) {
    --list_index_;
  }
  return Ok();
}

Status ListControl::Clear() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (fixed_items_)
    return FormsRtError(kErrNoSuchProperty);
  items_.clear();
  ContentChanged();
  if (list_index_ != -1) {
    list_index_ = -1;
    OnSelectionChanged();
  }
  return Ok();
}

Status ListControl::SetSorted(bool sorted) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // The order can be chosen only before the form is loaded.
  if (form().loaded())
    return FormsRtError(kErrReadOnlyAtRunTime);
  sorted_ = sorted;
  if (sorted_) {
    // Stable, so items that differ only in case keep their relative order.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::string& a, const std::string& b) { return NoCaseBefore(a, b); });
  }
  return Ok();
}

// Works out the target index and leaves the move and its events to SetListIndex. Navigation keys
// count as handled even when the selection cannot move; other keys are returned to the caller.
bool ListControl::OnKeyDown(int vk) {
  int next = list_index_;
  switch (vk) {
    case VK_UP:
      // With nothing selected this gives 0, the first item. In an empty list SetListIndex refuses
      // that 0 and nothing changes.
      next = std::max(0, list_index_ - 1);
      break;
    case VK_DOWN:
      // In an empty list this is min(-1, 0), so the selection stays at -1.
      next = std::min(list_count() - 1, list_index_ + 1);
      break;
    case VK_HOME:
      next = list_count() > 0 ? 0 : -1;
      break;
    case VK_END:
      next = list_count() - 1;
      break;
    default:
      return false;
  }
  if (next != list_index_) {
    Status moved = SetListIndex(next);
    (void)moved.ok();
  }
  return true;
}

// ---- list boxes ----

ListBox::ListBox(Form* form, std::string name, int index, Control* container)
    : ListControl(form, ControlKind::kListBox, std::move(name), index, container) {
  properties_.Add("Text", [this] { return text(); });
}

std::string ListBox::text() const {
  return list_index_ >= 0 ? items_[static_cast<std::size_t>(list_index_)] : std::string();
}

bool ListBox::OnChar(char c) {
  // A letter selects the next item that begins with it.
  if (static_cast<unsigned char>(c) <= ' ' || items_.empty())
    return false;
  const auto count = static_cast<std::size_t>(list_count());
  for (std::size_t step = 1; step <= count; ++step) {
    // Starts after the selected item, wraps, and reaches the selected item last. With 3 items and
    // index 1 the order is 2, 0, 1; with -1 it starts at 0. Repeating a letter thus steps through
    // the items that begin with it.
    const std::size_t at = (static_cast<std::size_t>(list_index_ + 1) + step - 1) % count;
    if (!items_[at].empty() && AsciiLower(items_[at][0]) == AsciiLower(c)) {
      Status moved = SetListIndex(static_cast<int64_t>(at));
      (void)moved.ok();
      return true;
    }
  }
  // A printable character without a match is still used up.
  return true;
}

// ---- combo boxes ----

ComboBox::ComboBox(Form* form, std::string name, int index, Control* container)
    : ListControl(form, ControlKind::kComboBox, std::move(name), index, container) {
  properties_.Add(
      "Text", [this] { return text_; }, [this](std::string_view value) { return SetText(value); });
  properties_.Add(
      "Style", [this] { return std::to_string(style_); },
      [this](std::string_view value) -> Status {
        Result<int64_t> parsed = ParseNumber(value);
        if (!parsed.ok())
          return parsed.error();
        return SetStyle(*parsed);
      });
}

Status ComboBox::SetStyle(int64_t style) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // This range test relies on the style constants being consecutive.
  if (style < kComboDropDown || style > kComboDropDownList)
    return FormsRtError(kErrInvalidPropertyValue);
  if (form().loaded())
    return FormsRtError(kErrReadOnlyAtRunTime);
  style_ = static_cast<int>(style);
  return Ok();
}

// Every change of the combo's text goes through here, so Change fires once per real change. The
// text is taken by value, so it does not depend on an entry of items_ that a handler may alter.
void ComboBox::ChangeText(std::string text) {
  if (text == text_)
    return;
  text_ = std::move(text);
  SyncText();
  Fire(on_change);
}

Status ComboBox::SetText(std::string_view text) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (style_ != kComboDropDownList) {
    ChangeText(std::string(text));
    return Ok();
  }
  // The first item equal to the text, ignoring case, is selected, and the text then takes that
  // item's spelling through OnSelectionChanged.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (EqualsNoCase(items_[i], text))
      return SetListIndex(static_cast<int64_t>(i));
  }
  return FormsRtError(kErrPropertyReadOnly);
}

void ComboBox::OnAutomation(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != wnd::kNbWmSetTextPosted) {
    ListControl::OnAutomation(message, wParam, lParam);
    return;
  }
  // A drop-down list takes only an item's text (refused otherwise, as from the program).
  const char* text = reinterpret_cast<const char*>(lParam);
  // A null pointer is taken as empty text.
  Status set = SetText(text != nullptr ? text : "");
  (void)set.ok();
}

void ComboBox::OnSelectionChanged() {
  if (list_index_ >= 0) {
    // With no selection, only the drop-down list loses its text; the other styles keep what was
    // typed.
    ChangeText(items_[static_cast<std::size_t>(list_index_)]);
  } else if (style_ == kComboDropDownList) {
    ChangeText("");
  }
}

bool ComboBox::OnChar(char c) {
  if (style_ == kComboDropDownList) {
    if (static_cast<unsigned char>(c) <= ' ')
      return false;
    // Searches from the top each time, unlike the list box, so the first matching item is the one
    // selected.
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].empty() && AsciiLower(items_[i][0]) == AsciiLower(c)) {
        Status moved = SetListIndex(static_cast<int64_t>(i));
        (void)moved.ok();
        return true;
      }
    }
    return true;
  }
  std::string text = text_;
  // Backspace is tested first because it is itself a control character. On empty text it changes
  // nothing but is still handled. Typing and deleting both work at the end of the text.
  if (c == '\b') {
    if (!text.empty())
      text.pop_back();
  } else if (static_cast<unsigned char>(c) >= 0x20) {
    text.push_back(c);
  } else {
    return false;
  }
  ChangeText(std::move(text));
  return true;
}

}  // namespace nb::forms
