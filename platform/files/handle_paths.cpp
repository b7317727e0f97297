// The remaining calls of the handle layer: FlushFileBuffers on a handle, DeleteFileA and
// GetDiskFreeSpaceA on drive paths.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files/files.h"
#include "platform/files/handles.h"
#include "platform/files/handles_internal.h"
#include "platform/world/world.h"

namespace {

using nb::files::internal::FailWith;
using nb::files::internal::LastErrorForRtCode;

constexpr uint32_t kBytesPerSector = 512;
constexpr uint32_t kSectorsPerCluster = 8;

// Saturates instead of wrapping: a plain cast would turn 0x100000000 into 0 and report a huge disk
// as full.
uint32_t CappedCount(uint64_t count) {
  return static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFFFFFFu));
}

}  // namespace

extern "C" {

int32_t FlushFileBuffers(HFILE file) {
  // Held until return, because the slot found below is still used during fsync; other callers of
  // LockHandles wait for the disk meanwhile.
  std::unique_lock<std::mutex> lock = nb::files::internal::LockHandles();
  nb::files::internal::HandleSlot* slot = nb::files::internal::FindHandle(file);
  if (slot == nullptr)
    return FailWith(nb::files::kErrorInvalidHandle, 0);
  if ((slot->access & nb::files::internal::kHandleWrites) == 0)
    return FailWith(nb::files::kErrorAccessDenied, 0);
  // File systems that cannot sync (EINVAL, EROFS) have nothing buffered to lose.
  if (fsync(slot->file->fd()) != 0 && errno != EINVAL && errno != EROFS)
    return FailWith(nb::files::kErrorIoDevice, 0);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

int32_t DeleteFileA(const char* path) {
  if (path == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  // Delete answers kErrPathFileAccess for a directory, a read-only file and a file held for
  // writing alike. Reading the attributes first sorts out the first two, so they get access denied
  // rather than a sharing violation.
  nb::Result<uint32_t> attributes = nb::files::GetAttributes(path);
  if (!attributes)
    return FailWith(LastErrorForRtCode(attributes.code()), 0);
  if ((*attributes & (nb::files::kAttrDirectory | nb::files::kAttrReadOnly)) != 0)
    return FailWith(nb::files::kErrorAccessDenied, 0);
  nb::Status deleted = nb::files::Delete(path);
  if (!deleted) {
    // The attributes were fine a moment ago: a refusal now is a writer holding the file.
    const uint32_t error = deleted.code() == nb::kErrPathFileAccess
                               ? nb::files::kErrorSharingViolation
                               : LastErrorForRtCode(deleted.code());
    return FailWith(error, 0);
  }
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

int32_t GetDiskFreeSpaceA(const char* root, uint32_t* sectors_per_cluster,
                          uint32_t* bytes_per_sector, uint32_t* free_clusters,
                          uint32_t* total_clusters) {
  std::string folder;
  if (root != nullptr) {
    folder = root;
  } else {
    nb::Result<std::string> current = nb::world::CurrentDirectoryDrivePath();
    if (!current)
      return FailWith(LastErrorForRtCode(current.code()), 0);
    // A null root means the drive of the current directory: "C:\Data" gives "C:" and then "C:\".
    folder = current->substr(0, 2) + "\\";
  }
  nb::Result<std::string> host = nb::files::ResolveHostPath(folder);
  if (!host)
    return FailWith(LastErrorForRtCode(host.code()), 0);
  struct stat st {};
  // ResolveHostPath also succeeds for missing names, so existence is tested here; a plain file is
  // refused as well.
  if (stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return FailWith(nb::files::kErrorPathNotFound, 0);
  struct statvfs fs {};
  if (statvfs(host->c_str(), &fs) != 0)
    return FailWith(nb::files::kErrorIoDevice, 0);
  // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero.
  const uint64_t block = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  // A cluster has at least 8 sectors, which also keeps the divisor below from being zero. Blocks
  // of 1024 bytes give 2, raised to 8; blocks of 65536 give 128.
  const uint32_t sectors =
      std::max<uint32_t>(kSectorsPerCluster, CappedCount(block / kBytesPerSector));
  const uint64_t cluster = uint64_t{sectors} * kBytesPerSector;
  // Results are written only after every check has passed, so a failed call leaves the caller's
  // variables untouched. Each pointer may be null.
  if (sectors_per_cluster != nullptr)
    *sectors_per_cluster = sectors;
  if (bytes_per_sector != nullptr)
    *bytes_per_sector = kBytesPerSector;
  // Blocks are converted to clusters through bytes, in 64 bits: 1,000,000 free blocks of 1024
  // bytes make 250,000 clusters of 4096. f_bavail leaves out the space reserved for privileged
  // users.
  if (free_clusters != nullptr)
    *free_clusters = CappedCount(uint64_t{fs.f_bavail} * block / cluster);
  if (total_clusters != nullptr)
    *total_clusters = CappedCount(uint64_t{fs.f_blocks} * block / cluster);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

}  // extern "C"
