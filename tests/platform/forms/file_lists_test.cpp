// File, directory and drive list boxes on a scratch world's drive c:.
#include "platform/forms/file_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/forms/forms_world.h"

namespace nb::forms::testing {
namespace {

// Fixture whose folder has names in mixed case, one dot-folder, one dot-file and a file without an
// extension, so the tests can tell name order from byte order and see what the lists leave out.
class FileListsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // The files below need these folders first: an ofstream does not create missing ones and would
    // fail without a word.
    for (const char* folder :
         {"drive_c/conv/in/Sub B", "drive_c/conv/in/alpha", "drive_c/conv/in/.cache"})
      std::filesystem::create_directories(root_ + "/" + folder);
    for (const char* file : {"b.TXT", "A.txt", "c.doc", ".hidden.txt", "readme"})
      std::ofstream(root_ + "/drive_c/conv/in/" + file) << "x";
  }
};

TEST_F(FileListsTest, FileListShowsMatchingVisibleFilesInNameOrder) {
  Form form(*app_, "FilesForm");
  FileListBox* files = form.Add<FileListBox>("fileList");
  std::vector<std::string> events;
  files->on_path_change = [&] { events.push_back("path " + files->path()); };
  files->on_pattern_change = [&] { events.push_back("pattern " + files->pattern()); };
  ASSERT_TRUE(form.Load().ok());
  // The mixed-case path is taken, and path() then reports it as "c:\conv\in", which the first
  // recorded event checks at the end.
  ASSERT_TRUE(files->Set("Path", "C:\\CONV\\in").ok());
  // Neither the dot-file nor the subfolders are listed, and "A" sorts with "b" regardless of case.
  EXPECT_EQ(files->items(), (std::vector<std::string>{"A.txt", "b.TXT", "c.doc", "readme"}));
  // Patterns ignore case and can be joined with ";". "?.*" wants a one-character base name, so it
  // drops "readme", while "readme.*" does match that name without an extension.
  const struct {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {{"*.txt", {"A.txt", "b.TXT"}},
               {"*.doc;*.TXT", {"A.txt", "b.TXT", "c.doc"}},
               {"?.*", {"A.txt", "b.TXT", "c.doc"}},
               {"readme.*", {"readme"}},
               {"*.pdf", {}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(files->SetPattern(c.pattern).ok()) << c.pattern;
    EXPECT_EQ(files->items(), c.names) << c.pattern;
  }
  ASSERT_TRUE(files->SetPattern("*.txt").ok());
  ASSERT_TRUE(files->SetListIndex(1).ok());
  EXPECT_EQ(files->Get("FileName").value(), "b.TXT");
  EXPECT_EQ(TextOf(files->hwnd()), "b.TXT");
  // Refresh reads the folder again and keeps the selection by name.
  std::ofstream(root_ + "/drive_c/conv/in/0first.txt") << "x";
  ASSERT_TRUE(files->Refresh().ok());
  // "0first.txt" sorts to the front, so b.TXT moves from index 1 to 2; a selection kept by index
  // would now name A.txt.
  EXPECT_EQ(files->list_count(), 3);
  EXPECT_EQ(files->file_name(), "b.TXT");
  // A missing folder is 76 and leaves the list as it was; the list is the disk's, not ours.
  EXPECT_EQ(files->SetPath("c:\\conv\\missing").code(), kErrPathNotFound);
  EXPECT_EQ(files->path(), "c:\\conv\\in");
  EXPECT_EQ(files->AddItem("x").code(), kErrNoSuchProperty);
  EXPECT_EQ(files->Set("List(0)", "x").code(), kErrNoSuchProperty);
  EXPECT_EQ(events.front(), "path c:\\conv\\in");
}

TEST_F(FileListsTest, DirectoryListHasSubfoldersAndItsAncestors) {
  Form form(*app_, "DirsForm");
  DirListBox* dirs = form.Add<DirListBox>("dirList");
  int changes = 0;
  dirs->on_change = [&] { ++changes; };
  ASSERT_TRUE(form.Load().ok());
  ASSERT_TRUE(dirs->SetPath("c:\\conv\\IN").ok());
  EXPECT_EQ(dirs->path(), "c:\\conv\\in");
  // Two, because .cache is left out and files do not count. In byte order "Sub B" would come
  // before "alpha".
  EXPECT_EQ(dirs->Get("ListCount").value(), "2");
  EXPECT_EQ(dirs->Get("List(0)").value(), "c:\\conv\\in\\alpha");
  EXPECT_EQ(dirs->Get("List(1)").value(), "c:\\conv\\in\\Sub B");
  // Negative indexes climb from the current folder: -1 is the folder itself, -2 its parent, -3 the
  // root here, and -4 is past the top.
  EXPECT_EQ(dirs->Get("List(-1)").value(), "c:\\conv\\in");
  EXPECT_EQ(dirs->Get("List(-2)").value(), "c:\\conv");
  EXPECT_EQ(dirs->Get("List(-3)").value(), "c:\\");
  EXPECT_EQ(dirs->Get("List(-4)").code(), kErrInvalidArrayIndex);
  EXPECT_EQ(dirs->SetPath("c:\\nowhere").code(), kErrPathNotFound);
  EXPECT_EQ(dirs->SetPath("c:\\conv\\in\\A.txt").code(), kErrPathNotFound);
  ASSERT_TRUE(dirs->SetPath("c:\\").ok());
  EXPECT_EQ(dirs->Get("List(0)").value(), "c:\\conv");
  // At the root there is no parent, so -1 is the last valid negative index.
  EXPECT_EQ(dirs->Get("List(-2)").code(), kErrInvalidArrayIndex);
  EXPECT_EQ(TextOf(dirs->hwnd()), "c:\\");
  // Two SetPath calls succeeded; the lower bound leaves room for further change events.
  EXPECT_GE(changes, 2);
}

TEST_F(FileListsTest, DriveListHasTheMappedDrives) {
  Form form(*app_, "DrivesForm");
  DriveListBox* drives = form.Add<DriveListBox>("drvList");
  ASSERT_TRUE(form.Load().ok());
  EXPECT_EQ(drives->items(), (std::vector<std::string>{"c:", "z:"}));
  // A whole path is accepted, but just its drive is kept, in lower case.
  ASSERT_TRUE(drives->Set("Drive", "C:\\conv").ok());
  EXPECT_EQ(drives->drive(), "c:");
  EXPECT_EQ(TextOf(drives->hwnd()), "c:");
  EXPECT_EQ(drives->SetDrive("q:").code(), kErrDeviceUnavailable);
  EXPECT_EQ(drives->drive(), "c:");
}

}  // namespace
}  // namespace nb::forms::testing
