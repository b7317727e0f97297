// The whole-program world as far as it stands without the program: the world made by nbworld
// with the converter's folder, the desktop answering, the Maker's server up, the world's profile
// values read, and the environment put back afterwards.
#include "tests/support/program_world.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace nb::testing {
namespace {

TEST(ProgramWorldTest, MakesAWorldWithADesktopAndTheMakerServer) {
  const char* world_before = std::getenv("NB_WORLD");
  const std::string before = world_before ? world_before : "<unset>";
  std::string root;
  {
    ProgramWorld world;
    ASSERT_TRUE(world.ready()) << world.problem();
    root = world.root();
    struct stat info {};
    EXPECT_EQ(stat(world.Host("drive_c/nbpostrl/nbpostrl.exe").c_str(), &info), 0);
    EXPECT_EQ(stat(world.Host("drive_c/nbpostrl/libnbosapp.so").c_str(), &info), 0);
    EXPECT_EQ(world.ProfileValue("nbmaker.ini", "Settings", "ViewerDir"), "c:\\nimbrel\\viewer");
    EXPECT_EQ(world.ProfileValue("nbostrel.ini", "Settings", "Period"), std::nullopt);

    EXPECT_FALSE(world.MakerServerUp());
    ASSERT_TRUE(world.StartMakerServer()) << world.DesktopLog();
    EXPECT_TRUE(world.MakerServerUp());
    // No program window exists; the bounded wait gives up.
    EXPECT_EQ(world.WaitForWindow("Veltrex Duvivez", std::chrono::milliseconds(100)), 0u);
    EXPECT_FALSE(world.AnswerMessageBox("Veltrex Duvivez", "OK", std::chrono::milliseconds(50)));
    EXPECT_FALSE(world.Signal(SIGTERM)) << "no program was started";
  }
  const char* world_after = std::getenv("NB_WORLD");
  EXPECT_EQ(world_after ? std::string(world_after) : "<unset>", before);
  struct stat info {};
  EXPECT_NE(stat(root.c_str(), &info), 0) << "the scratch world is removed";
}

}  // namespace
}  // namespace nb::testing
