// .vx documents on drive paths: written through a temporary name and a rename, read back, and
// files that are missing, damaged, too large or still being written refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/maker/vxformat/vx_test_documents.h"
#include "tests/support/scratch_world.h"

namespace nb::vx::testing {
namespace {

// Writes and reads .vx files by drive path in a scratch world and then looks at the host's folder
// behind that path. Two things are checked after a write: the bytes equal FormatDocument's output,
// and OutFolder lists no other file, which would reveal a leftover temporary one. The reading
// tests place raw bytes with WriteFile, so they do not depend on WriteDocumentFile.
class VxFileTest : public nb::testing::ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    MakeDir("drive_c/out");
  }
  // Lists hidden names too, leaving out only the two folder entries. readdir promises no order, so
  // compare the list as a whole only when a single name is expected.
  std::vector<std::string> OutFolder() const {
    std::vector<std::string> names;
    DIR* folder = opendir(Host("drive_c/out").c_str());
    // An unreadable folder looks like an empty one; the tests expect a name or a count, so that
    // still fails them.
    if (folder == nullptr)
      return names;
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(folder);
    return names;
  }
};

TEST_F(VxFileTest, AWrittenDocumentReadsBack) {
  const Document document = DocumentOf({PageOf({RunAt(0, 0, "Hello")}), Page{}});
  ASSERT_TRUE(WriteDocumentFile("c:\\out\\a.vx", document).ok());
  EXPECT_EQ(OutFolder(), std::vector<std::string>{"a.vx"});  // no temporary file left
  // FormatDocument returns a result, and the star takes the text out of it; the document must be
  // one that can be formatted.
  EXPECT_EQ(ReadFile("drive_c/out/a.vx"), *FormatDocument(document));
  Result<Document> back = ReadDocumentFile("C:\\OUT\\A.VX");  // names match without case
  ASSERT_TRUE(back.ok()) << back.error().description;
  EXPECT_EQ(*back, document);
}

TEST_F(VxFileTest, WritingReplacesTheOldDocumentWhole) {
  ASSERT_TRUE(WriteDocumentFile("c:\\out\\a.vx", DocumentOf({Page{}, Page{}, Page{}})).ok());
  const Document smaller = DocumentOf({Page{}});
  // The second document is shorter, so bytes left from the first would show up behind its end.
  ASSERT_TRUE(WriteDocumentFile("c:\\out\\a.vx", smaller).ok());
  EXPECT_EQ(ReadFile("drive_c/out/a.vx"), *FormatDocument(smaller));
  EXPECT_EQ(OutFolder().size(), 1u);
}

TEST_F(VxFileTest, WriteFailuresLeaveNothingBehind) {
  const Document document = DocumentOf({Page{}});
  EXPECT_EQ(WriteDocumentFile("c:\\missing\\a.vx", document).code(), kErrPathNotFound);
  WriteFile("drive_c/out/locked.vx", "old");
  // The read-only mark must hold although writing goes through another name and a rename, which by
  // itself could replace the file.
  ASSERT_TRUE(nb::files::SetAttributes("c:\\out\\locked.vx", nb::files::kAttrReadOnly).ok());
  EXPECT_EQ(WriteDocumentFile("c:\\out\\locked.vx", document).code(), kErrPathFileAccess);
  EXPECT_EQ(ReadFile("drive_c/out/locked.vx"), "old");
  Document bad = document;
  // A page width of 0 cannot be formatted, so the write is refused as an invalid call.
  bad.pages[0].width = 0;
  EXPECT_EQ(WriteDocumentFile("c:\\out\\bad.vx", bad).code(), kErrInvalidCall);
  // After three failed writes only the file placed by the test remains, with no temporary file
  // beside it.
  EXPECT_EQ(OutFolder(), std::vector<std::string>{"locked.vx"});
}

TEST_F(VxFileTest, MissingDamagedAndOversizeFilesAreRefused) {
  // A missing file and a missing folder give different codes.
  EXPECT_EQ(ReadDocumentFile("c:\\out\\none.vx").code(), kErrFileNotFound);
  EXPECT_EQ(ReadDocumentFile("c:\\nowhere\\none.vx").code(), kErrPathNotFound);

  const std::string sample = kSampleText;
  // Drops one byte, the LF after EndDocument, and the line no longer counts.
  WriteFile("drive_c/out/cut.vx", sample.substr(0, sample.size() - 1));
  Result<Document> cut = ReadDocumentFile("c:\\out\\cut.vx");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.code(), kErrDeviceIo);
  EXPECT_NE(cut.error().description.find("cut short before EndDocument"), std::string::npos);

  // A sparse file one byte above the limit: refused from its size, before any of it is read.
  WriteFile("drive_c/out/large.vx", sample);
  ASSERT_EQ(
      truncate(Host("drive_c/out/large.vx").c_str(), static_cast<off_t>(kMaxDocumentBytes + 1)), 0);
  Result<Document> large = ReadDocumentFile("c:\\out\\large.vx");
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.code(), kErrDeviceIo);
  EXPECT_NE(large.error().description.find("larger than the limit"), std::string::npos);

  // A folder may carry the name of a document, and opening it must fail as well.
  MakeDir("drive_c/out/folder.vx");
  EXPECT_FALSE(ReadDocumentFile("c:\\out\\folder.vx").ok());
}

TEST_F(VxFileTest, ADocumentStillBeingWrittenIsNotRead) {
  WriteFile("drive_c/out/busy.vx", kSampleText);
  {
    // The writer shares both reading and writing, so the refusal comes from the reader, which does
    // not accept an open writer beside it.
    Result<nb::files::OpenFile> writer =
        nb::files::Open("c:\\out\\busy.vx", nb::files::Access::kWrite, nb::files::kShareReadWrite,
                        nb::files::Disposition::kOpenExisting);
    ASSERT_TRUE(writer.ok()) << writer.error().description;
    EXPECT_EQ(ReadDocumentFile("c:\\out\\busy.vx").code(), kErrPermissionDenied);
  }
  // The writer was closed at the end of its block, and the same unchanged file can now be read.
  EXPECT_TRUE(ReadDocumentFile("c:\\out\\busy.vx").ok());
}

}  // namespace
}  // namespace nb::vx::testing
