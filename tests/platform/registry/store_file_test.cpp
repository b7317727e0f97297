// Tests of the store file under the registry calls: a missing store, a store that does not
// parse, a read-only store, changes by other writers, all-or-nothing imports, several writing
// processes at once, and no world at all.
#include "platform/registry/store_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/registry/store_text.h"
#include "tests/platform/registry/scratch_world.h"

namespace nb::registry {
namespace {

using namespace std::string_view_literals;

// Drives the registry calls against a store file in a fresh world for each test and checks both
// the codes they return and the bytes they leave behind. Query goes through the registry call,
// while world_.ReadStore() reads the file directly, so a test can tell what callers see from what
// is on disk. Writers are played by this process, by plain file calls and by forked children. The
// last test is no fixture test, because it must run with NB_WORLD unset.
class StoreFileTest : public ::testing::Test {
 protected:
  testing::ScratchWorld world_;
};

// Any error gives nullopt, whether the key is missing or the store is refused. A key that exists
// with an empty value gives "" instead.
std::optional<std::string> Query(const char* path) {
  char buffer[256];
  int32_t size = sizeof buffer;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, path, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(buffer);
}

// A directory is iterated in no fixed order, so the names are sorted to let a test compare the
// whole list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(StoreFileTest, MissingStoreIsAnEmptyRegistryUntilTheFirstWrite) {
  char name[64];
  int32_t size = sizeof name;
  EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
  // A null path means the root itself, which exists even without a store file and has an empty
  // value. A named key such as .txt is not found.
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, nullptr, name, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", name, &size), ERROR_FILE_NOT_FOUND);
  // The reads above must not create the file; only the first write does.
  EXPECT_FALSE(world_.ReadStore().has_value());

  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "txtfile", 0), ERROR_SUCCESS);
  EXPECT_EQ(world_.ReadStore(), "nb-registry 1\n.txt=\"txtfile\"\nend 1\n");
  // Only the store and its lock file remain; no temporary files.
  EXPECT_EQ(FolderEntries(world_.root() + "/drive_c/windows"),
            (std::vector<std::string>{".classes.reg.lock", "classes.reg"}));
}

TEST_F(StoreFileTest, StoreThatDoesNotParseIsRefusedAndNeverRewritten) {
  // The good text ends in "end 1" and a line end. Dropping its last 3 characters leaves a bare
  // "end", so the count that marks a complete store is gone.
  const std::string good = SerializeStoreText(Key{"", "", {Key{".txt", "txtfile", {}}}});
  // The binary case is a string_view literal so that its NUL bytes do not end it early, and it is
  // split after \x7F because the E would be taken as one more hex digit.
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 3)},
      {"empty file", ""},
      {"binary", std::string("\x7F"
                             "ELF\x02\x01\x01\0\0\0\xFF\xFE"sv)},
      {"foreign text", "[HKEY_CLASSES_ROOT\\.txt]\n@=\"txtfile\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    world_.WriteStore(c.text);
    char buffer[64];
    int32_t size = sizeof buffer;
    HKEY key = nullptr;
    // Even opening the root fails, although it needs no key from the file: a broken store must not
    // pass for an empty one.
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, nullptr, &key), ERROR_BADDB);
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", buffer, &size), ERROR_BADDB);
    EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 0, buffer, sizeof buffer), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "x", &key), ERROR_BADDB);
    EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "v", 0), ERROR_BADDB);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".txt"), ERROR_BADDB);
    Result<std::vector<ImportWarning>> imported = ImportIntoStore("[HKCR\\x]\n");
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error().code, ERROR_BADDB);
    EXPECT_NE(imported.error().description.find("classes.reg: line"), std::string::npos)
        << imported.error().description;
    // Compared after all the calls, so a write by any of them, the import included, would show
    // here.
    EXPECT_EQ(world_.ReadStore(), c.text);
  }
}

TEST_F(StoreFileTest, ChangesByOtherWritersAreSeenAtTheNextCall) {
  world_.WriteStore("nb-registry 1\na=\"1\"\nend 1\n");
  EXPECT_EQ(Query("a"), "1");
  // Rewritten in place with another size.
  world_.WriteStore("nb-registry 1\na=\"22\"\nend 1\n");
  EXPECT_EQ(Query("a"), "22");
  // Replaced by rename with the same size, as the store's own writers do.
  const std::string temp = world_.StorePath() + ".new";
  {
    // Written under another name first, so that the store changes in one step at the rename. "33"
    // is as long as "22", so the file size cannot reveal the change.
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("nb-registry 1\na=\"33\"\nend 1\n", out);
    std::fclose(out);
  }
  ASSERT_EQ(std::rename(temp.c_str(), world_.StorePath().c_str()), 0);
  EXPECT_EQ(Query("a"), "33");
  // Removed: an empty registry again.
  ASSERT_EQ(std::remove(world_.StorePath().c_str()), 0);
  EXPECT_EQ(Query("a"), std::nullopt);
}

TEST_F(StoreFileTest, ReadOnlyStoreRefusesWritesEvenForRoot) {
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "txtfile", 0), ERROR_SUCCESS);
  // Mode bits do not stop root, and a rename over the file needs write permission on the folder
  // only. The refusals below therefore depend on the registry code looking at the store's mode.
  ASSERT_EQ(chmod(world_.StorePath().c_str(), 0444), 0);
  const std::optional<std::string> before = world_.ReadStore();
  HKEY key = nullptr;
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "other", 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "new", &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".txt"), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ImportIntoStore("[HKCR\\new]\n").ok());
  EXPECT_EQ(world_.ReadStore(), before);
  // Reads, and writes that change nothing, still work.
  EXPECT_EQ(Query(".txt"), "txtfile");
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "txtfile", 0), ERROR_SUCCESS);
  // Key names match without regard to case, so this opens the existing .txt and has nothing to
  // write.
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".TXT", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(StoreFileTest, FailedImportLeavesTheStoreUntouched) {
  ASSERT_TRUE(ImportIntoStore("[HKCR\\.txt]\n@=\"txtfile\"\n[HKCR\\txtfile]\n").ok());
  const std::optional<std::string> before = world_.ReadStore();
  Result<std::vector<ImportWarning>> imported = ImportIntoStore(
      "[-HKCR\\.txt]\n[HKCR\\.doc]\n@=\"DocFile\"\n[HKCR\\DocFile]\n@=\"unterminated\n");
  ASSERT_FALSE(imported.ok());
  // rfind with position 0 matches at the start only, so the description must begin with the line
  // number.
  EXPECT_EQ(imported.error().description.rfind("5: unterminated quote", 0), 0u);
  EXPECT_EQ(world_.ReadStore(), before);
  EXPECT_EQ(Query(".txt"), "txtfile");
  EXPECT_EQ(Query(".doc"), std::nullopt);
}

// Waits for a child with a deadline; kills it when the deadline passes.
bool ChildSucceeded(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be reaped, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal counts as failed, as does one with a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StoreFileTest, ConcurrentWritingProcessesLoseNoWrite) {
  constexpr int kWriters = 4;
  constexpr int kKeysEach = 25;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child counts failures and reports them by its exit code, since its own test results
      // never reach the parent. It leaves by _exit so that the fixture's destructor does not run
      // there and remove the world the others still use.
      int failures = 0;
      for (int i = 0; i < kKeysEach; ++i) {
        const std::string name =
            std::string("w").append(std::to_string(writer)).append("\\k").append(std::to_string(i));
        failures += RegSetValueA(HKEY_CLASSES_ROOT, name.c_str(), REG_SZ, name.c_str(), 0) != 0;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children)
    EXPECT_TRUE(ChildSucceeded(pid));
  // All 4 x 25 = 100 keys must be there. Had two writers edited the same old tree, the later
  // replacement would have dropped the other's key although both calls succeeded.
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kKeysEach; ++i) {
      const std::string name =
          std::string("w").append(std::to_string(writer)).append("\\k").append(std::to_string(i));
      EXPECT_EQ(Query(name.c_str()), name);
    }
  }
}

TEST(StoreWithoutWorldTest, EveryCallReportsFileNotFound) {
  // The value is copied before unsetenv, because the pointer from getenv may not outlive the
  // change.
  const char* saved = std::getenv("NB_WORLD");
  const std::optional<std::string> saved_world =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("NB_WORLD");
  char buffer[16];
  int32_t size = sizeof buffer;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, ".txt", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", buffer, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 0, buffer, sizeof buffer), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "v", 0), ERROR_FILE_NOT_FOUND);
  // Closing the predefined root needs no store, so it succeeds even here.
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  if (saved_world)
    setenv("NB_WORLD", saved_world->c_str(), 1);
}

}  // namespace
}  // namespace nb::registry
