// The .vx format: documents read back exactly as written, the text is the documented one, and
// the writer refuses what the reader would refuse.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "tests/maker/vxformat/vx_test_documents.h"

namespace nb::vx::testing {
namespace {

// Builds documents in memory, turns them into text with FormatDocument and back with
// ParseDocument, and compares both the values and the bytes. Text is the shared write step: it
// records a refusal as a non-fatal failure and hands back an empty string, so its caller carries
// on. The accepted side is covered by round trips and by a fixed sample text; the refused side
// starts from a document that is in order, pushes a value past its limit and looks at the error.
std::string Text(const Document& document) {
  Result<std::string> text = FormatDocument(document);
  EXPECT_TRUE(text.ok()) << text.error().description;
  return text.ok() ? *text : std::string();
}

// The counter is an int because a char could not reach 256, the value that ends the loop. The
// result holds NUL, CR and LF too, so its length must come from the string and not from a
// terminator.
std::string EveryByte() {
  std::string bytes;
  for (int c = 0; c < 256; ++c)
    bytes += static_cast<char>(c);
  return bytes;
}

TEST(VxFormatTest, DocumentsReadBackExactly) {
  Document empty;
  Document no_pages = DocumentOf({});
  Document blank_page = DocumentOf({Page{}});
  // The first text holds a backslash followed by the letters x41. It must come back as those four
  // characters and not be taken for an escape that means "A".
  Document escapes = DocumentOf({PageOf(
      {RunAt(1, 2, "a  b\\x41 \t\r\n end"), RunAt(3, 4, "", "Times\\New"), RunAt(5, 6, "\\")})});
  escapes.creator = "maker \\ \"quoted\"";
  escapes.password_token = "a b\\c";
  // Besides the bytes, this puts the coordinates at both ends of their range. The size 0.1 has no
  // exact binary form, so enough digits must be written to restore the same double.
  Document every_byte = DocumentOf(
      {PageOf({RunAt(-kMaxTwips, kMaxTwips, EveryByte(), std::string("\xe9t\xe9\x7f"), 0.1)})});
  every_byte.creator = std::string("\x01\xff");
  Document sizes =
      DocumentOf({PageOf({RunAt(0, 0, "x", "F", kMaxFontSize), RunAt(0, 0, "y", "F", 9.75),
                          RunAt(0, 0, "z", "F", 1e-3), RunAt(0, 0, "w", "F", 1e-7)})});
  sizes.security = 0xFFFF;
  // Lines may run backwards or have no length: the one from (1,1) to (1,1) is kept like the
  // others.
  Document shapes = DocumentOf({PageOf({}, {PageLine{0, 0, 11520, 0}, PageLine{-5, 7, 3, -9}}),
                                PageOf({RunAt(0, 0, "after lines")}, {PageLine{1, 1, 1, 1}})});
  shapes.pages[0].width = 1;
  shapes.pages[0].height = kMaxTwips;
  // Each string has exactly its greatest length. The text limit counts bytes before escaping,
  // since these backslashes take four times the space in the file and must still be accepted.
  Document at_limits = DocumentOf({PageOf({RunAt(0, 0, std::string(kMaxTextLength, '\\'))})});
  at_limits.creator = std::string(kMaxNameLength, 'c');
  at_limits.password_token = std::string(kMaxPasswordTokenLength, ' ');
  at_limits.pages[0].runs[0].font = std::string(kMaxNameLength, 'f');

  for (const Document& document :
       {empty, no_pages, blank_page, escapes, every_byte, sizes, shapes, at_limits}) {
    const std::string text = Text(document);
    Result<Document> back = ParseDocument(text);
    // The check has to be fatal because the next line dereferences the result. The message is cut
    // at 400 bytes, as the text of at_limits is far longer.
    ASSERT_TRUE(back.ok()) << back.error().description << "\n" << text.substr(0, 400);
    EXPECT_EQ(*back, document) << text.substr(0, 400);
    // One text per document: writing what was read gives the same bytes.
    EXPECT_EQ(Text(*back), text);
  }
}

TEST(VxFormatTest, TheFileIsTheDocumentedText) {
  const Document document = DocumentOf({PageOf({RunAt(720, 1440, "Hello world", "Arial", 12),
                                                RunAt(3000, 1440, "again", "Arial", 12)},
                                               {PageLine{0, 0, 100, 100}}),
                                        PageOf({RunAt(720, 720, "", "Courier New", 8.25)})});
  // Only the second page gets a size here. The first page keeps the defaults of Page, which must
  // therefore be the sample's 12240 by 15840.
  Document turned = document;
  turned.pages[1].width = 15840;
  turned.pages[1].height = 12240;
  // An error made alike by writer and reader would survive a round trip; the fixed text catches it
  // in either direction.
  EXPECT_EQ(Text(turned), kSampleText);
  Result<Document> read = ParseDocument(kSampleText);
  ASSERT_TRUE(read.ok()) << read.error().description;
  EXPECT_EQ(*read, turned);
}

TEST(VxFormatTest, TheWriterRefusesWhatCouldNotBeReadBack) {
  const Document good = DocumentOf({PageOf({RunAt(0, 0, "t")}, {PageLine{}})});
  std::vector<std::pair<const char*, Document>> refused;
  // Each case changes a fresh copy of the good document, so nothing carries over from one case to
  // the next. The parameter is auto because every lambda has its own type.
  const auto add = [&](const char* what, auto change) {
    Document document = good;
    change(document);
    refused.emplace_back(what, std::move(document));
  };
  add("empty font", [](Document& d) { d.pages[0].runs[0].font = ""; });
  add("long font", [](Document& d) { d.pages[0].runs[0].font.assign(kMaxNameLength + 1, 'f'); });
  add("long creator", [](Document& d) { d.creator.assign(kMaxNameLength + 1, 'c'); });
  add("long token", [](Document& d) { d.password_token.assign(kMaxPasswordTokenLength + 1, 'p'); });
  add("long text", [](Document& d) { d.pages[0].runs[0].text.assign(kMaxTextLength + 1, 't'); });
  add("zero size", [](Document& d) { d.pages[0].runs[0].size = 0; });
  add("large size", [](Document& d) { d.pages[0].runs[0].size = kMaxFontSize * 2; });
  // Comparisons with NaN are false, so a range check that only asks "too small or too large" would
  // let it through.
  add("not a size", [](Document& d) { d.pages[0].runs[0].size = std::nan(""); });
  add("run far out", [](Document& d) { d.pages[0].runs[0].x = kMaxTwips + 1; });
  add("line far out", [](Document& d) { d.pages[0].lines[0].y2 = -kMaxTwips - 1; });
  add("page width 0", [](Document& d) { d.pages[0].width = 0; });
  add("page too tall", [](Document& d) { d.pages[0].height = kMaxTwips + 1; });
  add("too many pages", [](Document& d) { d.pages.resize(kMaxPages + 1); });
  add("too many runs",
      [](Document& d) { d.pages[0].runs.resize(kMaxPageRecords + 1, RunAt(0, 0, "")); });
  add("too many lines", [](Document& d) { d.pages[0].lines.resize(kMaxPageRecords + 1); });
  // Every page is full but within its own limit, so only the document's total is exceeded. This
  // counts on the page limit dividing the document limit evenly; otherwise the extra run might
  // still fit.
  add("too many records", [](Document& d) {
    d.pages.assign(kMaxDocumentRecords / kMaxPageRecords,
                   PageOf({}, std::vector<PageLine>(kMaxPageRecords)));
    d.pages.push_back(PageOf({RunAt(0, 0, "one more")}));
  });
  for (const auto& [what, document] : refused) {
    Result<std::string> text = FormatDocument(document);
    ASSERT_FALSE(text.ok()) << what;
    EXPECT_EQ(text.code(), kErrInvalidCall) << what;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.error().description.rfind("document not written: ", 0), 0u) << what;
  }
}

TEST(VxFormatTest, TheWriterRefusesADocumentAboveTheSizeLimit) {
  // 260 runs of 65,535 backslashes, each written as four bytes: about 68 MB of text, every part
  // within its own limit.
  const Document large = DocumentOf(
      {PageOf(std::vector<TextRun>(260, RunAt(0, 0, std::string(kMaxTextLength, '\\'))))});
  Result<std::string> text = FormatDocument(large);
  ASSERT_FALSE(text.ok());
  // The wording is checked so that a refusal for some other reason does not pass as the size
  // limit.
  EXPECT_NE(text.error().description.find("larger than the limit"), std::string::npos);
}

}  // namespace
}  // namespace nb::vx::testing
