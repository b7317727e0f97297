// File stamps and the rule that tells whether a file's stat still identifies its content: what
// every cache of file contents in this process (profiles, the registry store, the drive map)
// checks before it serves what it kept.
//
// A stamp is the device, inode, size, and modification and change times (nanoseconds) of a
// file. A change by anybody gives a new change time, but only from the next tick of the clock
// the file system stamps with (the kernel's coarse real-time clock, a few milliseconds; whole
// seconds on file systems that keep no fractions): two writes within one tick can leave equal
// stamps. So a stamp is trusted only when it is settled: the coarse clock, read before the stat
// was taken, is past both times by more than the file system's granularity (inferred from the
// times themselves: no nanoseconds at all means whole seconds, taken as two). A file changed
// within that window is read afresh each time until it settles. A replacement by rename shows as
// another inode, or, when a freed inode number is reused, as a change time later than the
// settled one. The times are assumed to come from this machine's clock (local file systems).
#pragma once

#include <sys/stat.h>
#include <time.h>

namespace nb {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& other) const;
};

FileStamp StampOf(const struct stat& st);

// The coarse real-time clock, which file systems stamp with. Read it before the stat.
timespec CoarseNow();

// Whether st (taken after clock_before_stat was read) identifies the file's content for good:
// any later change will give another stamp (rule above).
bool IsSettled(const struct stat& st, const timespec& clock_before_stat);

}  // namespace nb
