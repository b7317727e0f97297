// The dialog filter: a system-wide call-window-procedure hook that keeps windows from being
// created system-modal and answers one remembered dialog by clicking a fixed button, switched on
// by InstallHooks for the "qxd" and "sam" document types and off by RemoveHooks.
//
// FilterState is ordinary per-process data. The desktop loads the library into every process
// for the hook, each with its own copy: each process remembers its own dialog, and only the
// process that called InstallHooks knows the hook handle. The button identifier is desktop-wide:
// InstallHooks also writes it to the filter record (filter_record.h) in the desktop's private
// folder and a successful RemoveHooks deletes it again, so that the filter in a process whose
// own filter is not installed - the application whose dialog it answers - clicks the button the
// installation chose. It reads the record when its remembered dialog is activated; without a
// record that passes the record's checks it clicks its own identifier (0 in a process that
// never installed the filter, so it tries the controls 0 and 5).
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

namespace nb::supportlib {

struct FilterState {
  HHOOK hook = nullptr;              // the installed filter, none when off
  HWND remembered_window = nullptr;  // the one dialog the filter answers
  int32_t button_identifier = 0;     // the control the filter clicks
};

// This process's filter state.
FilterState& ProcessFilterState();

// The control the filter clicks in place of a missing button: 1 becomes 6, 2 becomes 7.
inline constexpr int32_t kFallbackButtonOffset = 5;

// This library's module handle for installing the hook: the base address of the loaded library
// file that holds the filter, found with dladdr on the filter's own address. NULL when it
// cannot be found.
HINSTANCE OwnModuleHandle();

}  // namespace nb::supportlib
