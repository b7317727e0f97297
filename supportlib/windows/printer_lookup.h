// The printer lookup behind the PrinterNameFromDriverModule export: the first local printer
// whose driver's file has a given name part. The pieces are here so that tests can reach them.
#pragma once

#include <cstddef>

namespace nb::supportlib {

// Buffer sizes of the lookup: the name part of a driver file, a driver name, and the caller's
// printer name (the platform's limit for printer names, NUL included).
inline constexpr std::size_t kFileNameBufferSize = 260;
inline constexpr std::size_t kDriverNameBufferSize = 256;
inline constexpr std::size_t kPrinterNameBufferSize = 256;

// The file name of a path without its directory (up to the last "\" or "/", or a drive's ":")
// and without its extension (from the last "." of the file name on), into out (size bytes with
// the NUL). False, out untouched, when it does not fit.
bool FileNamePart(const char* path, char* out, std::size_t size);

}  // namespace nb::supportlib
