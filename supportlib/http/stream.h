// The stream base class of the HTTP engine: a name, a counted open/close, an open mode, the
// object's time stamp and a base offset, with the derived classes called through twenty virtual
// operations. The operations are declared in their slot order (0 the destructor ... 19
// CloseImpl); nothing of this class is exported, and it keeps to one thread (the base-offset
// guard is process-wide and unguarded).
#pragma once

#include <cstdint>
#include <memory>

#include "supportlib/http/time_stamp.h"

namespace nb::supportlib {

// Open modes.
enum StreamMode : int32_t {
  kModeClosed = 0,
  kModeRead = 1,
  kModeReadWrite = 2,
  kModeCreate = 3,
};

// Origins of SetPos.
enum SeekOrigin : int32_t {
  kFromStart = 0,
  kFromCurrent = 1,
  kFromEnd = 2,
};

class Stream {
 public:
  // Empty name, mode 0, open count 0, no base offset computed, the current time as time stamp.
  Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Slot 0. Frees the name; derived destructors close the stream first.
  virtual ~Stream();
  // Slot 1.
  [[nodiscard]] virtual bool Exists() = 0;
  // Slot 2. out_code: 0 deleted, otherwise why not (see the derived class).
  [[nodiscard]] virtual bool Delete(int32_t* out_code) = 0;
  // Slot 3. origin: kFromStart, kFromCurrent or kFromEnd.
  [[nodiscard]] virtual bool SetPos(int32_t offset, int32_t origin) = 0;
  // Slot 4. -1 when the position cannot be read.
  virtual int32_t GetPos() = 0;
  // Slot 5. The data length.
  virtual int32_t GetEOF() = 0;
  // Slot 6.
  [[nodiscard]] virtual bool SetEOF(int32_t length) = 0;
  // Slot 7. Whether byte_count bytes can still be written; the base answers true.
  [[nodiscard]] virtual bool HasRoom(uint32_t byte_count);
  // Slot 8. *bytes_read: the bytes read, 0 on error.
  [[nodiscard]] virtual bool Read(void* buffer, uint32_t count, uint32_t* bytes_read) = 0;
  // Slot 9. *count: in, the bytes to write; out, the bytes written (0 on error).
  [[nodiscard]] virtual bool Write(const void* buffer, uint32_t* count) = 0;
  // Slot 10.
  [[nodiscard]] virtual bool Flush() = 0;
  // Slot 11.
  [[nodiscard]] virtual bool GetCreateTime(TimeStamp* out) = 0;
  // Slot 12. The object's modification time.
  [[nodiscard]] virtual bool GetTime(TimeStamp* out) = 0;
  // Slot 13.
  [[nodiscard]] virtual bool SetTime(TimeStamp stamp) = 0;
  // Slot 14.
  [[nodiscard]] virtual bool IsReadOnlyMedium() = 0;
  // Slot 15. Keeps a heap copy of name (no name when the copy cannot be allocated); a NULL
  // name gives the empty string. flags are not used by the base.
  virtual void SetName(const char* name, uint32_t flags);
  // Slots 16 and 17: queries no class changes and nothing calls.
  virtual bool UnusedQueryFalse();
  virtual bool UnusedQueryTrue();
  // Slot 18. mode: kModeRead, kModeReadWrite or kModeCreate.
  [[nodiscard]] virtual bool OpenImpl(int32_t mode) = 0;
  // Slot 19.
  [[nodiscard]] virtual bool CloseImpl() = 0;

  // Counted open: only the outermost Open reaches OpenImpl; a read-open stream asked for
  // another mode is reopened in it; a read request never lowers a writing mode. Reads the
  // object's time into the time stamp (the empty stamp when that fails). Modes outside 1-3 fail.
  [[nodiscard]] bool Open(int32_t mode);
  // Counted close: the last one sets mode 0, writes the time stamp back when restore time is set,
  // and returns CloseImpl's answer. True when the stream is not open.
  [[nodiscard]] bool Close();
  // Where the stream's data starts inside a 16-bit Windows executable (the 32-bit value stored
  // at the start of its RCDATA resource 1), 0 for any other file, any damage, or while some
  // stream of the process is computing its own. Computed once per stream; the stream's position
  // is left where it was.
  int32_t BaseOffset();

  // NULL when the name could not be allocated.
  const char* name() const { return name_.get(); }
  int32_t mode() const { return mode_; }
  int32_t open_count() const { return open_count_; }
  bool restore_time() const { return restore_time_; }
  TimeStamp time_stamp() const { return time_stamp_; }
  bool base_offset_known() const { return base_offset_known_; }
  // Whether the last GetEOF answered 0 because the data is longer than a 32-bit length can say
  // (2 GiB or more), rather than empty or unreadable.
  bool length_too_large() const { return length_too_large_; }

 protected:
  void set_length_too_large(bool too_large) { length_too_large_ = too_large; }
  // The base offset to apply without computing it: 0 while some stream computes its own or
  // before this one's is known.
  int32_t KnownBaseOffset() const;

 private:
  void StoreName(const char* name);

  std::unique_ptr<char[]> name_;
  int32_t mode_ = kModeClosed;
  int32_t open_count_ = 0;
  bool restore_time_ = false;
  TimeStamp time_stamp_ = kEmptyTimeStamp;
  int32_t base_offset_ = 0;
  bool base_offset_known_ = false;
  bool length_too_large_ = false;
};

}  // namespace nb::supportlib
