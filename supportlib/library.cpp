// libnbosapp.so: the support library the program loads (dialog filter, stuck applications,
// printer lookup, encodings, HTTP upload). Each export is added with the component that builds it;
// this file holds what belongs to the library as a whole: its unload, its exit procedure WEP, and
// the one test hook.
//
// Loading runs no logic: the library's static state (the open-file table, the base-offset
// guard) is constant-initialised data, ready when the library is mapped.
#include <cstdint>

#include "supportlib/exports.h"
#include "supportlib/http/credentials.h"
#include "supportlib/http/open_file_table.h"
#include "supportlib/http/socket_layer.h"

namespace {

// The HTTP transfer engine's credentials cache, with all its strings.
void FreeCredentialsCache() {
  nb::supportlib::FreeCredentialsCache();
}

// The socket library (wsock32), with its clean-up call when a start-up was not followed by an
// upload (an upload releases it itself).
void ReleaseSocketLibrary() {
  nb::supportlib::UnloadSockets();
}

// Runs when the library is unloaded (the program frees it, or the process ends): closes every
// file still open in the open-file table and frees the table, frees the credentials cache and
// releases the socket library. An installed dialog filter stays installed.
__attribute__((destructor)) void UnloadLibrary() {
  nb::supportlib::OpenFileTable::Instance().CloseAll();
  FreeCredentialsCache();
  ReleaseSocketLibrary();
}

}  // namespace

extern "C" {

int32_t WEP(int32_t /*ignored*/) {
  return 1;
}

// Test hook, not part of the program's interface (the program never calls it, and exports.h
// does not declare it): opens path for reading in the library's open-file table and leaves it
// open, as a stream that was never closed would, so that a test can watch the unload close it.
// Returns the number of operating-system handles the table holds afterwards, -1 when the open
// failed.
NB_EXPORT int32_t NbOsAppTestHoldFile(const char* path) {
  nb::supportlib::OpenFileTable& table = nb::supportlib::OpenFileTable::Instance();
  uint16_t slot = nb::supportlib::OpenFileTable::kNoSlot;
  if (!table.Open(path, OF_READ, &slot))
    return -1;
  return table.open_handles();
}
}
