// The registry's keys in memory: a tree below HKEY_CLASSES_ROOT in which every key has a name,
// a default value and its sub-keys in creation order. Pure data and lookups, no I/O; the store
// file (store_text.h), the .reg importer (reg_import.h) and the C calls (registry.h) share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/registry/registry.h"

namespace nb::registry {

// Limits of names, values and depth; writes beyond them are refused.
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxValueBytes = 65535;
inline constexpr std::size_t kMaxDepth = 512;

struct Key {
  std::string name;          // as first written; empty for HKEY_CLASSES_ROOT itself
  std::string value;         // the default value; "" when never set
  std::vector<Key> subkeys;  // in creation order, names unique without regard to case

  // Exact comparison (names compared with their case), for round-trip checks.
  bool operator==(const Key&) const = default;
};

// The components of a sub-key path ("a\b\c"); an empty text gives none. Error
// ERROR_FILE_NOT_FOUND for a path with an empty component ("\a", "a\", "a\\b").
Result<std::vector<std::string>> SplitKeyPath(std::string_view path);

// Checks one key name: 1 to kMaxNameBytes bytes, no NUL, no "\". Error ERROR_INVALID_PARAMETER
// with a short description.
Status CheckKeyName(std::string_view name);
// Checks a default value: at most kMaxValueBytes bytes, no NUL.
Status CheckValue(std::string_view value);

// The direct sub-key of parent with that name (case of A-Z ignored), or nullptr.
Key* FindSubkey(Key& parent, std::string_view name);
const Key* FindSubkey(const Key& parent, std::string_view name);

// The key at the path below root, or nullptr.
Key* FindPath(Key& root, const std::vector<std::string>& path);
const Key* FindPath(const Key& root, const std::vector<std::string>& path);

// The key at the path, creating missing keys (appended after their siblings). The names must
// have passed CheckKeyName; the returned reference is valid until the tree changes.
Key& CreatePath(Key& root, const std::vector<std::string>& path);

// Removes the key at a non-empty path with everything below it; false when there is none.
bool DeletePath(Key& root, const std::vector<std::string>& path);

}  // namespace nb::registry
