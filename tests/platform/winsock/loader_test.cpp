// Tests of the library loader: old names to host files, the search path with a test's folder
// first, the trust rule, look-ups confined to the module, and balanced loads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/loader/loader.h"

namespace nb::testing {
namespace {

namespace fs = std::filesystem;

// Loads and frees the socket library by its old Windows name and checks which file is chosen,
// which symbols can be seen and when a handle stops being valid. The loader takes its folders from
// NB_LIBRARY_PATH, which SetUp points at the real library before each test, undoing any path set
// by the test before. Tests that need another file change the variable before loading. Each
// successful load is paired with a FreeLibrary, so that no test leaves a module behind for the
// next.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1); }
  void TearDown() override {
    if (!scratch_.empty())
      fs::remove_all(scratch_);
  }
  // Makes a folder that TearDown removes. mkdtemp writes the final name over the X characters, so
  // the template has to be a writable array. Only the latest folder is remembered, so call this
  // once per test.
  std::string Scratch() {
    char name[] = "/tmp/nb_loader_XXXXXX";
    scratch_ = mkdtemp(name);
    return scratch_;
  }
  std::string scratch_;
};

TEST_F(LoaderTest, OldNamesMapToTheLibraryWithoutRegardToCase) {
  HMODULE first = LoadLibraryA("wsock32.dll");
  ASSERT_NE(first, nullptr);
  for (const char* name : {"WSOCK32.DLL", "Wsock32.Dll", "wsock32"}) {
    HMODULE again = LoadLibraryA(name);
    // Equal handles show that the spellings reach one module; each repeat is still a load of its
    // own and is freed separately.
    EXPECT_EQ(again, first) << name;
    EXPECT_TRUE(FreeLibrary(again));
  }
  EXPECT_TRUE(FreeLibrary(first));
}

TEST_F(LoaderTest, OtherNamesAreNotLibraries) {
  for (const char* name : {"wsock32.drv", "lib/wsock32.dll", "c:\\windows\\wsock32.dll",
                           "c:wsock32.dll", "", ".dll", "nosuchlibrary.dll", "a.b.dll"})
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(LoaderTest, FoldersOnTheSearchPathComeFirst) {
  std::string path = std::string(NB_TEST_LIB_DIR) + "/no_isblocking:" + NB_LIB_DIR;
  setenv("NB_LIBRARY_PATH", path.c_str(), 1);
  HMODULE broken = LoadLibraryA("wsock32.dll");
  ASSERT_NE(broken, nullptr);
  EXPECT_NE(GetProcAddress(broken, "WSAStartup"), nullptr);
  // The missing entry tells the two libraries apart: the build in the first folder lacks it, the
  // real one has it.
  EXPECT_EQ(GetProcAddress(broken, "WSAIsBlocking"), nullptr);
  EXPECT_TRUE(FreeLibrary(broken));

  // Splits at the colons into two empty entries, a folder that does not exist and the real one;
  // the first three must be passed over without ending the search.
  setenv("NB_LIBRARY_PATH", (std::string("::/nonexistent:") + NB_LIB_DIR).c_str(), 1);
  HMODULE real = LoadLibraryA("wsock32.dll");
  ASSERT_NE(real, nullptr);
  EXPECT_NE(GetProcAddress(real, "WSAIsBlocking"), nullptr);
  EXPECT_TRUE(FreeLibrary(real));
}

TEST_F(LoaderTest, AFileOthersCanWriteIsNotLoaded) {
  std::string folder = Scratch();
  fs::copy_file(std::string(NB_LIB_DIR) + "/libwsock32.so", folder + "/libwsock32.so");
  chmod((folder + "/libwsock32.so").c_str(), 0775);
  setenv("NB_LIBRARY_PATH", (folder + ":" + NB_LIB_DIR).c_str(), 1);
  // Null although the next folder holds a good copy: an unacceptable file ends the search instead
  // of being skipped.
  EXPECT_EQ(LoadLibraryA("wsock32.dll"), nullptr);
  chmod((folder + "/libwsock32.so").c_str(), 0755);
  HMODULE module = LoadLibraryA("wsock32.dll");
  EXPECT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, LookUpsStayInsideTheModule) {
  HMODULE module = LoadLibraryA("wsock32.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "recv"), nullptr);
  // A plain dlsym on a handle also searches the libraries that the module depends on, so the
  // loader has to reject what it finds there.
  EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr) << "defined by the C library, not here";
  EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
  // A small number in place of a name is an ordinal; it has to be refused without being read as a
  // string.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(uintptr_t{3})), nullptr);
  EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
  int not_a_module = 0;
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&not_a_module), "recv"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, FreeBalancesLoadsAndRefusesStrayHandles) {
  HMODULE module = LoadLibraryA("wsock32.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  // One load allows one free. After that the handle is refused by FreeLibrary and GetProcAddress
  // alike.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetProcAddress(module, "recv"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
}  // namespace nb::testing
