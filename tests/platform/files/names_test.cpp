// File names the old platform could not hold: new names with * ? " < > | or a control character
// fail with 52, trailing dots and blanks are dropped, a single name is never a pattern, and
// names that host programs made with such characters are still listed and handled literally.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/platform/files/scratch_world.h"

namespace nb::files {
namespace {

// Tries file names with awkward characters through the platform calls and checks the outcome in
// the host folder itself. New names go through a table of creating operations, which must refuse
// them without leaving a trace, while names already on disk are looked up literally and stay
// usable. RawNames reads the folder with readdir, so it also shows what a listing might hide or
// alter; Content and CodeOf turn results into values that compare directly.
class NamesTest : public testing::ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    MakeDir("drive_c/In");
    WriteFile("drive_c/In/a.txt", "alpha");
    WriteFile("drive_c/In/b.txt", "beta");
  }

  // Every name in a host folder, sorted, hidden ones included.
  std::vector<std::string> RawNames(std::string_view relative) const {
    std::vector<std::string> names;
    DIR* dir = opendir(Host(relative).c_str());
    // A folder that can't be opened gives an empty list, which the comparisons with expected names
    // then catch.
    if (dir == nullptr)
      return names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order. This sort goes by byte value, so in the expected lists
    // "AQB.TXT" comes before "a12b.txt", unlike in a platform listing.
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Content(std::string_view path) {
    Result<std::string> content = ReadWholeFile(path);
    // A failed read gives a text with the code, which shows up in the comparison.
    return content ? *content : "<error " + std::to_string(content.code()) + ">";
  }
};

std::vector<std::string> Names(const Result<std::vector<DirEntry>>& entries) {
  std::vector<std::string> names;
  // An error gives an empty list here; callers expect names, so it still fails the check.
  if (entries) {
    for (const DirEntry& entry : *entries)
      names.push_back(entry.name);
  }
  return names;
}

int CodeOf(const Status& status) {
  return status.ok() ? 0 : status.code();
}

// Every way a name comes into being, on the drive path of the new name.
struct Creator {
  const char* what;
  std::function<int(const std::string&)> create;
};

// Each function returns 0 or the error code. Rename and copy take c:\in\a.txt as their source, so
// that file must exist, and a rename that succeeds uses it up.
std::vector<Creator> Creators() {
  const auto open_with = [](Disposition disposition) {
    // The disposition is captured by value, because the inner function outlives the call that made
    // it.
    return [disposition](const std::string& path) {
      Result<OpenFile> file = Open(path, Access::kReadWrite, kShareReadWrite, disposition);
      return file ? 0 : file.code();
    };
  };
  return {
      {"open, create new", open_with(Disposition::kCreateNew)},
      {"open, create always", open_with(Disposition::kCreateAlways)},
      {"open, open always", open_with(Disposition::kOpenAlways)},
      {"write atomically",
       [](const std::string& path) { return CodeOf(WriteFileAtomically(path, "x")); }},
      {"make directory", [](const std::string& path) { return CodeOf(MakeDirectory(path)); }},
      {"rename", [](const std::string& path) { return CodeOf(Rename(R"(c:\in\a.txt)", path)); }},
      {"copy", [](const std::string& path) { return CodeOf(Copy(R"(c:\in\a.txt)", path)); }},
  };
}

TEST_F(NamesTest, NewNamesTheOldPlatformCannotHoldFailWith52) {
  // Six punctuation characters, five control characters and three special names make 14 names,
  // each tried with seven creators.
  std::vector<std::string> bad_names;
  for (const char c : std::string("*?\"<>|"))
    bad_names.push_back(std::string("x") + c + "y.txt");
  for (const char c : {'\x01', '\t', '\n', '\x1b', '\x1f'})
    bad_names.push_back(std::string("x") + c + "y.txt");
  bad_names.push_back("trail\x7f*");  // DEL is allowed, the star is not
  // Once trailing dots and blanks are dropped, nothing is left of this name or the next.
  bad_names.push_back("...");         // nothing but dots
  bad_names.push_back(". .");

  const std::vector<std::string> before = RawNames("drive_c/In");
  for (const Creator& creator : Creators()) {
    for (const std::string& name : bad_names) {
      EXPECT_EQ(creator.create(R"(c:\in\)" + name), kErrBadFileName)
          << creator.what << " '" << name << "'";
    }
  }
  // A refused creation must leave nothing behind, such as an empty target or a temporary file, and
  // the rename source must still be there.
  EXPECT_EQ(RawNames("drive_c/In"), before);
  EXPECT_EQ(Content(R"(c:\in\a.txt)"), "alpha");
}

TEST_F(NamesTest, ControlCharacterFreeNamesWithOddBytesAreCreated) {
  // Only the listed characters are refused: DEL, high bytes and punctuation are fine.
  for (const std::string name : {"x\x7fy.txt", "caf\xe9.txt", "a#b$c%d&e'f(g)h.txt", "a;b,c=d"}) {
    // The byte 0xE9 followed by a dot is not valid UTF-8, so names have to pass as plain bytes.
    EXPECT_EQ(CodeOf(WriteFileAtomically(R"(c:\in\)" + name, "x")), 0) << name;
  }
}

TEST_F(NamesTest, TrailingDotsAndBlanksAreDropped) {
  EXPECT_EQ(Content(R"(c:\in\a.txt.)"), "alpha");
  // Dots and blanks are dropped in any mixture from the end: "A.TXT . ." becomes "A.TXT", which
  // then matches a.txt without regard to case.
  EXPECT_EQ(Content(R"(c:\in\A.TXT . .)"), "alpha");
  Result<uint32_t> attributes = GetAttributes(R"(c:\in\b.txt )");
  ASSERT_TRUE(attributes.ok());
  EXPECT_EQ(*attributes, kAttrNormal);

  EXPECT_EQ(CodeOf(Rename(R"(c:\in\a.txt)", R"(c:\in\other.txt.)")), 0);
  EXPECT_EQ(CodeOf(MakeDirectory(R"(c:\in\sub. )")), 0);
  EXPECT_EQ(CodeOf(WriteFileAtomically(R"(c:\in\new.txt...)", "n")), 0);
  EXPECT_EQ(CodeOf(Copy(R"(c:\in\b.txt.)", R"(c:\in\copy.txt )")), 0);
  // The host folder shows the shortened names, so the dots and blanks were dropped before anything
  // was created. a.txt is gone because it became other.txt.
  EXPECT_EQ(RawNames("drive_c/In"),
            (std::vector<std::string>{"b.txt", "copy.txt", "new.txt", "other.txt", "sub"}));
  // "b.txt." is b.txt, so it exists already.
  EXPECT_EQ(CodeOf(Rename(R"(c:\in\other.txt)", R"(c:\in\b.txt.)")), kErrFileExists);
  EXPECT_EQ(CodeOf(Delete(R"(c:\in\b.txt.)")), 0);
  EXPECT_FALSE(Exists("drive_c/In/b.txt"));
}

TEST_F(NamesTest, ASingleNameIsNeverAPattern) {
  MakeDir("drive_c/P");
  for (const char* name : {"axb.txt", "ab.txt", "a12b.txt", "AQB.TXT"})
    WriteFile(std::string("drive_c/P/") + name, name);
  // The star takes "x", nothing, "12" and "Q" in turn, so a call that treated its name as a
  // pattern would have four files to hit.
  EXPECT_EQ(Names(ListFiles(R"(c:\p)", "a*b.txt")).size(), 4u);  // as a pattern it matches

  for (const char* name : {R"(c:\p\a*b.txt)", R"(c:\p\a?b.txt)", R"(c:\p\*.*)"}) {
    // The code is "not found" and not kErrBadFileName, since these names are looked up and not
    // created. That holds for the source of a rename or copy too.
    EXPECT_EQ(GetAttributes(name).code(), kErrFileNotFound) << name;
    EXPECT_EQ(Open(name, Access::kRead, kShareReadWrite, Disposition::kOpenExisting).code(),
              kErrFileNotFound)
        << name;
    EXPECT_EQ(CodeOf(Delete(name)), kErrFileNotFound) << name;
    EXPECT_EQ(CodeOf(Rename(name, R"(c:\p\moved.txt)")), kErrFileNotFound) << name;
    EXPECT_EQ(CodeOf(Copy(name, R"(c:\p\copied.txt)")), kErrFileNotFound) << name;
    EXPECT_EQ(CodeOf(SetAttributes(name, kAttrReadOnly)), kErrFileNotFound) << name;
  }
  // No file was deleted, renamed or copied by way of a pattern.
  EXPECT_EQ(RawNames("drive_c/P"),
            (std::vector<std::string>{"AQB.TXT", "a12b.txt", "ab.txt", "axb.txt"}));

  // A file of that literal name, made by a host program, is the one meant.
  WriteFile("drive_c/P/a*b.txt", "literal");
  EXPECT_EQ(Content(R"(c:\p\a*b.txt)"), "literal");
  // Case is still ignored while the star is literal, so only a*b.txt goes and the four files it
  // would match as a pattern remain.
  EXPECT_EQ(CodeOf(Delete(R"(c:\p\A*B.TXT)")), 0);
  EXPECT_EQ(RawNames("drive_c/P"),
            (std::vector<std::string>{"AQB.TXT", "a12b.txt", "ab.txt", "axb.txt"}));
}

TEST_F(NamesTest, HostMadeNamesAreListedAndHandledByTheirLiteralNames) {
  // Written in listing order, so the result can be compared with this list as it stands. Each file
  // holds its own name as content, which exposes a lookup that lands on the wrong file.
  const std::vector<std::string> host_names = {"a*b.txt", "dot.",      "pipe|d.txt",
                                               "q?.txt",  "tab\t.txt", "x<y>\"z\".txt"};
  MakeDir("drive_c/H");
  for (const std::string& name : host_names)
    WriteFile("drive_c/H/" + name, name);
  EXPECT_EQ(Names(ListFiles(R"(c:\h)")), host_names);

  for (const std::string& name : host_names) {
    const std::string path = R"(c:\h\)" + name;
    SCOPED_TRACE(name);
    // For "dot." this means the exact name on disk is found although a trailing dot is dropped
    // from new names.
    EXPECT_EQ(Content(path), name);
    EXPECT_EQ(GetAttributes(path).code(), 0);
    EXPECT_EQ(CodeOf(SetAttributes(path, kAttrReadOnly)), 0);
    // Read-only has to be cleared again, or the open for writing below would be refused.
    EXPECT_EQ(CodeOf(SetAttributes(path, kAttrNormal)), 0);
    // kOpenAlways creates only what is missing, so an existing name passes even with characters a
    // new one may not have. The file lives only for this round of the loop, before the renames and
    // deletes below.
    Result<OpenFile> file = Open(path, Access::kReadWrite, kShareNone, Disposition::kOpenAlways);
    EXPECT_TRUE(file.ok());
  }
  // The old name may hold such characters as long as the new one doesn't.
  EXPECT_EQ(CodeOf(Rename(R"(c:\h\a*b.txt)", R"(c:\h\renamed.txt)")), 0);
  EXPECT_EQ(CodeOf(Copy(R"(c:\h\q?.txt)", R"(c:\h\copied.txt)")), 0);
  EXPECT_EQ(CodeOf(Delete(R"(c:\h\pipe|d.txt)")), 0);
  EXPECT_EQ(CodeOf(Delete("c:\\h\\tab\t.txt")), 0);
  EXPECT_EQ(CodeOf(Rename(R"(c:\h\dot.)", R"(c:\h\dotless)")), 0);
  // Overwriting a host-made name makes no new name.
  EXPECT_EQ(CodeOf(Copy(R"(c:\h\copied.txt)", R"(c:\h\x<y>"z".txt)")), 0);
  // The content has travelled from q?.txt through copied.txt, so it still reads "q?.txt".
  EXPECT_EQ(Content(R"(c:\h\x<y>"z".txt)"), "q?.txt");
  // Of the six files, two were renamed and two deleted; q?.txt and the overwritten one kept their
  // names, and copied.txt was added.
  EXPECT_EQ(RawNames("drive_c/H"), (std::vector<std::string>{"copied.txt", "dotless", "q?.txt",
                                                             "renamed.txt", "x<y>\"z\".txt"}));
}

}  // namespace
}  // namespace nb::files
