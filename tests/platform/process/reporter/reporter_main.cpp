// The program the process tests start: writes its arguments, a few environment variables and
// the number of descriptors it inherited beyond 0-2 to "report.bin" in its working folder
// (NUL-separated fields, written to a temporary name and renamed). A last argument "--exit=N"
// makes it exit with N; "--sleep" makes it wait (at most a minute) to be killed.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int InheritedDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr)
    return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(dir))
      ++count;
  }
  closedir(dir);
  return count;
}

void AddField(std::string& report, const std::string& field) {
  report += field;
  report += '\0';
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "(unset)" : value;
}

}  // namespace

int main(int argc, char** argv) {
  std::string report;
  AddField(report, std::to_string(argc));
  for (int i = 0; i < argc; ++i)
    AddField(report, argv[i]);
  AddField(report, Variable("NB_START_HIDDEN"));
  AddField(report, Variable("NB_WORLD"));
  AddField(report, Variable("NB_DESKTOP"));
  AddField(report, std::to_string(InheritedDescriptors()));
  FILE* out = std::fopen("report.tmp", "wb");
  if (out == nullptr)
    return 100;
  const bool written = std::fwrite(report.data(), 1, report.size(), out) == report.size();
  if (std::fclose(out) != 0 || !written || std::rename("report.tmp", "report.bin") != 0)
    return 101;
  const std::string last = argc > 1 ? argv[argc - 1] : "";
  if (last == "--sleep") {
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 102;
  }
  if (last.rfind("--exit=", 0) == 0)
    return std::atoi(last.c_str() + 7);
  return 0;
}
