// What the program requires of the Maker's client library (wyclient.dll) and of the document
// toolkit (vxtk32.dll): typed wrappers with the libraries' own routine names. Each library is
// loaded by name at the first call; a library that cannot be loaded gives run-time error 48,
// an entry point it lacks 453. Texts are single-byte, NUL-terminated copies of the arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::maker {

inline constexpr std::string_view kClientLibrary = "wyclient.dll";
inline constexpr std::string_view kToolkitLibrary = "vxtk32.dll";

// The Maker's client routines.

// The platform the Maker runs on; on 2 start-up runs the Maker's server itself.
Result<int32_t> OSVersion();
// 0: the Maker takes up the nbmaker.ini values; 1: shows its option dialog (0 back: unreachable).
Result<int32_t> MakerSettings(int32_t what);
// Starts a command line; a non-zero handle once it can answer DDE, or 0.
Result<int32_t> RunApplication(std::string_view command_line);
// A window with exactly that title, preferring the given application's; 0 when there is none.
Result<int32_t> SearchWindow(std::string_view title, int32_t application);
// The extension's length (0 or less: none); when positive, buffer becomes the extension's text.
// A buffer with no extension is left as it was.
Result<int32_t> GetFileExtension(std::string& buffer);
Result<int32_t> DestroyNimbrelMakerSetup();
Result<int32_t> RemoveBNServerFromMemory();

// The toolkit's routines.

// A document handle for a path (open mode -1 and the two reserved 0 as the program passes
// them), 0 on failure.
Result<int32_t> vxdCreateDocument(std::string_view path, int32_t open_mode, int32_t reserved1,
                                  int32_t reserved2);
Result<int32_t> vxdGetPageCount(int32_t document);
// Non-zero on success: *text then points at *length bytes owned by the toolkit.
Result<int32_t> vxdGetPageText(int32_t document, int32_t page, char** text, int32_t* length,
                               int32_t flags);
Result<int32_t> vxdDestroyDocument(int32_t document);
Result<int32_t> vxFreeMem(void* memory);

// Lets go of both libraries (the program's unload); the next call loads them again.
void UnloadMakerLibraries();

}  // namespace nb::maker
