// Builds the NE fixtures: MZ stub, NE header, resource table, resource data, payload.
#include "tools/nbnefix/ne_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nb::nefix {
namespace {

constexpr uint32_t kMzHeaderSize = 64;
constexpr uint32_t kNeHeaderSize = 64;
// The high bit marks a numeric type instead of an offset to a type name: 0x800A is type 10, 0x8006
// is type 6.
constexpr uint16_t kRcDataType = 0x800A;
constexpr uint16_t kStringType = 0x8006;
constexpr uint16_t kResourceFlags = 0x0030;  // moveable, pure

// Low byte first, as NE files need. It overwrites bytes in place, so out must already reach past
// at + 1.
void StoreU16(std::string& out, std::size_t at, uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

void StoreU32(std::string& out, std::size_t at, uint32_t value) {
  StoreU16(out, at, static_cast<uint16_t>(value & 0xFFFF));
  StoreU16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

// Integer division drops the remainder: 153 with alignment 16 gives 168 / 16 = 10, so 160. An
// aligned value stays as it is; alignment must not be 0.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

RtError FixtureError(const std::string& text) {
  return RtError{kErrInvalidCall, text};
}

// Appends a 12-byte resource record.
void StoreResource(std::string& out, std::size_t at, uint16_t offset_units, uint16_t length_units,
                   uint16_t id) {
  StoreU16(out, at, offset_units);
  StoreU16(out, at + 2, length_units);
  StoreU16(out, at + 4, kResourceFlags);
  StoreU16(out, at + 6, id);
}

}  // namespace

char PayloadByte(uint64_t index) {
  return static_cast<char>('A' + index % 26);
}

Result<std::string> BuildNeFixture(const NeFixture& fixture, NeLayout* layout) {
  if (fixture.align_shift > 15)
    return FixtureError("the alignment shift must lie between 0 and 15");
  NeLayout at;
  at.ne_header = kMzHeaderSize;
  at.resource_table = at.ne_header + kNeHeaderSize;
  const uint32_t type_records = fixture.extra_types + (fixture.rcdata ? 1u : 0u);
  // Shift word, type records of one resource each, the end word, the empty name list.
  const uint32_t table_size = 2 + type_records * (8 + 12) + 2 + 1;
  const uint32_t unit = 1u << fixture.align_shift;
  // With the defaults the table takes 25 bytes from 128 to 153, the data starts at 160 and the
  // headers end at 176, the lowest nonzero base offset accepted.
  at.resource_data = AlignUp(at.resource_table + table_size, unit);
  at.headers_end = AlignUp(at.resource_data + 4, unit);
  // Resource records hold the data offset as a 16-bit count of alignment units; a larger one would
  // be cut off by the cast below.
  if ((at.resource_data >> fixture.align_shift) > 0xFFFF)
    return FixtureError("too many type records for 16-bit resource offsets");
  if (fixture.base_offset != 0 && fixture.base_offset < at.headers_end) {
    return FixtureError("the base offset lies inside the headers, which end at " +
                        std::to_string(at.headers_end));
  }

  // Base offset 0 puts the payload straight after the headers, while the resource still stores 0.
  // The 64-bit type keeps the sum with payload_size from wrapping.
  const uint64_t payload_start = fixture.base_offset == 0 ? at.headers_end : fixture.base_offset;
  // Zero filling supplies the padding and every header field not set below.
  std::string out(payload_start + fixture.payload_size, '\0');
  out[0] = 'M';
  out[1] = 'Z';
  StoreU32(out, 0x3C, at.ne_header);

  const std::size_t ne = at.ne_header;
  out[ne] = 'N';
  out[ne + 1] = 'E';
  out[ne + 2] = 5;  // linker version 5.0
  // This offset counts from the NE header, so it is 64 here, unlike the resource data offsets,
  // which count from the start of the file.
  StoreU16(out, ne + 0x24, static_cast<uint16_t>(at.resource_table - at.ne_header));
  StoreU16(out, ne + 0x32, 9);  // segment alignment: 512-byte units
  out[ne + 0x36] = static_cast<char>(fixture.target_os);
  StoreU16(out, ne + 0x3E, fixture.windows_version);

  std::size_t cursor = at.resource_table;
  StoreU16(out, cursor, fixture.align_shift);
  cursor += 2;
  const auto data_units = static_cast<uint16_t>(at.resource_data >> fixture.align_shift);
  // Both ends are multiples of unit, so the division is exact: 16 / 16 = 1 by default, 4 at shift
  // 0.
  const auto length_units = static_cast<uint16_t>((at.headers_end - at.resource_data) / unit);
  for (uint16_t index = 0; index < fixture.extra_types; ++index) {
    StoreU16(out, cursor, kStringType);
    StoreU16(out, cursor + 2, 1);
    // The extra resources all point at the same data as the RCDATA one, so they add only table
    // records.
    StoreResource(out, cursor + 8, data_units, length_units, static_cast<uint16_t>(0x8001 + index));
    cursor += 20;
  }
  if (fixture.rcdata) {
    at.rcdata_type_record = static_cast<uint32_t>(cursor);
    StoreU16(out, cursor, kRcDataType);
    StoreU16(out, cursor + 2, 1);
    at.rcdata_resource = static_cast<uint32_t>(cursor + 8);
    StoreResource(out, cursor + 8, data_units, length_units, fixture.resource_id);
    cursor += 20;
  }
  // The end word and the empty name list are already zero.
  StoreU32(out, at.resource_data, fixture.base_offset);

  for (uint64_t index = 0; index < fixture.payload_size; ++index)
    out[payload_start + index] = PayloadByte(index);
  // Filled in only on success; a refused fixture leaves the caller's layout unchanged.
  if (layout != nullptr)
    *layout = at;
  return out;
}

Status WriteHostFile(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  // mkstemp writes the chosen name over the X's in temp, which the later rename and unlink rely
  // on.
  const int fd = mkstemp(temp.data());
  if (fd < 0)
    return RtError{kErrPathNotFound,
                   std::string("cannot create ") + temp + ": " + std::strerror(errno)};
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    // A short write only advances done and the loop sends the rest; a return of 0 counts as
    // failure, so the loop cannot spin.
    ok = wrote > 0;
    if (ok)
      done += static_cast<std::size_t>(wrote);
  }
  // mkstemp creates the file readable by its owner alone, hence the fchmod. Syncing before the
  // rename keeps path from naming data not yet flushed.
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  // close comes first in the condition so that the descriptor is released even after an earlier
  // failure.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    // Saved before unlink, which may change errno. On this path the temporary file is removed and
    // an existing file at path stays untouched.
    const int error_number = errno;
    unlink(temp.c_str());
    return RtError{kErrDeviceIo,
                   std::string("cannot write ") + path + ": " + std::strerror(error_number)};
  }
  return Ok();
}

}  // namespace nb::nefix
