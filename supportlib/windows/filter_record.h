// The dialog filter's desktop-wide record: the button identifier that InstallHooks chose, kept
// where the filter in every other process of the desktop can read it (each process has its own
// copy of the library's data, so the identifier would otherwise be 0 everywhere but in the
// program).
//
// The record is the file "dialog-filter" in the desktop's private folder (the folder of the
// desktop socket, which desktopd keeps at mode 0700 for its user). It is one line of five
// decimal numbers, single spaces between them, no leading zeros, ended by a newline:
//
//   BUTTON HOOK INSTALLER-PID INSTALLER-START DESKTOP-PID
//
// BUTTON is 1 or 2; HOOK the desktop's id of the installed filter; INSTALLER-PID and
// INSTALLER-START (field 22 of /proc/PID/stat) the process that installed it; DESKTOP-PID the
// desktopd it was installed on. It is written to a temporary name and renamed into place.
//
// The file is outside input. A record is used only when all of these hold, else it is ignored:
// the folder is a folder of this user that nobody else can enter; the file is a regular file of
// this user (not a link) that only its owner can write; the text is exactly the form above with
// BUTTON 1 or 2 and no number out of range; the installer is another process that still runs
// (same pid, same start time); the record was made on the desktop this process is connected to.
// A hook lives no longer than its installer's connection to that desktop, and RemoveHooks
// deletes the record, so a record that passes names a filter that is still installed. The filter
// cannot ask which hook it is being called for (the desktop does not say), so HOOK itself is not
// compared by readers; it lets RemoveHooks delete only the record of its own hook, not one that
// a later installation wrote.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::supportlib {

inline constexpr const char* kFilterRecordName = "dialog-filter";

struct FilterRecord {
  int32_t button_identifier = 0;
  uint32_t hook_id = 0;
  pid_t installer_pid = 0;
  uint64_t installer_start = 0;
  uint32_t desktop_pid = 0;

  bool operator==(const FilterRecord&) const = default;
};

// The record's text, as written.
std::string FormatFilterRecord(const FilterRecord& record);
// The record in text, when it has exactly the written form and its numbers are in range.
std::optional<FilterRecord> ParseFilterRecord(std::string_view text);

// The record for a hook this process installed just now on its desktop; error when the process
// start time or the desktop connection cannot be read.
Result<FilterRecord> RecordForOwnHook(int32_t button_identifier, uint32_t hook_id);

// Writes the record into the desktop's private folder (temporary file, then rename).
Status WriteFilterRecord(const FilterRecord& record);

// Deletes the record when it names hook_id of this process. Ok also when there was none.
Status RemoveOwnFilterRecord(uint32_t hook_id);

// The button identifier of a record that passes every check above; none otherwise.
std::optional<int32_t> DesktopButtonIdentifier();

}  // namespace nb::supportlib
