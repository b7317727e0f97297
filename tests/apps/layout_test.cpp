// Page layout of the applications' documents: rows, wrapping and page breaks measured with
// the real font metrics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/common/page_layout.h"

namespace nb::apps {
namespace {

// Checks how text is laid out into pages of positioned rows, measured with real font metrics. The
// fixture opens the metrics for each test, and Pages reduces a layout to its row texts, so breaks
// and wrapping are compared as plain strings. Tests of positions and of refusal call LayOutText
// directly.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<text::FontMetrics> opened = text::FontMetrics::Open();
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    metrics_.emplace(std::move(*opened));
  }
  std::vector<std::vector<std::string>> Pages(std::string_view text, PageLayout layout = {}) {
    Result<std::vector<PrintedPage>> pages = LayOutText(*metrics_, text, layout);
    EXPECT_TRUE(pages.ok());
    std::vector<std::vector<std::string>> texts;
    if (pages.ok()) {
      for (const PrintedPage& page : *pages) {
        texts.emplace_back();
        for (const PrintedRow& row : page)
          texts.back().push_back(row.text);
      }
    }
    return texts;
  }
  // Empty until SetUp has opened the metrics. A fatal failure there keeps the test body from
  // running, so the bodies dereference it unchecked.
  std::optional<text::FontMetrics> metrics_;
};

TEST_F(LayoutTest, LinesBreaksAndControlCharacters) {
  using PageTexts = std::vector<std::vector<std::string>>;
  // Empty text still gives one page, without rows. CR LF, LF and CR each end one row, and neither
  // a final line end nor one just before a form feed adds an empty row. The tab after "a" becomes
  // seven blanks, which puts "b" at column 8 counted from 0.
  const struct {
    const char* text;
    PageTexts expected;
  } cases[] = {
      {"", {{}}},
      {"one\r\ntwo\nthree\rfour\n", {{"one", "two", "three", "four"}}},
      {"a\n\nb", {{"a", "", "b"}}},
      {"first\fsecond", {{"first"}, {"second"}}},
      {"first\n\fsecond\n", {{"first"}, {"second"}}},
      {"a\tb", {{"a       b"}}},
      {"be\x01l\x7fl", {{"bell"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Pages(c.text), c.expected) << c.text;
}

TEST_F(LayoutTest, LongLinesWrapAtBlanksOrAreCut) {
  PageLayout narrow;
  // Any two neighbouring words need ten characters with their blank, so each word must get a row
  // of its own.
  narrow.page_width = 2 * narrow.margin + 900;  // about seven characters of Courier New 10 pt
  const auto words = Pages("alpha beta gamma", narrow);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0], (std::vector<std::string>{"alpha", "beta", "gamma"}));
  const auto cut = Pages("abcdefghijklmnopqrstuvwxyz", narrow);
  ASSERT_EQ(cut.size(), 1u);
  // The rows put together must give the 26 letters again, which shows that a cut loses, repeats
  // and inserts nothing.
  std::string joined;
  for (const std::string& row : cut[0]) {
    EXPECT_FALSE(row.empty());
    EXPECT_LE(metrics_->LineWidth(text::SizedFont{text::Typeface::kMono, false, 13}, row), 900);
    joined += row;
  }
  EXPECT_GT(cut[0].size(), 1u);
  EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
}

TEST_F(LayoutTest, FullPagesContinueOnTheNextAndRowsMoveDown) {
  std::string text;
  for (int line = 1; line <= 200; ++line)
    text += "line " + std::to_string(line) + "\n";
  Result<std::vector<PrintedPage>> pages = LayOutText(*metrics_, text);
  ASSERT_TRUE(pages.ok());
  ASSERT_GE(pages->size(), 3u);
  const std::size_t per_page = (*pages)[0].size();
  EXPECT_GT(per_page, 40u);
  EXPECT_LT(per_page, 80u);
  EXPECT_EQ((*pages)[1][0].text, "line " + std::to_string(per_page + 1));
  const PrintedRow& last = (*pages)[0].back();
  EXPECT_EQ((*pages)[0][0].y, 1440);
  EXPECT_EQ((*pages)[0][0].x, 1440);
  // The last row's y plus its line height must stay within 15840 - 1440 = 14400, the upper edge of
  // the bottom margin.
  EXPECT_LE(last.y + metrics_->LineHeight(text::SizedFont{text::Typeface::kMono, false, 13}),
            15840 - 1440);
}

TEST_F(LayoutTest, APageWithoutRoomIsRefused) {
  PageLayout none;
  // The margin counts on both sides, so 2 * 7000 = 14000 units go from the width. The layout must
  // answer with an error, not with empty pages.
  none.margin = 7000;
  EXPECT_FALSE(LayOutText(*metrics_, "x", none).ok());
}

}  // namespace
}  // namespace nb::apps
