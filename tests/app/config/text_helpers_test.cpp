// The directory and file tests (with the boxes they must or must not show), the NUL cut,
// placeholder replacement and the unexpected-error box.
#include "app/config/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/forms/message_box.h"
#include "tests/support/scratch_world.h"

namespace nb::config {
namespace {

using forms::RecordingMessageBoxes;
using forms::ScopedMessageBoxes;

// Checks the path tests, the small text functions and the error box against inputs with known
// results. The path tests share a fixture that puts one file, c:\conv\in\a.doc, into a scratch
// world and records message boxes, so a case can assert both the returned value and whether the
// user was shown something. boxes_ is declared before scoped_, which takes its address and is
// therefore destroyed first. The text functions need no world and run as plain tests.
class FileTestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.MakeDir("drive_c/conv/in");
    world_.WriteFile("drive_c/conv/in/a.doc", "x");
  }
  testing::ScratchWorld world_;
  RecordingMessageBoxes boxes_;
  ScopedMessageBoxes scoped_{&boxes_};
};

// A missing file, a missing folder and an unmapped drive give false without a box, unlike
// FileExists, which shows one for a missing folder.
TEST_F(FileTestsTest, IsDirectoryQuietOutcomes) {
  const struct {
    const char* location;
    bool expected;
  } cases[] = {
      {"c:\\conv\\in", true},
      {"C:\\CONV\\IN", true},
      {"c:\\conv\\in\\a.doc", false},
      {"c:\\conv\\missing", false},       // 53
      {"c:\\nowhere\\deeper\\x", false},  // 76
      {"d:\\conv\\in", false},            // a drive the world does not map (68)
      {"D:\\", false},
      {"http://h/conv/in/", false},  // never a directory, no file access
      {"HTTP://h/conv/in", false},
      {"\\\\server\\share", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDirectory(c.location), c.expected) << c.location;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(FileTestsTest, FileExistsQuietOutcomes) {
  const struct {
    const char* path;
    bool expected;
  } cases[] = {
      {"c:\\conv\\in\\a.doc", true},
      {"c:\\CONV\\In\\A.DOC", true},
      {"c:\\conv\\in", false},  // a directory is no file
      {"c:\\conv\\in\\b.doc", false},
      {"d:\\conv\\in\\a.doc", false},  // a drive the world does not map (68)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.expected) << c.path;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Here the folder itself is missing, not just the file as with c:\conv\in\b.doc in the quiet
// cases, and that difference brings up the box.
TEST_F(FileTestsTest, FileExistsInMissingDirectoryShowsCode76) {
  EXPECT_FALSE(FileExists("c:\\nowhere\\a.doc"));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Unexpected error: Path not found\n(code = 76)");
  EXPECT_EQ(boxes_.boxes[0].style, 48u);
  EXPECT_EQ(boxes_.boxes[0].title, "Veltrex Duvivez");
}

TEST_F(FileTestsTest, HttpTestedForDirectoryWithoutTouchingFiles) {
  // The file layer refuses such a path with an error that FileExists shows; IsDirectory must
  // not even ask it.
  EXPECT_FALSE(FileExists("http://h/conv/in/"));
  // The count is taken as a baseline because the boxes of FileExists stay recorded; IsDirectory
  // must leave it unchanged.
  const std::size_t shown_by_file_test = boxes_.boxes.size();
  EXPECT_GE(shown_by_file_test, 1u);
  EXPECT_FALSE(IsDirectory("http://h/conv/in/"));
  EXPECT_EQ(boxes_.boxes.size(), shown_by_file_test);
}

TEST(TextBeforeNulTest, CutsAtTheFirstNulAndIsEmptyWithoutOne) {
  using namespace std::string_literals;
  // The s suffix keeps the inner NULs in the string; a plain literal converted to std::string
  // would stop at the first.
  EXPECT_EQ(TextBeforeNul("abc\0def\0"s), "abc");
  EXPECT_EQ(TextBeforeNul("\0abc"s), "");
  EXPECT_EQ(TextBeforeNul("abc"), "");
  EXPECT_EQ(TextBeforeNul(""), "");
}

// Tokens match in either case. In "%%11" the token is found at index 1, so the first percent sign
// and the last 1 remain around the X: %X1.
TEST(ReplaceTokenTest, ReplacesEveryOccurrenceOnce) {
  const struct {
    const char* text;
    const char* token;
    const char* value;
    const char* expected;
  } cases[] = {
      {"a%1b%1", "%1", "X", "aXbX"},
      {"%i", "%I", "v", "v"},
      {"%I and %i", "%i", "v", "v and v"},
      {"abc", "%1", "X", "abc"},
      {"a%1b", "%1", "%1%1", "a%1%1b"},  // the value is not searched again
      {"%%11", "%1", "X", "%X1"},
      {"%1", "%1", "", ""},
      {"", "%1", "X", ""},
      {"c:\\a.exe /p %1", "%1", "c:\\in\\x.doc", "c:\\a.exe /p c:\\in\\x.doc"},
      {"%U%T", "%T", "t", "%Ut"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceToken(c.text, c.token, c.value), c.expected) << c.text;
  }
}

TEST(FillPlaceholderTest, LineFeedInMessages) {
  EXPECT_EQ(FillPlaceholder(
                "The passwords you typed in do not match.%1Please enter a new password.", "\n"),
            "The passwords you typed in do not match.\nPlease enter a new password.");
  EXPECT_EQ(FillPlaceholder("%I stays", "x"), "%I stays");
}

TEST(ShowUnexpectedErrorTest, TextStyleAndTitle) {
  RecordingMessageBoxes boxes;
  ScopedMessageBoxes scoped(&boxes);
  ShowUnexpectedError(70, "Permission denied");
  // An empty description leaves the blank after the colon, and a negative code keeps its sign.
  ShowUnexpectedError(-5, "");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "Unexpected error: Permission denied\n(code = 70)");
  EXPECT_EQ(boxes.boxes[0].style, forms::kMbOkOnly | forms::kMbExclamation);
  EXPECT_EQ(boxes.boxes[0].title, kProgramTitle);
  EXPECT_EQ(boxes.boxes[1].text, "Unexpected error: \n(code = -5)");
}

}  // namespace
}  // namespace nb::config
