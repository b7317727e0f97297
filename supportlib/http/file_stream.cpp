// The file stream: the handle calls on its OpenFileTable entry, relative to the base offset.
#include "supportlib/http/file_stream.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/ansi.h"
#include "platform/files/handles.h"
#include "platform/world/world.h"
#include "supportlib/http/time_stamp.h"

namespace nb::supportlib {
namespace {

// Implements a stream over one local file without keeping the file handle itself: the stream holds
// a slot number, and Handle asks the shared table for the current handle, which may reopen a
// parked file. Calls on the open file therefore start with Handle, and those that work out the
// base offset fetch the handle again afterwards. Positions are shifted by that base offset on the
// way in and out. SetName normally stores a full path, which the open, the delete and the drive
// questions then use.
constexpr uint32_t kHandleCallError = 0xFFFFFFFFu;
constexpr std::size_t kMaxFullPath = 255;

constexpr std::string_view kUrlPrefixes[] = {"http://", "ftp://",    "gopher://",
                                             "file://", "telnet://", "mailto://"};

bool IsUrl(std::string_view name) {
  for (const std::string_view prefix : kUrlPrefixes) {
    if (name.size() > prefix.size() && EqualsNoCase(name.substr(0, prefix.size()), prefix))
      return true;
  }
  return false;
}

// The full drive path of name, or nullopt when it has none that fits.
std::optional<std::string> FullPath(const char* name) {
  Result<world::DrivePath> parsed = world::ParseDrivePath(name);
  if (!parsed)
    return std::nullopt;
  std::string full = world::FormatDrivePath(*parsed);
  if (full.size() > kMaxFullPath)
    return std::nullopt;
  return full;
}

// The root of a path for the free-space question: "\\server\share\" for a network path, else
// "x:\" for its drive; empty for a path without a drive (the current drive is asked).
std::string RootOf(std::string_view path) {
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
      (path[1] == '\\' || path[1] == '/')) {
    // For "\\srv\share\f.txt" the server ends at 5 and the share at 11, giving "\\srv\share\".
    // Without a further separator share_end is npos and substr takes the whole path.
    const std::size_t server_end = path.find_first_of("\\/", 2);
    if (server_end == std::string_view::npos)
      return std::string(path) + "\\";
    const std::size_t share_end = path.find_first_of("\\/", server_end + 1);
    return std::string(path.substr(0, share_end)) + "\\";
  }
  if (path.size() >= 2 && path[1] == ':')
    return std::string(path.substr(0, 2)) + "\\";
  return std::string();
}

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

uint32_t StyleOfMode(int32_t mode) {
  switch (mode) {
    case kModeRead:
      return OF_READ;
    case kModeReadWrite:
      return OF_READWRITE;
    // OpenImpl has already refused unknown modes, so only kModeCreate gets here from it.
    default:
      return OF_CREATE;
  }
}

}  // namespace

// The closing has to happen in this destructor: once the base destructor runs, a virtual call no
// longer reaches this class's CloseImpl.
FileStream::~FileStream() {
  (void)Close();
  // A stream destroyed while opened more than once still holds its slot after that one Close;
  // the entry (and its handle) would be lost to the table until unload.
  if (table_slot_ != OpenFileTable::kNoSlot)
    (void)CloseImpl();
}

bool FileStream::Handle(HFILE* handle) {
  return OpenFileTable::Instance().GetHandle(table_slot_, handle);
}

bool FileStream::Exists() {
  return true;
}

bool FileStream::Delete(int32_t* out_code) {
  int32_t outcome = kDeleted;
  if (name() == nullptr) {
    outcome = kDeleteFailed;
  } else if (DeleteFileA(name()) == 0) {
    // The error code is read straight after the failed call, before another call can replace it.
    const uint32_t error = files::LastErrorCode();
    outcome = error == files::kErrorFileNotFound || error == files::kErrorPathNotFound
                  ? kDeleteNotFound
              : error == files::kErrorAccessDenied ? kDeleteAccessDenied
                                                   : kDeleteFailed;
  }
  if (out_code != nullptr)
    *out_code = outcome;
  return outcome == kDeleted;
}

bool FileStream::SetPos(int32_t offset, int32_t origin) {
  HFILE handle = HFILE_ERROR;
  if (!Handle(&handle))
    return false;
  // Unknown origins are refused before any base-offset search or seek is made.
  if (origin != kFromStart && origin != kFromCurrent && origin != kFromEnd)
    return false;
  const int32_t base = origin == kFromStart ? BaseOffset() : KnownBaseOffset();
  // The base-offset search may have moved the stream's entry to another handle.
  if (!Handle(&handle))
    return false;
  // A seek of 0 from the current position moves nothing and returns the position, which is kept
  // for undoing a seek that lands too early.
  const int32_t before = _llseek(handle, 0, FILE_CURRENT);
  if (before == -1)
    return false;
  int32_t at = -1;
  if (origin == kFromStart) {
    // The sum is made in 64 bits so that it cannot overflow. With base 512 and offset 100 the
    // target is 612; a sum above INT32_MAX fails before the file is touched.
    const int64_t target = int64_t{base} + offset;
    if (target < 0 || target > INT32_MAX)
      return false;
    at = _llseek(handle, static_cast<int32_t>(target), FILE_BEGIN);
  } else {
    // The origin is passed on unchanged, so kFromCurrent and kFromEnd must have the values the
    // seek call expects.
    at = _llseek(handle, offset, origin);
  }
  if (at == -1)
    return false;
  // Only the result shows whether a relative seek crossed the base. With base 512 and position
  // 600, an offset of -200 lands at 400, so the position goes back to 600 and the call fails.
  if (at < base) {
    (void)_llseek(handle, before, FILE_BEGIN);
    return false;
  }
  return true;
}

int32_t FileStream::GetPos() {
  HFILE handle = HFILE_ERROR;
  // A closed stream fails here, before BaseOffset is asked for; the second fetch below is needed
  // for the same reason as in SetPos.
  if (!Handle(&handle))
    return -1;
  const int32_t base = BaseOffset();
  if (!Handle(&handle))
    return -1;
  const int32_t at = _llseek(handle, 0, FILE_CURRENT);
  return at == -1 ? -1 : at - base;
}

int32_t FileStream::GetEOF() {
  // Cleared first, so that the flag describes this call alone and not an earlier one.
  set_length_too_large(false);
  HFILE handle = HFILE_ERROR;
  if (!Handle(&handle))
    return 0;
  const int32_t base = BaseOffset();
  if (!Handle(&handle))
    return 0;
  const int32_t end = _llseek(handle, 0, FILE_END);
  if (end == -1) {
    // The handle layer refuses an end it cannot answer in 32 bits with "invalid parameter".
    set_length_too_large(files::LastErrorCode() == files::kErrorInvalidParameter);
    return 0;
  }
  return end - base;
}

bool FileStream::SetEOF(int32_t length) {
  HFILE handle = HFILE_ERROR;
  if (length < 0 || !Handle(&handle))
    return false;
  // With base 512 and length 100 the file ends at 612. The sum is 64-bit, and targets beyond
  // INT32_MAX are refused because the seek takes 32 bits.
  const int64_t target = int64_t{BaseOffset()} + length;
  if (target > INT32_MAX || !Handle(&handle))
    return false;
  // The zero-byte write is what sets the length: it cuts or extends the file at the current
  // position. The seek must come first, and it leaves the position at the new end.
  return _llseek(handle, static_cast<int32_t>(target), FILE_BEGIN) != -1 &&
         _lwrite(handle, "", 0) != kHandleCallError;
}

bool FileStream::HasRoom(uint32_t byte_count) {
  const std::string root = name() != nullptr ? RootOf(name()) : std::string();
  uint32_t sectors_per_cluster = 0;
  uint32_t bytes_per_sector = 0;
  uint32_t free_clusters = 0;
  uint32_t total_clusters = 0;
  if (GetDiskFreeSpaceA(root.empty() ? nullptr : root.c_str(), &sectors_per_cluster,
                        &bytes_per_sector, &free_clusters, &total_clusters) == 0) {
    // An unanswered question counts as room, leaving it to the write itself to fail.
    return true;
  }
  // The factors are widened before multiplying: 64 sectors of 512 bytes and 1,000,000 free
  // clusters make 32,768,000,000 bytes, more than 32 bits hold.
  const uint64_t free_bytes =
      uint64_t{sectors_per_cluster} * uint64_t{bytes_per_sector} * uint64_t{free_clusters};
  return byte_count < free_bytes;
}

bool FileStream::Read(void* buffer, uint32_t count, uint32_t* bytes_read) {
  uint32_t got = 0;
  HFILE handle = HFILE_ERROR;
  bool ok = Handle(&handle);
  if (ok) {
    got = _lread(handle, buffer, count);
    // Only the error value is a failure. A read that gets fewer bytes than asked, as at the end of
    // the file, succeeds, so callers must look at bytes_read.
    ok = got != kHandleCallError;
    if (!ok)
      got = 0;
  }
  if (bytes_read != nullptr)
    *bytes_read = got;
  return ok;
}

bool FileStream::Write(const void* buffer, uint32_t* count) {
  if (count == nullptr)
    return false;
  // count carries the request in and the result out. It is saved and zeroed before anything can
  // fail, so the failures below report 0 bytes.
  const uint32_t wanted = *count;
  *count = 0;
  HFILE handle = HFILE_ERROR;
  if (!Handle(&handle))
    return false;
  if (wanted == 0)
    return true;
  const uint32_t written = _lwrite(handle, buffer, wanted);
  if (written == kHandleCallError)
    return false;
  *count = written;
  // A partial write returns false, yet count tells how many bytes did reach the file.
  return written == wanted;
}

bool FileStream::Flush() {
  HFILE handle = HFILE_ERROR;
  return Handle(&handle) && FlushFileBuffers(handle) != 0;
}

bool FileStream::GetCreateTime(TimeStamp* out) {
  return GetTime(out);
}

bool FileStream::GetTime(TimeStamp* out) {
  HFILE handle = HFILE_ERROR;
  FILETIME written = {};
  FILETIME local = {};
  DosDateTime fields;
  // Each step uses the result of the one before: file time, local file time, then DOS fields. The
  // chain stops at the first failure and leaves out untouched.
  if (out == nullptr || !Handle(&handle) || GetFileTime(handle, nullptr, nullptr, &written) == 0 ||
      FileTimeToLocalFileTime(&written, &local) == 0 ||
      FileTimeToDosDateTime(&local, &fields.date, &fields.time) == 0) {
    return false;
  }
  const std::optional<TimeStamp> stamp = TimeStampFromDosDateTime(fields);
  if (!stamp)
    return false;
  *out = *stamp;
  return true;
}

bool FileStream::SetTime(TimeStamp stamp) {
  HFILE handle = HFILE_ERROR;
  if (stamp < kEmptyTimeStamp || !Handle(&handle))
    return false;
  const std::optional<DosDateTime> fields = DosDateTimeFromTimeStamp(stamp);
  FILETIME local = {};
  FILETIME written = {};
  // GetTime's conversions in reverse. fields is tested before it is dereferenced, and the two null
  // arguments leave the creation and access times unchanged.
  return fields && DosDateTimeToFileTime(fields->date, fields->time, &local) != 0 &&
         LocalFileTimeToFileTime(&local, &written) != 0 &&
         SetFileTime(handle, nullptr, nullptr, &written) != 0;
}

bool FileStream::IsReadOnlyMedium() {
  if (read_only_medium_known_)
    return read_only_medium_;
  bool answer = false;
  const char* path = name();
  if (path != nullptr && path[0] != '\0') {
    if (HasDriveLetter(path)) {
      answer = world::IsCdromDrive(path[0]);
    } else {
      // A path without a drive is judged by the current directory's drive at the first call; the
      // answer is then kept even if the current directory changes.
      Result<std::string> current = world::CurrentDirectoryDrivePath();
      answer = current && !current->empty() && world::IsCdromDrive((*current)[0]);
    }
  }
  read_only_medium_ = answer;
  read_only_medium_known_ = true;
  return answer;
}

void FileStream::SetName(const char* name, uint32_t flags) {
  std::optional<std::string> full;
  if (name != nullptr && !IsUrl(name))
    full = FullPath(name);
  // The remembered answer belongs to the old name, so the next IsReadOnlyMedium must work it out
  // again.
  read_only_medium_known_ = false;
  Stream::SetName(full ? full->c_str() : name, flags);
}

bool FileStream::OpenImpl(int32_t mode) {
  // A second open would overwrite the slot number, and the first entry could then no longer be
  // released through this stream.
  if (table_slot_ != OpenFileTable::kNoSlot)
    return false;
  if (mode != kModeRead && mode != kModeReadWrite && mode != kModeCreate)
    return false;
  const char* path = name();
  if (path == nullptr)
    return false;
  // Checked before the table is asked, so a refused open takes no slot and parks no other file.
  if (mode != kModeRead && path[0] != '\0' && world::IsCdromDrive(path[0]))
    return false;
  return OpenFileTable::Instance().Open(path, StyleOfMode(mode), &table_slot_);
}

bool FileStream::CloseImpl() {
  OpenFileTable::Instance().Release(table_slot_);
  // The table may give the slot to another stream next, so this one must forget it. Release
  // ignores kNoSlot, which makes closing a closed stream harmless.
  table_slot_ = OpenFileTable::kNoSlot;
  return true;
}

}  // namespace nb::supportlib
