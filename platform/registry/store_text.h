// The text of the store file: our own line-based format that carries any bytes of names and
// values (except NUL) and shows a truncated or foreign file as such.
//
//   nb-registry 1
//   ="root value"                             (only when HKEY_CLASSES_ROOT has a value)
//   .txt="txtfile"
//   txtfile="Text Document"
//   txtfile\shell                              (a key without value)
//   txtfile\shell\print
//   txtfile\shell\print\command="notepad.exe /p %1"
//   end 6
//
// One line per key, each ending in "\n", in tree order (a key follows its parent and the
// sub-trees of its earlier siblings), siblings in creation order; the last line counts the key
// lines. A key line is its full path, with "\" between the
// names, and optionally "=" and the value in double quotes.
// - In names, "%", "=" and every byte outside "!".."~" are written as "%" and two hex digits.
// - In values, "\" and '"' are written as "\\" and "\"", every byte outside " ".."~" as "\x"
//   and two hex digits.
// A text parses only when all of it keeps to this form (no CR, no raw control or high bytes,
// unique names per parent, tree order, names and values within the limits of
// key_tree.h, the count right, nothing after the last line); anything else is refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/registry/key_tree.h"

namespace nb::registry {

// The tree a store text describes. Error ERROR_BADDB, described as "line N: what is wrong".
Result<Key> ParseStoreText(std::string_view text);

// The store text of a tree whose names and values pass CheckKeyName and CheckValue.
std::string SerializeStoreText(const Key& root);

}  // namespace nb::registry
