// Ending a process tree (see process_tree.h).
#include "platform/process/process_tree.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/base/system_errors.h"

namespace nb::process {
namespace {

// Picks the process directories out of /proc, which also holds names such as "self" and "meminfo".
// Digits only, so the std::stol in ChildrenByParent gets a number.
bool IsNumber(const char* text) {
  if (*text == '\0')
    return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9')
      return false;
  }
  return true;
}

// State letter and parent id of /proc/PID/stat; the command name in parentheses may hold
// blanks and parentheses, so the fields are read after its last ')'.
struct ProcStat {
  char state = '?';
  pid_t parent = -1;
};

// From "42 (a) b) S 7 ..." it reads state S and parent 7. False when the process is gone by the
// time its file is opened, or when a field is missing.
bool ReadStat(pid_t pid, ProcStat& out) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line))
    return false;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos)
    return false;
  std::istringstream fields(line.substr(close + 1));
  long parent = -1;
  fields >> out.state >> parent;
  out.parent = static_cast<pid_t>(parent);
  return !fields.fail();
}

// One pass over /proc, not a snapshot: processes may start or end meanwhile, and those whose stat
// cannot be read are left out. If /proc cannot be opened the map is empty and no descendants are
// found.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return children;
  while (const dirent* entry = readdir(proc)) {
    if (!IsNumber(entry->d_name))
      continue;
    const auto pid = static_cast<pid_t>(std::stol(entry->d_name));
    ProcStat stat;
    if (ReadStat(pid, stat))
      children.emplace(stat.parent, pid);
  }
  closedir(proc);
  return children;
}

}  // namespace

std::vector<pid_t> Descendants(pid_t root) {
  const std::multimap<pid_t, pid_t> children = ChildrenByParent();
  std::vector<pid_t> found;
  std::vector<pid_t> pending = {root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      // Each id is expanded once, so the walk ends even if ids read at different moments form a
      // circle.
      if (std::find(found.begin(), found.end(), it->second) == found.end()) {
        found.push_back(it->second);
        pending.push_back(it->second);
      }
    }
  }
  return found;
}

bool ProcessRuns(pid_t pid) {
  ProcStat stat;
  return pid > 0 && ReadStat(pid, stat) && stat.state != 'Z' && stat.state != 'X';
}

Status EndChildProcessTree(pid_t root) {
  ProcStat stat;
  // The test for root <= 0 also protects the kill calls below, where 0 or a negative id would
  // address whole process groups.
  if (root <= 0 || !ReadStat(root, stat))
    return {};  // gone (and reaped) already
  if (stat.parent != getpid())
    return RtError{static_cast<int>(errors::kErrorAccessDenied),
                   "not a process this program started"};
  // An ended root's children have already passed to another parent, so parent ids no longer lead
  // to them.
  if (stat.state == 'Z')
    return {};
  // Stopped first, a few rounds, so that no member starts another while the tree is read.
  std::vector<pid_t> tree = {root};
  (void)kill(root, SIGSTOP);
  // A process may start a child just before its stop arrives. If round one finds B and round two a
  // child C of B, round three finds nothing new and ends the loop.
  for (int round = 0; round < 5; ++round) {
    const std::vector<pid_t> below = Descendants(root);
    bool added = false;
    for (const pid_t pid : below) {
      if (std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
        (void)kill(pid, SIGSTOP);
        added = true;
      }
    }
    if (!added)
      break;
  }
  Status result;
  // SIGKILL also ends stopped processes, so none has to be continued first.
  for (const pid_t pid : tree) {
    // A failure does not end the loop: the remaining members are still killed, and the first error
    // is the one returned.
    if (kill(pid, SIGKILL) != 0 && errno != ESRCH && result.ok())
      result =
          RtError{static_cast<int>(errors::kErrorAccessDenied), "the process could not be ended"};
  }
  return result;
}

}  // namespace nb::process
