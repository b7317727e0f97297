// Internal to platform/files: the handle table behind the old platform's file-handle calls
// (handles.h), shared by the open/read/write calls and the time, flush and delete calls.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/files/files.h"
#include "platform/files/handles.h"

namespace nb::files::internal {

enum HandleAccess : uint8_t { kHandleReads = 1, kHandleWrites = 2 };

struct HandleSlot {
  OpenFile* file = nullptr;  // owned; nullptr while the slot is free
  uint8_t access = 0;        // HandleAccess bits
};

// The table's lock; every call holds it while it works on a slot, so a handle cannot be closed
// under a call that is using it.
std::unique_lock<std::mutex> LockHandles();

// The slot of an open handle, or nullptr (the caller holds the lock).
HandleSlot* FindHandle(HFILE file);

// The last error for a run-time error number of platform/files.
uint32_t LastErrorForRtCode(int code);

// Sets the calling thread's last error and returns value, for one-line failure returns.
template <typename T>
T FailWith(uint32_t error, T value) {
  SetLastErrorCode(error);
  return value;
}

}  // namespace nb::files::internal
