/* The platform's library loader: LoadLibraryA, GetProcAddress and FreeLibrary over the host's
 * shared libraries, for the libraries the system loads by their old names ("wsock32.dll").
 *
 * Behaviour kept, and choices made where the old platform leaves one:
 * - A name is a bare file name (no folder, no drive); its extension, if any, is ".dll". The
 *   name is matched without regard to case: "WSOCK32.DLL", "wsock32.dll" and "wsock32" all name
 *   the file libwsock32.so. Any other name fails.
 * - Folders searched, in order: those in the environment variable NB_LIBRARY_PATH (separated by
 *   ":", so that a test can put a variant first), the folder of the module that holds this
 *   loader (libnbosapp.so sits beside libwsock32.so), and the "lib" folder beside the main
 *   program's folder. The first file found is loaded, and only when it is a regular file owned
 *   by the user or root and not writable by group or others (the same rule as hook modules).
 * - Loading the same library again returns the same handle and counts; FreeLibrary balances one
 *   load and unmaps the library after the last. Handles this loader did not return are refused.
 * - GetProcAddress finds names defined in the module itself only (not in the libraries it
 *   uses), as the old platform did; ordinals are not supported.
 * - The last error is not set: the desktop's last error (win32) sits above this component.
 * - Safe to call from any thread.
 */
#ifndef NB_PLATFORM_LOADER_LOADER_H
#define NB_PLATFORM_LOADER_LOADER_H

#include "platform/win32/win32.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t(WINAPI* FARPROC)(void);

/* NULL when the name is not a library name, no file is found or it does not load. */
HMODULE WINAPI LoadLibraryA(LPCSTR name);
/* NULL for an unknown module, an ordinal, or a name the module does not define. */
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
/* FALSE for a handle this loader did not return (or one already freed). */
BOOL WINAPI FreeLibrary(HMODULE module);

#ifdef __cplusplus
}

namespace nb {
// An entry point as its real signature; the cast goes through the generic function type, which
// compilers accept between function types.
template <typename Fn>
Fn EntryPointAs(FARPROC entry) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(entry));
}
}  // namespace nb
#endif

#endif
