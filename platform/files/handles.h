// The old platform's file-handle calls at the window level, for the support library's file
// streams: OpenFile with its reopen record, _lopen, _lcreat, _lread, _lwrite, _llseek, _lclose,
// and the handle and path calls for times, flushing, deletion and free space. Paths are drive
// paths resolved by platform/files (case-insensitive lookup); every handle is a
// nb::files::OpenFile, so share modes and the stand-in's read-only rule hold as for any open.
//
// Behaviour kept from the old platform:
// - HFILE_ERROR (-1) for a failed open or close; _lread and _lwrite give 0xFFFFFFFF on error,
//   _llseek -1. Origins of _llseek: 0 from the start, 1 from the current position, 2 from the
//   end. A seek past the end succeeds; one before the start fails (131).
// - _lwrite with a count of 0 sets the file's length to the current position (it truncates or
//   extends the file), as the old call did; _lread reads until the count or the end of file.
// - OpenFile fills the record on the first open: cBytes = 136, fFixedDisk (0 on a CD-ROM drive,
//   else 1), szPathName = the full drive path, nErrCode = 0 or the error of the open. OF_REOPEN
//   opens the path stored in the record (the path argument is ignored). A full path of 128
//   characters or more does not fit the record: HFILE_ERROR with nErrCode 206. OF_EXIST opens
//   and closes again and returns 0 (no handle is kept).
// - Share flags: compatibility mode (0) and OF_SHARE_DENY_NONE share reading and writing,
//   OF_SHARE_DENY_WRITE shares reading, OF_SHARE_DENY_READ shares writing, OF_SHARE_EXCLUSIVE
//   shares nothing.
// - OF_CREATE (and _lcreat) creates the file or empties an existing one and opens it for reading
//   and writing. _lcreat opens in compatibility mode; its attribute 1 makes the new file
//   read-only once created (the creating handle may still write); other attribute bits are
//   ignored (hidden and system files do not exist on this platform).
// - Last-error codes (per thread, read with nb::files::LastErrorCode()): 2 file not found,
//   3 path not found, 4 too many open files, 5 access denied (read-only file, directory,
//   reading through a write-only handle and the reverse), 6 invalid handle, 15 no such drive,
//   32 sharing violation, 80 file exists, 87 invalid parameter, 112 disk full, 123 invalid
//   name, 131 negative seek, 206 name too long, 1117 device I/O error.
//
// Choices of this stand-in:
// - Handles are small integers from 1 up (0 is never a handle); at most kMaxHandles are open
//   per process at once (beyond: error 4). Every call sets the last error, 0 on success.
// - Style bits other than those defined here fail with 87, as do an access value of 3 and a
//   share value above OF_SHARE_DENY_NONE.
// - GetFileTime, SetFileTime and FlushFileBuffers take an HFILE. SetFileTime and
//   FlushFileBuffers need a handle open for writing (5 otherwise), as the old platform asked
//   for write access; the creation time cannot be set here and is ignored; the creation time
//   read is the host's birth time where the file system keeps one, else the last-write time.
// - FileTimeToLocalFileTime and LocalFileTimeToFileTime use the time zone rules in force at the
//   converted instant (the old calls used the rules of the moment of the call, which puts times
//   from the other half of the year an hour off); a local time that occurs twice at the end of
//   daylight saving time is taken as the host's mktime takes it.
// - FileTimeToDosDateTime accepts 1980-01-01 to 2107-12-31 (87 outside); DosDateTimeToFileTime
//   fails with 87 for fields that name no time (month 0 or above 12, a day the month does not
//   have, hours above 23, minutes above 59, seconds above 58).
// - DeleteFileA: 2 / 3 missing, 5 read-only or a directory, 32 while a platform open (here or
//   in another process) writes to the file; an open for reading does not block the delete.
// - GetDiskFreeSpaceA takes a drive root ("c:\") or any folder of a drive, NULL for the current
//   drive; clusters of 8 sectors of 512 bytes (the host's block size when larger), counts capped
//   at 0xFFFFFFFF. Output pointers may be NULL. A server share name gives 123.
#pragma once

#include <cstdint>

#include "platform/base/system_errors.h"

using HFILE = int32_t;
inline constexpr HFILE HFILE_ERROR = -1;

// The reopen record, field order and size as the old platform had it.
struct OFSTRUCT {
  uint8_t cBytes;
  uint8_t fFixedDisk;
  uint16_t nErrCode;
  uint16_t Reserved1;
  uint16_t Reserved2;
  char szPathName[128];
};
static_assert(sizeof(OFSTRUCT) == 136);

// 100-nanosecond intervals since 1601-01-01 00:00 UTC (or local time, after the conversion).
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

// Style flags of OpenFile and _lopen.
inline constexpr uint32_t OF_READ = 0x0000;
inline constexpr uint32_t OF_WRITE = 0x0001;
inline constexpr uint32_t OF_READWRITE = 0x0002;
inline constexpr uint32_t OF_SHARE_COMPAT = 0x0000;
inline constexpr uint32_t OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr uint32_t OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr uint32_t OF_SHARE_DENY_READ = 0x0030;
inline constexpr uint32_t OF_SHARE_DENY_NONE = 0x0040;
inline constexpr uint32_t OF_CREATE = 0x1000;
inline constexpr uint32_t OF_EXIST = 0x4000;
inline constexpr uint32_t OF_REOPEN = 0x8000;

// Origins of _llseek.
inline constexpr int32_t FILE_BEGIN = 0;
inline constexpr int32_t FILE_CURRENT = 1;
inline constexpr int32_t FILE_END = 2;

extern "C" {

HFILE OpenFile(const char* path, OFSTRUCT* record, uint32_t style);
HFILE _lopen(const char* path, int32_t style);
HFILE _lcreat(const char* path, int32_t attributes);
uint32_t _lread(HFILE file, void* buffer, uint32_t count);
uint32_t _lwrite(HFILE file, const void* buffer, uint32_t count);
int32_t _llseek(HFILE file, int32_t offset, int32_t origin);
// 0 on success, HFILE_ERROR for a handle that is not open.
HFILE _lclose(HFILE file);

// Nonzero on success. Any pointer may be NULL (that time is neither read nor set).
int32_t GetFileTime(HFILE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write);
int32_t SetFileTime(HFILE file, const FILETIME* creation, const FILETIME* last_access,
                    const FILETIME* last_write);
int32_t FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
int32_t LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// DOS fields: date = (year - 1980) << 9 | month << 5 | day; time = hour << 11 | minute << 5 |
// second / 2.
int32_t FileTimeToDosDateTime(const FILETIME* file_time, uint16_t* dos_date, uint16_t* dos_time);
int32_t DosDateTimeToFileTime(uint16_t dos_date, uint16_t dos_time, FILETIME* file_time);

int32_t FlushFileBuffers(HFILE file);
int32_t DeleteFileA(const char* path);
int32_t GetDiskFreeSpaceA(const char* root, uint32_t* sectors_per_cluster,
                          uint32_t* bytes_per_sector, uint32_t* free_clusters,
                          uint32_t* total_clusters);

}  // extern "C"

namespace nb::files {

inline constexpr int kMaxHandles = 512;

// Last-error values of the calls above: the platform's numbers (kErrorFileNotFound, ...).
using namespace nb::errors;

// The calling thread's last error of the most recent call above.
uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);

}  // namespace nb::files
