// The process-wide open-file table: opens on the record or plain route, parking of the least
// recently opened handle, reopening of parked entries, release and the close-all of unload.
#include "supportlib/http/open_file_table.h"

#include <time.h>

#include <cstring>
#include <new>

namespace nb::supportlib {
namespace {

// Static state set up at load: no constructor runs, and nothing is destroyed behind the
// library's unload (CloseAll frees what the table allocated).
constinit OpenFileTable g_open_file_table;

// Lets more files be open to the program than it holds system handles for. Open fills an entry and
// returns its slot; when the handle limit is reached, MakeRoom parks the handle opened longest ago
// by saving its position and closing it. GetHandle brings a parked entry back at that position, so
// callers must fetch the handle anew instead of keeping it. An entry in use whose handle is
// HFILE_ERROR is parked, and open_handles_ counts only those that are not.
constexpr std::size_t kRecordRouteLimit = 128;
constexpr uint32_t kAccessBits = 0x0003;

bool NeedsPlainRoute(const char* path, std::size_t length) {
  // OFSTRUCT holds a path of 128 bytes with its terminator, so 127 characters is the longest that
  // fits the record.
  return length >= kRecordRouteLimit || std::strchr(path, ' ') != nullptr;
}

HFILE OpenPlain(const char* path, uint32_t style) {
  if ((style & OF_CREATE) != 0)
    return _lcreat(path, 0);
  return _lopen(path, static_cast<int32_t>(style));
}

// The style a file is reopened with: never create, and a created file read-write, as its
// creating open was.
uint32_t ReopenStyle(uint32_t style) {
  if ((style & OF_CREATE) == 0)
    return style;
  // Reopening with OF_CREATE would empty the file, so the bit is dropped and the access bits
  // become read-write.
  return (style & ~(OF_CREATE | kAccessBits)) | OF_READWRITE;
}

}  // namespace

uint32_t TickCount() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t milliseconds =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
  // Wraps to 0 after 2^32 milliseconds, about 49.7 days; the age calculation allows for this.
  return static_cast<uint32_t>(milliseconds & 0xFFFFFFFFu);
}

OpenFileTable& OpenFileTable::Instance() {
  return g_open_file_table;
}

void OpenFileTable::SetClockForTesting(uint32_t (*clock)()) {
  clock_ = clock;
}

uint32_t OpenFileTable::Now() const {
  return clock_ != nullptr ? clock_() : TickCount();
}

bool OpenFileTable::EnsureEntries() {
  if (entries_ != nullptr)
    return true;
  // The trailing parentheses value-initialize the entries. The counters are set only after the
  // allocation succeeds, and this also revives the table after CloseAll.
  entries_ = new (std::nothrow) FileEntry[kEntryCount]();
  if (entries_ == nullptr)
    return false;
  max_open_handles_ = kMaxOpenHandles;
  open_handles_ = 0;
  entry_count_ = kEntryCount;
  next_free_ = 0;
  return true;
}

bool OpenFileTable::IsSlotInUse(uint16_t slot) const {
  return slot != kNoSlot && entries_ != nullptr && slot < entry_count_ && entries_[slot].in_use;
}

// Parks at most one handle, and only at the limit. The caller adds to open_handles_ itself once
// its own open succeeds.
bool OpenFileTable::MakeRoom() {
  return open_handles_ < max_open_handles_ || CloseLeastRecentlyOpened();
}

bool OpenFileTable::Open(const char* path, uint32_t style, uint16_t* slot) {
  if (path == nullptr || slot == nullptr || !EnsureEntries())
    return false;
  const std::size_t length = std::strlen(path);
  if (length >= sizeof FileEntry::path)
    return false;
  // No entry below next_free_ is free, so the search can start there.
  while (next_free_ < entry_count_ && entries_[next_free_].in_use)
    ++next_free_;
  // Both checks come before the file is opened, and MakeRoom comes last so that a full table parks
  // nothing.
  if (next_free_ >= entry_count_ || !MakeRoom())
    return false;

  bool plain_route = NeedsPlainRoute(path, length);
  OFSTRUCT record = {};
  HFILE handle = HFILE_ERROR;
  if (!plain_route) {
    handle = ::OpenFile(path, &record, style);
    // A failed record open is tried again on the plain route. The entry remembers the route that
    // worked, and GetHandle reopens by the same one.
    plain_route = handle == HFILE_ERROR;
  }
  if (plain_route)
    handle = OpenPlain(path, style);
  if (handle == HFILE_ERROR)
    return false;

  ++open_handles_;
  FileEntry& entry = entries_[next_free_];
  entry = FileEntry{};
  entry.in_use = true;
  entry.plain_route = plain_route;
  entry.handle = handle;
  if (!plain_route)
    entry.reopen_record = record;
  std::memcpy(entry.path, path, length + 1);
  entry.style = ReopenStyle(style);
  entry.time_mark = Now();
  entry.open_sequence = ++open_sequence_;
  *slot = next_free_;
  ++next_free_;
  return true;
}

bool OpenFileTable::GetHandle(uint16_t slot, HFILE* handle) {
  if (!IsSlotInUse(slot) || handle == nullptr)
    return false;
  FileEntry& entry = entries_[slot];
  // Only a reopening renews the time mark. Fetching a handle that is still open does not, so
  // parking goes by age since opening, not by last use.
  if (entry.handle == HFILE_ERROR) {
    if (!MakeRoom())
      return false;
    const HFILE reopened =
        entry.plain_route ? _lopen(entry.path, static_cast<int32_t>(entry.style))
                          : ::OpenFile(entry.path, &entry.reopen_record, entry.style | OF_REOPEN);
    if (reopened == HFILE_ERROR)
      return false;
    // Without its old position the handle is of no use to the caller. It is closed again, and the
    // entry stays parked with its saved position for a later try.
    if (_llseek(reopened, entry.saved_position, FILE_BEGIN) == -1) {
      (void)_lclose(reopened);
      return false;
    }
    ++open_handles_;
    entry.handle = reopened;
    entry.time_mark = Now();
    entry.open_sequence = ++open_sequence_;
  }
  *handle = entry.handle;
  return true;
}

bool OpenFileTable::CloseLeastRecentlyOpened() {
  if (entries_ == nullptr)
    return false;
  const uint32_t now = Now();
  FileEntry* oldest = nullptr;
  uint32_t oldest_age = 0;
  for (uint16_t index = 0; index < entry_count_; ++index) {
    FileEntry& entry = entries_[index];
    if (!entry.in_use || entry.handle == HFILE_ERROR)
      continue;
    // Unsigned subtraction survives the clock's wrap: a mark of 0xFFFFFFF0 and a now of 0x10 give
    // an age of 32.
    const uint32_t age = now - entry.time_mark;
    // Opens within the same millisecond have equal ages; the lower sequence number then marks the
    // earlier one.
    if (oldest == nullptr || age > oldest_age ||
        (age == oldest_age && entry.open_sequence < oldest->open_sequence)) {
      oldest = &entry;
      oldest_age = age;
    }
  }
  if (oldest == nullptr)
    return false;
  // The position must be read before closing. If that fails, the handle stays open and no room is
  // made.
  const int32_t position = _llseek(oldest->handle, 0, FILE_CURRENT);
  if (position == -1)
    return false;
  (void)_lclose(oldest->handle);
  oldest->handle = HFILE_ERROR;
  oldest->saved_position = position;
  --open_handles_;
  return true;
}

void OpenFileTable::Release(uint16_t slot) {
  if (!IsSlotInUse(slot))
    return;
  FileEntry& entry = entries_[slot];
  if (entry.handle != HFILE_ERROR) {
    (void)_lclose(entry.handle);
    --open_handles_;
  }
  entry = FileEntry{};
  // Keeps the search start at or below the first free slot: releasing slot 3 while next_free_ is 7
  // sets it to 3, and the next Open reuses it.
  if (slot < next_free_)
    next_free_ = slot;
}

void OpenFileTable::CloseAll() {
  if (entries_ != nullptr) {
    for (uint16_t index = 0; index < entry_count_; ++index) {
      if (entries_[index].in_use && entries_[index].handle != HFILE_ERROR)
        (void)_lclose(entries_[index].handle);
    }
  }
  delete[] entries_;
  entries_ = nullptr;
  // With the counts at zero, slots that streams still hold are refused by IsSlotInUse until a
  // later Open allocates the entries again.
  max_open_handles_ = 0;
  open_handles_ = 0;
  entry_count_ = 0;
  next_free_ = 0;
}

int OpenFileTable::entries_in_use() const {
  int count = 0;
  for (uint16_t index = 0; entries_ != nullptr && index < entry_count_; ++index)
    count += entries_[index].in_use ? 1 : 0;
  return count;
}

const FileEntry* OpenFileTable::entry(uint16_t slot) const {
  // Points into the table, so it must not be used after CloseAll; after Release it shows a cleared
  // or reused entry.
  return IsSlotInUse(slot) ? &entries_[slot] : nullptr;
}

}  // namespace nb::supportlib
