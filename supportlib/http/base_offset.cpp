// Finds the base offset in a 16-bit Windows executable: MZ header, NE header, resource table,
// RCDATA resource 1, and the 32-bit value at its start.
#include "supportlib/http/base_offset.h"

#include <cstddef>
#include <cstdint>

#include "supportlib/http/stream.h"

namespace nb::supportlib {
namespace {

constexpr int32_t kHeaderSize = 64;
constexpr int32_t kNewHeaderOffsetField = 60;
constexpr int32_t kTargetOsField = 54;
constexpr uint8_t kTargetOsWindows = 2;
constexpr int32_t kWindowsVersionField = 62;
constexpr uint16_t kWindows30 = 0x300;
constexpr int32_t kResourceTableField = 36;
constexpr int64_t kTypeRecordSize = 8;
constexpr int64_t kResourceRecordSize = 12;
// A resource table lies within 64 KB (its neighbours are addressed by 16-bit offsets).
constexpr int kMaxTypeRecords = 0x10000 / kTypeRecordSize;

uint16_t LoadU16(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t LoadU32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool IsStreamPosition(int64_t position) {
  return position >= 0 && position <= INT32_MAX;
}

// Reads exactly count bytes at the current position; a short read is a failure.
bool ReadExactly(Stream& stream, unsigned char* buffer, uint32_t count) {
  uint32_t got = 0;
  return stream.Read(buffer, count, &got) && got == count;
}

bool ReadAt(Stream& stream, int64_t position, unsigned char* buffer, uint32_t count) {
  return IsStreamPosition(position) && stream.SetPos(static_cast<int32_t>(position), kFromStart) &&
         ReadExactly(stream, buffer, count);
}

// The file offset of the resource table, after the MZ and NE header checks.
std::optional<int64_t> ResourceTableOffset(Stream& stream) {
  unsigned char header[kHeaderSize] = {};
  if (!ReadAt(stream, 0, header, sizeof header) || header[0] != 'M' || header[1] != 'Z')
    return std::nullopt;
  const int64_t new_header = LoadU32(header + kNewHeaderOffsetField);
  if (!ReadAt(stream, new_header, header, sizeof header) || header[0] != 'N' || header[1] != 'E' ||
      header[kTargetOsField] != kTargetOsWindows ||
      LoadU16(header + kWindowsVersionField) < kWindows30) {
    return std::nullopt;
  }
  const uint16_t table = LoadU16(header + kResourceTableField);
  if (table == 0)
    return std::nullopt;
  return new_header + table;
}

// The file offset of the data of RCDATA resource 1 (its record's offset shifted by the table's
// alignment shift).
std::optional<int64_t> ResourceDataOffset(Stream& stream, int64_t table) {
  unsigned char word[2] = {};
  if (!ReadAt(stream, table, word, sizeof word))
    return std::nullopt;
  const uint16_t shift = LoadU16(word);
  int64_t record = table + 2;
  for (int walked = 0; walked < kMaxTypeRecords; ++walked) {
    unsigned char type[kTypeRecordSize] = {};
    if (!ReadAt(stream, record, type, sizeof type))
      return std::nullopt;
    const uint16_t type_id = LoadU16(type);
    const uint16_t count = LoadU16(type + 2);
    if (type_id == 0)
      return std::nullopt;
    if (type_id == kResourceTypeRcData) {
      for (uint16_t index = 0; index < count; ++index) {
        unsigned char resource[kResourceRecordSize] = {};
        if (!ReadExactly(stream, resource, sizeof resource))
          return std::nullopt;
        if (LoadU16(resource + 6) != kBaseOffsetResourceId)
          continue;
        if (shift >= 32)
          return std::nullopt;
        const int64_t data = static_cast<int64_t>(LoadU16(resource)) << shift;
        return IsStreamPosition(data) ? std::optional<int64_t>(data) : std::nullopt;
      }
    }
    record += kTypeRecordSize + kResourceRecordSize * count;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int32_t> FindExecutableBaseOffset(Stream& stream) {
  const std::optional<int64_t> table = ResourceTableOffset(stream);
  if (!table)
    return std::nullopt;
  const std::optional<int64_t> data = ResourceDataOffset(stream, *table);
  if (!data)
    return std::nullopt;
  unsigned char value[4] = {};
  if (!ReadAt(stream, *data, value, sizeof value))
    return std::nullopt;
  const int64_t base_offset = LoadU32(value);
  // A start beyond the end of the file would make every length negative.
  const int32_t length = stream.GetEOF();
  if (length < 0 || base_offset > length)
    return std::nullopt;
  return static_cast<int32_t>(base_offset);
}

}  // namespace nb::supportlib
