// Location schemes, separators, slot paths and the source and Maker-output slot rules.
#include "app/config/locations.h"

#include "app/config/settings.h"
#include "platform/base/ansi.h"

namespace nb::config {

std::string LocationScheme(std::string_view location) {
  const std::size_t colon = location.find(':');
  // The head is everything before the first colon; none, or an empty one, gives no scheme.
  if (colon == std::string_view::npos || colon == 0)
    return "";
  const std::string head = AsciiLower(location.substr(0, colon));
  if (head == "http")
    return head;
  if (head.size() == 1 && head[0] >= 'a' && head[0] <= 'z')
    return head;
  return "";
}

std::string SchemeSeparator(std::string_view scheme) {
  if (EqualsNoCase(scheme, "http"))
    return "/";
  if (scheme.size() == 1)
    return "\\";
  return "";
}

std::string SlotPath(const SettingsRecord& settings, std::string_view name, int slot) {
  if (slot < 0 || slot >= kSlotCount)
    return "";
  std::string location = settings.Locations[static_cast<std::size_t>(slot)];
  const std::string scheme = LocationScheme(location);
  if (scheme.empty())
    return location;
  const std::string separator = SchemeSeparator(scheme);
  if (location.back() != separator[0]) {
    // A specific HTTP destination receives the output under its own name.
    if (scheme == "http")
      return location;
    location += separator;
  }
  location += name;
  return location;
}

std::string SlotPath(std::string_view name, int slot) {
  return SlotPath(ProgramSettings(), name, slot);
}

int SourceSlot(const SettingsRecord& settings) {
  const bool has_work = !settings.Locations[SLOT_WORK].empty();
  return (has_work && settings.OneFileRun == 0) ? SLOT_WORK : SLOT_INPUT;
}

int SourceSlot() {
  return SourceSlot(ProgramSettings());
}

int MakerOutputSlot(const SettingsRecord& settings) {
  return SourceSlot(settings) == SLOT_WORK ? SLOT_WORK : SLOT_OUTPUT;
}

int MakerOutputSlot() {
  return MakerOutputSlot(ProgramSettings());
}

}  // namespace nb::config
