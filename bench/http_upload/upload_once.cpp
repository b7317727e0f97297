// bench_http_upload_once URL FILE [--recording]: one SendVXViaHTTP of FILE (a drive path) to URL,
// for the upload benchmark, which times it as a whole process beside "curl -T". With
// --recording the boxes and the Esc key are the tests' recording platform instead of the
// desktop's. Exit status 0 when the upload succeeded without a box, 1 otherwise, 2 for usage.
#include <cstdio>
#include <cstring>
#include <memory>

#include "supportlib/exports.h"
#include "tests/supportlib/upload/test_platform.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--recording") != 0)) {
    std::fprintf(stderr, "usage: %s URL FILE [--recording]\n", argv[0]);
    return 2;
  }
  std::unique_ptr<nb::supportlib::testing::RecordingPlatform> platform;
  if (argc == 4)
    platform = std::make_unique<nb::supportlib::testing::RecordingPlatform>();
  const int32_t result = SendVXViaHTTP(argv[1], argv[2], "");
  if (platform && !platform->boxes.empty()) {
    std::fprintf(stderr, "box: %s\n", platform->boxes.front().text.c_str());
    return 1;
  }
  return result == 1 ? 0 : 1;
}
