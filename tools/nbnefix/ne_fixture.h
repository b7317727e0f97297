// Minimal 16-bit Windows (NE) executables for tests of the file streams' base offset: an MZ
// header pointing at an NE header, a resource table with one RCDATA resource whose data begins
// with the 32-bit base offset, and a payload of recognisable bytes starting at that offset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::nefix {

struct NeFixture {
  uint32_t base_offset = 0;          // stored in the resource; the payload starts here
  uint32_t payload_size = 1024;      // payload bytes from base_offset on
  uint16_t align_shift = 4;          // the resource table's alignment shift (0-15)
  uint16_t windows_version = 0x30A;  // expected Windows version (NE offset 0x3E)
  uint8_t target_os = 2;             // NE offset 0x36; 2 is Windows
  bool rcdata = true;                // false: the table has no RCDATA type record
  uint16_t resource_id = 0x8001;     // identifier of the RCDATA resource
  uint16_t extra_types = 0;          // string-table type records (one resource each) before it
};

// Where the parts of a built fixture lie (file offsets), for tests that damage them.
struct NeLayout {
  uint32_t ne_header = 0;
  uint32_t resource_table = 0;      // the alignment shift word
  uint32_t rcdata_type_record = 0;  // 0 without RCDATA
  uint32_t rcdata_resource = 0;     // its 12-byte resource record; 0 without RCDATA
  uint32_t resource_data = 0;       // the 4 bytes that hold the base offset
  uint32_t headers_end = 0;         // first byte after the headers, table and resource data
};

// The payload byte at index (0 = the byte at the base offset): 'A' to 'Z' repeating.
char PayloadByte(uint64_t index);

// The fixture's bytes: headers, zero padding up to base_offset, then the payload. Fails (5) when
// base_offset lies inside the headers (and is not 0) or the shift is above 15.
Result<std::string> BuildNeFixture(const NeFixture& fixture, NeLayout* layout = nullptr);

// Writes bytes to a host path through a temporary file in the same folder and a rename.
Status WriteHostFile(const std::string& path, std::string_view bytes);

}  // namespace nb::nefix
