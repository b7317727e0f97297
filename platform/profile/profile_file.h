// Where a profile file lives on the host, reading it, and the locked, atomic read-modify-write
// that every profile write goes through (rules in profile.h).
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/profile/document.h"

namespace nb::profile {

// The drive path a profile name stands for: a bare name lies in the Windows directory.
// kErrBadFileName for an empty name or a ":" that is no drive prefix.
Result<std::string> ProfileDrivePath(std::string_view file_name);

// The host path of a profile name, its last component matched without regard to case.
Result<std::string> ProfileHostPath(std::string_view file_name);

// The bytes of a regular file. kErrFileNotFound when missing, kErrPathNotFound when a folder
// on the way is missing, kErrPathFileAccess when it is no regular file or cannot be read.
// read_st, when given, receives the stat of the open file taken before its bytes were read.
Result<std::string> ReadProfileBytes(const std::string& host_path, struct stat* read_st = nullptr);

// Takes a profile file's permissions from everyone but its owner (the owner's own bits stay,
// so a read-only file stays read-only), creating it empty and private when it is missing, so
// that a secret written next never lies readable; rewrites keep these bits. Error 75 when
// that could not be done.
Status MakeProfileFilePrivate(std::string_view file_name);

// How long a write waits for another writer's lock (10 seconds unless a test shortens it).
void SetLockWait(std::chrono::milliseconds wait);

// Locks the file against other writers (bounded wait), reads and parses it (an empty document
// when missing), lets edit change the document, and when the text changed writes it through a
// temporary file and a rename. Errors: kErrPathNotFound (missing folder), kErrPathFileAccess
// (read-only, unreadable, not a regular file, UTF-16), kErrPermissionDenied (lock not
// obtained in time), kErrDiskFull, kErrDeviceIo, and whatever edit returns.
Status EditProfile(std::string_view file_name, const std::function<Status(Document&)>& edit);

}  // namespace nb::profile
