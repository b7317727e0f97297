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

// The server's answer to a HEAD of url: the HTTP status (0: no complete answer; -1: url cannot
// be opened) and in length the announced Content-Length (-1: none). Only the socket
// library's loading and the host's look-up show their failures.
Result<int32_t> CheckVXViaHTTP(std::string_view url, std::string_view authorization,
                               int32_t& length);

// ---- dialog filter and stuck applications ----
// The extension goes as ANSI text (lower case, no dot, as the program passes it); the library
// decides by it whether the type concerns it. Window handles are the desktop's 32-bit values.

// -1 when the filter is on for the extension ("qxd", "sam"), 0 for any other.
Result<int32_t> InstallHooks(std::string_view extension);
// -1 when no filter is on any more, 0 when removing it failed (call again).
Result<int32_t> RemoveHooks();
// -1: the dialog may be dismissed; 0: leave it alone for now.
Result<int32_t> OKToDismiss(int32_t window, std::string_view extension);
// -1 while the extension's application still shows a document ("frm" only).
Result<int32_t> IsFileUndead(std::string_view extension);
// The window to close (0: none) and in keys the keystrokes that close the document or the
// application. keys is the caller's buffer (the program passes 128 blanks): what the library
// writes, with its NUL, replaces its start; a library that writes nothing leaves it as it was.
Result<int32_t> KillUndeadFile(std::string_view extension, std::string& keys);
Result<int32_t> KillUndeadApp(std::string_view extension, std::string& keys);

// The 12-character printable code of a password (a DES checksum in Base64); the password
// itself goes no further than the library's call. 5 for a password holding a NUL.
Result<std::string> EncodeAsPassword(std::string_view password);

// Lets go of the library (the program's unload); the next call loads it again.
void UnloadSupportLibrary();

}  // namespace nb::engine
