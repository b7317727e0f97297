// World root, drive map and the drive-path <-> host-path mapping.
#include "platform/world/world.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/base/ansi.h"
#include "platform/base/file_check_scope.h"
#include "platform/base/file_stamp.h"

namespace nb::world {
namespace {

std::string JoinHost(std::string_view root, std::string_view rest) {
  std::string out(root);
  if (out.empty() || out.back() != '/')
    out += '/';
  out += rest;
  return out;
}

// An absolute host path with "." and ".." resolved and doubled or trailing slashes dropped,
// so that prefixes compare as folders ("/w/drive_c/../etc" is "/w/etc", not below drive_c).
std::string CleanHostPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty())
    return "/";
  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

// Parses [Drives] of drives.ini: a tiny format written by nbworld; anything odd is skipped.
std::vector<DriveMapping> ParseDrives(const std::string& text, const std::string& root) {
  std::vector<DriveMapping> map;
  std::istringstream in(text);
  std::string line;
  bool in_drives = false;
  bool saw_section = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';')
      continue;
    if (trimmed.front() == '[') {
      in_drives = EqualsNoCase(trimmed, "[Drives]");
      saw_section = saw_section || in_drives;
      continue;
    }
    if (!in_drives)
      continue;
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos)
      continue;
    const std::string_view key = TrimBlanks(trimmed.substr(0, eq));
    std::string_view value = TrimBlanks(trimmed.substr(eq + 1));
    if (key.size() != 1 || AsciiLower(key[0]) < 'a' || AsciiLower(key[0]) > 'z' || value.empty()) {
      continue;
    }
    DriveMapping m;
    m.letter = AsciiLower(key[0]);
    const std::size_t comma = value.rfind(',');
    if (comma != std::string_view::npos &&
        EqualsNoCase(TrimBlanks(value.substr(comma + 1)), "cdrom")) {
      m.cdrom = true;
      value = TrimBlanks(value.substr(0, comma));
      if (value.empty())
        continue;
    }
    m.host_root = CleanHostPath(value.front() == '/' ? std::string(value) : JoinHost(root, value));
    bool replaced = false;
    for (DriveMapping& existing : map) {
      if (existing.letter == m.letter) {
        existing = m;
        replaced = true;
      }
    }
    if (!replaced)
      map.push_back(m);
  }
  if (!saw_section) {
    map.push_back({'c', JoinHost(root, "drive_c"), false});
    map.push_back({'z', "/", false});
  }
  return map;
}

// The drive map as last read: served again while drives.ini has the same stamp (or is still
// missing) and that stamp was settled when the file was read (platform/base/file_stamp.h), so
// that any change, even a same-size rewrite within one clock tick, is seen by the next call.
struct Cache {
  std::mutex mutex;
  bool valid = false;
  std::string root;
  bool exists = false;
  FileStamp stamp;
  bool settled = false;
  std::shared_ptr<const std::vector<DriveMapping>> map;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// NB_WORLD as last seen by this thread and what it gave, so that an unchanged absolute value
// costs no cleaning; a relative one depends on the current directory and is worked out afresh.
struct RootMemo {
  std::string raw;
  std::string root;
  std::string drives_ini;
};

// The rest of an open file; nothing when a read fails.
std::optional<std::string> ReadWhole(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::nullopt;
    if (got == 0)
      return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// The current world's root and drives.ini path.
Result<const RootMemo*> CurrentRoot() {
  thread_local RootMemo memo;
  const char* env = std::getenv("NB_WORLD");
  if (env == nullptr || *env == '\0')
    return MakeRtError(kErrPathNotFound);
  if (*env == '/' && !memo.root.empty() && memo.raw == env)
    return &memo;
  std::string root(env);
  if (root.front() != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
      return MakeRtError(kErrPathNotFound);
    root = JoinHost(cwd, root);
  }
  memo.raw = env;
  memo.root = CleanHostPath(root);
  memo.drives_ini = JoinHost(memo.root, "drives.ini");
  return &memo;
}

}  // namespace

Result<std::string> WorldRoot() {
  Result<const RootMemo*> memo = CurrentRoot();
  if (!memo)
    return memo.error();
  return (*memo)->root;
}

namespace {

// The drive map as checked against drives.ini now: one stat, and a read when it changed.
std::shared_ptr<const std::vector<DriveMapping>> CheckedDriveMap(const std::string& root,
                                                                 const std::string& path) {
  // One stat per call; the file is read again only when its stamp changed or was not settled.
  const timespec before = CoarseNow();
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  if (cache.valid && cache.settled && cache.root == root && cache.exists == exists &&
      (!exists || StampOf(info) == cache.stamp)) {
    return cache.map;
  }
  // What was read decides what is kept: the stamp of the open file, not of the stat above.
  std::string text;
  bool read_exists = false;
  struct stat read_st {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    std::optional<std::string> whole;
    if (fstat(fd, &read_st) == 0 && S_ISREG(read_st.st_mode))
      whole = ReadWhole(fd);
    close(fd);
    read_exists = whole.has_value();
    text = whole.value_or("");
  }
  cache.map = std::make_shared<const std::vector<DriveMapping>>(ParseDrives(text, root));
  cache.root = root;
  cache.exists = read_exists;
  cache.stamp = read_exists ? StampOf(read_st) : FileStamp{};
  // A missing file needs no settling: its creation always shows. One that could not be read
  // is not kept.
  cache.settled = read_exists ? IsSettled(read_st, before) : fd < 0;
  cache.valid = true;
  return cache.map;
}

}  // namespace

Result<std::shared_ptr<const std::vector<DriveMapping>>> CurrentDriveMap() {
  Result<const RootMemo*> memo = CurrentRoot();
  if (!memo)
    return memo.error();
  const std::string& root = (*memo)->root;
  // Within a consistency scope, the map this thread checked first in the scope's round.
  struct ScopeView {
    uint64_t round = 0;
    std::string root;
    std::shared_ptr<const std::vector<DriveMapping>> map;
  };
  thread_local ScopeView seen;
  const uint64_t round = CurrentCheckRound();
  if (round != 0 && seen.round == round && seen.root == root)
    return seen.map;
  std::shared_ptr<const std::vector<DriveMapping>> map = CheckedDriveMap(root, (*memo)->drives_ini);
  if (round != 0)
    seen = ScopeView{round, root, map};
  return map;
}

Result<std::vector<DriveMapping>> LoadDriveMap() {
  Result<std::shared_ptr<const std::vector<DriveMapping>>> map = CurrentDriveMap();
  if (!map)
    return map.error();
  return **map;
}

Result<DrivePath> ParseDrivePath(std::string_view path) {
  DrivePath out;
  std::string_view rest = path;
  const bool has_drive = path.size() >= 2 && path[1] == ':' && AsciiLower(path[0]) >= 'a' &&
                         AsciiLower(path[0]) <= 'z';
  if (has_drive) {
    out.letter = AsciiLower(path[0]);
    rest = path.substr(2);
  } else {
    if (path.empty() || path.find(':') != std::string_view::npos ||
        (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/'))) {
      return MakeRtError(kErrBadFileName);
    }
    const bool rooted = path[0] == '\\' || path[0] == '/';
    Result<std::string> cwd = CurrentDirectoryDrivePath();
    if (!cwd)
      return cwd.error();
    Result<DrivePath> base = ParseDrivePath(*cwd);
    if (!base)
      return base.error();
    out.letter = base->letter;
    if (!rooted)
      out.components = base->components;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos)
      end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (!out.components.empty())
        out.components.pop_back();
    } else if (!part.empty() && part != ".") {
      out.components.emplace_back(part);
    }
    start = end + 1;
  }
  return out;
}

std::string FormatDrivePath(const DrivePath& path) {
  std::string out{path.letter, ':'};
  if (path.components.empty())
    return out + "\\";
  for (const std::string& part : path.components) {
    out += '\\';
    out += part;
  }
  return out;
}

Result<std::string> DriveToHostLexical(std::string_view drive_path) {
  Result<DrivePath> parsed = ParseDrivePath(drive_path);
  if (!parsed)
    return parsed.error();
  Result<std::shared_ptr<const std::vector<DriveMapping>>> map = CurrentDriveMap();
  if (!map)
    return map.error();
  for (const DriveMapping& m : **map) {
    if (m.letter != parsed->letter)
      continue;
    std::string host = m.host_root;
    for (const std::string& part : parsed->components) {
      if (host.back() != '/')
        host += '/';
      host += part;
    }
    return host;
  }
  return MakeRtError(kErrDeviceUnavailable);
}

Result<std::string> HostToDrive(std::string_view raw_host_path) {
  if (raw_host_path.empty() || raw_host_path.front() != '/')
    return MakeRtError(kErrPathNotFound);
  const std::string clean_host_path = CleanHostPath(raw_host_path);
  const std::string_view host_path = clean_host_path;
  Result<std::shared_ptr<const std::vector<DriveMapping>>> map = CurrentDriveMap();
  if (!map)
    return map.error();
  const DriveMapping* best = nullptr;
  for (const DriveMapping& m : **map) {
    const std::string& r = m.host_root;
    const bool covers = r == "/" || host_path == r ||
                        (host_path.size() > r.size() && host_path.substr(0, r.size()) == r &&
                         host_path[r.size()] == '/');
    if (covers && (best == nullptr || r.size() > best->host_root.size()))
      best = &m;
  }
  if (best == nullptr)
    return MakeRtError(kErrPathNotFound);
  std::string rest(host_path.substr(best->host_root == "/" ? 0 : best->host_root.size()));
  std::string out{best->letter, ':'};
  Result<DrivePath> p = ParseDrivePath(out + rest);
  if (!p)
    return p.error();
  return FormatDrivePath(*p);
}

Result<std::string> CurrentDirectoryDrivePath() {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr)
    return MakeRtError(kErrPathNotFound);
  return HostToDrive(cwd);
}

bool IsCdromDrive(char letter) {
  Result<std::shared_ptr<const std::vector<DriveMapping>>> map = CurrentDriveMap();
  if (!map)
    return false;
  for (const DriveMapping& m : **map) {
    if (m.letter == AsciiLower(letter))
      return m.cdrom;
  }
  return false;
}

std::string WindowsDirectory() {
  return "c:\\windows";
}
std::string SystemDirectory() {
  return "c:\\windows\\system32";
}
// As DriveToHostLexical gives them, without parsing the fixed drive paths on every call (the
// registry asks for the Windows directory on each of its calls).
Result<std::string> WindowsDirectoryHost() {
  Result<std::shared_ptr<const std::vector<DriveMapping>>> map = CurrentDriveMap();
  if (!map)
    return map.error();
  for (const DriveMapping& m : **map) {
    if (m.letter == 'c')
      return JoinHost(m.host_root, "windows");
  }
  return MakeRtError(kErrDeviceUnavailable);
}
Result<std::string> SystemDirectoryHost() {
  Result<std::string> windows = WindowsDirectoryHost();
  if (!windows)
    return windows.error();
  return *windows + "/system32";
}

}  // namespace nb::world

namespace {

uint32_t CopyDirectory(const std::string& text, char* buf, uint32_t size) {
  const auto needed = static_cast<uint32_t>(text.size() + 1);
  if (buf == nullptr || size < needed)
    return needed;
  std::memcpy(buf, text.c_str(), needed);
  return needed - 1;
}

}  // namespace

extern "C" uint32_t GetWindowsDirectoryA(char* buf, uint32_t size) {
  if (!nb::world::WorldRoot())
    return 0;
  return CopyDirectory(nb::world::WindowsDirectory(), buf, size);
}

extern "C" uint32_t GetSystemDirectoryA(char* buf, uint32_t size) {
  if (!nb::world::WorldRoot())
    return 0;
  return CopyDirectory(nb::world::SystemDirectory(), buf, size);
}
