// The typed wrappers over wyclient.dll and vxtk32.dll, loaded by name through the platform's
// loader as the program loads them, and the run-time errors when a library or an entry point
// is missing.
#include "app/maker/maker_client.h"

#include <gtest/gtest.h>

#include <string>

#include "app/maker/lazy_library.h"
#include "maker/vxformat/vx_document.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

// Unloads both libraries before and after each test, so the search path a test sets decides what
// its first call loads and no loaded library carries over to the next test.
class MakerClientTest : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    maker::UnloadMakerLibraries();  // each test loads the libraries itself
    SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
    // Seen by the calls under test as c:\out.
    MakeDir("drive_c/out");
    // Stays empty, so a search path pointing here names a real folder that holds no library.
    MakeDir("no_libraries");
  }
  void TearDown() override {
    maker::UnloadMakerLibraries();
    ScratchWorldTest::TearDown();
  }
};

TEST_F(MakerClientTest, ClientRoutinesAnswerThroughTheRealLibrary) {
  const Result<int32_t> version = maker::OSVersion();
  ASSERT_TRUE(version.ok()) << version.error().description;
  EXPECT_EQ(*version, 2);
  // Teardown calls that always succeed.
  const Result<int32_t> destroyed = maker::DestroyNimbrelMakerSetup();
  ASSERT_TRUE(destroyed.ok());
  EXPECT_EQ(*destroyed, 1);
  const Result<int32_t> removed = maker::RemoveBNServerFromMemory();
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, 1);
  // No server in this world: the Maker is unreachable, which is a 0, not an error.
  const Result<int32_t> dialog = maker::MakerSettings(1);
  ASSERT_TRUE(dialog.ok());
  EXPECT_EQ(*dialog, 0);
  const Result<int32_t> window = maker::SearchWindow("No such window", 0);
  ASSERT_TRUE(window.ok());
  EXPECT_EQ(*window, 0);
  const Result<int32_t> started = maker::RunApplication("");
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(*started, 0);
}

// The name goes in and the extension comes back through the same string, with its length as the
// result. A length of 0 means no extension was found, and the name is then left as it was.
TEST_F(MakerClientTest, GetFileExtensionRewritesTheBuffer) {
  struct Case {
    std::string name;
    int32_t length;
    std::string buffer_after;
  };
  // Only what follows the last dot of the file name counts: "archive.tar.gz" gives "gz" and 2. A
  // dot in a folder name, a leading dot or a trailing dot gives 0, and letter case is kept, as in
  // "DOC".
  const Case cases[] = {
      {"c:\\in\\Report.DOC", 3, "DOC"},
      {"c:\\in.d\\archive.tar.gz", 2, "gz"},
      {"c:\\in.d\\noext", 0, "c:\\in.d\\noext"},
      {"name.", 0, "name."},
      {".profile", 0, ".profile"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    // A copy, because the call overwrites its argument.
    std::string buffer = c.name;
    const Result<int32_t> length = maker::GetFileExtension(buffer);
    ASSERT_TRUE(length.ok()) << c.name;
    EXPECT_EQ(*length, c.length) << c.name;
    EXPECT_EQ(buffer, c.buffer_after) << c.name;
  }
}

TEST_F(MakerClientTest, ToolkitReadsADocument) {
  nb::vx::Document document;
  nb::vx::Page first;
  // Only the first page has text; the second is empty but must still count towards the 2 pages
  // expected below.
  first.runs = {nb::vx::TextRun{0, 0, "Arial", 10, "hello"}};
  document.pages = {first, nb::vx::Page{}};
  ASSERT_TRUE(nb::vx::WriteDocumentFile("c:\\out\\a.vx", document).ok());

  const Result<int32_t> handle = maker::vxdCreateDocument("c:\\out\\a.vx", -1, 0, 0);
  ASSERT_TRUE(handle.ok());
  // Handles are positive; 0 is how the routine reports that it could not open the document.
  ASSERT_GT(*handle, 0);
  const Result<int32_t> pages = maker::vxdGetPageCount(*handle);
  ASSERT_TRUE(pages.ok());
  EXPECT_EQ(*pages, 2);
  char* text = nullptr;
  int32_t length = 0;
  // Pages are numbered from 1 here: page 1 is the one holding "hello".
  const Result<int32_t> got = maker::vxdGetPageText(*handle, 1, &text, &length, 0);
  ASSERT_TRUE(got.ok());
  ASSERT_NE(*got, 0);
  // The string is built from the returned length, not up to a terminator: 5 letters plus the CR LF
  // that ends the line make 7.
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "hello\r\n");
  // The text buffer comes from the toolkit and is handed back to the toolkit's own release
  // routine.
  const Result<int32_t> freed = maker::vxFreeMem(text);
  ASSERT_TRUE(freed.ok());
  EXPECT_EQ(*freed, 1);
  const Result<int32_t> closed = maker::vxdDestroyDocument(*handle);
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(*closed, 1);

  // Two levels of failure: the library was reached, so the result is ok, and the missing file
  // shows only as handle 0.
  const Result<int32_t> missing = maker::vxdCreateDocument("c:\\out\\missing.vx", -1, 0, 0);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, 0);
}

TEST_F(MakerClientTest, MissingLibrariesAreErrorsAndALaterCallLoadsThem) {
  SetEnv("NB_LIBRARY_PATH", Host("no_libraries").c_str());
  const Result<int32_t> version = maker::OSVersion();
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.code(), nb::kErrDllLoad);
  EXPECT_EQ(version.error().description, "Error in loading DLL");
  // The handle value does not matter, since loading fails before any routine could look at it.
  const Result<int32_t> pages = maker::vxdGetPageCount(1);
  ASSERT_FALSE(pages.ok());
  EXPECT_EQ(pages.code(), nb::kErrDllLoad);
  std::string buffer = "a.doc";
  EXPECT_EQ(maker::GetFileExtension(buffer).code(), nb::kErrDllLoad);
  // A failed call leaves the caller's buffer untouched.
  EXPECT_EQ(buffer, "a.doc");

  // A failed load is not remembered: once the library can be found, calls work.
  SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
  const Result<int32_t> again = maker::OSVersion();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 2);
}

TEST_F(MakerClientTest, MissingEntryPointIsAnError) {
  // Uses the loader directly, since an entry point that does not exist can be asked for by name
  // here.
  maker::LazyLibrary client("wyclient.dll");
  const Result<maker::EntryPoint> missing = client.Entry("NoSuchRoutine");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.code(), nb::kErrDllEntryNotFound);
  EXPECT_EQ(missing.error().description, "Specified DLL function not found");
  // The library itself is loaded: its real routines are found.
  EXPECT_TRUE(client.Entry("OSVersion").ok());

  // Asks for a routine name that exists in the real client library, so the error can only come
  // from the library name.
  maker::LazyLibrary unknown("nosuchlibrary.dll");
  EXPECT_EQ(unknown.Entry("OSVersion").code(), nb::kErrDllLoad);
}

}  // namespace
}  // namespace nb::testing
