// Test helper for the two-process share tests: opens one file and keeps it open until its
// standard input closes.
//
//   files_holder platform DRIVE_PATH ACCESS SHARE   open through the platform (NB_WORLD set)
//   files_holder plain HOST_PATH ACCESS             open(2) without the platform, no locks
//
// ACCESS is r, w or rw; SHARE 0-3 (the old platform's share bits). Prints "ready" once the
// file is open, or "error N" (the run-time error number or errno) and exits with status 1.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/files.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: files_holder platform|plain PATH r|w|rw [SHARE]\n");
  return 2;
}

void WaitForStdinToClose() {
  char buffer[256];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    return Usage();
  const std::string mode = argv[1];
  const std::string path = argv[2];
  const std::string access = argv[3];
  if (access != "r" && access != "w" && access != "rw")
    return Usage();
  if (mode == "plain") {
    const int flags = access == "r" ? O_RDONLY : access == "w" ? O_WRONLY : O_RDWR;
    const int fd = open(path.c_str(), flags | O_CREAT, 0666);
    if (fd < 0) {
      std::printf("error %d\n", errno);
      return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WaitForStdinToClose();
    close(fd);
    return 0;
  }
  if (mode != "platform" || argc < 5)
    return Usage();
  const auto share = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  const nb::files::Access kind = access == "r"   ? nb::files::Access::kRead
                                 : access == "w" ? nb::files::Access::kWrite
                                                 : nb::files::Access::kReadWrite;
  nb::Result<nb::files::OpenFile> file =
      nb::files::Open(path, kind, share, nb::files::Disposition::kOpenAlways);
  if (!file) {
    std::printf("error %d\n", file.code());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  WaitForStdinToClose();
  return 0;
}
