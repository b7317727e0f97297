// Case folding touches A-Z only; searches and trims stay inside the text.
#include "platform/base/ansi.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

TEST(AnsiTest, FoldsOnlyAsciiLetters) {
  // \xC4 and \xE4 are a case pair in Latin-1, yet neither is changed; only the Z after the first
  // one folds.
  EXPECT_EQ(AsciiLower("C:\\Data\\\xC4Z"), "c:\\data\\\xC4z");
  EXPECT_EQ(AsciiUpper("abc\xE4"), "ABC\xE4");
  EXPECT_TRUE(EqualsNoCase("Settings", "sETTINGS"));
  EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
}

TEST(AnsiTest, FindNoCaseStaysInRange) {
  EXPECT_EQ(FindNoCase("a%1b%1", "%1"), 1u);
  // The search starts at the offset, but the result counts from the start of the text: 4, not 2.
  EXPECT_EQ(FindNoCase("a%1b%1", "%1", 2), 4u);
  EXPECT_EQ(FindNoCase("x%i", "%I"), 1u);
  EXPECT_EQ(FindNoCase("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(FindNoCase("abc", "c", 3), std::string_view::npos);
  // An empty needle is found even at offset 3, the end of the text.
  EXPECT_EQ(FindNoCase("abc", "", 3), 3u);
  EXPECT_EQ(FindNoCase("abc", "a", 99), std::string_view::npos);
}

TEST(AnsiTest, TrimsSpacesAndTabs) {
  EXPECT_EQ(TrimBlanks(" \t x y \t"), "x y");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

}  // namespace
}  // namespace nb
