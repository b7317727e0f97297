// Import of .reg-style text into a key tree, as the world set-up registers its applications'
// classes, print verbs and DDE strings. Pure: text and tree in, new tree out.
//
// Accepted text (single-byte; lines end in LF or CR LF; a UTF-8 byte-order mark is skipped):
//   REGEDIT4                                   optional first line, or
//   Windows Registry Editor Version 5.00       (UTF-16 files are refused: save them as ANSI)
//   ; comment                                  blank lines and ";" comments anywhere
//   [HKEY_CLASSES_ROOT\txtfile\shell\print]    creates the key and its parents ("HKCR\" too)
//   @="notepad.exe /p %1"                      sets the default value; "\\" and "\"" inside
//   @=-                                        clears the default value
//   [-HKEY_CLASSES_ROOT\oldclass]              deletes the key with all below it (if present)
// Named values ("name"="..." or "name"=dword:...) cannot be held by the store: they are skipped
// with a warning, continuation lines of hex data included. Everything else is refused with the
// line's number: keys outside HKEY_CLASSES_ROOT, deleting HKEY_CLASSES_ROOT itself, values
// before the first section or in a deletion section, a default value that is no quoted string,
// unknown escapes (write "\\" for a backslash), unterminated quotes, text after the closing
// quote, NUL bytes, empty names, names, values and lines beyond the limits.
// Sections apply in order; the import is all or nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/registry/key_tree.h"

namespace nb::registry {

// The error number of a text that does not import (the platform's "invalid data").
inline constexpr int kErrorBadImportText = 13;
// Longest line accepted.
inline constexpr std::size_t kMaxImportLineBytes = 4 * kMaxValueBytes + 1024;

struct ImportWarning {
  std::size_t line = 0;
  std::string message;
};

struct ImportOutcome {
  Key root;  // the tree after the import
  std::vector<ImportWarning> warnings;
};

// The tree after importing text into a copy of root. Error kErrorBadImportText described as
// "LINE: message" (for example "7: unterminated quote"); root is then of no concern.
Result<ImportOutcome> ImportRegText(std::string_view text, const Key& root);

}  // namespace nb::registry
