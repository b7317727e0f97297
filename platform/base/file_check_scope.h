// A consistency scope for one logical look-up: while one is open on a thread, each cache of
// file contents (the drive map, profiles, the registry store) checks each file at most once.
//
// Outside any scope every call checks the file's stamp (file_stamp.h), so a change by anybody
// made before the call began is seen. Inside a scope, the first use of a file checks it (and
// reads it when needed) as always; later uses on the same thread trust what that use found, so
// all values read in the scope come from one view of each file, even when another process
// writes meanwhile (without a scope a writer could give a look-up half old and half new
// values). A change by another process, or by plain host I/O of this one, is seen by the first
// use after the outermost scope ended. Writes of this process through the profile and registry
// calls renew the scope (RenewFileChecks): the next use of every file checks it again, so reads
// after such a write in the same scope see it. Scopes nest; the outermost one counts.
// A scope belongs to its thread; other threads check as they would without it.
#pragma once

#include <cstdint>

namespace nb {

class FileCheckScope {
 public:
  FileCheckScope();
  ~FileCheckScope();
  FileCheckScope(const FileCheckScope&) = delete;
  FileCheckScope& operator=(const FileCheckScope&) = delete;
};

// The identity of the check round open on this thread: 0 outside any scope, otherwise unique
// in the process (no two scopes, on any threads, share one). A cache that notes the round in
// which it checked a file may trust that check while the round is still the current one.
uint64_t CurrentCheckRound();

// Starts a new round in the open scope (nothing outside one): every file is checked again on
// its next use. Called after writes of this process.
void RenewFileChecks();

}  // namespace nb
