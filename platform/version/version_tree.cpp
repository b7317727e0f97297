// Parsing and walking the node tree of a 32-bit version resource.
#include "platform/version/version_tree.h"

#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/version/le_bytes.h"

namespace nb::version {
namespace {

constexpr uint32_t kNodeHeaderSize = 6;  // length, valueLength, type

RtError Damaged(std::string_view what) {
  return RtError{kErrInvalidCall, "damaged version resource: " + std::string(what)};
}

// The caller must keep to within info's size. An empty range counts as zero.
bool AllZero(std::string_view info, uint64_t from, uint64_t to) {
  for (uint64_t i = from; i < to; ++i) {
    if (info[i] != '\0')
      return false;
  }
  return true;
}

bool IsHighSurrogate(uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<VersionNode> ParseNode(std::string_view info, uint32_t offset, uint32_t limit,
                                     ValueUnit unit) {
  // The parent's end and the real size both bound the node, so a child cannot reach beyond its
  // parent and no limit leads outside info.
  const uint64_t bound = std::min<uint64_t>(limit, info.size());
  const auto length = LoadU16(info, offset);
  const auto value_length = LoadU16(info, uint64_t{offset} + 2);
  const auto type = LoadU16(info, uint64_t{offset} + 4);
  if (!length || !value_length || !type)
    return std::nullopt;
  const uint64_t end = uint64_t{offset} + *length;
  // A length below 6 could not even cover the header. Refusing it also makes each parsed node end
  // after its start, which the walk in ChildrenOf depends on.
  if (*length < kNodeHeaderSize || end > bound)
    return std::nullopt;

  VersionNode node;
  node.offset = offset;
  node.end = static_cast<uint32_t>(end);
  node.type = *type;
  node.key_offset = offset + kNodeHeaderSize;
  uint64_t pos = node.key_offset;
  for (;;) {
    // The scan stops at the node's own end, so a missing NUL does not run on into the next
    // sibling.
    if (pos + 2 > end)
      return std::nullopt;  // key without its NUL
    const uint16_t key_unit = *LoadU16(info, pos);
    pos += 2;
    if (key_unit == 0)
      break;
    ++node.key_units;
  }

  // The length word has no unit of its own; the caller supplies it from the node's place in the
  // tree. A String's 4 means 8 bytes.
  const uint64_t value_size =
      unit == ValueUnit::kWords ? uint64_t{*value_length} * 2 : *value_length;
  uint64_t value = Align4(pos);
  if (value_size > 0) {
    if (value + value_size > end)
      return std::nullopt;
  } else {
    // A node without a value may end right after its key, before the pad. A key ending at 30
    // aligns to 32, so the offset is pulled back to the node's end at 30.
    value = std::min(value, end);
  }
  node.value_offset = static_cast<uint32_t>(value);
  node.value_size = static_cast<uint32_t>(value_size);
  // The last pad may lie outside the node as well. Clamped to end, the offset makes the child walk
  // stop at once.
  node.children_offset = static_cast<uint32_t>(std::min(Align4(value + value_size), end));
  return node;
}

// The unit applies to the children's values, not the parent's. A node without children gives an
// empty vector; nullopt means that a child is damaged.
std::optional<std::vector<VersionNode>> ChildrenOf(std::string_view info, const VersionNode& parent,
                                                   ValueUnit unit) {
  std::vector<VersionNode> children;
  uint64_t pos = parent.children_offset;
  while (pos < parent.end) {
    // Without this test the zero bytes would be parsed as a node of length 0 and the whole list
    // would be rejected.
    if (AllZero(info, pos, parent.end))
      break;  // padding after the last child
    const auto child = ParseNode(info, static_cast<uint32_t>(pos), parent.end, unit);
    if (!child)
      return std::nullopt;
    children.push_back(*child);
    pos = Align4(child->end);  // child->end > pos: the walk always moves on
  }
  return children;
}

bool KeyEqualsNoCase(std::string_view info, const VersionNode& node, std::string_view ascii) {
  // Equal lengths are required first, which also keeps ascii[i] in range below.
  if (node.key_units != ascii.size())
    return false;
  for (uint32_t i = 0; i < node.key_units; ++i) {
    const uint16_t unit = *LoadU16(info, uint64_t{node.key_offset} + 2 * i);
    // Must come before the cast to char, which would cut 0x0141 down to 0x41 and let it match "A".
    if (unit >= 0x80)
      return false;
    if (AsciiLower(static_cast<char>(unit)) != AsciiLower(ascii[i]))
      return false;
  }
  return true;
}

std::string KeyText(std::string_view info, const VersionNode& node) {
  return Utf16ToAnsi(info, node.key_offset, node.key_units);
}

// Each character outside ASCII becomes one "?", and the text stops at the first NUL or after the
// given units. The units 0041 D83D DE00 0042 give "A?B".
std::string Utf16ToAnsi(std::string_view info, uint32_t offset, uint32_t units) {
  std::string text;
  for (uint32_t i = 0; i < units; ++i) {
    const auto unit = LoadU16(info, uint64_t{offset} + 2 * i);
    if (!unit || *unit == 0)
      break;
    if (*unit < 0x80) {
      text.push_back(static_cast<char>(*unit));
      continue;
    }
    // Skips the second half of a surrogate pair so that the pair yields a single "?". An unpaired
    // surrogate gets one too.
    if (IsHighSurrogate(*unit) && i + 1 < units) {
      const auto next = LoadU16(info, uint64_t{offset} + 2 * (i + 1));
      if (next && IsLowSurrogate(*next))
        ++i;
    }
    text.push_back('?');
  }
  return text;
}

Result<VersionNode> ValidateVersionInfo(std::string_view info) {
  // The root's length word has 16 bits, so a larger block could not match it. The bound also keeps
  // the 32-bit offsets used in the tree exact.
  if (info.size() < kNodeHeaderSize || info.size() > 0xFFFF)
    return Damaged("bad size");
  const auto root = ParseNode(info, 0, static_cast<uint32_t>(info.size()), ValueUnit::kBytes);
  if (!root)
    return Damaged("root node");
  if (root->end != info.size())
    return Damaged("root length");
  if (!KeyEqualsNoCase(info, *root, "VS_VERSION_INFO"))
    return Damaged("root key");
  const auto children = ChildrenOf(info, *root, ValueUnit::kBytes);
  if (!children)
    return Damaged("root children");
  // Children with other keys are accepted without a look at what lies below them.
  for (const VersionNode& child : *children) {
    if (KeyEqualsNoCase(info, child, "StringFileInfo")) {
      const auto tables = ChildrenOf(info, child, ValueUnit::kBytes);
      if (!tables)
        return Damaged("StringFileInfo");
      for (const VersionNode& table : *tables) {
        // String nodes are the ones whose value length counts 16-bit units. Read as bytes, it
        // would place the end of the value too early and damage the walk.
        if (!ChildrenOf(info, table, ValueUnit::kWords))
          return Damaged("string table");
      }
    } else if (KeyEqualsNoCase(info, child, "VarFileInfo")) {
      if (!ChildrenOf(info, child, ValueUnit::kBytes))
        return Damaged("VarFileInfo");
    }
  }
  return *root;
}

// Follows the path one component per level from the root. An empty path or "\" has no components
// to match and returns the root itself.
std::optional<FoundNode> FindNode(std::string_view info, std::string_view path) {
  if (info.size() > 0xFFFF)
    return std::nullopt;
  const auto root = ParseNode(info, 0, static_cast<uint32_t>(info.size()), ValueUnit::kBytes);
  if (!root)
    return std::nullopt;
  FoundNode found{*root, false};
  bool below_string_file_info = false;
  int depth = 0;
  std::size_t pos = 0;
  // The last component sets pos to one past the path's size, which ends the loop.
  while (pos <= path.size()) {
    std::size_t next = path.find('\\', pos);
    if (next == std::string_view::npos)
      next = path.size();
    const std::string_view component = path.substr(pos, next - pos);
    pos = next + 1;
    if (component.empty())
      continue;
    // Depth counts the components matched so far, so at 2 the current node is a string table and
    // its children are Strings.
    const ValueUnit unit =
        depth == 2 && below_string_file_info ? ValueUnit::kWords : ValueUnit::kBytes;
    const auto children = ChildrenOf(info, found.node, unit);
    if (!children)
      return std::nullopt;
    // When siblings have equal keys, the first one stored wins.
    const auto match = std::find_if(children->begin(), children->end(), [&](const VersionNode& c) {
      return KeyEqualsNoCase(info, c, component);
    });
    if (match == children->end())
      return std::nullopt;
    if (depth == 0)
      below_string_file_info = KeyEqualsNoCase(info, *match, "StringFileInfo");
    found.node = *match;
    ++depth;
  }
  // In "\StringFileInfo\040904B0\ProductName" the third match raises depth to 3 and sets the flag;
  // a path ending at the table leaves it false.
  found.is_string = below_string_file_info && depth == 3;
  return found;
}

// Collects Strings in stored order and keeps duplicates. Unlike ValidateVersionInfo, it passes
// over a damaged table and carries on with the next.
std::vector<StringEntry> ListStrings(std::string_view info) {
  std::vector<StringEntry> entries;
  if (info.size() > 0xFFFF)
    return entries;
  const auto root = ParseNode(info, 0, static_cast<uint32_t>(info.size()), ValueUnit::kBytes);
  if (!root)
    return entries;
  const auto children = ChildrenOf(info, *root, ValueUnit::kBytes);
  if (!children)
    return entries;
  for (const VersionNode& child : *children) {
    if (!KeyEqualsNoCase(info, child, "StringFileInfo"))
      continue;
    const auto tables = ChildrenOf(info, child, ValueUnit::kBytes);
    if (!tables)
      continue;
    for (const VersionNode& table : *tables) {
      const auto strings = ChildrenOf(info, table, ValueUnit::kWords);
      if (!strings)
        continue;
      for (const VersionNode& string : *strings) {
        // value_size is in bytes by now, so half of it is the number of units. The conversion
        // stops at the value's NUL, which is not part of the text.
        entries.push_back({KeyText(info, table), KeyText(info, string), string,
                           Utf16ToAnsi(info, string.value_offset, string.value_size / 2)});
      }
    }
  }
  return entries;
}

}  // namespace nb::version
