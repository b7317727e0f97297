// Typed wrappers over the support library's exports, found by name in the library loaded at
// the first call.
#include "app/engine/support_library.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "app/maker/lazy_library.h"

namespace nb::engine {
namespace {

maker::LazyLibrary& SupportLibrary() {
  static maker::LazyLibrary library{std::string(kSupportLibrary)};
  return library;
}

using EncodeAsPrintableFn = int32_t (*)(char*, const void*, int32_t);
using SendVXViaHTTPFn = int32_t (*)(const char*, const char*, const char*);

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

void UnloadSupportLibrary() {
  SupportLibrary().Unload();
}

}  // namespace nb::engine
