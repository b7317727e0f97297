// World root, drive map and the drive-path <-> host-path mapping.
#include "platform/world/world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/ansi.h"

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

// What identifies one version of drives.ini.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  time_t mtime = 0;
  long mtime_ns = 0;
  time_t ctime = 0;
  long ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct Cache {
  std::mutex mutex;
  std::string root;
  FileIdentity identity;
  bool valid = false;
  std::vector<DriveMapping> map;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

Result<std::string> WorldRoot() {
  const char* env = std::getenv("NB_WORLD");
  if (env == nullptr || *env == '\0')
    return MakeRtError(kErrPathNotFound);
  std::string root(env);
  if (root.front() != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
      return MakeRtError(kErrPathNotFound);
    root = JoinHost(cwd, root);
  }
  return CleanHostPath(root);
}

Result<std::vector<DriveMapping>> LoadDriveMap() {
  Result<std::string> root = WorldRoot();
  if (!root)
    return root.error();
  const std::string path = JoinHost(*root, "drives.ini");
  // One stat per call: the file is read again only when it is replaced or changed.
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  const FileIdentity identity = exists ? FileIdentity{true,
                                                      info.st_dev,
                                                      info.st_ino,
                                                      info.st_size,
                                                      info.st_mtim.tv_sec,
                                                      info.st_mtim.tv_nsec,
                                                      info.st_ctim.tv_sec,
                                                      info.st_ctim.tv_nsec}
                                       : FileIdentity{};
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  if (cache.valid && cache.root == *root && cache.identity == identity)
    return cache.map;
  std::string text;
  if (exists) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream buffer;
      buffer << in.rdbuf();
      text = buffer.str();
    }
  }
  cache.map = ParseDrives(text, *root);
  cache.root = *root;
  cache.identity = identity;
  cache.valid = true;
  return cache.map;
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
  Result<std::vector<DriveMapping>> map = LoadDriveMap();
  if (!map)
    return map.error();
  for (const DriveMapping& m : *map) {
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
  Result<std::vector<DriveMapping>> map = LoadDriveMap();
  if (!map)
    return map.error();
  const DriveMapping* best = nullptr;
  for (const DriveMapping& m : *map) {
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
  Result<std::vector<DriveMapping>> map = LoadDriveMap();
  if (!map)
    return false;
  for (const DriveMapping& m : *map) {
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
Result<std::string> WindowsDirectoryHost() {
  return DriveToHostLexical(WindowsDirectory());
}
Result<std::string> SystemDirectoryHost() {
  return DriveToHostLexical(SystemDirectory());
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
