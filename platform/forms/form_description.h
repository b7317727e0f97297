// A form declared as data: its name and properties, and its controls each with a kind, a name
// (with an index for control arrays), a container and properties, all set by name as text, in
// the order given. The same names are what automation reads back (Control::Get).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/result.h"
#include "platform/forms/form.h"

namespace nb::forms {

using PropertyList = std::vector<std::pair<std::string, std::string>>;

// Left, Top, Width and Height in twips, then the other properties.
PropertyList Placed(int64_t left, int64_t top, int64_t width, int64_t height,
                    PropertyList more = {});

struct ControlDescription {
  std::string kind;  // "Label", "CommandButton", ... (KindName), ignoring case
  std::string name;
  int index = -1;         // -1: not in a control array
  std::string container;  // the key of a frame or picture box declared before; "" the form
  PropertyList properties;
};

struct FormDescription {
  std::string name;
  PropertyList properties;
  std::vector<ControlDescription> controls;
};

// Makes the form (not loaded). Errors name the control and property: the property's own error
// (380, 13, 438, ...), or 5 for an unknown kind, a taken name or an unknown container.
Result<std::unique_ptr<Form>> BuildForm(Application& app, const FormDescription& description);

}  // namespace nb::forms
