// The NE fixture writer: the fields it places, its refusals, and the nbnefix tool (run as a
// separate process) writing the same bytes as the library function.
#include "tools/nbnefix/ne_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/files_handles/drive_world.h"

// Checks a generated NE image at two levels: by picking fields out of the bytes in memory, and by
// comparing a file written by a spawned tool with those bytes. The in-memory tests take positions
// from the layout that the builder fills in, and decode words with two small helpers. The tool
// tests need a real process, so a spawn-and-poll runner turns its end into an exit status to
// compare. Output goes to a scratch drive world: the tool gets a host path, the checks read back
// by relative name.
extern char** environ;

namespace nb::nefix {
namespace {

// Low byte first: the bytes 0A 80 give 0x800A. The casts to unsigned char stop a byte of 0x80 or
// more from being sign-extended over the other half. The caller must keep at + 1 inside the
// string.
uint16_t U16(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The upper word is widened before the shift, so a word of 0x8000 or more does not run into the
// sign bit of an int.
uint32_t U32(const std::string& bytes, std::size_t at) {
  return U16(bytes, at) | (static_cast<uint32_t>(U16(bytes, at + 2)) << 16);
}

TEST(NeFixtureTest, PlacesTheFieldsTheSearchReads) {
  NeLayout layout;
  Result<std::string> built = BuildNeFixture(
      {.base_offset = 5000, .payload_size = 30, .align_shift = 5, .windows_version = 0x30A},
      &layout);
  ASSERT_TRUE(built.ok());
  const std::string& b = *built;
  EXPECT_EQ(b.size(), 5030u);
  EXPECT_EQ(b.substr(0, 2), "MZ");
  EXPECT_EQ(U32(b, 0x3C), layout.ne_header);
  EXPECT_EQ(b.substr(layout.ne_header, 2), "NE");
  EXPECT_EQ(b[layout.ne_header + 0x36], 2);
  EXPECT_EQ(static_cast<unsigned char>(b[layout.ne_header + 0x3E]), 0x0A);  // minor byte first
  EXPECT_EQ(b[layout.ne_header + 0x3F], 3);
  // The word at 0x24 counts from the NE header, not from the start of the file, so the header's
  // position is added before comparing.
  EXPECT_EQ(layout.ne_header + U16(b, layout.ne_header + 0x24), layout.resource_table);
  EXPECT_EQ(U16(b, layout.resource_table), 5);
  // The high bit marks a numeric type id, and the rest, 10, is RCDATA.
  EXPECT_EQ(U16(b, layout.rcdata_type_record), 0x800A);
  EXPECT_EQ(U16(b, layout.rcdata_type_record + 2), 1);
  EXPECT_EQ(U16(b, layout.rcdata_resource + 6), 0x8001);
  // Resource offsets are stored in units of 1 << align_shift, here 32 bytes, so the data has to
  // start on a multiple of 32.
  EXPECT_EQ(static_cast<uint32_t>(U16(b, layout.rcdata_resource)) << 5, layout.resource_data);
  EXPECT_EQ(U32(b, layout.resource_data), 5000u);
  EXPECT_EQ(U16(b, layout.rcdata_resource + 20), 0);  // end of the type records
  EXPECT_EQ(b.substr(5000, 3), "ABC");
  // The last byte before the payload is still filler, which pins the payload's start to exactly
  // 5000.
  EXPECT_EQ(b[4999], '\0');
}

TEST(NeFixtureTest, Refusals) {
  EXPECT_FALSE(BuildNeFixture({.base_offset = 100}).ok());  // inside the headers
  EXPECT_FALSE(BuildNeFixture({.base_offset = 5000, .align_shift = 16}).ok());
  Result<std::string> no_rcdata = BuildNeFixture({.base_offset = 5000, .rcdata = false});
  ASSERT_TRUE(no_rcdata.ok());
  // Looks for 0x800A as it lies in the file, low byte first, anywhere in the image.
  EXPECT_EQ(no_rcdata->find(std::string("\x0A\x80", 2)), std::string::npos);
}

// Runs a program directly and waits at most ten seconds; its exit status, -1 on failure.
int RunTool(const std::vector<std::string>& args) {
  // The pointers refer to the strings in args, which therefore must outlive the spawn. The program
  // is args[0] and has to be a path, because posix_spawn does not search PATH.
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // With WNOHANG, waitpid answers 0 while the child still runs. A child ended by a signal has no
    // exit status and gives -1.
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 10) {
      kill(pid, SIGKILL);
      // The killed child is still waited for, so that no zombie stays behind.
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(2000);
  }
}

class NbNeFixToolTest : public nb::testing::DriveWorldTest {};

TEST_F(NbNeFixToolTest, WritesWhatTheLibraryBuilds) {
  const std::string out = Host("tool.exe");
  ASSERT_EQ(
      RunTool({NB_NEFIX, out, "--base-offset", "0x1388", "--payload-size", "64", "--align-shift",
               "9", "--windows-version", "0x300", "--target-os", "2", "--extra-types", "2"}),
      0);
  // 0x1388 is 5000, so the tool must accept hexadecimal. The target system is not set here: the
  // tool's explicit 2 has to equal the library's default.
  Result<std::string> expected = BuildNeFixture({.base_offset = 5000,
                                                 .payload_size = 64,
                                                 .align_shift = 9,
                                                 .windows_version = 0x300,
                                                 .extra_types = 2});
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(ReadFile("tool.exe"), *expected);

  ASSERT_EQ(
      RunTool({NB_NEFIX, out, "--base-offset", "6000", "--no-rcdata", "--resource-id", "0x8002"}),
      0);
  // The same file is written again, now with the default payload of 1024 bytes. A missing file
  // would count as size 0 and fail the check.
  EXPECT_EQ(ReadFile("tool.exe").value_or("").size(), 6000u + 1024u);
}

// Status 2 stands for a command line the tool rejects, including a shift of 16; status 1 for
// arguments that parse but whose image cannot be built or written.
TEST_F(NbNeFixToolTest, UsageErrorsAndRefusals) {
  const std::string out = Host("bad.exe");
  EXPECT_EQ(RunTool({NB_NEFIX}), 2);
  EXPECT_EQ(RunTool({NB_NEFIX, out}), 2);  // no base offset
  EXPECT_EQ(RunTool({NB_NEFIX, out, "--base-offset", "-5"}), 2);
  EXPECT_EQ(RunTool({NB_NEFIX, out, "--base-offset", "5000", "--align-shift", "16"}), 2);
  EXPECT_EQ(RunTool({NB_NEFIX, out, "--base-offset", "5000", "--bogus"}), 2);
  EXPECT_EQ(RunTool({NB_NEFIX, out, "--base-offset", "10"}), 1);  // inside the headers
  EXPECT_EQ(RunTool({NB_NEFIX, Host("no/such/folder/x.exe"), "--base-offset", "5000"}), 1);
  EXPECT_FALSE(Exists("bad.exe"));
}

}  // namespace
}  // namespace nb::nefix
