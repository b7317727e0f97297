// Share-mode markers (open-file-description locks) and the /proc scan for opens made outside
// the platform.
#include "platform/files/share_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace nb::files::internal {
namespace {

// The marker bytes lie at 2^62: no real file reaches that size, and other programs' record
// locks do not go there.
constexpr off_t kMarkerBase = off_t{1} << 62;
// Each value is one byte's offset above kMarkerBase, so the four facts can be locked and probed
// independently.
enum Marker : off_t { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3 };

// The memset also clears l_pid, which open-file-description lock calls require to be zero.
// SEEK_SET makes the start absolute, so the file position has no influence: kDeniesWrite covers
// just the byte at 2^62 + 3.
struct flock MarkerLock(short type, Marker marker) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  return lock;
}

// Read locks do not conflict with each other, so several opens can hold the same marker at once.
bool SetMarker(int fd, Marker marker) {
  struct flock lock = MarkerLock(F_RDLCK, marker);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether another open file description holds the marker.
bool MarkerHeldElsewhere(int fd, Marker marker) {
  // The probe places no lock. The kernel overwrites it with a conflicting lock's details, or sets
  // l_type to F_UNLCK when nothing conflicts; locks held through fd's own description do not
  // count.
  struct flock probe = MarkerLock(F_WRLCK, marker);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0)
    return false;
  return probe.l_type != F_UNLCK;
}

bool IsNumber(const char* text) {
  if (*text == '\0')
    return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9')
      return false;
  }
  return true;
}

}  // namespace

DescriptorInfo ReadDescriptorInfo(const std::string& fdinfo_path) {
  DescriptorInfo info;
  const int fd = open(fdinfo_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return info;
  char text[4096];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0)
    return info;
  text[got] = '\0';
  const char* flags = std::strstr(text, "flags:");
  if (flags == nullptr)
    return info;
  // The number is octal, and strtol skips the blank after the six characters of "flags:". For
  // 0100002 the access bits are 2, which is O_RDWR.
  info.flags = std::strtol(flags + 6, nullptr, 8);
  // The marker offsets differ only in their last digit.
  static const std::string marker_prefix = [] {
    // 2^62 is 4611686018427387904, so the markers end in 904 to 907 and share the prefix
    // 461168601842738790. The leading blank ties the match to the start of a number.
    std::string base = std::to_string(kMarkerBase);
    base.pop_back();
    return " " + base;
  }();
  info.platform =
      std::strstr(text, "OFDLCK") != nullptr && std::strstr(text, marker_prefix.c_str()) != nullptr;
  return info;
}

void ForEachOtherDescriptor(
    const std::function<void(std::string_view link, const std::string& fdinfo_path)>& visit) {
  const std::string own_pid = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return;
  while (const dirent* process = readdir(proc)) {
    if (!IsNumber(process->d_name) || own_pid == process->d_name)
      continue;
    const std::string base = std::string("/proc/") + process->d_name;
    DIR* fds = opendir((base + "/fd").c_str());
    if (fds == nullptr)
      continue;  // gone, or another user's
    while (const dirent* entry = readdir(fds)) {
      if (!IsNumber(entry->d_name))
        continue;
      char link[PATH_MAX];
      const std::string fd_path = base + "/fd/" + entry->d_name;
      const ssize_t length = readlink(fd_path.c_str(), link, sizeof link);
      if (length <= 0)
        continue;
      visit(std::string_view(link, static_cast<std::size_t>(length)),
            base + "/fdinfo/" + entry->d_name);
    }
    closedir(fds);
  }
  closedir(proc);
}

// SetMarker stands before "&& ok" so that one failure does not keep the remaining markers from
// being tried.
bool TakeShareMarkers(int fd, const ShareRequest& request) {
  bool ok = true;
  if (request.reads)
    ok = SetMarker(fd, kReads) && ok;
  if (request.writes)
    ok = SetMarker(fd, kWrites) && ok;
  if (!request.shares_read)
    ok = SetMarker(fd, kDeniesRead) && ok;
  if (!request.shares_write)
    ok = SetMarker(fd, kDeniesWrite) && ok;
  return ok;
}

// Checks both directions: this open's accesses against others' denials, then its denials against
// others' accesses. A request that reads and shares only reading probes kDeniesRead and kWrites.
bool ConflictsWithMarkers(int fd, const ShareRequest& request) {
  return (request.reads && MarkerHeldElsewhere(fd, kDeniesRead)) ||
         (request.writes && MarkerHeldElsewhere(fd, kDeniesWrite)) ||
         (!request.shares_read && MarkerHeldElsewhere(fd, kReads)) ||
         (!request.shares_write && MarkerHeldElsewhere(fd, kWrites));
}

bool MarkedAsWritten(int fd) {
  return MarkerHeldElsewhere(fd, kWrites);
}

OtherOpens ScanOtherProcesses(const std::string& host_path) {
  OtherOpens found;
  char real[PATH_MAX];
  // The /proc links name resolved paths, so the target must be resolved too before the two are
  // compared.
  if (realpath(host_path.c_str(), real) == nullptr)
    return found;
  const std::string_view target(real);
  ForEachOtherDescriptor([&](std::string_view link, const std::string& fdinfo_path) {
    if (link != target)
      return;
    const DescriptorInfo info = ReadDescriptorInfo(fdinfo_path);
    // An O_PATH descriptor can neither read nor write the content, so it cannot conflict.
    if (info.flags < 0 || info.platform || (info.flags & O_PATH) != 0)
      return;
    // O_RDONLY is zero on Linux, so access is a field to compare, not bits to test.
    const long access = info.flags & O_ACCMODE;
    if (access == O_RDONLY || access == O_RDWR)
      found.reading = true;
    if (access == O_WRONLY || access == O_RDWR)
      found.writing = true;
  });
  return found;
}

bool ConflictsWithOtherProcesses(const std::string& host_path, const ShareRequest& request) {
  if (request.shares_read && request.shares_write)
    return false;
  const OtherOpens others = ScanOtherProcesses(host_path);
  return (!request.shares_read && others.reading) || (!request.shares_write && others.writing);
}

}  // namespace nb::files::internal
