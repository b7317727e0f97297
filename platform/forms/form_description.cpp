// Building a form from its description.
#include "platform/forms/form_description.h"

#include "platform/base/ansi.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/controls.h"
#include "platform/forms/file_lists.h"
#include "platform/forms/menus.h"

namespace nb::forms {
namespace {

// Looks the kind up by its KindName, ignoring case, and declares the control. The result is
// nullptr both for an unknown kind and when Form::Add refuses, so BuildForm's message names all
// the possible reasons.
Control* AddOfKind(Form& form, std::string_view kind, const std::string& name, int index,
                   Control* container) {
  // Add is a template and needs its type at compile time, so each kind gets a small function that
  // fixes it. The lambdas capture nothing and so convert to plain function pointers.
  struct Maker {
    ControlKind kind;
    Control* (*make)(Form&, const std::string&, int, Control*);
  };
  // A new kind of control can be used in descriptions only once it has an entry here. Forms have
  // none, so a form cannot be declared inside another.
  static const Maker kMakers[] = {
      {ControlKind::kLabel,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         // Add takes the container before the index, the reverse of the order here; this holds for
         // all the entries.
         return f.Add<Label>(n, c, i);
       }},
      {ControlKind::kPanel,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<Panel>(n, c, i);
       }},
      {ControlKind::kCommandButton,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<CommandButton>(n, c, i);
       }},
      {ControlKind::kTextBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<TextBox>(n, c, i);
       }},
      {ControlKind::kCheckBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<CheckBox>(n, c, i);
       }},
      {ControlKind::kOptionButton,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<OptionButton>(n, c, i);
       }},
      {ControlKind::kFrame,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<Frame>(n, c, i);
       }},
      {ControlKind::kListBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<ListBox>(n, c, i);
       }},
      {ControlKind::kComboBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<ComboBox>(n, c, i);
       }},
      {ControlKind::kPictureBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<PictureBox>(n, c, i);
       }},
      {ControlKind::kTimer,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<Timer>(n, c, i);
       }},
      {ControlKind::kFileListBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<FileListBox>(n, c, i);
       }},
      {ControlKind::kDirListBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<DirListBox>(n, c, i);
       }},
      {ControlKind::kDriveListBox,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<DriveListBox>(n, c, i);
       }},
      {ControlKind::kMenu,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<Menu>(n, c, i);
       }},
      {ControlKind::kCommonDialog,
       [](Form& f, const std::string& n, int i, Control* c) -> Control* {
         return f.Add<CommonDialog>(n, c, i);
       }},
  };
  for (const Maker& maker : kMakers) {
    if (EqualsNoCase(KindName(maker.kind), kind))
      return maker.make(form, name, index, container);
  }
  return nullptr;
}

// Keeps the error's code, so callers can still test it, and puts the failing item before the text,
// as in "Form1.Width: " followed by the property's own description.
RtError Named(const RtError& error, const std::string& what) {
  return RtError{error.code, what + ": " + error.description};
}

}  // namespace

// Stops at the first error. The half-built form is then destroyed with its pointer, and its
// destructor takes it off the application's list again.
Result<std::unique_ptr<Form>> BuildForm(Application& app, const FormDescription& description) {
  auto form = std::make_unique<Form>(app, description.name);
  // The form's properties come before any control is added, because a control takes the form's
  // font when it is declared.
  for (const auto& [property, value] : description.properties) {
    if (Status set = form->Set(property, value); !set.ok())
      return Named(set.error(), description.name + "." + property);
  }
  for (const ControlDescription& control : description.controls) {
    // The same spelling as the control's key: "lblDir" with index 2 gives "lblDir(2)", with index
    // 0 "lblDir(0)", and with -1 just "lblDir".
    const std::string key =
        control.index < 0 ? control.name : control.name + "(" + std::to_string(control.index) + ")";
    Control* container = nullptr;
    if (!control.container.empty()) {
      // Only controls added by earlier turns of this loop can be found, so a container must stand
      // before its contents in the description.
      container = form->Find(control.container);
      if (container == nullptr)
        return RtError{kErrInvalidCall, key + ": no container " + control.container};
    }
    Control* made = AddOfKind(*form, control.kind, control.name, control.index, container);
    if (made == nullptr) {
      return RtError{kErrInvalidCall, key + ": cannot declare a " + control.kind +
                                          " here (unknown kind, name "
                                          "taken or not a container)"};
    }
    // Set one by one in the order given, so a property that depends on another must follow it in
    // the description.
    for (const auto& [property, value] : control.properties) {
      if (Status set = made->Set(property, value); !set.ok())
        return Named(set.error(), key + "." + property);
    }
  }
  return form;
}

// The placement goes first and the rest after it. BuildForm sets them in that order, so a second
// "Width" in the further properties would be applied later and win.
PropertyList Placed(int64_t left, int64_t top, int64_t width, int64_t height, PropertyList more) {
  PropertyList list = {{"Left", std::to_string(left)},
                       {"Top", std::to_string(top)},
                       {"Width", std::to_string(width)},
                       {"Height", std::to_string(height)}};
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

}  // namespace nb::forms
