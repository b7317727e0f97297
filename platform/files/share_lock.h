// Internal to platform/files: share modes that hold across processes.
//
// Every open of the stand-in takes open-file-description read locks on single bytes far beyond
// any real data, one byte per fact it asserts: "reads", "writes", "denies reading", "denies
// writing". A new open tests each fact it must not meet with F_OFD_GETLK (a write-lock probe
// conflicts with any read lock of another open file description, in this process or another),
// so the old rule holds: an access not allowed by an existing open's share mode fails, and so
// does a share mode that denies an access already held. The locks vanish with the last close,
// also when a process dies.
//
// Opens made outside the platform take no locks; they are found by a scan of /proc/*/fd
// (readlink), their access read from /proc/PID/fdinfo, which also lists the locks of each
// descriptor: one that holds our markers is a platform open and is left to the markers. The
// scan costs a few system calls per
// open file on the machine, so callers make it only when a share mode denies something, or for
// a rename or delete.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nb::files::internal {

// What the fdinfo of another process's descriptor tells: its open flags, and whether it is a
// platform open (its lock lines show our markers; such opens are judged by their markers).
struct DescriptorInfo {
  long flags = -1;  // -1 when unreadable
  bool platform = false;
};
DescriptorInfo ReadDescriptorInfo(const std::string& fdinfo_path);

// Calls visit for every descriptor of every other process that this one may read: the path it
// names (its /proc link, not NUL-terminated) and the path of its fdinfo.
void ForEachOtherDescriptor(
    const std::function<void(std::string_view link, const std::string& fdinfo_path)>& visit);

struct ShareRequest {
  bool reads = false;
  bool writes = false;
  bool shares_read = true;
  bool shares_write = true;
};

// Takes the markers of this open on fd, which must be open for reading. False when the file
// system does not take locks (the open then goes unmarked).
bool TakeShareMarkers(int fd, const ShareRequest& request);

// Whether another open of the file (through another open file description) forbids this one.
bool ConflictsWithMarkers(int fd, const ShareRequest& request);

// Whether another open file description holds the file open for writing through the platform.
bool MarkedAsWritten(int fd);

// Opens of the file made outside the platform by other processes, seen in /proc (this
// process is skipped).
struct OtherOpens {
  bool reading = false;
  bool writing = false;
  bool any() const { return reading || writing; }
};
OtherOpens ScanOtherProcesses(const std::string& host_path);

// Whether opens by other processes (as ScanOtherProcesses sees them) forbid this one; they
// count with their own access and share everything.
bool ConflictsWithOtherProcesses(const std::string& host_path, const ShareRequest& request);

}  // namespace nb::files::internal
