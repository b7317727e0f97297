// The store file: <Windows directory>/classes.reg (c:\windows\classes.reg) of the current world,
// in the text format of store_text.h.
//
// - A missing file (or Windows directory) is an empty registry.
// - Reads keep the parsed tree with the file's stamp and serve it while the stamp is unchanged
//   and was settled when the file was read (platform/base/file_stamp.h): one stat per call, and
//   any change by another process (in place at the same size within one clock tick, or a
//   replacement renamed into place) is seen by the next call. A file changed moments ago is
//   read afresh each time until its stamp settles. Writes of this process forget what was kept.
//   Within a consistency scope (platform/base/file_check_scope.h) a thread checks the file once
//   and is served what it found until the scope ends or this process writes the store.
// - Writes take an exclusive lock on ".classes.reg.lock" beside the store (waiting at most
//   kLockWaitMs for another writer), read the file afresh, apply the edit, write the new text to
//   a hidden temporary file and rename it over the store. The lock file stays in place.
// - A store that does not parse is refused (ERROR_BADDB) and never rewritten.
// - A store without owner write permission is read-only, for root too (ERROR_ACCESS_DENIED).
//
// Errors carry the registry's codes (registry.h) with a description: ERROR_FILE_NOT_FOUND
// without a world, ERROR_BADDB ("line N: ..."), ERROR_ACCESS_DENIED for files that cannot be
// read or written and for a lock wait that timed out, or whatever an edit returns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/reg_import.h"

namespace nb::registry {

inline constexpr int kLockWaitMs = 5000;

// The host path of the store file.
Result<std::string> StoreHostPath();

// The current tree (shared, never changed after it is handed out).
Result<std::shared_ptr<const Key>> ReadStore();

// Edits the tree under the store's lock and writes it when the edit reports a change (true). An
// error from the edit leaves the store as it was.
Status UpdateStore(const std::function<Result<bool>(Key&)>& edit);

// Imports .reg-style text (reg_import.h) into the store in one write: all or nothing.
Result<std::vector<ImportWarning>> ImportIntoStore(std::string_view text);

}  // namespace nb::registry
