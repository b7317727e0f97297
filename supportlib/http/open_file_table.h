// The process-wide table of the files that file streams hold open: up to 100 entries, but
// never more than 10 operating-system handles at once. When the budget is spent, the least
// recently opened handle is closed ("parked", its position saved) and reopened when its stream
// next needs it. One thread; the table is unguarded.
//
// Routes. A path of 128 characters or more, or one with a space, is opened by name with the
// plain calls (_lopen, or _lcreat for the create style) and reopened by name; any other path
// goes through OpenFile and its reopen record (reopened with OF_REOPEN), falling back to the
// plain route when that open fails.
//
// Choices of this implementation:
// - Parking takes the open entry whose time mark is oldest (the greatest age, current tick minus
//   mark, counted modulo 2^32 so that the tick count may wrap); entries opened in the same
//   millisecond are told apart by the order of their opens (a per-process open sequence kept
//   in the entry). So any open entry can be parked, and ten opens within one millisecond do not
//   make the eleventh fail.
// - A created file is reopened for reading and writing, the access its creating open had.
// - Paths of 256 characters or more do not fit an entry: Open fails.
#pragma once

#include <cstdint>

#include "platform/files/handles.h"

namespace nb::supportlib {

struct FileEntry {
  bool in_use = false;          // the entry belongs to an open stream
  bool plain_route = false;     // opened by name with _lopen/_lcreat, not through the record
  HFILE handle = HFILE_ERROR;   // -1 while parked
  OFSTRUCT reopen_record = {};  // record route only
  char path[256] = {};          // the path as opened
  uint32_t style = 0;           // style flags to reopen with, never OF_CREATE
  uint32_t time_mark = 0;       // millisecond tick count of the last open or reopen
  int32_t saved_position = 0;   // file position saved when the entry was parked
  uint64_t open_sequence = 0;   // orders opens within one millisecond
};

class OpenFileTable {
 public:
  static constexpr uint16_t kNoSlot = 0xFFFF;
  static constexpr uint16_t kMaxOpenHandles = 10;
  static constexpr uint16_t kEntryCount = 100;

  // The table of this process.
  static OpenFileTable& Instance();

  constexpr OpenFileTable() = default;
  OpenFileTable(const OpenFileTable&) = delete;
  OpenFileTable& operator=(const OpenFileTable&) = delete;

  // Opens path with style (OF_READ, OF_READWRITE, or OF_CREATE for a new or emptied file, plus
  // any share flags) into a free entry; its slot in *slot. False when no entry is free, no
  // handle can be parked, the path does not fit, or the open fails.
  [[nodiscard]] bool Open(const char* path, uint32_t style, uint16_t* slot);

  // The handle of slot's file, reopened at its saved position when parked (parking another one
  // when the budget is spent). False for kNoSlot, a slot not in use, or a failed reopen (the
  // entry stays parked).
  [[nodiscard]] bool GetHandle(uint16_t slot, HFILE* handle);

  // Parks the least recently opened entry that holds a handle. False when none does.
  [[nodiscard]] bool CloseLeastRecentlyOpened();

  // Closes slot's handle if open and frees the entry. Slots not in use are ignored.
  void Release(uint16_t slot);

  // At library unload: closes every handle and frees the entries. No stream may use the table
  // afterwards (a later Open starts a new table).
  void CloseAll();

  // For diagnostics and tests.
  uint16_t open_handles() const { return open_handles_; }
  // Replaces the millisecond clock (nullptr: TickCount again), so that tests can open files
  // within one millisecond or across the wrap of the tick count.
  void SetClockForTesting(uint32_t (*clock)());
  int entries_in_use() const;
  // The entry of a slot in use, or nullptr.
  const FileEntry* entry(uint16_t slot) const;

 private:
  bool EnsureEntries();
  bool IsSlotInUse(uint16_t slot) const;
  bool MakeRoom();
  uint32_t Now() const;

  uint16_t max_open_handles_ = 0;
  uint16_t open_handles_ = 0;
  uint16_t entry_count_ = 0;
  FileEntry* entries_ = nullptr;  // allocated on first use
  uint16_t next_free_ = 0;
  uint64_t open_sequence_ = 0;
  uint32_t (*clock_)() = nullptr;  // nullptr: TickCount
};

// Milliseconds of a monotonic clock, as a 32-bit tick count that wraps.
uint32_t TickCount();

}  // namespace nb::supportlib
