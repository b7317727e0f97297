// The profile helpers over the platform's profile calls: fixed buffers, cut at the first NUL,
// an empty value read as missing, numbers read as the runtime's Val() rounded halves-to-even.
#include "app/config/profile_helpers.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/config/locations.h"
#include "app/config/text_helpers.h"
#include "platform/base/ansi.h"
#include "platform/base/numeric_text.h"
#include "platform/profile/profile.h"

namespace nb::config {
namespace {

constexpr uint32_t kTextBufferSize = 255;
constexpr uint32_t kNumberBufferSize = 128;

// The value of a key read into a buffer of buffer_size characters; nothing when the read
// copied no character (missing key, or one with an empty value).
template <uint32_t buffer_size>
std::optional<std::string> ReadValue(std::string_view file, std::string_view section,
                                     std::string_view key) {
  std::array<char, buffer_size> buffer{};
  const std::string file_text(file);
  const std::string section_text(section);
  const std::string key_text(key);
  const uint32_t copied = GetPrivateProfileStringA(section_text.c_str(), key_text.c_str(), "",
                                                   buffer.data(), buffer_size, file_text.c_str());
  if (copied == 0)
    return std::nullopt;
  buffer[buffer_size - 1] = '\0';
  return TextBeforeNul(std::string_view(buffer.data(), buffer.size()));
}

// The whole-number value of a text; nothing when it holds no leading number or the number
// lies outside 32 bits.
std::optional<int32_t> WholeNumber(std::string_view text) {
  const ParsedNumber parsed = ParseLeadingNumber(text);
  if (!parsed.has_digits)
    return std::nullopt;
  return RoundToInt32(parsed.value);
}

void WriteValue(std::string_view file, std::string_view section, std::string_view key,
                const char* value) {
  const std::string file_text(file);
  const std::string section_text(section);
  const std::string key_text(key);
  (void)WritePrivateProfileStringA(section_text.c_str(), key_text.c_str(), value,
                                   file_text.c_str());
}

}  // namespace

std::string GetProfileText(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view default_value) {
  std::optional<std::string> value = ReadValue<kTextBufferSize>(file, section, key);
  return value ? std::move(*value) : std::string(default_value);
}

std::string GetProfileTextSized(std::string_view file, std::string_view section,
                                std::string_view key, uint32_t buffer_size) {
  if (buffer_size == 0)
    return {};
  std::vector<char> buffer(buffer_size, '\0');
  const std::string file_text(file);
  const std::string section_text(section);
  const std::string key_text(key);
  const uint32_t copied = GetPrivateProfileStringA(section_text.c_str(), key_text.c_str(), "",
                                                   buffer.data(), buffer_size, file_text.c_str());
  if (copied == 0)
    return {};
  buffer[buffer_size - 1] = '\0';
  return TextBeforeNul(std::string_view(buffer.data(), buffer.size()));
}

int32_t GetProfileNumber(std::string_view file, std::string_view section, std::string_view key,
                         int32_t default_value) {
  const std::optional<std::string> text = ReadValue<kNumberBufferSize>(file, section, key);
  if (!text)
    return default_value;
  return WholeNumber(*text).value_or(default_value);
}

int16_t GetProfileShort(std::string_view file, std::string_view section, std::string_view key,
                        int16_t default_value) {
  const int32_t wide = GetProfileNumber(file, section, key, default_value);
  if (wide < -32768 || wide > 32767)
    return default_value;
  return static_cast<int16_t>(wide);
}

std::string ReadLocation(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view default_value, bool check) {
  // A stored location is kept even when its drive or directory is not there (a network drive
  // not yet connected at boot): replacing it by the default would put the current directory
  // into the record, and shutdown would then overwrite the stored location with it. Run
  // validation reports or creates a missing location like any other. Only a missing key gives
  // the default, which check requires to be an existing directory.
  if (std::optional<std::string> stored = ReadValue<kTextBufferSize>(file, section, key))
    return AsciiLower(*stored);
  std::string fallback = AsciiLower(default_value);
  if (check && LocationScheme(fallback).size() == 1 && !IsDirectory(fallback))
    return {};
  return fallback;
}

void WriteProfileText(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::string value_text(value);
  WriteValue(file, section, key, value_text.c_str());
}

void WriteProfileNumber(std::string_view file, std::string_view section, std::string_view key,
                        int32_t number) {
  WriteProfileText(file, section, key, std::to_string(number));
}

void DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key) {
  WriteValue(file, section, key, nullptr);
}

}  // namespace nb::config
