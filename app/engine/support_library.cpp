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
