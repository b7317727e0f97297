// Program resolution: name variants, the search places, and progressive tries of unquoted
// program names with blanks.
#include "platform/process/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/process/command_line.h"
#include "platform/world/world.h"

namespace nb::process {
namespace {

// Turns a program name or a whole command line into the host path of an executable.
// ResolveCommandLine cuts the program name out of the line and hands it to FindProgram, which
// sends bare names through a list of places and other names straight to path resolution. Both
// routes expand the name with NameVariants and probe the candidates through a Search, which stops
// at the first executable and remembers files that lack execute permission. That memory lets a
// failed lookup answer permission denied instead of not found.
enum class Probe { kMissing, kNotExecutable, kFound };

Probe ProbeHostFile(const std::string& host) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts. The file type is tested
  // before access because a searchable directory also passes X_OK and would be taken for a
  // program.
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Probe::kMissing;
  return access(host.c_str(), X_OK) == 0 ? Probe::kFound : Probe::kNotExecutable;
}

bool IsHostDirectory(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Cuts at the last slash: "/usr/bin/tool" gives "/usr/bin", and "/tool" gives "/" rather than an
// empty string.
std::string HostParent(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

bool IsBareName(std::string_view name) {
  return name.find_first_of("\\/:") == std::string_view::npos;
}

// The names a written name may stand for, in the order they are tried (see the header).
std::vector<std::string> NameVariants(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/:");
  const std::size_t last_start = separator == std::string_view::npos ? 0 : separator + 1;
  // Trailing dots ask for the exact name, so "tool.." gives just "tool". Stopping at last_start
  // keeps the folder part whole; a last part of dots alone, as in "c:\dir\..", gives no
  // candidates.
  if (!name.empty() && name.back() == '.') {
    while (name.size() > last_start && name.back() == '.')
      name.remove_suffix(1);
    if (name.size() == last_start)
      return {};
    return {std::string(name)};
  }
  const std::string_view last = name.substr(last_start);
  if (last.empty())
    return {};
  // The extension is looked for in the last part only, so "c:\my.dir\tool" counts as having none.
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos)
    return {std::string(name) + ".exe", std::string(name)};
  if (EqualsNoCase(last.substr(dot), ".exe")) {
    // A last part that is just ".exe" has no stem, and cutting the extension would leave an empty
    // file name.
    if (dot == 0)
      return {std::string(name)};
    return {std::string(name), std::string(name.substr(0, name.size() - 4))};
  }
  return {std::string(name)};
}

// What a search has met so far.
struct Search {
  std::optional<std::string> found;
  bool saw_not_executable = false;

  // Looks at one host file; true when the search is over.
  bool Look(const std::string& host) {
    switch (ProbeHostFile(host)) {
      case Probe::kFound:
        found = host;
        return true;
      case Probe::kNotExecutable:
        // The search goes on, since a later variant or place may still hold an executable.
        saw_not_executable = true;
        return false;
      case Probe::kMissing:
        return false;
    }
    return false;
  }
};

std::string JoinDrivePath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '\\')
    path += '\\';
  path += name;
  return path;
}

// A search place: a drive folder, or a host folder that no drive maps.
struct Place {
  std::string drive_folder;
  std::string host_folder;
};

// Fills exactly one of the two fields, and FindBareName picks its lookup by which one is set. A
// folder without a drive is a normal case here, not an error.
Place PlaceOfHostFolder(const std::string& host_folder) {
  Result<std::string> drive = world::HostToDrive(host_folder);
  if (drive)
    return Place{*drive, {}};
  return Place{{}, host_folder};
}

std::vector<Place> SearchList(const SearchPlaces& places) {
  std::vector<Place> list;
  list.push_back(PlaceOfHostFolder(places.caller_directory.empty() ? RunningProgramDirectory()
                                                                   : places.caller_directory));
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr)
    list.push_back(PlaceOfHostFolder(cwd));
  list.push_back(Place{world::SystemDirectory(), {}});
  list.push_back(Place{world::WindowsDirectory() + "\\system", {}});
  list.push_back(Place{world::WindowsDirectory(), {}});
  const char* path = std::getenv("PATH");
  std::string_view entries = path == nullptr ? "" : path;
  // Splits PATH at colons: "/usr/bin::bin:/opt" adds "/usr/bin" and "/opt". Without a further
  // colon, substr(0, npos) takes the whole rest and the loop then ends.
  while (!entries.empty()) {
    const std::size_t colon = entries.find(':');
    const std::string_view entry = entries.substr(0, colon);
    if (!entry.empty() && entry.front() == '/')
      list.push_back(PlaceOfHostFolder(std::string(entry)));
    entries = colon == std::string_view::npos ? "" : entries.substr(colon + 1);
  }
  return list;
}

Result<std::string> FindBareName(std::string_view name, const SearchPlaces& places) {
  const std::vector<std::string> variants = NameVariants(name);
  Search search;
  // Places are the outer loop, so a plain "tool" in an early place wins over "tool.exe" in a later
  // one.
  for (const Place& place : SearchList(places)) {
    for (const std::string& variant : variants) {
      std::string host;
      if (!place.drive_folder.empty()) {
        Result<std::string> resolved =
            files::ResolveHostPath(JoinDrivePath(place.drive_folder, variant));
        // A candidate that does not resolve is skipped here, whereas FindDrivePath returns the
        // resolution error at once.
        if (!resolved)
          continue;
        host = std::move(*resolved);
      } else {
        host = place.host_folder + (place.host_folder.back() == '/' ? "" : "/") + variant;
      }
      if (search.Look(host))
        return *search.found;
    }
  }
  return MakeRtError(search.saw_not_executable ? kErrPermissionDenied : kErrFileNotFound);
}

Result<std::string> FindDrivePath(std::string_view name) {
  Search search;
  bool folder_missing = false;
  for (const std::string& variant : NameVariants(name)) {
    Result<std::string> host = files::ResolveHostPath(variant);
    if (!host)
      return host.error();
    if (search.Look(*host))
      return *search.found;
    if (!IsHostDirectory(HostParent(*host)))
      folder_missing = true;
  }
  // A file that was met but may not be executed outranks both not-found errors.
  if (search.saw_not_executable)
    return MakeRtError(kErrPermissionDenied);
  return MakeRtError(folder_missing ? kErrPathNotFound : kErrFileNotFound);
}

std::string ModulePath(const std::string& host_path) {
  Result<std::string> drive = world::HostToDrive(host_path);
  return drive ? *drive : host_path;
}

Result<ResolvedCommand> Resolved(std::string_view name, std::string host_path,
                                 std::string_view rest) {
  ResolvedCommand command;
  // Must come before the next line, which moves host_path away.
  command.module_path = ModulePath(host_path);
  command.host_path = std::move(host_path);
  command.argv.emplace_back(name);
  for (std::string& argument : SplitArguments(rest))
    command.argv.push_back(std::move(argument));
  return command;
}

}  // namespace

std::string RunningProgramDirectory() {
  char path[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0)
    return "/";
  return HostParent(std::string(path, static_cast<std::size_t>(length)));
}

Result<std::string> FindProgram(std::string_view name, const SearchPlaces& places) {
  // The host calls take C strings and would stop at the NUL, probing a shorter name than the one
  // given.
  if (name.find('\0') != std::string_view::npos)
    return MakeRtError(kErrBadFileName);
  if (name.empty())
    return MakeRtError(kErrFileNotFound);
  return IsBareName(name) ? FindBareName(name, places) : FindDrivePath(name);
}

Result<ResolvedCommand> ResolveCommandLine(std::string_view line, const SearchPlaces& places) {
  while (!line.empty() && IsBlank(line.front()))
    line.remove_prefix(1);
  // Trailing blanks would otherwise become part of the program name in the last progressive try.
  while (!line.empty() && IsBlank(line.back()))
    line.remove_suffix(1);
  if (line.empty())
    return MakeRtError(kErrInvalidCall);
  if (line.front() == '"') {
    // Without a closing quote the whole rest is the program name and there are no arguments.
    const std::size_t close = line.find('"', 1);
    const std::string_view name =
        close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
    Result<std::string> found = FindProgram(name, places);
    if (!found)
      return found.error();
    return Resolved(name, std::move(*found),
                    close == std::string_view::npos ? "" : line.substr(close + 1));
  }
  // Each try ends where a run of blanks starts; the last is the whole line.
  std::optional<RtError> first_error;
  bool saw_not_executable = false;
  for (std::size_t end = 1; end <= line.size(); ++end) {
    // For "a  b c" the ends 1, 4 and 6 pass, giving the tries "a", "a  b" and "a  b c"; the second
    // blank of a run is skipped. Reading line[end - 1] is in range because end starts at 1.
    if (end < line.size() && !(IsBlank(line[end]) && !IsBlank(line[end - 1])))
      continue;
    const std::string_view name = line.substr(0, end);
    Result<std::string> found = FindProgram(name, places);
    if (found)
      return Resolved(name, std::move(*found), line.substr(end));
    if (found.code() == kErrPermissionDenied)
      saw_not_executable = true;
    if (!first_error)
      first_error = found.error();
  }
  if (saw_not_executable)
    return MakeRtError(kErrPermissionDenied);
  // first_error is set by now: the line is not empty, so the try at line.size() has run and
  // failed.
  return *first_error;
}

}  // namespace nb::process
