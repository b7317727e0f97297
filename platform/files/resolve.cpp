// Case-insensitive resolution of drive paths to host paths, and the errno -> run-time error map.
#include "platform/files/resolve.h"

#include <dirent.h>

#include <cerrno>
#include <optional>

#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/world/world.h"

namespace nb::files::internal {
namespace {

struct Lookup {
  std::string stored;
  struct stat st {};
};

// The entry of folder whose name is name exactly, else the first (in byte order) whose name
// differs only in the case of A-Z. Nothing when neither exists; an error when the folder may
// not be searched.
Result<std::optional<Lookup>> LookupEntry(const std::string& folder, const std::string& name) {
  Lookup found;
  if (stat(JoinHostPath(folder, name).c_str(), &found.st) == 0) {
    found.stored = name;
    return std::optional<Lookup>(found);
  }
  const int error_number = errno;
  if (error_number == EACCES || error_number == ENAMETOOLONG)
    return ErrnoError(error_number);
  if (error_number != ENOENT)
    return std::optional<Lookup>();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return std::optional<Lookup>();
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == ".." || !EqualsNoCase(candidate, name))
      continue;
    if (!best || candidate < *best)
      best = std::string(candidate);
  }
  closedir(dir);
  if (!best || stat(JoinHostPath(folder, *best).c_str(), &found.st) != 0) {
    return std::optional<Lookup>();
  }
  found.stored = *best;
  return std::optional<Lookup>(found);
}

// The last component as the old platform reads it: trailing dots and blanks are dropped
// ("other.txt." is "other.txt"); a name of nothing but dots and blanks stays as written.
std::string_view WithoutTrailingDotsAndBlanks(std::string_view name) {
  const std::size_t last = name.find_last_not_of(". ");
  return last == std::string_view::npos ? name : name.substr(0, last + 1);
}

}  // namespace

Status CheckNewEntry(const ResolvedPath& path) {
  return files::CheckNewName(path.written_name);
}

std::string JoinHostPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/')
    out += '/';
  out += name;
  return out;
}

bool IsReadOnly(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}
bool IsDirectory(const struct stat& st) {
  return S_ISDIR(st.st_mode);
}

Result<ResolvedPath> Resolve(std::string_view drive_path, ResolveTrace* trace) {
  if (drive_path.find('\0') != std::string_view::npos)
    return MakeRtError(kErrBadFileName);
  Result<world::DrivePath> parsed = world::ParseDrivePath(drive_path);
  if (!parsed)
    return parsed.error();
  Result<std::shared_ptr<const std::vector<world::DriveMapping>>> map = world::CurrentDriveMap();
  if (!map)
    return map.error();
  const world::DriveMapping* drive = nullptr;
  for (const world::DriveMapping& m : **map) {
    if (m.letter == parsed->letter)
      drive = &m;
  }
  if (drive == nullptr)
    return MakeRtError(kErrDeviceUnavailable);
  if (trace != nullptr) {
    trace->drive_letter = drive->letter;
    trace->drive_root = drive->host_root;
  }

  // One step of the walk; with a trace, the folder is stated before it is searched, and kept
  // when its listing (not one exact name) decided the step.
  const auto look_up = [trace](const std::string& folder,
                               const std::string& name) -> Result<std::optional<Lookup>> {
    struct stat folder_st {};
    const bool stated = trace != nullptr && stat(folder.c_str(), &folder_st) == 0;
    Result<std::optional<Lookup>> found = LookupEntry(folder, name);
    const bool exact = found && found->has_value() && (*found)->stored == name;
    if (trace != nullptr && !exact) {
      if (stated)
        trace->searched_folders.emplace_back(folder, folder_st);
      else
        trace->complete = false;
    }
    return found;
  };

  ResolvedPath out;
  struct stat root_st {};
  const bool root_ok = stat(drive->host_root.c_str(), &root_st) == 0 && IsDirectory(root_st);
  if (trace != nullptr && !root_ok)
    trace->complete = false;
  const std::vector<std::string>& parts = parsed->components;
  if (parts.empty()) {
    out.host = out.folder_host = drive->host_root;
    out.is_drive_root = true;
    out.folder_exists = out.exists = root_ok;
    out.st = root_st;
    return out;
  }
  std::string folder = drive->host_root;
  bool folder_ok = root_ok;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string step = parts[i];
    if (folder_ok) {
      Result<std::optional<Lookup>> found = look_up(folder, parts[i]);
      if (!found)
        return found.error();
      folder_ok = found->has_value() && IsDirectory((*found)->st);
      if (found->has_value())
        step = (*found)->stored;
      if (trace != nullptr && found->has_value() && !folder_ok)
        trace->complete = false;  // a file stands where a folder was asked for
    }
    folder = JoinHostPath(folder, step);
  }
  out.folder_host = folder;
  out.folder_exists = folder_ok;
  out.written_name = WithoutTrailingDotsAndBlanks(parts.back());
  out.name = out.written_name;
  if (folder_ok) {
    Result<std::optional<Lookup>> found = look_up(folder, out.written_name);
    if (found && !found->has_value() && out.written_name != parts.back()) {
      // A name with a trailing dot made by a host program is still found by its literal name.
      found = look_up(folder, parts.back());
    }
    if (!found)
      return found.error();
    if (found->has_value()) {
      out.name = (*found)->stored;
      out.st = (*found)->st;
      out.exists = true;
    }
  }
  out.host = JoinHostPath(folder, out.name);
  return out;
}

RtError MissingError(const ResolvedPath& path) {
  return MakeRtError(path.folder_exists ? kErrFileNotFound : kErrPathNotFound);
}

// Host errors as the old runtime reported their counterparts. Refusals of every kind (no
// permission, busy, read-only file system, a directory where a file was meant, an invalid
// rename) are "Path/File access error"; an unknown failure is a device I/O error.
RtError ErrnoError(int error_number) {
  switch (error_number) {
    case ENOENT:
      return MakeRtError(kErrFileNotFound);
    case ENOTDIR:
    case ELOOP:
      return MakeRtError(kErrPathNotFound);
    case EEXIST:
      return MakeRtError(kErrFileExists);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
    case ENOTEMPTY:
    case EINVAL:
      return MakeRtError(kErrPathFileAccess);
    case EAGAIN:
      return MakeRtError(kErrPermissionDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return MakeRtError(kErrDiskFull);
    case EXDEV:
      return MakeRtError(kErrRenameAcrossDrives);
    case ENAMETOOLONG:
      return MakeRtError(kErrBadFileName);
    case EMFILE:
    case ENFILE:
      return MakeRtError(kErrTooManyFiles);
    case ENOMEM:
      return MakeRtError(kErrOutOfMemory);
    case EBADF:
      return MakeRtError(kErrBadFileMode);
    case ENXIO:
    case ENODEV:
      return MakeRtError(kErrDeviceUnavailable);
    default:
      return MakeRtError(kErrDeviceIo);
  }
}

}  // namespace nb::files::internal
