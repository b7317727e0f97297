// The handle table and the old platform's open, read, write, seek and close calls on it:
// OpenFile with its reopen record, _lopen, _lcreat, _lread, _lwrite, _llseek, _lclose.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/files/files.h"
#include "platform/files/handles.h"
#include "platform/files/handles_internal.h"
#include "platform/world/world.h"

namespace nb::files {
namespace {

// Keeps a process-wide table that maps small integer handles to open files, and runs the old calls
// on it. Opening calls turn their flags into an OpenRequest, open the file without holding the
// table lock, and then let Register claim a slot. Calls on a handle take the lock, find the slot,
// check its access bits where reading or writing is involved, and hold the lock until they return.
// Run-time error codes are translated to last-error values, which are kept per thread and so need
// no lock.
thread_local uint32_t t_last_error = kErrorSuccess;

// Guards every slot in g_handles. It is not recursive, so a function that holds it must not call
// _lclose or another call that locks.
constinit std::mutex g_handles_lock;
// Handle n lives at index n - 1, and a slot is free exactly when its file pointer is null.
// Constant initialization makes the table usable even from other static initializers.
constinit internal::HandleSlot g_handles[kMaxHandles] = {};

constexpr uint32_t kAccessBits = 0x0003;
constexpr uint32_t kShareBits = 0x0070;
constexpr uint32_t kOpenFileStyleBits = kAccessBits | kShareBits | OF_CREATE | OF_EXIST | OF_REOPEN;

// The defaults describe a plain shared read of an existing file; RequestOfStyle and _lcreat change
// only what differs.
struct OpenRequest {
  Access access = Access::kRead;
  uint8_t access_bits = internal::kHandleReads;
  uint32_t share = kShareReadWrite;
  Disposition disposition = Disposition::kOpenExisting;
};

// The request a style asks for; false (last error 87) for styles that name none.
bool RequestOfStyle(uint32_t style, OpenRequest* request) {
  const uint32_t access = style & kAccessBits;
  const uint32_t share = style & kShareBits;
  // The masks let through more than the flags define: access 3 combines write and read-write, and
  // share values 0x50 to 0x70 lie above the last defined one.
  if (access == 3 || share > OF_SHARE_DENY_NONE)
    return internal::FailWith(kErrorInvalidParameter, false);
  // Creation outranks the access bits, so OF_CREATE with OF_READ still opens for reading and
  // writing.
  if ((style & OF_CREATE) != 0) {
    request->access = Access::kReadWrite;
    request->disposition = Disposition::kCreateAlways;
  } else if (access == OF_WRITE) {
    request->access = Access::kWrite;
  } else if (access == OF_READWRITE) {
    request->access = Access::kReadWrite;
  }
  // These bits are what later calls on the handle are checked against, so they must agree with the
  // access the file is opened with.
  request->access_bits = request->access == Access::kRead ? internal::kHandleReads
                         : request->access == Access::kWrite
                             ? internal::kHandleWrites
                             : internal::kHandleReads | internal::kHandleWrites;
  // The flags name what others are denied, while the request names what they are still allowed, so
  // the sense is reversed: denying writes leaves reads shared.
  switch (share) {
    case OF_SHARE_EXCLUSIVE:
      request->share = kShareNone;
      break;
    case OF_SHARE_DENY_WRITE:
      request->share = kShareRead;
      break;
    case OF_SHARE_DENY_READ:
      request->share = kShareWrite;
      break;
    default:  // compatibility mode and deny-none share everything
      request->share = kShareReadWrite;
      break;
  }
  return true;
}

// Puts an open file into a free slot; its handle, or HFILE_ERROR (4 when the table is full,
// 1117 when memory runs out).
HFILE Register(OpenFile file, uint8_t access_bits) {
  // Held from the search to the filling of the slot, so two threads cannot claim the same one.
  std::unique_lock<std::mutex> lock = internal::LockHandles();
  // The lowest free slot wins, so the number of a closed handle may soon be given to another file.
  for (int index = 0; index < kMaxHandles; ++index) {
    internal::HandleSlot& slot = g_handles[index];
    if (slot.file != nullptr)
      continue;
    // When the allocation yields null the constructor does not run, so the file has not been moved
    // from and is destroyed with the parameter on return.
    slot.file = new (std::nothrow) OpenFile(std::move(file));
    if (slot.file == nullptr)
      return internal::FailWith(kErrorIoDevice, HFILE_ERROR);
    slot.access = access_bits;
    SetLastErrorCode(kErrorSuccess);
    return index + 1;
  }
  return internal::FailWith(kErrorTooManyOpenFiles, HFILE_ERROR);
}

HFILE OpenWithRequest(std::string_view path, const OpenRequest& request) {
  // The open happens before Register takes the lock, so a slow open does not hold up calls on
  // other handles.
  Result<OpenFile> file = Open(path, request.access, request.share, request.disposition);
  if (!file)
    return internal::FailWith(internal::LastErrorForRtCode(file.code()), HFILE_ERROR);
  return Register(std::move(*file), request.access_bits);
}

HFILE OpenWithStyle(std::string_view path, uint32_t style) {
  OpenRequest request;
  // RequestOfStyle has already set the last error.
  if (!RequestOfStyle(style, &request))
    return HFILE_ERROR;
  return OpenWithRequest(path, request);
}

// Fills a record for the first open of path; false (last error set) when the full path cannot
// be formed or does not fit.
bool FillRecord(const char* path, OFSTRUCT* record) {
  Result<world::DrivePath> parsed = world::ParseDrivePath(path);
  if (!parsed)
    return internal::FailWith(internal::LastErrorForRtCode(parsed.code()), false);
  const std::string full = world::FormatDrivePath(*parsed);
  // The terminator needs a byte too, so 127 characters fit and 128 do not. Both failure checks
  // come before the memset, leaving the caller's record untouched until the path is known to fit.
  if (full.size() >= sizeof record->szPathName)
    return internal::FailWith(kErrorFilenameTooLong, false);
  std::memset(record, 0, sizeof *record);
  record->cBytes = sizeof(OFSTRUCT);
  record->fFixedDisk = world::IsCdromDrive(parsed->letter) ? 0 : 1;
  std::memcpy(record->szPathName, full.c_str(), full.size() + 1);
  return true;
}

bool RecordPathIsTerminated(const OFSTRUCT& record) {
  // A reopen record comes from the caller, and its path is later read as a C string; without a
  // terminator that read would run past the array.
  return std::memchr(record.szPathName, '\0', sizeof record.szPathName) != nullptr;
}

}  // namespace

uint32_t LastErrorCode() {
  return t_last_error;
}

void SetLastErrorCode(uint32_t code) {
  t_last_error = code;
}

namespace internal {

// The lock lasts as long as the returned object, so callers keep it in a local variable for the
// whole call.
std::unique_lock<std::mutex> LockHandles() {
  return std::unique_lock<std::mutex>(g_handles_lock);
}

HandleSlot* FindHandle(HFILE file) {
  if (file < 1 || file > kMaxHandles)
    return nullptr;
  // The pointer stays meaningful only while the lock is held, since another thread could otherwise
  // close the handle and reuse the slot.
  HandleSlot* slot = &g_handles[file - 1];
  return slot->file != nullptr ? slot : nullptr;
}

// Several codes may share one answer, and codes not listed become a device I/O error, so a failure
// is not reported as success.
uint32_t LastErrorForRtCode(int code) {
  switch (code) {
    case kErrFileNotFound:
      return kErrorFileNotFound;
    case kErrPathNotFound:
      return kErrorPathNotFound;
    case kErrTooManyFiles:
      return kErrorTooManyOpenFiles;
    case kErrPathFileAccess:
    case kErrBadFileMode:
      return kErrorAccessDenied;
    case kErrPermissionDenied:  // the files API's answer to a sharing violation
      return kErrorSharingViolation;
    case kErrFileExists:
      return kErrorFileExists;
    case kErrInvalidCall:
      return kErrorInvalidParameter;
    case kErrDiskFull:
      return kErrorDiskFull;
    case kErrBadFileName:
      return kErrorInvalidName;
    case kErrDeviceUnavailable:
      return kErrorInvalidDrive;
    default:
      return kErrorIoDevice;
  }
}

}  // namespace internal
}  // namespace nb::files

using nb::files::internal::FailWith;

extern "C" {

HFILE OpenFile(const char* path, OFSTRUCT* record, uint32_t style) {
  if (record == nullptr || (style & ~nb::files::kOpenFileStyleBits) != 0)
    return FailWith(nb::files::kErrorInvalidParameter, HFILE_ERROR);
  // A first open builds the record from the path; a reopen trusts the stored name and needs only
  // its terminator checked. Both then open the name in the record.
  if ((style & OF_REOPEN) == 0) {
    if (path == nullptr) {
      record->nErrCode = nb::files::kErrorInvalidParameter;
      return FailWith(nb::files::kErrorInvalidParameter, HFILE_ERROR);
    }
    if (!nb::files::FillRecord(path, record)) {
      record->nErrCode = static_cast<uint16_t>(nb::files::LastErrorCode());
      return HFILE_ERROR;
    }
  } else if (!nb::files::RecordPathIsTerminated(*record)) {
    record->nErrCode = nb::files::kErrorInvalidParameter;
    return FailWith(nb::files::kErrorInvalidParameter, HFILE_ERROR);
  }
  // OF_REOPEN and OF_EXIST steer this function alone and are removed before the style is turned
  // into a request.
  const HFILE handle =
      nb::files::OpenWithStyle(record->szPathName, style & ~(OF_REOPEN | OF_EXIST));
  // Only the error field changes on a reopen; the rest of the record stays as the caller passed
  // it.
  record->nErrCode = handle == HFILE_ERROR ? static_cast<uint16_t>(nb::files::LastErrorCode()) : 0;
  if (handle == HFILE_ERROR || (style & OF_EXIST) == 0)
    return handle;
  (void)_lclose(handle);
  // OF_EXIST reports success whatever the close left in the last error, and 0 cannot be mistaken
  // for a handle because handles start at 1.
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 0;
}

HFILE _lopen(const char* path, int32_t style) {
  const uint32_t bits = static_cast<uint32_t>(style);
  // Creation, existence and reopen flags belong to OpenFile and are refused here, as is a negative
  // style, whose high bits survive the cast.
  if (path == nullptr || (bits & ~(nb::files::kAccessBits | nb::files::kShareBits)) != 0) {
    return FailWith(nb::files::kErrorInvalidParameter, HFILE_ERROR);
  }
  return nb::files::OpenWithStyle(path, bits);
}

HFILE _lcreat(const char* path, int32_t attributes) {
  if (path == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, HFILE_ERROR);
  nb::files::OpenRequest request;
  request.access = nb::files::Access::kReadWrite;
  request.access_bits = nb::files::internal::kHandleReads | nb::files::internal::kHandleWrites;
  request.disposition = nb::files::Disposition::kCreateAlways;
  const HFILE handle = nb::files::OpenWithRequest(path, request);
  if (handle == HFILE_ERROR || (attributes & 1) == 0)
    return handle;
  // The attribute is set after the open because the host checks permission when a file is opened;
  // the existing handle can therefore go on writing to the read-only file.
  nb::Status read_only = nb::files::SetAttributes(path, nb::files::kAttrReadOnly);
  if (!read_only) {
    (void)_lclose(handle);
    // The close comes first because it sets the last error itself; setting the real error
    // afterwards keeps it visible to the caller.
    return FailWith(nb::files::internal::LastErrorForRtCode(read_only.code()), HFILE_ERROR);
  }
  return handle;
}

uint32_t _lread(HFILE file, void* buffer, uint32_t count) {
  constexpr uint32_t kError = 0xFFFFFFFFu;
  std::unique_lock<std::mutex> lock = nb::files::internal::LockHandles();
  nb::files::internal::HandleSlot* slot = nb::files::internal::FindHandle(file);
  if (slot == nullptr)
    return FailWith(nb::files::kErrorInvalidHandle, kError);
  if ((slot->access & nb::files::internal::kHandleReads) == 0)
    return FailWith(nb::files::kErrorAccessDenied, kError);
  if (buffer == nullptr && count > 0)
    return FailWith(nb::files::kErrorInvalidParameter, kError);
  uint32_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  // One read may return less than asked, so the loop goes on until the count is met or a read
  // yields 0 bytes. With 100 asked and 60 left in the file, the call returns 60 and succeeds.
  while (done < count) {
    nb::Result<std::size_t> got = slot->file->Read(bytes + done, count - done);
    // An error after some data has arrived still fails the whole call; the bytes already read are
    // not reported.
    if (!got)
      return FailWith(nb::files::internal::LastErrorForRtCode(got.code()), kError);
    if (*got == 0)
      break;
    done += static_cast<uint32_t>(*got);
  }
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return done;
}

uint32_t _lwrite(HFILE file, const void* buffer, uint32_t count) {
  constexpr uint32_t kError = 0xFFFFFFFFu;
  std::unique_lock<std::mutex> lock = nb::files::internal::LockHandles();
  nb::files::internal::HandleSlot* slot = nb::files::internal::FindHandle(file);
  if (slot == nullptr)
    return FailWith(nb::files::kErrorInvalidHandle, kError);
  if ((slot->access & nb::files::internal::kHandleWrites) == 0)
    return FailWith(nb::files::kErrorAccessDenied, kError);
  // Tested before the buffer, so a null buffer is fine here. At position 100 a file of 250 bytes
  // is cut to 100; at position 300 it grows to 300.
  if (count == 0) {
    const off_t at = lseek(slot->file->fd(), 0, SEEK_CUR);
    if (at < 0 || ftruncate(slot->file->fd(), at) != 0) {
      return FailWith(
          errno == ENOSPC || errno == EFBIG ? nb::files::kErrorDiskFull : nb::files::kErrorIoDevice,
          kError);
    }
    nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
    return 0;
  }
  if (buffer == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, kError);
  // Write reports only success or failure, so success is answered with the full count and partial
  // progress is not reported.
  nb::Status written = slot->file->Write(buffer, count);
  if (!written)
    return FailWith(nb::files::internal::LastErrorForRtCode(written.code()), kError);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return count;
}

int32_t _llseek(HFILE file, int32_t offset, int32_t origin) {
  std::unique_lock<std::mutex> lock = nb::files::internal::LockHandles();
  nb::files::internal::HandleSlot* slot = nb::files::internal::FindHandle(file);
  if (slot == nullptr)
    return FailWith(nb::files::kErrorInvalidHandle, -1);
  // Each origin is reduced to an absolute base, so one range check serves all three.
  int64_t base = 0;
  if (origin == FILE_CURRENT) {
    const off_t at = lseek(slot->file->fd(), 0, SEEK_CUR);
    if (at < 0)
      return FailWith(nb::files::kErrorIoDevice, -1);
    base = at;
  } else if (origin == FILE_END) {
    nb::Result<uint64_t> size = slot->file->Size();
    if (!size)
      return FailWith(nb::files::internal::LastErrorForRtCode(size.code()), -1);
    base = static_cast<int64_t>(*size);
  } else if (origin != FILE_BEGIN) {
    return FailWith(nb::files::kErrorInvalidParameter, -1);
  }
  // The sum is made in 64 bits, so it goes past INT32_MAX instead of wrapping. In a 10-byte file,
  // offset -4 from the end gives 6.
  const int64_t target = base + offset;
  if (target < 0)
    return FailWith(nb::files::kErrorNegativeSeek, -1);
  // A position the 32-bit answer cannot carry is refused before the file moves.
  if (target > INT32_MAX)
    return FailWith(nb::files::kErrorInvalidParameter, -1);
  nb::Result<uint64_t> moved = slot->file->Seek(static_cast<uint64_t>(target));
  if (!moved)
    return FailWith(nb::files::internal::LastErrorForRtCode(moved.code()), -1);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return static_cast<int32_t>(target);
}

HFILE _lclose(HFILE file) {
  std::unique_lock<std::mutex> lock = nb::files::internal::LockHandles();
  nb::files::internal::HandleSlot* slot = nb::files::internal::FindHandle(file);
  if (slot == nullptr)
    return FailWith(nb::files::kErrorInvalidHandle, HFILE_ERROR);
  // The table owns the file, so it is deleted here under the lock; the slot is then reset to
  // empty, which makes a second close fail unless the number has been reused.
  delete slot->file;
  *slot = nb::files::internal::HandleSlot{};
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 0;
}

}  // extern "C"
