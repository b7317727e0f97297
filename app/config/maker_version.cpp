// The Maker's capabilities: its driver's version text, the version rule, and the test for the
// PostScript converter.
#include "app/config/maker_version.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "app/config/profile_helpers.h"
#include "app/config/settings.h"
#include "app/config/text_helpers.h"
#include "platform/base/numeric_text.h"
#include "platform/profile/profile.h"
#include "platform/version/version.h"
#include "platform/world/world.h"

namespace nb::config {
namespace {

// A version part as a whole number; nothing when it is not a number.
std::optional<int32_t> VersionPart(std::string_view text) {
  const ParsedNumber parsed = ParseLeadingNumber(text);
  if (!parsed.has_digits)
    return std::nullopt;
  return RoundToInt32(parsed.value);
}

// A string value of a version resource; nothing when the query fails.
std::optional<std::string> QueryText(const std::vector<char>& block, const std::string& path) {
  void* value = nullptr;
  uint32_t length = 0;
  if (VerQueryValueA(block.data(), path.c_str(), &value, &length) == 0 || value == nullptr) {
    return std::nullopt;
  }
  const char* text = static_cast<const char*>(value);
  return std::string(text, strnlen(text, length));
}

// The first translation entry as its block name: language then code page, eight upper-case
// hexadecimal digits.
std::optional<std::string> FirstTranslationBlock(const std::vector<char>& block) {
  void* value = nullptr;
  uint32_t length = 0;
  if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) == 0 ||
      value == nullptr || length < 4) {
    return std::nullopt;
  }
  // One little-endian DWORD: the language in the low word, the code page in the high word.
  unsigned char bytes[4];
  std::memcpy(bytes, value, sizeof bytes);
  const unsigned language = bytes[0] | (static_cast<unsigned>(bytes[1]) << 8u);
  const unsigned code_page = bytes[2] | (static_cast<unsigned>(bytes[3]) << 8u);
  std::array<char, 9> name{};
  std::snprintf(name.data(), name.size(), "%04X%04X", language, code_page);
  return std::string(name.data());
}

constexpr uint32_t kMaxVersionResource = 16u << 20;  // far above any real version resource
constexpr uint32_t kSystemDirBufferSize = 150;

}  // namespace

std::string GetFileVersionText(std::string_view path) {
  const std::string path_text(path);
  uint32_t handle = 0;
  const uint32_t size = GetFileVersionInfoSizeA(path_text.c_str(), &handle);
  if (size == 0 || size > kMaxVersionResource)
    return "";
  std::vector<char> block(size);
  if (GetFileVersionInfoA(path_text.c_str(), handle, size, block.data()) == 0)
    return "";

  std::string block_name = "040904E4";
  if (!QueryText(block, "\\StringFileInfo\\040904E4\\CompanyName")) {
    std::optional<std::string> translated = FirstTranslationBlock(block);
    if (!translated)
      return "";
    block_name = std::move(*translated);
  }
  return QueryText(block, "\\StringFileInfo\\" + block_name + "\\FileVersion").value_or("");
}

bool HasPostScriptConverter() {
  // The Maker's directory is read whole (up to the longest path): a cut one would name another
  // folder.
  std::array<char, 260> buffer{};
  const uint32_t copied =
      GetPrivateProfileStringA("Settings", "ViewerDir", "", buffer.data(),
                               static_cast<uint32_t>(buffer.size()), "nbmaker.ini");
  if (copied == 0)
    return false;
  buffer.back() = '\0';
  std::string path = TextBeforeNul(std::string_view(buffer.data(), buffer.size()));
  // A ViewerDir given with its trailing "\" must not make a doubled separator.
  if (path.empty() || path.back() != '\\')
    path += '\\';
  path += "nbpscvrt.exe";
  return FileExists(path);
}

MakerCapability CapabilityOfVersion(std::string_view version) {
  const std::size_t first_dot = version.find('.');
  if (first_dot == std::string_view::npos)
    return MakerCapability::kNone;
  const std::optional<int32_t> major = VersionPart(version.substr(0, first_dot));
  if (!major || *major <= 1)
    return MakerCapability::kNone;

  const std::string_view rest = version.substr(first_dot + 1);
  const std::size_t second_dot = rest.find('.');
  const std::optional<int32_t> minor = VersionPart(rest.substr(0, second_dot));
  if (!minor)
    return MakerCapability::kNone;
  if (*minor != 0)
    return MakerCapability::kHttpAndPSFiles;

  if (second_dot == std::string_view::npos)
    return MakerCapability::kNone;  // "2.0": build 0
  const std::optional<int32_t> build = VersionPart(rest.substr(second_dot + 1));
  if (!build || *build < 48)
    return MakerCapability::kNone;
  if (*build <= 50)
    return MakerCapability::kHttp;
  return MakerCapability::kHttpAndPSFiles;
}

std::string MakerDriverPath() {
  std::array<char, kSystemDirBufferSize> buffer{};
  const uint32_t length = GetSystemDirectoryA(buffer.data(), kSystemDirBufferSize);
  if (length == 0 || length >= kSystemDirBufferSize)
    return "";
  return TextBeforeNul(std::string_view(buffer.data(), buffer.size())) + "\\nbmaker.drv";
}

}  // namespace nb::config
