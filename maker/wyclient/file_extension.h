// The extension rule of GetFileExtension (wyclient.h), as a pure function.
#pragma once

#include <cstddef>
#include <string_view>

namespace nb::maker {

// Where the extension of a file name or path begins (just after its "."), or npos when it has
// none: no "." in the last component, or one only at its start or end.
std::size_t FileExtensionStart(std::string_view name);

}  // namespace nb::maker
