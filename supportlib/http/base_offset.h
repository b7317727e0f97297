// The search behind Stream::BaseOffset: the stream read as a 16-bit Windows (NE) executable,
// down to the 32-bit value at the start of its RCDATA resource 1, where the stream's data
// begins. Every read goes through the stream's own SetPos and Read.
#pragma once

#include <cstdint>
#include <optional>

namespace nb::supportlib {

class Stream;

inline constexpr uint16_t kResourceTypeRcData = 0x8000 + 10;
inline constexpr uint16_t kBaseOffsetResourceId = 0x8000 + 1;

// The base offset named by the executable in stream, or nullopt when the stream is no such
// executable, lacks the resource, or any read or seek fails. The caller holds the process-wide
// guard (so that SetPos and GetEOF work on raw positions) and has the stream open; the
// position is left anywhere. Damaged tables end the walk: a value past the end of the file, an
// alignment shift that overflows, more type records than a 64 KB table holds, or the end of the
// file before the end of the table.
std::optional<int32_t> FindExecutableBaseOffset(Stream& stream);

}  // namespace nb::supportlib
