// The program's calls into its support library (nbosapp.dll, libnbosapp.so on this platform),
// reached only through the library's exports: loaded by name at the first call, each entry
// point found by name. A library that cannot be loaded gives run-time error 48, an entry point
// it lacks 453; the caller shows or handles them.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::engine {

inline constexpr std::string_view kSupportLibrary = "nbosapp.dll";

// The Base64 text of data (no line breaks), in a buffer sized to what the encoding needs.
Result<std::string> EncodeAsPrintable(std::string_view data);

// The 12-character printable code of a password (a DES checksum in Base64); the password
// itself goes no further than the library's call. 5 for a password holding a NUL.
Result<std::string> EncodeAsPassword(std::string_view password);

// Lets go of the library (the program's unload); the next call loads it again.
void UnloadSupportLibrary();

}  // namespace nb::engine
