// The stream over a local file, with its handle kept in the process's OpenFileTable. Every
// position, length and seek is relative to the stream's base offset (see Stream::BaseOffset),
// so a file whose data sits inside a 16-bit executable reads as that data alone.
//
// The operations on the open file (SetPos, GetPos, GetEOF, SetEOF, Read, Write, Flush and the
// times) fetch the handle from the table first and fail when that fails (a closed stream, or a
// parked entry that cannot be reopened). Exists, Delete, HasRoom and IsReadOnlyMedium work on
// the name and need no handle.
//
// Choices of this implementation:
// - SetPos fails for any new position before the base offset (not only for position -1) and
//   then leaves the position where it was; SetPos(offset, kFromStart) with a negative offset
//   therefore fails.
// - Write of zero bytes writes nothing and succeeds (the handle call would cut the file at the
//   position).
// - SetName keeps a name whose full path cannot be formed (a server share, an empty text) or is
//   longer than 255 characters as given.
// - GetTime fails for a file time after early 2040, which a stamp cannot hold.
// - The destructor releases the table slot even when the stream was opened more than once.
#pragma once

#include <cstdint>

#include "platform/files/handles.h"
#include "supportlib/http/open_file_table.h"
#include "supportlib/http/stream.h"

namespace nb::supportlib {

// Out codes of Delete.
enum DeleteOutcome : int32_t {
  kDeleted = 0,
  kDeleteFailed = 1,
  kDeleteAccessDenied = 2,
  kDeleteNotFound = 3,
};

class FileStream : public Stream {
 public:
  FileStream() = default;
  // Close() once, then releases the table slot if the stream still holds one (it was opened
  // more than once); the base destructor frees the name.
  ~FileStream() override;

  // True without touching the file.
  [[nodiscard]] bool Exists() override;
  // Deletes the file by name: out code kDeleted and true, or false with kDeleteNotFound (file
  // or path missing), kDeleteAccessDenied (read-only, a directory) or kDeleteFailed (anything
  // else, such as another open writing to it).
  [[nodiscard]] bool Delete(int32_t* out_code) override;
  // kFromStart: base offset plus offset; kFromCurrent, kFromEnd: relative to the current
  // position or the end. Fails for other origins and failed seeks.
  [[nodiscard]] bool SetPos(int32_t offset, int32_t origin) override;
  // The file position minus the base offset; -1 on failure.
  int32_t GetPos() override;
  // The file's length minus the base offset (0 when the handle or the seek fails, and for a file
  // of 2 GiB or more, which also sets length_too_large()); the file position is left at the end.
  int32_t GetEOF() override;
  // Sets the file's length to base offset plus length (length >= 0).
  [[nodiscard]] bool SetEOF(int32_t length) override;
  // True when the free space of the path's root cannot be read or exceeds byte_count.
  [[nodiscard]] bool HasRoom(uint32_t byte_count) override;
  [[nodiscard]] bool Read(void* buffer, uint32_t count, uint32_t* bytes_read) override;
  // True only when every byte was written.
  [[nodiscard]] bool Write(const void* buffer, uint32_t* count) override;
  [[nodiscard]] bool Flush() override;
  // The same as GetTime.
  [[nodiscard]] bool GetCreateTime(TimeStamp* out) override;
  // The file's last-write time as a stamp, through local DOS date and time fields (two-second
  // resolution).
  [[nodiscard]] bool GetTime(TimeStamp* out) override;
  // Sets the file's last-write time; fails for stamps below the empty stamp.
  [[nodiscard]] bool SetTime(TimeStamp stamp) override;
  // Whether the path's drive (the current drive for a path without one) is a CD-ROM drive;
  // false for an empty name. Computed once per name.
  [[nodiscard]] bool IsReadOnlyMedium() override;
  // URLs ("http://", "ftp://", "gopher://", "file://", "telnet://", "mailto://", any case, longer
  // than the prefix) are kept; any other name is replaced by its full path.
  void SetName(const char* name, uint32_t flags) override;
  // Fails when the stream holds a table slot already, for modes 2 and 3 on a CD-ROM drive (the
  // drive letter being the name's first character), and when the table's open fails.
  [[nodiscard]] bool OpenImpl(int32_t mode) override;
  // Releases the table slot; true.
  [[nodiscard]] bool CloseImpl() override;

  uint16_t table_slot() const { return table_slot_; }

 private:
  bool Handle(HFILE* handle);

  uint16_t table_slot_ = OpenFileTable::kNoSlot;
  bool read_only_medium_ = false;
  bool read_only_medium_known_ = false;
};

}  // namespace nb::supportlib
