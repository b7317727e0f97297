// The program's calls into its support library (nbosapp.dll, libnbosapp.so on this platform),
// reached only through the library's exports: loaded by name at the first call, each entry
// point found by name. A library that cannot be loaded gives run-time error 48, an entry point
// it lacks 453; the caller shows or handles them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::engine {

inline constexpr std::string_view kSupportLibrary = "nbosapp.dll";

// The Base64 text of data (no line breaks), in a buffer sized to what the encoding needs.
Result<std::string> EncodeAsPrintable(std::string_view data);

// Uploads: a PUT of the local file (a drive path) to url with the complete Authorization value
// (empty: none). 1 when the server accepted it, 0 otherwise (the library has shown why).
Result<int32_t> SendVXViaHTTP(std::string_view url, std::string_view file,
                              std::string_view authorization);

// Lets go of the library (the program's unload); the next call loads it again.
void UnloadSupportLibrary();

}  // namespace nb::engine
