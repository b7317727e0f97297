// Name ... As, FileCopy, Kill, MkDir and RmDir on drive paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/files/host_io.h"
#include "platform/files/open_shared.h"
#include "platform/files/resolve.h"
#include "platform/files/share_lock.h"
#include "platform/world/world.h"

namespace nb::files {

using internal::ErrnoError;
using internal::IsDirectory;
using internal::IsReadOnly;
using internal::Resolve;
using internal::ResolvedPath;

namespace {

// Whether anybody else has the file open for writing: a platform open (another process, or
// another open of this one) or a writer outside the platform seen in /proc.
bool HeldForWriting(const ResolvedPath& path) {
  if (!S_ISREG(path.st.st_mode))
    return false;
  const int probe = open(path.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe >= 0) {
    const bool marked = internal::MarkedAsWritten(probe);
    close(probe);
    if (marked)
      return true;
  }
  return internal::ScanOtherProcesses(path.host).writing;
}

// Whether a platform open of the file denies writing to it.
bool WritingDenied(const ResolvedPath& path) {
  const int probe = open(path.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe < 0)
    return false;
  internal::ShareRequest as_writer;
  as_writer.writes = true;
  const bool denied = internal::ConflictsWithMarkers(probe, as_writer);
  close(probe);
  return denied;
}

bool SameEntry(const ResolvedPath& a, const ResolvedPath& b) {
  return a.exists && b.exists && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
}

// A move between two host file systems below one drive letter: the old platform's drives were
// one volume each, so the move is carried out as a copy and a delete.
Status MoveAcrossFileSystems(const ResolvedPath& from, const std::string& to_host,
                             const std::string& to_folder) {
  if (!S_ISREG(from.st.st_mode))
    return MakeRtError(kErrRenameAcrossDrives);
  const int source = open(from.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (source < 0)
    return ErrnoError(errno);
  Status copied = internal::CopyIntoPlace(source, from.st, to_folder, to_host, false);
  close(source);
  if (!copied)
    return copied;
  if (unlink(from.host.c_str()) != 0)
    return ErrnoError(errno);
  return Ok();
}

}  // namespace

Status Rename(std::string_view from, std::string_view to) {
  Result<world::DrivePath> from_parsed = world::ParseDrivePath(from);
  if (!from_parsed)
    return from_parsed.error();
  Result<world::DrivePath> to_parsed = world::ParseDrivePath(to);
  if (!to_parsed)
    return to_parsed.error();
  if (from_parsed->letter != to_parsed->letter)
    return MakeRtError(kErrRenameAcrossDrives);

  Result<ResolvedPath> source = Resolve(from);
  if (!source)
    return source.error();
  if (!source->exists)
    return internal::MissingError(*source);
  if (source->is_drive_root)
    return MakeRtError(kErrPathFileAccess);
  Result<ResolvedPath> target = Resolve(to);
  if (!target)
    return target.error();
  if (!target->folder_exists)
    return MakeRtError(kErrPathNotFound);
  if (!target->exists) {
    if (Status name = internal::CheckNewEntry(*target); !name)
      return name;
  }

  // The target is the written name, except when it names the source itself: then only the
  // case of the name changes (or nothing at all).
  std::string target_host = internal::JoinHostPath(target->folder_host, target->written_name);
  if (target->exists) {
    const bool same_name = SameEntry(*source, *target) && target->host == source->host;
    if (!same_name)
      return MakeRtError(kErrFileExists);
    if (target->written_name == source->name)
      return Ok();
  }
  if (HeldForWriting(*source))
    return MakeRtError(kErrPathFileAccess);

  Status renamed = internal::RenameNoReplace(source->host, target_host);
  if (renamed.code() == kErrRenameAcrossDrives) {
    return MoveAcrossFileSystems(*source, target_host, target->folder_host);
  }
  return renamed;
}

Status Copy(std::string_view from, std::string_view to) {
  Result<ResolvedPath> source = Resolve(from);
  if (!source)
    return source.error();
  if (!source->exists)
    return internal::MissingError(*source);
  if (IsDirectory(source->st))
    return MakeRtError(kErrPathFileAccess);
  Result<ResolvedPath> target = Resolve(to);
  if (!target)
    return target.error();
  if (!target->folder_exists)
    return MakeRtError(kErrPathNotFound);
  if (target->exists) {
    if (IsDirectory(target->st) || IsReadOnly(target->st))
      return MakeRtError(kErrPathFileAccess);
    // A copy onto itself (the names may differ in case) leaves the file as it is.
    if (SameEntry(*source, *target))
      return Ok();
    if (WritingDenied(*target))
      return MakeRtError(kErrPermissionDenied);
  }
  if (!target->exists) {
    if (Status name = internal::CheckNewEntry(*target); !name)
      return name;
  }
  // Read as the old platform's copy did: sharing reading, so that a writer still at work on
  // the source (through the platform or not) makes the copy fail instead of copying half.
  Result<int> input =
      internal::OpenResolved(*source, Access::kRead, kShareRead, Disposition::kOpenExisting);
  if (!input)
    return input.error();
  struct stat source_st {};
  Status copied =
      fstat(*input, &source_st) == 0
          ? internal::CopyIntoPlace(*input, source_st, target->folder_host, target->host, true)
          : Status(ErrnoError(errno));
  close(*input);
  return copied;
}

Status Delete(std::string_view path) {
  Result<ResolvedPath> resolved = Resolve(path);
  if (!resolved)
    return resolved.error();
  if (!resolved->exists)
    return internal::MissingError(*resolved);
  if (IsDirectory(resolved->st) || IsReadOnly(resolved->st)) {
    return MakeRtError(kErrPathFileAccess);
  }
  if (HeldForWriting(*resolved))
    return MakeRtError(kErrPathFileAccess);
  if (unlink(resolved->host.c_str()) != 0)
    return ErrnoError(errno);
  return Ok();
}

Status MakeDirectory(std::string_view path) {
  Result<ResolvedPath> resolved = Resolve(path);
  if (!resolved)
    return resolved.error();
  if (!resolved->folder_exists)
    return MakeRtError(kErrPathNotFound);
  if (resolved->exists)
    return MakeRtError(kErrPathFileAccess);
  if (Status name = internal::CheckNewEntry(*resolved); !name)
    return name;
  if (mkdir(resolved->host.c_str(), 0777) != 0) {
    return errno == EEXIST ? MakeRtError(kErrPathFileAccess) : ErrnoError(errno);
  }
  return Ok();
}

Status RemoveDirectory(std::string_view path) {
  Result<ResolvedPath> resolved = Resolve(path);
  if (!resolved)
    return resolved.error();
  if (!resolved->exists)
    return MakeRtError(kErrPathNotFound);
  if (resolved->is_drive_root || !IsDirectory(resolved->st) || IsReadOnly(resolved->st)) {
    return MakeRtError(kErrPathFileAccess);
  }
  if (rmdir(resolved->host.c_str()) != 0) {
    return errno == ENOENT ? MakeRtError(kErrPathNotFound) : ErrnoError(errno);
  }
  return Ok();
}

}  // namespace nb::files
