// The extension rule of GetFileExtension: the text after the last "." of the last component.
#include "maker/wyclient/file_extension.h"

namespace nb::maker {

std::size_t FileExtensionStart(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/:");
  const std::size_t component = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < component) {
    return std::string_view::npos;
  }
  const bool at_start = dot == component;
  const bool at_end = dot + 1 == name.size();
  return at_start || at_end ? std::string_view::npos : dot + 1;
}

}  // namespace nb::maker
