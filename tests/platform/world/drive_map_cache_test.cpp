// The drive map kept between calls: kept while drives.ini is unchanged, and never used after a
// change, however it was made (in place at the same size within one clock tick, with its
// modification time put back, by another process, by a rename, by removing it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/file_check_scope.h"
#include "platform/world/world.h"
#include "tests/support/file_changes.h"
#include "tests/support/scratch_world.h"

namespace nb::world {
namespace {

using nb::testing::OverwriteInPlace;
using nb::testing::PutBackModificationTime;
using nb::testing::ReplaceByRename;
using nb::testing::WaitForChild;
using nb::testing::WaitUntilSettled;

std::string DrivesWith(std::string_view c_root) {
  return "[Drives]\nc=" + std::string(c_root) + "\n";
}

class DriveMapCacheTest : public nb::testing::ScratchWorldTest {
 protected:
  std::string DrivesIni() const { return Host("drives.ini"); }

  // The host root of c: as the map gives it now, relative to the world; "" without one.
  std::string CRoot() {
    Result<std::shared_ptr<const std::vector<DriveMapping>>> map = CurrentDriveMap();
    if (!map)
      return "";
    for (const DriveMapping& m : **map) {
      if (m.letter == 'c')
        return m.host_root.substr(world().root().size() + 1);
    }
    return "";
  }

  // Whether two calls in a row give the very same kept map.
  static bool IsKept() {
    Result<std::shared_ptr<const std::vector<DriveMapping>>> first = CurrentDriveMap();
    Result<std::shared_ptr<const std::vector<DriveMapping>>> second = CurrentDriveMap();
    return first && second && first->get() == second->get();
  }
};

TEST_F(DriveMapCacheTest, AnUnchangedSettledFileIsKept) {
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("kept_c")));
  ASSERT_TRUE(WaitUntilSettled(DrivesIni()));
  EXPECT_EQ(CRoot(), "kept_c");
  EXPECT_TRUE(IsKept());
}

TEST_F(DriveMapCacheTest, AFileChangedMomentsAgoIsNotKept) {
  // Where the file system gives a change within one tick the stamp of the one before (coarse
  // time stamps), only this keeps the map from serving the older content. Observed only while
  // the stamp is still unsettled after both calls; a slow round is tried again.
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("drive000")));
  bool observed = false;
  for (int round = 0; round < 100 && !observed; ++round) {
    ASSERT_TRUE(OverwriteInPlace(DrivesIni(), DrivesWith("drive001")));
    const bool kept = IsKept();
    if (nb::testing::StillUnsettled(DrivesIni())) {
      EXPECT_FALSE(kept);
      observed = true;
    }
  }
  EXPECT_TRUE(observed);
}

TEST_F(DriveMapCacheTest, AFileChangedMomentsAgoIsReadAfreshEveryTime) {
  // Rewritten in place at the same size with no pause: every stamp may equal the last one.
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("drive000")));
  for (int round = 0; round < 200; ++round) {
    char root[16];
    std::snprintf(root, sizeof root, "drive%03d", round);
    ASSERT_TRUE(OverwriteInPlace(DrivesIni(), DrivesWith(root)));
    ASSERT_EQ(CRoot(), root) << round;
  }
}

TEST_F(DriveMapCacheTest, InPlaceWritesOfTheSameSizeAreSeenAtOnce) {
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("aaa")));
  ASSERT_TRUE(WaitUntilSettled(DrivesIni()));
  EXPECT_EQ(CRoot(), "aaa");
  ASSERT_TRUE(IsKept());

  ASSERT_TRUE(OverwriteInPlace(DrivesIni(), DrivesWith("bbb")));
  EXPECT_EQ(CRoot(), "bbb");

  // With its modification time put back as it was: the change time still tells.
  ASSERT_TRUE(WaitUntilSettled(DrivesIni()));
  EXPECT_EQ(CRoot(), "bbb");
  struct stat before {};
  ASSERT_EQ(stat(DrivesIni().c_str(), &before), 0);
  ASSERT_TRUE(OverwriteInPlace(DrivesIni(), DrivesWith("ccc")));
  ASSERT_TRUE(PutBackModificationTime(DrivesIni(), before));
  EXPECT_EQ(CRoot(), "ccc");
}

TEST_F(DriveMapCacheTest, AWriteByAnotherProcessIsSeenByTheNextCall) {
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("parent")));
  ASSERT_TRUE(WaitUntilSettled(DrivesIni()));
  EXPECT_EQ(CRoot(), "parent");
  ASSERT_TRUE(IsKept());
  // In place, then by rename; all of the same size, so only the stamp tells.
  const std::string ini = DrivesIni();
  const pid_t in_place = fork();
  ASSERT_GE(in_place, 0);
  if (in_place == 0)
    _exit(OverwriteInPlace(ini, DrivesWith("child1")) ? 0 : 1);
  ASSERT_EQ(WaitForChild(in_place), 0);
  EXPECT_EQ(CRoot(), "child1");
  const pid_t renamed = fork();
  ASSERT_GE(renamed, 0);
  if (renamed == 0)
    _exit(ReplaceByRename(ini, DrivesWith("child2")) ? 0 : 1);
  ASSERT_EQ(WaitForChild(renamed), 0);
  EXPECT_EQ(CRoot(), "child2");
}

TEST_F(DriveMapCacheTest, AReplacementRenamedIntoPlaceIsSeen) {
  // The replacement is written before the first call, so its times are no newer than the
  // original's; only its inode tells it apart.
  const std::string replacement = Host("drives.new");
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("old")));
  ASSERT_TRUE(ReplaceByRename(replacement, DrivesWith("new")));
  ASSERT_TRUE(WaitUntilSettled(DrivesIni()));
  ASSERT_TRUE(WaitUntilSettled(replacement));
  EXPECT_EQ(CRoot(), "old");
  ASSERT_TRUE(IsKept());
  ASSERT_EQ(std::rename(replacement.c_str(), DrivesIni().c_str()), 0);
  EXPECT_EQ(CRoot(), "new");

  // Removed: the map without a file (c: is drive_c), kept; then created again.
  ASSERT_TRUE(WaitUntilSettled(DrivesIni()));
  EXPECT_EQ(CRoot(), "new");
  ASSERT_EQ(unlink(DrivesIni().c_str()), 0);
  EXPECT_EQ(CRoot(), "drive_c");
  EXPECT_TRUE(IsKept());
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("again")));
  EXPECT_EQ(CRoot(), "again");
}

TEST_F(DriveMapCacheTest, AnotherWorldHasItsOwnMap) {
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("first")));
  ASSERT_TRUE(WaitUntilSettled(DrivesIni()));
  EXPECT_EQ(CRoot(), "first");
  nb::testing::ScratchWorld other;
  ASSERT_TRUE(ReplaceByRename(other.Host("drives.ini"), DrivesWith("second")));
  Result<std::shared_ptr<const std::vector<DriveMapping>>> map = CurrentDriveMap();
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)->at(0).host_root, other.root() + "/second");
}

TEST_F(DriveMapCacheTest, WithinAScopeTheMapIsCheckedOnce) {
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("before")));
  {
    const FileCheckScope outer;
    EXPECT_EQ(CRoot(), "before");
    ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("after")));
    EXPECT_EQ(CRoot(), "before");  // changed by plain host I/O: not seen within the scope
    {
      const FileCheckScope inner;  // nested: the outer scope counts
      EXPECT_EQ(CRoot(), "before");
    }
    EXPECT_EQ(CRoot(), "before");
  }
  EXPECT_EQ(CRoot(), "after");  // the first call after the scope checks again
  ASSERT_TRUE(ReplaceByRename(DrivesIni(), DrivesWith("later")));
  EXPECT_EQ(CRoot(), "later");  // outside a scope every call checks
}

}  // namespace
}  // namespace nb::world
