// Share modes: between two opens of one process, between two processes, and against programs
// that open the file without the platform (seen through /proc).
#include <gtest/gtest.h>

#include <string>

#include "platform/files/files.h"
#include "tests/platform/files/holder_process.h"
#include "tests/platform/files/scratch_world.h"

namespace nb::files {
namespace {

// One file is held open in some way, by a handle in this process or by a HolderProcess, while a
// second open, rename, delete or copy is tried on it. The tests then release the holder and often
// repeat the attempt, which shows that the refusal came from the holder and not from the path. A
// refused open reports kErrPermissionDenied, whereas a refused rename or delete reports
// kErrPathFileAccess. The host content is compared where a refused call could have damaged it.
constexpr const char* kFile = R"(c:\shared.txt)";

class ShareTest : public testing::ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    WriteFile("drive_c/shared.txt", "content");
  }

  // The result is a temporary that ends with the return statement, so a probe that succeeds keeps
  // no handle to disturb the next one.
  static int OpenCode(Access access, uint32_t share) {
    return Open(kFile, access, share, Disposition::kOpenExisting).code();
  }
};

// The old rule: a new open fails when an existing open's share mode does not allow its access,
// or when its own share mode does not allow an access already held. It holds for two opens
// in one process as well.
TEST_F(ShareTest, SecondOpenFollowsTheSharingRule) {
  struct Case {
    Access first_access;
    uint32_t first_share;
    Access second_access;
    uint32_t second_share;
    int code;
  };
  // Both directions are tested. In row 3 the first open shares reading alone and the second wants
  // to write, so it fails. In row 4 the first already writes and the second tolerates readers
  // alone, so it fails as well. Row 12 passes: the first shares everything and just reads, which
  // the second's kShareRead allows.
  const Case cases[] = {
      {Access::kRead, kShareReadWrite, Access::kRead, kShareReadWrite, 0},
      {Access::kRead, kShareRead, Access::kRead, kShareRead, 0},
      {Access::kRead, kShareRead, Access::kWrite, kShareReadWrite, kErrPermissionDenied},
      {Access::kWrite, kShareReadWrite, Access::kRead, kShareRead, kErrPermissionDenied},
      {Access::kRead, kShareNone, Access::kRead, kShareReadWrite, kErrPermissionDenied},
      {Access::kRead, kShareReadWrite, Access::kRead, kShareNone, kErrPermissionDenied},
      {Access::kWrite, kShareWrite, Access::kWrite, kShareWrite, 0},
      {Access::kWrite, kShareWrite, Access::kRead, kShareReadWrite, kErrPermissionDenied},
      {Access::kRead, kShareWrite, Access::kWrite, kShareReadWrite, 0},
      {Access::kReadWrite, kShareReadWrite, Access::kReadWrite, kShareReadWrite, 0},
      {Access::kReadWrite, kShareRead, Access::kRead, kShareRead, kErrPermissionDenied},
      {Access::kRead, kShareReadWrite, Access::kWrite, kShareRead, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    ++index;
    Result<OpenFile> first = Open(kFile, c.first_access, c.first_share, Disposition::kOpenExisting);
    ASSERT_TRUE(first) << index;
    EXPECT_EQ(OpenCode(c.second_access, c.second_share), c.code) << "case " << index;
    first->Close();
    // The same open must succeed once the first handle is closed, so the share mode has to be
    // given up by Close and not at the end of the scope.
    EXPECT_EQ(OpenCode(c.second_access, c.second_share), 0) << "case " << index << " after close";
  }
  EXPECT_EQ(ReadFile("drive_c/shared.txt"), "content");
}

TEST_F(ShareTest, CreateAlwaysDoesNotEmptyAFileItMayNotOpen) {
  Result<OpenFile> holder = Open(kFile, Access::kRead, kShareRead, Disposition::kOpenExisting);
  ASSERT_TRUE(holder);
  // The share check has to come before the file is emptied. In the opposite order the call would
  // fail and still destroy the content.
  EXPECT_EQ(Open(kFile, Access::kWrite, kShareReadWrite, Disposition::kCreateAlways).code(),
            kErrPermissionDenied);
  EXPECT_EQ(ReadFile("drive_c/shared.txt"), "content");
}

TEST_F(ShareTest, AnOpenForWritingInThisProcessBlocksRenameAndDelete) {
  Result<OpenFile> writer =
      Open(kFile, Access::kWrite, kShareReadWrite, Disposition::kOpenExisting);
  ASSERT_TRUE(writer);
  // Sharing everything does not help here: a handle open for writing blocks the rename and the
  // delete whatever its share mode.
  EXPECT_EQ(Rename(kFile, R"(c:\moved.txt)").code(), kErrPathFileAccess);
  EXPECT_EQ(Delete(kFile).code(), kErrPathFileAccess);
  writer->Close();
  EXPECT_TRUE(Rename(kFile, R"(c:\moved.txt)"));
}

TEST_F(ShareTest, DenyAllFailsWhileAnotherProcessHoldsTheFile) {
  testing::HolderProcess holder;
  // The arguments are the kind of program, the path, r or w for the access, and the share mode as
  // a number. Start returns after the holder has reported, so the file is held when the next line
  // runs.
  ASSERT_TRUE(holder.Start({"platform", kFile, "r", "3"})) << holder.first_line();
  EXPECT_EQ(OpenCode(Access::kRead, kShareNone), kErrPermissionDenied);
  // The holder reads and shares everything, so the refusal above came from the new open's own
  // kShareNone.
  EXPECT_EQ(OpenCode(Access::kRead, kShareReadWrite), 0);
  holder.Stop();
  EXPECT_EQ(OpenCode(Access::kRead, kShareNone), 0);
}

TEST_F(ShareTest, ADenyAllHolderInAnotherProcessBlocksEveryOpen) {
  testing::HolderProcess holder;
  ASSERT_TRUE(holder.Start({"platform", kFile, "r", "0"})) << holder.first_line();
  EXPECT_EQ(OpenCode(Access::kRead, kShareReadWrite), kErrPermissionDenied);
  // Reading a whole file goes through the same share rule as an explicit open.
  EXPECT_EQ(ReadWholeFile(kFile).code(), kErrPermissionDenied);
  testing::HolderProcess second;
  // The rule also works between two other processes. The second holder can't open the file, and
  // its first line carries the error number instead of a success report.
  EXPECT_FALSE(second.Start({"platform", kFile, "r", "3"}));
  EXPECT_EQ(second.first_line(), "error 70");
}

TEST_F(ShareTest, RenameAndDeleteFailWhileAnotherProcessWrites) {
  testing::HolderProcess writer;
  ASSERT_TRUE(writer.Start({"platform", kFile, "w", "3"})) << writer.first_line();
  Status renamed = Rename(kFile, R"(c:\moved.txt)");
  EXPECT_EQ(renamed.code(), kErrPathFileAccess);
  EXPECT_EQ(renamed.error().description, "Path/File access error");
  EXPECT_EQ(Delete(kFile).code(), kErrPathFileAccess);
  // A copy refuses a source that is being written, even when the writer shares everything, since
  // the content could change midway. It uses the code of a refused open and must not leave a
  // target file behind.
  EXPECT_EQ(Copy(kFile, R"(c:\copy.txt)").code(), kErrPermissionDenied);
  EXPECT_FALSE(Exists("drive_c/copy.txt"));
  // A writer that shares everything does not stop an open that denies only reading.
  EXPECT_EQ(OpenCode(Access::kRead, kShareWrite), 0);
  writer.Stop();
  EXPECT_TRUE(Rename(kFile, R"(c:\moved.txt)"));
}

TEST_F(ShareTest, ReadersInAnotherProcessDoNotBlockRename) {
  testing::HolderProcess reader;
  ASSERT_TRUE(reader.Start({"platform", kFile, "r", "3"})) << reader.first_line();
  // The copy comes first because the rename takes kFile away.
  EXPECT_TRUE(Copy(kFile, R"(c:\copy.txt)"));
  EXPECT_TRUE(Rename(kFile, R"(c:\moved.txt)"));
}

TEST_F(ShareTest, CopyOverAFileWhoseOpenDeniesWritingFails) {
  WriteFile("drive_c/target.txt", "kept");
  testing::HolderProcess reader;
  // The holder reads the target and denies writing to it. The source is free, so the refusal can
  // come from the target alone.
  ASSERT_TRUE(reader.Start({"platform", R"(c:\target.txt)", "r", "1"})) << reader.first_line();
  EXPECT_EQ(Copy(kFile, R"(c:\TARGET.TXT)").code(), kErrPermissionDenied);
  EXPECT_EQ(ReadFile("drive_c/target.txt"), "kept");
  reader.Stop();
  // Repeating the copy after the holder stops must replace the content, which shows that the first
  // attempt failed because of the share mode.
  EXPECT_TRUE(Copy(kFile, R"(c:\TARGET.TXT)"));
  EXPECT_EQ(ReadFile("drive_c/target.txt"), "content");
}

// A program outside the platform still writing the file (a copy into the input folder).
TEST_F(ShareTest, WritersOutsideThePlatformAreSeen) {
  testing::HolderProcess writer;
  // A plain program knows no drive letters, so it gets the host path. It declares no share mode
  // either, which is why none is passed.
  ASSERT_TRUE(writer.Start({"plain", Host("drive_c/shared.txt"), "w"})) << writer.first_line();
  EXPECT_EQ(Rename(kFile, R"(c:\moved.txt)").code(), kErrPathFileAccess);
  EXPECT_EQ(Delete(kFile).code(), kErrPathFileAccess);
  EXPECT_EQ(Copy(kFile, R"(d:\copy.txt)").code(), kErrPermissionDenied);
  // The outside writer counts as holding write access. Opens that share nothing or just reading
  // are refused, while one that shares writing goes through.
  EXPECT_EQ(OpenCode(Access::kRead, kShareNone), kErrPermissionDenied);
  EXPECT_EQ(OpenCode(Access::kRead, kShareRead), kErrPermissionDenied);
  EXPECT_EQ(OpenCode(Access::kRead, kShareReadWrite), 0);
  writer.Stop();
  EXPECT_TRUE(Rename(kFile, R"(c:\moved.txt)"));
}

TEST_F(ShareTest, ReadersOutsideThePlatformBlockOnlyDenyAll) {
  testing::HolderProcess reader;
  ASSERT_TRUE(reader.Start({"plain", Host("drive_c/shared.txt"), "r"})) << reader.first_line();
  // A plain reader conflicts with an open that shares nothing. Sharing reading is enough to get
  // past it, and the rename is not held up.
  EXPECT_EQ(OpenCode(Access::kRead, kShareNone), kErrPermissionDenied);
  EXPECT_EQ(OpenCode(Access::kRead, kShareRead), 0);
  EXPECT_TRUE(Rename(kFile, R"(c:\moved.txt)"));
}

}  // namespace
}  // namespace nb::files
