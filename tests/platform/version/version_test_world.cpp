// The scratch world and block helpers shared by the version tests.
#include "tests/platform/version/version_test_world.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/version/version.h"

namespace nb::version::testing {

// Gives each test its own directory under /tmp, named to the platform by NB_WORLD, and turns the
// version calls into optional values. A test stages bytes as a file, passes the returned drive
// path to ReadCallerBlock, and asks the block through QueryText or QueryBytes. NB_WORLD is
// process-wide, so it is set and unset around each test.
void VersionWorld::SetUp() {
  char pattern[] = "/tmp/nb-version-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  std::filesystem::create_directories(root_ + "/drive_c/windows/system32");
  std::ofstream(root_ + "/drives.ini") << "[Drives]\nc=drive_c\nz=/\n";
  setenv("NB_WORLD", root_.c_str(), 1);
}

void VersionWorld::TearDown() {
  unsetenv("NB_WORLD");
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string VersionWorld::HostPath(const std::string& name) const {
  return root_ + "/drive_c/windows/system32/" + name;
}

std::string VersionWorld::Stage(std::string_view bytes, const std::string& name) {
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(HostPath(name), std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return "c:\\windows\\system32\\" + name;
}

std::optional<CallerBlock> ReadCallerBlock(const std::string& drive_path) {
  // A junk start value shows that the call sets the handle to 0, even when it reports no size.
  uint32_t handle = 12345;
  const uint32_t size = GetFileVersionInfoSizeA(drive_path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  if (size == 0)
    return std::nullopt;
  CallerBlock block{std::make_unique<unsigned char[]>(size), size};
  if (GetFileVersionInfoA(drive_path.c_str(), 0, size, block.bytes.get()) == 0) {
    ADD_FAILURE() << "GetFileVersionInfoA failed after a size of " << size;
    return std::nullopt;
  }
  return block;
}

namespace {

bool InsideBlock(const CallerBlock& block, const void* p, uint32_t length) {
  const auto* start = block.bytes.get();
  const auto* at = static_cast<const unsigned char*>(p);
  if (at < start || at > start + block.size)
    return false;
  // Compares with the room left instead of adding, which could wrap: in a block of 100 at offset
  // 96, length 4 passes and 5 fails.
  return length <= block.size - static_cast<uint32_t>(at - start);
}

}  // namespace

std::optional<std::string> QueryText(const CallerBlock& block, const std::string& path) {
  void* buffer = reinterpret_cast<void*>(1);
  uint32_t length = 99;
  if (VerQueryValueA(block.data(), path.c_str(), &buffer, &length) == 0) {
    EXPECT_EQ(buffer, nullptr) << path;
    EXPECT_EQ(length, 0u) << path;
    return std::nullopt;
  }
  EXPECT_TRUE(InsideBlock(block, buffer, length)) << path;
  // Tested again because EXPECT_TRUE does not stop the function; a length of 0 would make length -
  // 1 wrap.
  if (!InsideBlock(block, buffer, length) || length == 0)
    return std::nullopt;
  const auto* text = static_cast<const char*>(buffer);
  EXPECT_EQ(text[length - 1], '\0') << path;
  // Fails for a NUL inside the text as well: the first one must be the last counted byte.
  EXPECT_EQ(std::string_view(text).size() + 1, length) << path;
  return std::string(text);
}

std::optional<std::string> QueryBytes(const CallerBlock& block, const std::string& path) {
  void* buffer = nullptr;
  uint32_t length = 0;
  if (VerQueryValueA(block.data(), path.c_str(), &buffer, &length) == 0)
    return std::nullopt;
  EXPECT_TRUE(InsideBlock(block, buffer, length)) << path;
  if (!InsideBlock(block, buffer, length))
    return std::nullopt;
  // Built with the length because binary values may hold zero bytes.
  return std::string(static_cast<const char*>(buffer), length);
}

VersionInfoPlan DriverPlan(const std::string& version_text) {
  VersionInfoPlan plan;
  // The text must parse, as the result is dereferenced unchecked.
  plan.file_version = *ParseVersionNumber(version_text);
  plan.product_version = plan.file_version;
  plan.string_tables = {{"040904E4", {{"CompanyName", "Nimbrel"}, {"FileVersion", version_text}}}};
  plan.translations = {{0x0409, 0x04E4}};
  return plan;
}

}  // namespace nb::version::testing
