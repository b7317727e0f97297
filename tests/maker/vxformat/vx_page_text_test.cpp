// A page's text: its runs in file order, one line per row of runs with the same y, each line
// ended by CR LF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/maker/vxformat/vx_test_documents.h"

namespace nb::vx::testing {
namespace {

// Compares PageText with exact expected strings, first over a table of hand-built pages and then
// over the two pages of the shared sample after ParseDocument has read it. Together the cases fix
// the row rule: a run stays in the current row only while its y equals that of the run before it,
// non-empty texts in a row are joined by one blank, and each row, the last included, ends with CR
// LF.
struct PageTextCase {
  const char* what;
  Page page;
  std::string text;
};

TEST(VxPageTextTest, RowsOfRunsGiveLinesEndedByCrLf) {
  const std::vector<PageTextCase> cases = {
      {"no runs", PageOf({}), ""},
      {"only lines", PageOf({}, {PageLine{0, 0, 10, 10}}), ""},
      {"one run", PageOf({RunAt(720, 720, "Hello")}), "Hello\r\n"},
      {"one row of two runs", PageOf({RunAt(0, 100, "Name:"), RunAt(2000, 100, "Value")}),
       "Name: Value\r\n"},
      {"two rows", PageOf({RunAt(0, 100, "first"), RunAt(0, 340, "second")}),
       "first\r\nsecond\r\n"},
      {"file order, not x order", PageOf({RunAt(3000, 100, "world"), RunAt(0, 100, "hello")}),
       "world hello\r\n"},
      {"a y seen again starts a new row",
       PageOf({RunAt(0, 100, "a"), RunAt(0, 200, "b"), RunAt(500, 100, "c")}), "a\r\nb\r\nc\r\n"},
      {"rows going up the page", PageOf({RunAt(0, 900, "low"), RunAt(0, 100, "high")}),
       "low\r\nhigh\r\n"},
      {"empty runs add no blank", PageOf({RunAt(0, 0, ""), RunAt(10, 0, "a"), RunAt(20, 0, "")}),
       "a\r\n"},
      {"a row of empty runs is an empty line",
       PageOf({RunAt(0, 0, "top"), RunAt(0, 240, ""), RunAt(0, 480, "bottom")}),
       "top\r\n\r\nbottom\r\n"},
      {"blanks inside runs are kept", PageOf({RunAt(0, 0, "  two  blanks  ")}),
       "  two  blanks  \r\n"},
      {"line ends inside a run are kept", PageOf({RunAt(0, 0, "a\r\nb"), RunAt(0, 10, "c\n")}),
       "a\r\nb\r\nc\n\r\n"},
      {"bytes above 0x7f are kept", PageOf({RunAt(0, 0, "caf\xe9")}), "caf\xe9\r\n"},
      {"runs with lines among the records", PageOf({RunAt(0, 0, "x")}, {PageLine{}, PageLine{}}),
       "x\r\n"},
  };
  // The check is non-fatal, so one pass reports all failing cases, each by its name.
  for (const PageTextCase& c : cases)
    EXPECT_EQ(PageText(c.page), c.text) << c.what;
}

TEST(VxPageTextTest, TheSamplePagesText) {
  Result<Document> document = ParseDocument(kSampleText);
  ASSERT_TRUE(document.ok()) << document.error().description;
  // Both runs have y 1440 and so share a row; the page's line record adds nothing to the text.
  EXPECT_EQ(PageText(document->pages[0]), "Hello world again\r\n");
  // This page has one run with an empty text. That still makes a row, hence the bare CR LF, where
  // a page without runs gives an empty string.
  EXPECT_EQ(PageText(document->pages[1]), "\r\n");
}

}  // namespace
}  // namespace nb::vx::testing
