// The library's unload: libnbosapp.so is loaded with dlopen, files are left open in its
// open-file table through its test hook, and after dlclose none of them is open any more.
//
// The check is made from outside the library, on the process's descriptor table
// (/proc/self/fd): the hook only opens, it never reports what the unload did. Under the
// sanitizer build the leak checker also sees whether the unload freed the table's entries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/files_handles/drive_world.h"

namespace {

using HoldFile = int32_t (*)(const char*);

const std::string kLibrary = std::string(NB_BIN_DIR) + "/../lib/libnbosapp.so";

class UnloadTest : public nb::testing::DriveWorldTest {
 protected:
  // How many descriptors of this process name a file of the world's c: drive.
  int OpenWorldFiles() const {
    const std::string folder = std::filesystem::canonical(Host("drive_c")).string() + "/";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      char target[PATH_MAX] = {};
      const ssize_t size = readlink(entry.path().c_str(), target, sizeof target - 1);
      if (size > 0 && std::string(target, static_cast<std::size_t>(size)).rfind(folder, 0) == 0)
        ++count;
    }
    return count;
  }
};

TEST_F(UnloadTest, UnloadClosesEveryFileOfTheTable) {
  for (int index = 0; index < 12; ++index)
    WriteFile("drive_c/held" + std::to_string(index) + ".txt", "held");
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto hold = reinterpret_cast<HoldFile>(dlsym(library, "NbOsAppTestHoldFile"));
  ASSERT_NE(hold, nullptr);

  EXPECT_EQ(hold("c:\\no such file.txt"), -1);
  for (int index = 0; index < 12; ++index) {
    const std::string path = "c:\\held" + std::to_string(index) + ".txt";
    EXPECT_EQ(hold(path.c_str()), index < 10 ? index + 1 : 10) << path;
  }
  EXPECT_EQ(OpenWorldFiles(), 10);  // two of the twelve are parked

  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the library stayed loaded";
  EXPECT_EQ(OpenWorldFiles(), 0);
}

TEST_F(UnloadTest, LoadingAgainStartsWithAnEmptyTable) {
  WriteFile("drive_c/again.txt", "again");
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto hold = reinterpret_cast<HoldFile>(dlsym(library, "NbOsAppTestHoldFile"));
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold("c:\\again.txt"), 1) << round;
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(OpenWorldFiles(), 0) << round;
  }
}

}  // namespace
