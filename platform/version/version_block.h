// The version-information block handed to callers of GetFileVersionInfoA, and the queries
// VerQueryValueA answers from it.
//
// Layout (offsets from the start of the block; all values little-endian):
//   0        the VS_VERSIONINFO resource exactly as stored in the file (length L = its root's
//            length word), so "\" and "\VarFileInfo\Translation" point into the original bytes;
//   A        = L rounded up to 4: the ANSI area, which holds single-byte copies of the String
//            values, because VerQueryValueA must hand out text that lies inside the caller's
//            own memory:
//   A + 0    u32 magic "NBVA" (0x4156424E)
//   A + 4    u32 L (must equal the root's length word)
//   A + 8    u32 size of the ANSI area in bytes (header, index and texts)
//   A + 12   u32 N, the number of index entries
//   A + 16   N entries of 12 bytes: u32 offset of the String node in the block, u32 offset of
//            its ANSI text in the block, u32 length of that text in characters including its NUL
//   then     the N texts, each NUL-terminated.
// The block size GetFileVersionInfoSizeA reports is A + the size of the ANSI area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::version {

constexpr uint32_t kAnsiAreaMagic = 0x4156424E;  // "NBVA"

// The caller's block for a validated VS_VERSIONINFO (see ValidateVersionInfo); error 5 when the
// resource is damaged.
Result<std::string> BuildQueryBlock(std::string_view version_info);

// A query answer: a pointer into the block and its length (bytes for binary values and the fixed
// info, characters including the NUL for String values).
struct QueryAnswer {
  const char* data = nullptr;
  uint32_t length = 0;
};

// Answers a query path on a block of known size:
//   "\"                         the 52-byte VS_FIXEDFILEINFO (fails unless the root's value is
//                               52 bytes starting with the signature 0xFEEF04BD);
//   "\StringFileInfo\<b>\<name>" the ANSI copy of a String value (text up to its first NUL);
//   any other existing node     its raw value, length in bytes (0 for nodes without a value,
//                               such as an empty "\VarFileInfo\Translation").
// Keys match without regard to the case of A-Z; empty path components are ignored. nullopt
// when the path names no node or the block is damaged; nothing outside block is read.
std::optional<QueryAnswer> QueryBlock(std::string_view block, std::string_view sub_block);

// The size a block made by BuildQueryBlock claims for itself, read from its own header words
// (the root's length and the ANSI area's header). Used where only a pointer is known; the block
// must come from GetFileVersionInfoA.
std::size_t ClaimedBlockSize(const void* block);

}  // namespace nb::version
