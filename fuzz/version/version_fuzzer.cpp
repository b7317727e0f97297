// Fuzzes the version-resource reader: the input as a PE image, and as a bare VS_VERSIONINFO,
// then the usual queries on the caller's block, which is held in memory of exactly its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/version/version.h"
#include "platform/version/version_block.h"
#include "platform/version/version_reader.h"
#include "platform/version/version_tree.h"

namespace {

constexpr const char* kPaths[] = {
    "\\",
    "\\VarFileInfo\\Translation",
    "\\StringFileInfo\\040904E4\\CompanyName",
    "\\StringFileInfo\\040904E4\\FileVersion",
    "\\StringFileInfo\\040704B0\\FileVersion",
    "\\StringFileInfo\\040904E4",
    "\\StringFileInfo",
    "\\VarFileInfo",
    "\\StringFileInfo\\040904E4\\FileVersion\\x",
};

void QueryAll(const std::string& info) {
  const auto block = nb::version::BuildQueryBlock(info);
  if (!block.ok())
    return;
  const auto exact = std::make_unique<char[]>(block->size());
  std::copy(block->begin(), block->end(), exact.get());
  for (const char* path : kPaths) {
    void* buffer = nullptr;
    uint32_t length = 0;
    if (VerQueryValueA(exact.get(), path, &buffer, &length) != 0 && length > 0) {
      // Touch the whole answer, so a pointer out of the block is caught.
      volatile char sink = 0;
      for (uint32_t i = 0; i < length; ++i)
        sink = static_cast<char>(sink ^ static_cast<char*>(buffer)[i]);
    }
  }
  (void)nb::version::ListStrings(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto info = nb::version::ReadVersionResource(bytes);
  if (info.ok())
    QueryAll(*info);
  // Most inputs are no PE image; read them as the resource itself too.
  if (size >= 2 && size <= 0xFFFF) {
    const std::size_t root =
        std::min<std::size_t>(size, std::size_t{data[0]} | std::size_t{data[1]} << 8);
    QueryAll(std::string(bytes.substr(0, root)));
  }
  return 0;
}
