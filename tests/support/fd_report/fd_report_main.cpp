// The program the multi-process fixtures start to see what a child of theirs inherits: prints
// one line, "fds" and then " <n>=<target>" for every open descriptor beyond 0-2, and exits.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) {
    std::puts("fds unreadable");
    return 1;
  }
  std::string line = "fds";
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(dir))
      continue;
    char target[PATH_MAX] = {};
    const std::string link = std::string("/proc/self/fd/").append(entry->d_name);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    line.append(" ").append(entry->d_name).append("=").append(length > 0 ? target : "?");
  }
  closedir(dir);
  std::puts(line.c_str());
  return 0;
}
