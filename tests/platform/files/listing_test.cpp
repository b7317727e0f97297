// Folder listings: name order, hidden entries left out, wildcards without regard to case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/platform/files/scratch_world.h"

namespace nb::files {
namespace {

// Fills one folder with files and subfolders of mixed case, some with a leading dot, and compares
// what the listing calls return with exact name lists. Names turns a result into plain strings so
// that order and content are checked together. ListFileNames is held against ListFiles, and failed
// listings are checked by their codes.
class ListingTest : public testing::ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    MakeDir("drive_c/List");
    for (const char* name : {"b.txt", "A.doc", "c.DOC", "readme", ".hidden", "a.doc.bak"}) {
      WriteFile(std::string("drive_c/List/") + name, "x");
    }
    for (const char* name : {"Zeta", "sub", ".git"})
      MakeDir(std::string("drive_c/List/") + name);
  }

  static std::vector<std::string> Names(const Result<std::vector<DirEntry>>& entries) {
    std::vector<std::string> names;
    // An error becomes a single entry with its code, so a failed listing can't pass for an empty
    // one and the code shows in the test output.
    if (!entries)
      return {"error " + std::to_string(entries.code())};
    for (const DirEntry& entry : *entries)
      names.push_back(entry.name);
    return names;
  }
};

TEST_F(ListingTest, ListsFilesInNameOrderWithoutHiddenOnes) {
  EXPECT_EQ(Names(ListFiles(R"(C:\LIST)")),
            (std::vector<std::string>{"A.doc", "a.doc.bak", "b.txt", "c.DOC", "readme"}));
}

TEST_F(ListingTest, MatchesWildcardsWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.doc", {"A.doc", "c.DOC"}},
      {"*.DOC*", {"A.doc", "a.doc.bak", "c.DOC"}},
      {"?.TXT", {"b.txt"}},
      {"??.txt", {}},
      {"readme.*", {"readme"}},
      {"*.", {"readme"}},
      {"*", {"A.doc", "a.doc.bak", "b.txt", "c.DOC", "readme"}},
      {"*.*", {"A.doc", "a.doc.bak", "b.txt", "c.DOC", "readme"}},
      {"r*e", {"readme"}},
      {"*a*.b?k", {"a.doc.bak"}},
      {"x*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(ListFiles(R"(c:\list)", c.pattern)), c.names) << c.pattern;
  }
}

// The names-only listing reads the kind from the folder where it can: it must still give what
// ListFiles gives, links followed (to a file: listed; to a folder or nowhere: not).
TEST_F(ListingTest, NamesOnlyListingGivesTheSameNames) {
  const std::string list = Host("drive_c/List/");
  std::filesystem::create_symlink(list + "b.txt", list + "link.txt");
  std::filesystem::create_directory_symlink(list + "sub", list + "linkdir");
  std::filesystem::create_symlink(list + "missing", list + "dangling");
  // "link*" is the pattern aimed at the links: it fits link.txt and linkdir, but only the first
  // leads to a file.
  for (const char* pattern : {"*.*", "*", "*.doc", "link*", "readme.*", "*.", "x*"}) {
    const Result<std::vector<std::string>> names = ListFileNames(R"(c:\list)", pattern);
    ASSERT_TRUE(names) << pattern;
    EXPECT_EQ(*names, Names(ListFiles(R"(c:\list)", pattern))) << pattern;
  }
  // The fixed list guards against both calls being wrong in the same way: link.txt is there,
  // linkdir and dangling are not.
  EXPECT_EQ(
      *ListFileNames(R"(c:\list)"),
      (std::vector<std::string>{"A.doc", "a.doc.bak", "b.txt", "c.DOC", "link.txt", "readme"}));
  EXPECT_EQ(ListFileNames(R"(c:\nowhere)").code(), kErrPathNotFound);
}

TEST_F(ListingTest, ListsFoldersInNameOrder) {
  // This is where case matters for the order: by byte value "Zeta" would come before "sub".
  EXPECT_EQ(Names(ListDirectories(R"(c:\list)")), (std::vector<std::string>{"sub", "Zeta"}));
}

TEST_F(ListingTest, EntriesCarryTheirAttributes) {
  ASSERT_TRUE(SetAttributes(R"(c:\list\b.txt)", kAttrReadOnly));
  // A pattern without wildcards picks out the one file.
  Result<std::vector<DirEntry>> files = ListFiles(R"(c:\list)", "b.txt");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].attributes, kAttrReadOnly);
  Result<std::vector<DirEntry>> folders = ListDirectories(R"(c:\list)");
  ASSERT_TRUE(folders);
  // The first folder is "sub"; .git is hidden and left out.
  EXPECT_EQ(folders->at(0).attributes, kAttrDirectory);
}

TEST_F(ListingTest, MissingFoldersAreAPathError) {
  EXPECT_EQ(ListFiles(R"(c:\nowhere)").code(), kErrPathNotFound);
  // A file in the place of the folder gives the same code as a folder that doesn't exist.
  EXPECT_EQ(ListFiles(R"(c:\list\b.txt)").code(), kErrPathNotFound);
  EXPECT_EQ(ListDirectories(R"(c:\list\missing)").code(), kErrPathNotFound);
}

}  // namespace
}  // namespace nb::files
