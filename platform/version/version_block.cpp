// Building the caller's version-information block and answering queries from it.
#include "platform/version/version_block.h"

#include <cstring>

#include "platform/version/le_bytes.h"
#include "platform/version/version_tree.h"

namespace nb::version {
namespace {

// Joins the raw version resource with an area of single-byte texts, so that string queries can
// return pointers into the block. BuildQueryBlock writes the resource, pads it to 4 and appends a
// 16-byte header, 12-byte index entries and the texts. QueryBlock finds a node in the resource
// part; for a string it looks up the node's offset in the index, otherwise it points at the value
// itself. ClaimedBlockSize recovers the total length from the two headers.
constexpr uint32_t kAreaHeaderSize = 16;
constexpr uint32_t kIndexEntrySize = 12;

struct AnsiArea {
  uint32_t offset = 0;  // A
  uint32_t size = 0;
  uint32_t count = 0;
};

// The ANSI area's header, checked against the block's bounds.
std::optional<AnsiArea> ReadAnsiArea(std::string_view block, uint32_t info_length) {
  AnsiArea area;
  area.offset = static_cast<uint32_t>(Align4(info_length));
  const auto magic = LoadU32(block, area.offset);
  const auto length = LoadU32(block, uint64_t{area.offset} + 4);
  const auto size = LoadU32(block, uint64_t{area.offset} + 8);
  const auto count = LoadU32(block, uint64_t{area.offset} + 12);
  if (!magic || !length || !size || !count)
    return std::nullopt;
  if (*magic != kAnsiAreaMagic || *length != info_length)
    return std::nullopt;
  // Added in 64 bits, so a huge size cannot wrap round and pass.
  if (uint64_t{area.offset} + *size > block.size())
    return std::nullopt;
  // The size is compared first because the subtraction would wrap below 16. Dividing avoids
  // overflow in count times 12: a size of 60 leaves room for (60 - 16) / 12 = 3 entries.
  if (*size < kAreaHeaderSize || (*size - kAreaHeaderSize) / kIndexEntrySize < *count) {
    return std::nullopt;
  }
  area.size = *size;
  area.count = *count;
  return area;
}

std::optional<QueryAnswer> AnsiTextOf(std::string_view block, uint32_t info_length,
                                      uint32_t node_offset) {
  const auto area = ReadAnsiArea(block, info_length);
  if (!area)
    return std::nullopt;
  const uint64_t area_end = uint64_t{area->offset} + area->size;
  for (uint32_t i = 0; i < area->count; ++i) {
    const uint64_t entry = uint64_t{area->offset} + kAreaHeaderSize + uint64_t{i} * kIndexEntrySize;
    // ReadAnsiArea has checked that all count entries lie inside the block, so these loads have a
    // value.
    if (*LoadU32(block, entry) != node_offset)
      continue;
    const uint32_t text = *LoadU32(block, entry + 4);
    const uint32_t length = *LoadU32(block, entry + 8);
    // The text lies inside the area and ends with its NUL.
    if (length == 0 || text < area->offset || uint64_t{text} + length > area_end) {
      return std::nullopt;
    }
    if (block[uint64_t{text} + length - 1] != '\0')
      return std::nullopt;
    return QueryAnswer{block.data() + text, length};
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> BuildQueryBlock(std::string_view version_info) {
  const auto root = ValidateVersionInfo(version_info);
  if (!root.ok())
    return root.error();
  const std::vector<StringEntry> strings = ListStrings(version_info);

  std::string block(version_info);
  PadTo(block, 4);
  const std::size_t area = block.size();
  // Text offsets count from the start of the block. With 850 bytes of resource and two texts of 3
  // characters, the area starts at 852, the texts at 852 + 16 + 24 = 892 and 896, and the block
  // ends at 900.
  std::size_t text_offset = area + kAreaHeaderSize + strings.size() * kIndexEntrySize;
  AppendU32(block, kAnsiAreaMagic);
  // ReadAnsiArea and ClaimedBlockSize compare this with the resource's first word, and the area is
  // recognised only when they agree.
  AppendU32(block, static_cast<uint32_t>(version_info.size()));
  AppendU32(block, 0);  // area size, stored below
  AppendU32(block, static_cast<uint32_t>(strings.size()));
  for (const StringEntry& entry : strings) {
    AppendU32(block, entry.node.offset);
    AppendU32(block, static_cast<uint32_t>(text_offset));
    AppendU32(block, static_cast<uint32_t>(entry.text.size() + 1));
    text_offset += entry.text.size() + 1;
  }
  for (const StringEntry& entry : strings) {
    block += entry.text;
    block.push_back('\0');
  }
  StoreU32(block, area + 8, static_cast<uint32_t>(block.size() - area));
  return block;
}

std::optional<QueryAnswer> QueryBlock(std::string_view block, std::string_view sub_block) {
  const auto info_length = LoadU16(block, 0);
  if (!info_length || *info_length > block.size())
    return std::nullopt;
  const std::string_view info = block.substr(0, *info_length);
  const auto found = FindNode(info, sub_block);
  if (!found)
    return std::nullopt;
  const VersionNode& node = found->node;
  if (node.offset == 0) {  // the root: its fixed information
    if (node.value_size != kFixedInfoSize)
      return std::nullopt;
    // A failed load is an empty optional, which also differs from the signature.
    if (LoadU32(info, node.value_offset) != kFixedInfoSignature)
      return std::nullopt;
    return QueryAnswer{block.data() + node.value_offset, kFixedInfoSize};
  }
  if (found->is_string)
    return AnsiTextOf(block, *info_length, node.offset);
  return QueryAnswer{block.data() + node.value_offset, node.value_size};
}

std::size_t ClaimedBlockSize(const void* block) {
  // The block must be one laid out by BuildQueryBlock, as the reads rely on its layout for their
  // bounds.
  const auto* bytes = static_cast<const unsigned char*>(block);
  const uint32_t info_length = static_cast<uint32_t>(bytes[0] | (bytes[1] << 8));
  const std::size_t area = Align4(info_length);
  uint32_t header[3];
  // Copied out because the caller's pointer need not be aligned for 32-bit reads.
  std::memcpy(header, bytes + area, sizeof header);
  const std::string_view words(reinterpret_cast<const char*>(header), sizeof header);
  // With no matching area the size is the resource alone; fixed information and translations can
  // still be answered, strings cannot.
  if (LoadU32(words, 0) != kAnsiAreaMagic || LoadU32(words, 4) != info_length)
    return info_length;
  return area + *LoadU32(words, 8);
}

}  // namespace nb::version
