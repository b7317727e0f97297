// Typed wrappers over the support library's exports, found by name in the library loaded at
// the first call.
#include "app/engine/support_library.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/maker/lazy_library.h"
#include "platform/win32/win32.h"

namespace nb::engine {
namespace {

maker::LazyLibrary& SupportLibrary() {
  static maker::LazyLibrary library{std::string(kSupportLibrary)};
  return library;
}

using EncodeAsPrintableFn = int32_t (*)(char*, const void*, int32_t);
using SendVXViaHTTPFn = int32_t (*)(const char*, const char*, const char*);
using CheckVXViaHTTPFn = int32_t (*)(const char*, const char*, int32_t*);
using ExtensionFn = int32_t (*)(const char*);
using NumberFn = int32_t (*)(int32_t);
using WindowExtensionFn = int32_t (*)(HWND, const char*);
using ExtensionKeysFn = int32_t (*)(const char*, char*);

// The smallest keys buffer the library is given: its longest answer is 6 characters and the
// NUL, the program's buffer 128.
constexpr std::size_t kKeysBufferSize = 128;

Result<int32_t> CallWithExtension(const char* entry_name, std::string_view extension) {
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry(entry_name);
  if (!entry)
    return entry.error();
  const std::string text(extension);
  return entry->As<ExtensionFn>()(text.c_str());
}

Result<int32_t> CallWithKeys(const char* entry_name, std::string_view extension,
                             std::string& keys) {
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry(entry_name);
  if (!entry)
    return entry.error();
  const std::string text(extension);
  // The library writes into a buffer of its own size at least, NUL-ended, whatever keys holds.
  std::vector<char> buffer(std::max(keys.size(), kKeysBufferSize) + 1, '\0');
  std::copy(keys.begin(), keys.end(), buffer.begin());
  const int32_t window = entry->As<ExtensionKeysFn>()(text.c_str(), buffer.data());
  const std::size_t written = std::char_traits<char>::length(buffer.data());
  // The caller's buffer keeps its size; only an answer longer than it (never the library's
  // own) grows it, to hold the answer and its NUL.
  std::size_t size = keys.size();
  const bool changed = !std::equal(keys.begin(), keys.end(), buffer.begin());
  if (changed && written + 1 > size)
    size = std::min(written + 1, buffer.size());
  keys.assign(buffer.data(), size);
  return window;
}
using EncodeAsPasswordFn = int32_t (*)(char*, const char*);
// The code is 12 characters and its NUL; the program has always passed 16.
constexpr std::size_t kPasswordCodeBuffer = 16;

}  // namespace

Result<std::string> EncodeAsPrintable(std::string_view data) {
  // The export counts in 32 bits; the program never encodes more than a few credentials.
  if (data.size() > static_cast<std::size_t>(INT32_MAX / 4 * 3 - 3))
    return MakeRtError(kErrOverflow);
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry("EncodeAsPrintable");
  if (!entry)
    return entry.error();
  // 4 characters for every started group of 3 bytes, and the NUL.
  std::vector<char> buffer((data.size() + 2) / 3 * 4 + 1, '\0');
  const int32_t written = entry->As<EncodeAsPrintableFn>()(buffer.data(), data.data(),
                                                           static_cast<int32_t>(data.size()));
  const std::size_t length =
      written > 0 ? std::min(static_cast<std::size_t>(written), buffer.size() - 1) : 0;
  return std::string(buffer.data(), length);
}

Result<int32_t> SendVXViaHTTP(std::string_view url, std::string_view file,
                              std::string_view authorization) {
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry("SendVXViaHTTP");
  if (!entry)
    return entry.error();
  // The export takes NUL-terminated copies; a NUL inside a text would cut it short.
  if (url.find('\0') != std::string_view::npos || file.find('\0') != std::string_view::npos ||
      authorization.find('\0') != std::string_view::npos)
    return MakeRtError(kErrBadFileName);
  const std::string url_text(url);
  const std::string file_text(file);
  const std::string authorization_text(authorization);
  return entry->As<SendVXViaHTTPFn>()(url_text.c_str(), file_text.c_str(),
                                      authorization_text.c_str());
}

Result<int32_t> CheckVXViaHTTP(std::string_view url, std::string_view authorization,
                               int32_t& length) {
  length = -1;
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry("CheckVXViaHTTP");
  if (!entry)
    return entry.error();
  if (url.find('\0') != std::string_view::npos ||
      authorization.find('\0') != std::string_view::npos)
    return MakeRtError(kErrBadFileName);
  const std::string url_text(url);
  const std::string authorization_text(authorization);
  return entry->As<CheckVXViaHTTPFn>()(url_text.c_str(), authorization_text.c_str(), &length);
}

Result<int32_t> InstallHooks(std::string_view extension) {
  return CallWithExtension("InstallHooks", extension);
}

Result<int32_t> RemoveHooks() {
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry("RemoveHooks");
  if (!entry)
    return entry.error();
  return entry->As<NumberFn>()(0);
}

Result<int32_t> OKToDismiss(int32_t window, std::string_view extension) {
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry("OKToDismiss");
  if (!entry)
    return entry.error();
  const std::string text(extension);
  return entry->As<WindowExtensionFn>()(
      reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(window))), text.c_str());
}

Result<int32_t> IsFileUndead(std::string_view extension) {
  return CallWithExtension("IsFileUndead", extension);
}

Result<int32_t> KillUndeadFile(std::string_view extension, std::string& keys) {
  return CallWithKeys("KillUndeadFile", extension, keys);
}

Result<int32_t> KillUndeadApp(std::string_view extension, std::string& keys) {
  return CallWithKeys("KillUndeadApp", extension, keys);
}

Result<std::string> EncodeAsPassword(std::string_view password) {
  // The export reads up to the NUL: a NUL inside would encode a different, shorter password.
  if (password.find('\0') != std::string_view::npos)
    return MakeRtError(kErrInvalidCall);
  const Result<maker::EntryPoint> entry = SupportLibrary().Entry("EncodeAsPassword");
  if (!entry)
    return entry.error();
  const std::string terminated(password);
  char buffer[kPasswordCodeBuffer] = {};
  (void)entry->As<EncodeAsPasswordFn>()(buffer, terminated.c_str());
  buffer[kPasswordCodeBuffer - 1] = '\0';
  return std::string(buffer);
}

void UnloadSupportLibrary() {
  SupportLibrary().Unload();
}

}  // namespace nb::engine
