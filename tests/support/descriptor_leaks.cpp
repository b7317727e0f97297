// The descriptor checks of the multi-process fixtures (see descriptor_leaks.h).
#include "tests/support/descriptor_leaks.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <sstream>

namespace nb::testing {
namespace {

// Descriptor number and link target of every open descriptor of pid beyond 0-2.
std::vector<std::pair<int, std::string>> OpenDescriptors(const std::string& pid) {
  std::vector<std::pair<int, std::string>> out;
  const std::string folder = "/proc/" + pid + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return out;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2)
      continue;
    char target[PATH_MAX] = {};
    const std::string link = folder + "/" + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0)
      out.emplace_back(fd, target);
  }
  closedir(dir);
  return out;
}

bool IsPipeOrSocket(const std::string& target) {
  return target.rfind("pipe:[", 0) == 0 || target.rfind("socket:[", 0) == 0;
}

std::string Entry(int fd, const std::string& target) {
  return std::to_string(fd) + "=" + target;
}

// What this process had open beyond 0-2 before main ("3=pipe:[12]"), taken at start-up.
std::set<std::string> TakeDescriptorsAtStart() {
  std::set<std::string> out;
  for (const auto& [fd, target] : OpenDescriptors("self"))
    out.insert(Entry(fd, target));
  return out;
}
const std::set<std::string> kDescriptorsAtStart = TakeDescriptorsAtStart();

// The same, by target only.
std::set<std::string> TargetsAtStart() {
  std::set<std::string> out;
  for (const std::string& entry : kDescriptorsAtStart)
    out.insert(entry.substr(entry.find('=') + 1));
  return out;
}

}  // namespace

std::string FdReportProgram() {
  return NB_FD_REPORT;
}

std::vector<std::string> LeaksInFdReport(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  if (!(words >> word) || word != "fds")
    return {"unreadable report: " + line};
  std::vector<std::string> entries;
  while (words >> word) {
    if (kDescriptorsAtStart.count(word) == 0)
      entries.push_back(word);
  }
  return entries;
}

std::vector<std::string> DescriptorsSharedWith(pid_t pid) {
  const std::set<std::string> at_start = TargetsAtStart();
  std::set<std::string> own;
  for (const auto& [fd, target] : OpenDescriptors("self")) {
    if (IsPipeOrSocket(target) && at_start.count(target) == 0)
      own.insert(target);
  }
  // The test's own 0-2 (the terminal or ctest's pipes) are shared by every child on purpose.
  for (int fd = 0; fd <= 2; ++fd) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (readlink(link.c_str(), target, sizeof target - 1) > 0)
      own.erase(target);
  }
  std::vector<std::string> shared;
  for (const auto& [fd, target] : OpenDescriptors(std::to_string(pid))) {
    if (own.count(target) != 0)
      shared.push_back(Entry(fd, target));
  }
  return shared;
}

}  // namespace nb::testing
