// Lookups and edits of the in-memory key tree.
#include "platform/registry/key_tree.h"

#include <algorithm>

#include "platform/base/ansi.h"

namespace nb::registry {
namespace {

RtError Invalid(std::string description) {
  return RtError{ERROR_INVALID_PARAMETER, std::move(description)};
}

}  // namespace

Result<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty())
    return parts;
  // The number of separators plus one is the number of names: "a\b\c" has two backslashes, so room
  // for three is reserved.
  parts.reserve(static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) + 1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // This one test catches every misplaced separator: "\a" gives an empty part at the start,
    // "a\\b" one in the middle, and "a\" one at the end, where start equals path.size() and find
    // and substr still accept it.
    if (part.empty())
      return RtError{ERROR_FILE_NOT_FOUND, "empty name in key path"};
    parts.emplace_back(part);
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return parts;
}

Status CheckKeyName(std::string_view name) {
  if (name.empty())
    return Invalid("empty key name");
  if (name.size() > kMaxNameBytes)
    return Invalid("key name longer than 255 bytes");
  if (name.find('\0') != std::string_view::npos)
    return Invalid("NUL byte in key name");
  if (name.find('\\') != std::string_view::npos)
    return Invalid("\"\\\" in key name");
  return Ok();
}

Status CheckValue(std::string_view value) {
  if (value.size() > kMaxValueBytes)
    return Invalid("value longer than 65535 bytes");
  if (value.find('\0') != std::string_view::npos)
    return Invalid("NUL byte in value");
  return Ok();
}

Key* FindSubkey(Key& parent, std::string_view name) {
  // The const overload does the search. Casting const away again is allowed because the caller
  // handed in a mutable tree.
  return const_cast<Key*>(FindSubkey(static_cast<const Key&>(parent), name));
}

const Key* FindSubkey(const Key& parent, std::string_view name) {
  for (const Key& child : parent.subkeys) {
    if (EqualsNoCase(child.name, name))
      return &child;
  }
  return nullptr;
}

Key* FindPath(Key& root, const std::vector<std::string>& path) {
  return const_cast<Key*>(FindPath(static_cast<const Key&>(root), path));
}

const Key* FindPath(const Key& root, const std::vector<std::string>& path) {
  // An empty path never enters the loop and yields root itself, which is how callers address the
  // key they start from.
  const Key* key = &root;
  for (const std::string& name : path) {
    key = FindSubkey(*key, name);
    if (key == nullptr)
      return nullptr;
  }
  return key;
}

Key& CreatePath(Key& root, const std::vector<std::string>& path) {
  Key* key = &root;
  for (const std::string& name : path) {
    Key* child = FindSubkey(*key, name);
    if (child == nullptr) {
      // push_back may move the sibling keys, so pointers to them taken earlier can dangle; child
      // is therefore taken from back() afterwards. The new key takes its spelling from the path,
      // while a key that exists keeps its own.
      key->subkeys.push_back(Key{name, "", {}});
      child = &key->subkeys.back();
    }
    key = child;
  }
  return *key;
}

bool DeletePath(Key& root, const std::vector<std::string>& path) {
  if (path.empty())
    return false;
  // For a one-name path this parent path is empty, so FindPath returns root and the search below
  // runs over the top-level keys.
  Key* parent = FindPath(root, std::vector<std::string>(path.begin(), path.end() - 1));
  if (parent == nullptr)
    return false;
  const auto it = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                               [&](const Key& k) { return EqualsNoCase(k.name, path.back()); });
  if (it == parent->subkeys.end())
    return false;
  // Erasing keeps the creation order of the remaining siblings but shifts the later ones down, so
  // pointers to them no longer name the same key.
  parent->subkeys.erase(it);
  return true;
}

}  // namespace nb::registry
