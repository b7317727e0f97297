// Little-endian loads and stores on byte strings, for the PE and version-resource formats.
// Loads check their bounds and report a short read instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nb::version {

constexpr uint64_t Align4(uint64_t offset) {
  return (offset + 3) & ~uint64_t{3};
}
constexpr uint64_t AlignUp(uint64_t offset, uint64_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// The 16- or 32-bit value at offset; nullopt when it does not lie wholly inside bytes.
inline std::optional<uint16_t> LoadU16(std::string_view bytes, uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 2)
    return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline std::optional<uint32_t> LoadU32(std::string_view bytes, uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4)
    return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void AppendU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

inline void AppendU32(std::string& out, uint32_t value) {
  AppendU16(out, static_cast<uint16_t>(value & 0xFFFF));
  AppendU16(out, static_cast<uint16_t>(value >> 16));
}

inline void AppendU64(std::string& out, uint64_t value) {
  AppendU32(out, static_cast<uint32_t>(value & 0xFFFFFFFFu));
  AppendU32(out, static_cast<uint32_t>(value >> 32));
}

// Overwrites bytes already present in out (the caller has sized out).
inline void StoreU16(std::string& out, std::size_t offset, uint16_t value) {
  out[offset] = static_cast<char>(value & 0xFF);
  out[offset + 1] = static_cast<char>(value >> 8);
}

inline void StoreU32(std::string& out, std::size_t offset, uint32_t value) {
  StoreU16(out, offset, static_cast<uint16_t>(value & 0xFFFF));
  StoreU16(out, offset + 2, static_cast<uint16_t>(value >> 16));
}

inline void PadTo(std::string& out, std::size_t alignment) {
  while (out.size() % alignment != 0)
    out.push_back('\0');
}

}  // namespace nb::version
