// The node tree of a 32-bit version resource (VS_VERSIONINFO): parsing one node, validating the
// whole tree, finding a node by its query path, and listing the string values.
//
// Every node is: WORD length (bytes, children included, its own trailing pad excluded), WORD
// valueLength, WORD type, a NUL-terminated UTF-16 key, zero padding to 4, the value, padding to 4,
// the children. Padding is measured from the start of the resource, which is offset 0 of the
// bytes given here. valueLength counts WORDs for String nodes (the values below a string table)
// and bytes for every other node. Each length is checked against its parent's end, every child
// starts past the end of the one before, so no input is read out of bounds and no walk loops.
// Zero bytes after the last child of a node are taken as padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::version {

constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedInfoSize = 52;  // 13 DWORDs

enum class ValueUnit { kBytes, kWords };

// One node, as offsets into the resource bytes.
struct VersionNode {
  uint32_t offset = 0;           // first byte of the node
  uint32_t end = 0;              // offset + length
  uint16_t type = 0;             // 1 text, 0 binary (not relied on)
  uint32_t key_offset = 0;       // first UTF-16 unit of the key
  uint32_t key_units = 0;        // key length in units, without the NUL
  uint32_t value_offset = 0;     // first byte of the value
  uint32_t value_size = 0;       // value length in bytes
  uint32_t children_offset = 0;  // first child; equal to end when there is none
};

// The node at offset, which must end at or before limit; nullopt when it is damaged.
std::optional<VersionNode> ParseNode(std::string_view info, uint32_t offset, uint32_t limit,
                                     ValueUnit unit);

// The children of parent in order; nullopt when one of them is damaged.
std::optional<std::vector<VersionNode>> ChildrenOf(std::string_view info, const VersionNode& parent,
                                                   ValueUnit unit);

// Whether the node's key equals ascii, ignoring the case of A-Z. Key units beyond ASCII never
// match.
bool KeyEqualsNoCase(std::string_view info, const VersionNode& node, std::string_view ascii);

// The node's key, converted as Utf16ToAnsi converts.
std::string KeyText(std::string_view info, const VersionNode& node);

// UTF-16 text of `units` code units at offset, up to its first NUL, as single-byte text:
// ASCII units are kept, every other character (a surrogate pair counts as one) becomes '?'.
std::string Utf16ToAnsi(std::string_view info, uint32_t offset, uint32_t units);

// Checks the whole tree: the root "VS_VERSION_INFO" spans all of info, and every node below
// StringFileInfo and VarFileInfo parses. Returns the root node; error 5 with a description of
// the damage otherwise.
Result<VersionNode> ValidateVersionInfo(std::string_view info);

// The node a query path names: "" or "\" is the root; the components below it are matched
// against the keys case-insensitively ("\StringFileInfo\040904E4\FileVersion"). `is_string`
// tells whether the node is a String value (third level below a StringFileInfo node).
struct FoundNode {
  VersionNode node;
  bool is_string = false;
};
std::optional<FoundNode> FindNode(std::string_view info, std::string_view path);

// Every String node of every string table, in resource order.
struct StringEntry {
  std::string block;  // the string table's key, e.g. "040904E4"
  std::string name;   // e.g. "CompanyName"
  VersionNode node;   // the String node
  std::string text;   // its value as single-byte text
};
std::vector<StringEntry> ListStrings(std::string_view info);

}  // namespace nb::version
