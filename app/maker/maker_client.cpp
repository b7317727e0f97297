// The wrappers over wyclient.dll and vxtk32.dll: each finds its entry point by name through the
// lazily loaded library and calls it with the exported signature.
#include "app/maker/maker_client.h"

#include <vector>

#include "app/maker/lazy_library.h"

namespace nb::maker {
namespace {

// The static is built at the first call and shared by the client wrappers, so they all use one
// loaded module and UnloadMakerLibraries releases that same one.
LazyLibrary& ClientLibrary() {
  static LazyLibrary library{std::string(kClientLibrary)};
  return library;
}

LazyLibrary& ToolkitLibrary() {
  static LazyLibrary library{std::string(kToolkitLibrary)};
  return library;
}

// Calls an entry point of library with the given signature; the entry's error otherwise.
template <typename Fn, typename... Args>
Result<int32_t> Call(LazyLibrary& library, std::string_view entry_name, Args... args) {
  // Entry holds the library's lock only while it loads and looks up, not during the call made
  // below. Unloading must therefore wait until no wrapper is still inside the library.
  const Result<EntryPoint> entry = library.Entry(entry_name);
  if (!entry)
    return entry.error();
  // The cast to Fn is unchecked, so Fn must match the export's real signature. An ok result means
  // only that the call was made; the number is the routine's own answer, which may itself report
  // failure.
  return entry->As<Fn>()(args...);
}

using NoArgumentFn = int32_t (*)();
using NumberFn = int32_t (*)(int32_t);
using TextFn = int32_t (*)(const char*);
using TextNumberFn = int32_t (*)(const char*, int32_t);
using BufferFn = int32_t (*)(char*);
using CreateDocumentFn = int32_t (*)(const char*, int32_t, int32_t, int32_t);
using PageTextFn = int32_t (*)(int32_t, int32_t, char**, int32_t*, int32_t);
using FreeMemFn = int32_t (*)(void*);

}  // namespace

Result<int32_t> OSVersion() {
  return Call<NoArgumentFn>(ClientLibrary(), "OSVersion");
}

Result<int32_t> MakerSettings(int32_t what) {
  return Call<NumberFn>(ClientLibrary(), "MakerSettings", what);
}

Result<int32_t> RunApplication(std::string_view command_line) {
  // A string_view need not end in a NUL, so the routine gets a terminated copy that lives until
  // the call returns.
  const std::string text(command_line);
  return Call<TextFn>(ClientLibrary(), "RunApplication", text.c_str());
}

Result<int32_t> SearchWindow(std::string_view title, int32_t application) {
  const std::string text(title);
  return Call<TextNumberFn>(ClientLibrary(), "SearchWindow", text.c_str(), application);
}

Result<int32_t> GetFileExtension(std::string& buffer) {
  // The library works in place on a copy of the text plus its NUL. It has buffer.size() + 1 bytes
  // to write in: a 10-character name gives it 11, and an answer of "qxd" takes 4 of them.
  std::vector<char> bytes(buffer.begin(), buffer.end());
  bytes.push_back('\0');
  Result<int32_t> length = Call<BufferFn>(ClientLibrary(), "GetFileExtension", bytes.data());
  // A lookup error or a length of 0 or less skips the assignment, which keeps the caller's text.
  if (length && *length > 0)
    buffer.assign(bytes.data());  // the library wrote the extension, NUL-ended, at the start
  return length;
}

Result<int32_t> DestroyNimbrelMakerSetup() {
  return Call<NoArgumentFn>(ClientLibrary(), "DestroyNimbrelMakerSetup");
}

Result<int32_t> RemoveBNServerFromMemory() {
  return Call<NoArgumentFn>(ClientLibrary(), "RemoveBNServerFromMemory");
}

Result<int32_t> vxdCreateDocument(std::string_view path, int32_t open_mode, int32_t reserved1,
                                  int32_t reserved2) {
  const std::string text(path);
  return Call<CreateDocumentFn>(ToolkitLibrary(), "vxdCreateDocument", text.c_str(), open_mode,
                                reserved1, reserved2);
}

Result<int32_t> vxdGetPageCount(int32_t document) {
  return Call<NumberFn>(ToolkitLibrary(), "vxdGetPageCount", document);
}

// When the entry point can't be found, text and length stay untouched, so check the result before
// reading either.
Result<int32_t> vxdGetPageText(int32_t document, int32_t page, char** text, int32_t* length,
                               int32_t flags) {
  return Call<PageTextFn>(ToolkitLibrary(), "vxdGetPageText", document, page, text, length, flags);
}

Result<int32_t> vxdDestroyDocument(int32_t document) {
  return Call<NumberFn>(ToolkitLibrary(), "vxdDestroyDocument", document);
}

Result<int32_t> vxFreeMem(void* memory) {
  return Call<FreeMemFn>(ToolkitLibrary(), "vxFreeMem", memory);
}

// Wrappers look their entry point up on every call and keep no address, so none goes stale here. A
// library that was never loaded is skipped.
void UnloadMakerLibraries() {
  ClientLibrary().Unload();
  ToolkitLibrary().Unload();
}

}  // namespace nb::maker
