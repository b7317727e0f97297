// Drive paths to host paths: case-insensitive lookup, names created as written, and the
// error numbers that tell a missing file (53) from a missing folder (76).
#include <gtest/gtest.h>

#include <string>

#include "platform/files/files.h"
#include "tests/platform/files/scratch_world.h"

namespace nb::files {
namespace {

// One known file, Conv\In\Report.DOC, is looked up under many spellings, and the host path that
// ResolveHostPath returns is compared with the expected one. Resolving works for names that don't
// exist yet, so the tests for missing things go through GetAttributes and ReadWholeFile, which
// need the file. The last test creates folders and files and checks on the host that existing
// components keep their stored case and new ones the written case.
class PathsTest : public testing::ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    MakeDir("drive_c/Conv/In");
    WriteFile("drive_c/Conv/In/Report.DOC", "x");
  }
};

TEST_F(PathsTest, ResolvesEachComponentWithoutRegardToCase) {
  struct Case {
    const char* drive_path;
    const char* host_relative;  // below the world root
  };
  const Case cases[] = {
      {R"(c:\Conv\In\Report.DOC)", "drive_c/Conv/In/Report.DOC"},
      {R"(C:\CONV\IN\REPORT.DOC)", "drive_c/Conv/In/Report.DOC"},
      {R"(c:/conv/in/report.doc)", "drive_c/Conv/In/Report.DOC"},
      {R"(c:\conv\in\New.Txt)", "drive_c/Conv/In/New.Txt"},
      {R"(c:\conv\NewDir\a.TXT)", "drive_c/Conv/NewDir/a.TXT"},
      {R"(conv\in\report.doc)", "drive_c/Conv/In/Report.DOC"},
      {R"(d:\Conv)", "drive_d/Conv"},
      {R"(c:\)", "drive_c"},
  };
  for (const Case& c : cases) {
    Result<std::string> host = ResolveHostPath(c.drive_path);
    ASSERT_TRUE(host) << c.drive_path;
    EXPECT_EQ(*host, Host(c.host_relative)) << c.drive_path;
  }
}

TEST_F(PathsTest, PrefersTheExactNameThenTheFirstCaseVariantInByteOrder) {
  MakeDir("drive_c/dup");
  WriteFile("drive_c/dup/abc", "lower");
  WriteFile("drive_c/dup/ABC", "upper");
  WriteFile("drive_c/dup/aBc", "mixed");
  EXPECT_EQ(*ResolveHostPath(R"(c:\dup\abc)"), Host("drive_c/dup/abc"));
  EXPECT_EQ(*ResolveHostPath(R"(c:\dup\aBc)"), Host("drive_c/dup/aBc"));
  // No entry is spelled Abc, so the variants are compared by byte value. 'A' is 0x41 and 'a' is
  // 0x61, which puts ABC before aBc and abc.
  EXPECT_EQ(*ResolveHostPath(R"(c:\dup\Abc)"), Host("drive_c/dup/ABC"));
}

TEST_F(PathsTest, FoldsOnlyTheLettersAToZ) {
  WriteFile("drive_c/caf\xC9", "x");  // single-byte text: E with acute accent, upper case
  // CAF folds to caf, while the byte 0xC9 has to match exactly. With 0xE9 nothing matches, so the
  // name is returned as written and looking it up fails.
  EXPECT_EQ(*ResolveHostPath("c:\\CAF\xC9"), Host("drive_c/caf\xC9"));
  EXPECT_EQ(*ResolveHostPath("c:\\caf\xE9"), Host("drive_c/caf\xE9"));  // not the same name
  EXPECT_EQ(GetAttributes("c:\\caf\xE9").code(), kErrFileNotFound);
}

TEST_F(PathsTest, ReportsWhatIsMissing) {
  struct Case {
    std::string drive_path;
    int code;
  };
  // The last row passes a length of 26 to keep the zero byte inside the string. Cut at that byte,
  // the path would name the existing report.doc and the call would succeed.
  const Case cases[] = {
      {R"(c:\conv\in\missing.doc)", kErrFileNotFound},
      {R"(c:\conv\nowhere\report.doc)", kErrPathNotFound},
      {R"(c:\nowhere\deeper\report.doc)", kErrPathNotFound},
      {R"(c:\conv\in\report.doc\inside)", kErrPathNotFound},  // a file on the way
      {R"(q:\conv)", kErrDeviceUnavailable},
      {R"(\\server\share\report.doc)", kErrBadFileName},
      {"", kErrBadFileName},
      {std::string("c:\\conv\\in\\report.doc\0.txt", 26), kErrBadFileName},
  };
  for (const Case& c : cases) {
    // Two separate entry points must agree on the code.
    EXPECT_EQ(GetAttributes(c.drive_path).code(), c.code) << c.drive_path;
    EXPECT_EQ(ReadWholeFile(c.drive_path).code(), c.code) << c.drive_path;
  }
  Result<uint32_t> missing = GetAttributes(R"(c:\conv\in\missing.doc)");
  EXPECT_EQ(missing.error().description, "File not found");
  Result<uint32_t> no_path = GetAttributes(R"(c:\conv\nowhere\x)");
  EXPECT_EQ(no_path.error().description, "Path not found");
}

TEST_F(PathsTest, FailsWithoutAWorld) {
  // The fixture has already set the variable, so this also shows that it is consulted again at the
  // time of the call.
  unsetenv("NB_WORLD");
  EXPECT_EQ(GetAttributes(R"(c:\conv)").code(), kErrPathNotFound);
}

TEST_F(PathsTest, CreatesNewNamesAsWritten) {
  ASSERT_TRUE(MakeDirectory(R"(c:\CONV\NewDir)"));
  EXPECT_TRUE(Exists("drive_c/Conv/NewDir"));
  ASSERT_TRUE(WriteFileAtomically(R"(c:\conv\newdir\MiXeD.txt)", "data"));
  EXPECT_EQ(ReadFile("drive_c/Conv/NewDir/MiXeD.txt"), "data");
  Result<OpenFile> created =
      Open(R"(c:\CONV\IN\Fresh.Log)", Access::kWrite, kShareReadWrite, Disposition::kCreateNew);
  ASSERT_TRUE(created);
  EXPECT_TRUE(Exists("drive_c/Conv/In/Fresh.Log"));
}

}  // namespace
}  // namespace nb::files
