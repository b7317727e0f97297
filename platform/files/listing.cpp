// Folder listings in name order with the old platform's wildcard matching.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/files/resolve.h"

namespace nb::files {
namespace {

// "*" any run of characters, "?" exactly one; letters A-Z match either case.
bool Glob(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// The old platform's rules on top of the plain match: "*.*" is every name, and a pattern
// ending in ".*" or "." also takes names without an extension ("readme" for "readme.*").
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty() || pattern == "*" || pattern == "*.*")
    return true;
  if (Glob(name, pattern))
    return true;
  if (name.find('.') != std::string_view::npos)
    return false;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return Glob(name, pattern.substr(0, pattern.size() - 2));
  }
  if (pattern.back() == '.')
    return Glob(name, pattern.substr(0, pattern.size() - 1));
  return false;
}

uint32_t AttributesOf(std::string_view name, const struct stat& st) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode))
    attributes |= kAttrDirectory;
  if (internal::IsReadOnly(st))
    attributes |= kAttrReadOnly;
  if (!name.empty() && name.front() == '.')
    attributes |= kAttrHidden;
  return attributes == 0 ? static_cast<uint32_t>(kAttrNormal) : attributes;
}

// Without attributes an entry whose kind the folder itself reports (a plain file or folder, not
// a link) needs no stat: a large folder is then listed at the cost of reading it.
Result<std::vector<DirEntry>> List(std::string_view folder, std::string_view pattern,
                                   bool directories, bool attributes = true) {
  Result<internal::ResolvedPath> resolved = internal::Resolve(folder);
  if (!resolved)
    return resolved.error();
  if (!resolved->exists || !internal::IsDirectory(resolved->st)) {
    return MakeRtError(kErrPathNotFound);
  }
  DIR* dir = opendir(resolved->host.c_str());
  if (dir == nullptr)
    return internal::ErrnoError(errno);
  std::vector<DirEntry> entries;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.front() == '.')
      continue;  // ".", ".." and hidden entries
    if (!MatchesPattern(name, pattern))
      continue;
    if (!attributes && (entry->d_type == DT_REG || entry->d_type == DT_DIR)) {
      if ((entry->d_type == DT_DIR) == directories)
        entries.push_back(DirEntry{std::string(name)});
      continue;
    }
    // Relative to the open folder: no walk of the folder's own path for every name.
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0)
      continue;
    const bool wanted = directories ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!wanted)
      continue;
    entries.push_back(DirEntry{std::string(name), AttributesOf(name, st)});
  }
  closedir(dir);
  // Byte order of the names folded to lower case, then of the names themselves; compared in
  // place, since a large folder makes millions of comparisons.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    const std::size_t common = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < common; ++i) {
      const auto x = static_cast<unsigned char>(AsciiLower(a.name[i]));
      const auto y = static_cast<unsigned char>(AsciiLower(b.name[i]));
      if (x != y)
        return x < y;
    }
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  return entries;
}

}  // namespace

Result<std::vector<DirEntry>> ListFiles(std::string_view folder, std::string_view pattern) {
  return List(folder, pattern, false);
}

Result<std::vector<std::string>> ListFileNames(std::string_view folder, std::string_view pattern) {
  Result<std::vector<DirEntry>> entries = List(folder, pattern, false, false);
  if (!entries)
    return entries.error();
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (DirEntry& entry : *entries)
    names.push_back(std::move(entry.name));
  return names;
}

Result<std::vector<DirEntry>> ListDirectories(std::string_view folder) {
  return List(folder, "*", true);
}

}  // namespace nb::files
