// The window exports as the program finds them: by name in libnbosapp.so (C linkage), with
// answers that need no desktop: WEP, extensions that concern no export, NULL arguments, and the
// filter procedure given no record.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/supportlib/filter/desktop_session.h"

namespace nb::supportlib::testing {
namespace {

// Loads the built library afresh for each test and looks its functions up by name, then calls them
// through the pointer types declared below. NB_DESKTOP is set to an unusable path before the load,
// so the answers checked here have to come without a desktop. Pointers from Export are usable only
// until TearDown closes the library.
class LoadedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No desktop: a connection attempt would fail, none may be needed.
    setenv("NB_DESKTOP", "/nonexistent/nb-filter/socket", 1);
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // with dlerror's text instead of a later call.
    library_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (library_ != nullptr)
      dlclose(library_);
    unsetenv("NB_DESKTOP");
  }

  // A missing name is a non-fatal failure and gives null, so callers assert on the pointer before
  // calling it. The cast checks nothing: Function must match the export's real signature.
  template <typename Function>
  Function Export(const char* name) {
    void* symbol = dlsym(library_, name);
    EXPECT_NE(symbol, nullptr) << name << " is not exported";
    return reinterpret_cast<Function>(symbol);
  }

  void* library_ = nullptr;
};

using TextCall = int32_t (*)(const char*);
using NumberCall = int32_t (*)(int32_t);
using WindowTextCall = int32_t (*)(void*, const char*);
using KeysCall = int32_t (*)(const char*, char*);
using HookCall = intptr_t (*)(int, uintptr_t, intptr_t);

TEST_F(LoadedLibraryTest, EveryWindowExportIsThereByName) {
  for (const char* name : {"InstallHooks", "RemoveHooks", "SystemModalFilter", "OKToDismiss", "WEP",
                           "IsFileUndead", "KillUndeadFile", "KillUndeadApp"})
    EXPECT_NE(dlsym(library_, name), nullptr) << name;
  // The extension code is internal.
  EXPECT_EQ(dlsym(library_, "PackExtension"), nullptr);
}

TEST_F(LoadedLibraryTest, WepReturnsOneWhateverItIsGiven) {
  auto wep = Export<NumberCall>("WEP");
  ASSERT_NE(wep, nullptr);
  // 0x717864 is "qxd" packed one byte per letter: 0x71, 0x78, 0x64.
  for (int32_t argument : {0, 1, -1, 0x717864})
    EXPECT_EQ(wep(argument), 1);
}

TEST_F(LoadedLibraryTest, ExtensionsThatConcernNoExportNeedNoDesktop) {
  auto install = Export<TextCall>("InstallHooks");
  auto remove = Export<NumberCall>("RemoveHooks");
  auto ok_to_dismiss = Export<WindowTextCall>("OKToDismiss");
  auto undead = Export<TextCall>("IsFileUndead");
  auto kill_file = Export<KeysCall>("KillUndeadFile");
  auto kill_app = Export<KeysCall>("KillUndeadApp");
  ASSERT_TRUE(install && remove && ok_to_dismiss && undead && kill_file && kill_app);

  // "FRM" and ".frm" are near misses of "frm": case and a leading dot both count. The cast gives
  // the list one element type, which a bare nullptr beside string literals would not.
  for (const char* extension : {static_cast<const char*>(nullptr), "", "doc", "FRM", ".frm"}) {
    const std::string shown = extension == nullptr ? "NULL" : extension;
    EXPECT_EQ(install(extension), 0) << shown;
    EXPECT_EQ(ok_to_dismiss(nullptr, extension), -1) << shown;
    EXPECT_EQ(undead(extension), 0) << shown;
    char keys[128];
    // Fills 127 spaces and a final NUL, so a changed character or an earlier terminator shows in
    // the comparison with spaces.
    std::memset(keys, ' ', sizeof keys - 1);
    keys[sizeof keys - 1] = '\0';
    const std::string spaces(keys);
    EXPECT_EQ(kill_file(extension, keys), 0) << shown;
    EXPECT_EQ(kill_app(extension, keys), 0) << shown;
    EXPECT_EQ(std::string(keys), spaces) << "the buffer was touched for " << shown;
    EXPECT_EQ(kill_app(extension, nullptr), 0) << shown;
  }
  // No filter is installed: nothing to remove.
  EXPECT_EQ(remove(0), -1);
  // A nonzero argument, here the code of "qxd", changes nothing in the answer.
  EXPECT_EQ(remove(0x717864), -1);
}

TEST_F(LoadedLibraryTest, FilterWithoutARecordPassesTheCallOn) {
  auto filter = Export<HookCall>("SystemModalFilter");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter(0, 0, 0), 0);
}

}  // namespace
}  // namespace nb::supportlib::testing
