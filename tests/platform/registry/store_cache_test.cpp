// The store kept between calls: a kept tree is used while the store file is unchanged, and never
// after a change, however it was made (in place at the same size within one clock tick, with
// its modification time put back, by another process, by a rename, by this process).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/base/file_check_scope.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_file.h"
#include "tests/platform/registry/scratch_world.h"
#include "tests/support/file_changes.h"

namespace nb::registry {
namespace {

using nb::testing::OverwriteInPlace;
using nb::testing::PutBackModificationTime;
using nb::testing::ReplaceByRename;
using nb::testing::WaitForChild;
using nb::testing::WaitUntilSettled;

std::string StoreWith(std::string_view value) {
  return "nb-registry 1\na=\"" + std::string(value) + "\"\nend 1\n";
}

class StoreCacheTest : public ::testing::Test {
 protected:
  static std::optional<std::string> Query(const char* path = "a") {
    char buffer[64];
    int32_t size = sizeof buffer;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, path, buffer, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return std::string(buffer);
  }

  // Whether two reads in a row give the very same kept tree.
  static bool IsKept() {
    Result<std::shared_ptr<const Key>> first = ReadStore();
    Result<std::shared_ptr<const Key>> second = ReadStore();
    return first && second && first->get() == second->get();
  }

  testing::ScratchWorld world_;
};

TEST_F(StoreCacheTest, AnUnchangedSettledStoreIsKept) {
  world_.WriteStore(StoreWith("1"));
  ASSERT_TRUE(WaitUntilSettled(world_.StorePath()));
  EXPECT_EQ(Query(), "1");
  EXPECT_TRUE(IsKept());
}

TEST_F(StoreCacheTest, AStoreChangedMomentsAgoIsNotKept) {
  // Where the file system gives a change within one tick the stamp of the one before (coarse
  // time stamps), only this keeps the cache from serving the older content. Observed only while
  // the stamp is still unsettled after both reads; a slow round is tried again.
  world_.WriteStore(StoreWith("000"));
  bool observed = false;
  for (int round = 0; round < 100 && !observed; ++round) {
    ASSERT_TRUE(OverwriteInPlace(world_.StorePath(), StoreWith("001")));
    const bool kept = IsKept();
    if (nb::testing::StillUnsettled(world_.StorePath())) {
      EXPECT_FALSE(kept);
      observed = true;
    }
  }
  EXPECT_TRUE(observed);
}

TEST_F(StoreCacheTest, AStoreChangedMomentsAgoIsReadAfreshEveryTime) {
  // Rewritten in place at the same size with no pause: every stamp may equal the last one.
  world_.WriteStore(StoreWith("000"));
  for (int round = 0; round < 200; ++round) {
    char value[4];
    std::snprintf(value, sizeof value, "%03d", round);
    ASSERT_TRUE(OverwriteInPlace(world_.StorePath(), StoreWith(value)));
    ASSERT_EQ(Query(), value) << round;
  }
}

TEST_F(StoreCacheTest, InPlaceWritesOfTheSameSizeAreSeenAtOnce) {
  const std::string store = world_.StorePath();
  world_.WriteStore(StoreWith("aaa"));
  ASSERT_TRUE(WaitUntilSettled(store));
  EXPECT_EQ(Query(), "aaa");
  ASSERT_TRUE(IsKept());

  ASSERT_TRUE(OverwriteInPlace(store, StoreWith("bbb")));
  EXPECT_EQ(Query(), "bbb");

  // With its modification time put back as it was: the change time still tells.
  ASSERT_TRUE(WaitUntilSettled(store));
  EXPECT_EQ(Query(), "bbb");
  struct stat before {};
  ASSERT_EQ(stat(store.c_str(), &before), 0);
  ASSERT_TRUE(OverwriteInPlace(store, StoreWith("ccc")));
  ASSERT_TRUE(PutBackModificationTime(store, before));
  EXPECT_EQ(Query(), "ccc");
}

TEST_F(StoreCacheTest, AWriteByAnotherProcessIsSeenByTheNextRead) {
  world_.WriteStore(StoreWith("parent"));
  ASSERT_TRUE(WaitUntilSettled(world_.StorePath()));
  EXPECT_EQ(Query(), "parent");
  ASSERT_TRUE(IsKept());

  // Through the registry's own writes (a rename), then in place with plain host calls; all of
  // the same size, so only the stamp tells.
  for (const char* value : {"child1", "child2"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int32_t set = RegSetValueA(HKEY_CLASSES_ROOT, "a", REG_SZ, value, 0);
      _exit(set == ERROR_SUCCESS ? 0 : 1);
    }
    ASSERT_EQ(WaitForChild(child), 0);
    EXPECT_EQ(Query(), value);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    _exit(OverwriteInPlace(world_.StorePath(), StoreWith("child3")) ? 0 : 1);
  ASSERT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(Query(), "child3");
}

TEST_F(StoreCacheTest, AReplacementRenamedIntoPlaceIsSeen) {
  // The replacement is written before the first read, so its times are no newer than the
  // original's; only its inode tells it apart.
  const std::string replacement = world_.StorePath() + ".new";
  world_.WriteStore(StoreWith("old"));
  ASSERT_TRUE(ReplaceByRename(replacement, StoreWith("new")));
  ASSERT_TRUE(WaitUntilSettled(world_.StorePath()));
  ASSERT_TRUE(WaitUntilSettled(replacement));
  EXPECT_EQ(Query(), "old");
  ASSERT_TRUE(IsKept());
  ASSERT_EQ(std::rename(replacement.c_str(), world_.StorePath().c_str()), 0);
  EXPECT_EQ(Query(), "new");

  // Removed: an empty registry, then a store created by a host program.
  ASSERT_TRUE(WaitUntilSettled(world_.StorePath()));
  EXPECT_EQ(Query(), "new");
  ASSERT_EQ(unlink(world_.StorePath().c_str()), 0);
  EXPECT_EQ(Query(), std::nullopt);
  EXPECT_TRUE(IsKept());
  ASSERT_TRUE(ReplaceByRename(world_.StorePath(), StoreWith("made")));
  EXPECT_EQ(Query(), "made");
}

TEST_F(StoreCacheTest, WritesOfThisProcessAreSeen) {
  world_.WriteStore(StoreWith("1"));
  ASSERT_TRUE(WaitUntilSettled(world_.StorePath()));
  EXPECT_EQ(Query(), "1");
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "a", REG_SZ, "2", 0), ERROR_SUCCESS);
  EXPECT_EQ(Query(), "2");
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "a"), ERROR_SUCCESS);
  EXPECT_EQ(Query(), std::nullopt);
  ASSERT_TRUE(ImportIntoStore("REGEDIT4\n[HKEY_CLASSES_ROOT\\a]\n@=\"3\"\n").ok());
  EXPECT_EQ(Query(), "3");
}

TEST_F(StoreCacheTest, WithinAScopeTheStoreIsCheckedOnceUntilThisProcessWritesIt) {
  world_.WriteStore(StoreWith("1"));
  {
    const FileCheckScope scope;
    EXPECT_EQ(Query(), "1");
    ASSERT_TRUE(ReplaceByRename(world_.StorePath(), StoreWith("2")));
    EXPECT_EQ(Query(), "1");  // another writer: not seen within the scope
    {
      const FileCheckScope nested;
      EXPECT_EQ(Query(), "1");
    }
    EXPECT_EQ(Query(), "1");
    // A write of this process is seen by the next read in the scope (and the store read
    // afresh for the edit shows the other writer's change too).
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "b", REG_SZ, "mine", 0), ERROR_SUCCESS);
    EXPECT_EQ(Query("b"), "mine");
    EXPECT_EQ(Query(), "2");
    ASSERT_TRUE(ReplaceByRename(world_.StorePath(), StoreWith("3")));
    EXPECT_EQ(Query(), "2");
  }
  EXPECT_EQ(Query(), "3");
  EXPECT_EQ(Query("b"), std::nullopt);  // replaced by the host program
}

}  // namespace
}  // namespace nb::registry
