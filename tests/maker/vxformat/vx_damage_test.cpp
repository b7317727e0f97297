// Damaged .vx texts: each is refused with its reason and the line, and nothing past the end of
// the text is read (the asan build checks the cut copies, which own exactly their bytes).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/maker/vxformat/vx_test_documents.h"

namespace nb::vx::testing {
namespace {

// The sample with one line replaced (line numbers from 1).
std::string WithLine(std::size_t number, const std::string& replacement) {
  // The number must be a line of the sample. Past the last line find returns npos, the + 1 wraps
  // it to 0, and the wrong line would be replaced.
  const std::string sample = kSampleText;
  std::size_t start = 0;
  for (std::size_t line = 1; line < number; ++line)
    start = sample.find('\n', start) + 1;
  const std::size_t end = sample.find('\n', start);
  return sample.substr(0, start) + replacement + sample.substr(end);
}

// Parses the text and checks the refusal in three steps: the common error code, the common prefix,
// then the reason. The code is the same for all damage, so only the reason tells the cases apart.
// what names the case in a failure message.
void ExpectRefused(const std::string& text, const std::string& reason, const std::string& what) {
  // A heap copy of exactly the text's bytes, so that a read past its end is caught.
  const std::size_t size = text.size();
  std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
  std::copy(text.begin(), text.end(), bytes.get());
  // The view carries the length, since the copied bytes have no NUL behind them.
  Result<Document> document = ParseDocument(std::string_view(bytes.get(), size));
  ASSERT_FALSE(document.ok()) << what;
  EXPECT_EQ(document.code(), kErrDeviceIo) << what;
  const std::string& description = document.error().description;
  EXPECT_EQ(description.rfind("damaged .vx document: ", 0), 0u) << what << ": " << description;
  EXPECT_NE(description.find(reason), std::string::npos) << what << ": " << description;
}

// The base for the other tests: they damage this sample in one place, and their refusals mean
// something only if the undamaged text is accepted.
TEST(VxDamageTest, TheSampleIsGood) {
  Result<Document> document = ParseDocument(kSampleText);
  ASSERT_TRUE(document.ok()) << document.error().description;
  EXPECT_EQ(document->pages.size(), 2u);
}

TEST(VxDamageTest, EveryCutShortTextIsRefused) {
  const std::string sample = kSampleText;
  // The full size is left out because that text is good. The last cut lacks only the final LF and
  // must still be refused.
  for (std::size_t size = 0; size < sample.size(); ++size) {
    // A line without its LF is no line: every cut says what was expected next.
    ExpectRefused(sample.substr(0, size), "cut short", "cut to " + std::to_string(size));
  }
}

// One damaged text and what the parser must say about it.
struct DamageCase {
  const char* what;
  // A std::string and not a C string, because some cases hold a NUL byte that must not end the
  // text.
  std::string text;
  // Part of the expected description, with the line number where the case checks it.
  const char* reason;
};

// Besides broken records, the table holds the format to one spelling for each value: 02, +720, -0,
// 12.0 and an escaped letter A are refused although their meaning is plain. Text that is accepted
// can therefore be written back byte for byte.
TEST(VxDamageTest, DamagedTextsAreRefusedWithTheirReason) {
  const std::string sample = kSampleText;
  // The line numbers follow the sample: 1 to 5 are the header, 6 the first page, 7 to 9 its
  // records, 10 its EndPage, 11 the second page, 13 its EndPage and 14 EndDocument. A line added
  // to or taken from kSampleText shifts them. The NUL case passes its length, 23, because a string
  // built from the literal alone would end at the NUL.
  const std::vector<DamageCase> cases = {
      {"empty", "", "cut short before the first line"},
      {"wrong magic", WithLine(1, "VY 1"), "not a .vx document (line 1)"},
      {"magic with CR", WithLine(1, "VX 1\r"), "format version"},
      {"other version", WithLine(1, "VX 2"), "format version 2 unknown"},
      {"magic only", WithLine(1, "VX"), "not a .vx document"},
      {"no creator", WithLine(2, "Maker x"), "Creator expected (line 2)"},
      {"creator without blank", WithLine(2, "Creator"), "Creator expected"},
      {"creator with a blank", WithLine(2, "Creator a b"), "Creator expected"},
      {"creator too long", WithLine(2, "Creator " + std::string(kMaxNameLength + 1, 'c')),
       "bad creator name"},
      {"security lower case", WithLine(3, "Security 0x00ff"), "bad security value (line 3)"},
      {"security short", WithLine(3, "Security 0x14"), "bad security value"},
      {"security decimal", WithLine(3, "Security 20"), "bad security value"},
      {"security missing", WithLine(3, "Password x"), "Security expected"},
      {"token too long", WithLine(4, "Password " + std::string(kMaxPasswordTokenLength + 1, 'p')),
       "bad password token"},
      {"token with a tab", WithLine(4, "Password a\tb"), "bad password token"},
      {"pages missing", WithLine(5, "Page 1 12240 15840"), "Pages expected"},
      {"page count oversize", WithLine(5, "Pages 10001"), "page count missing or above the limit"},
      {"page count huge", WithLine(5, "Pages 99999999999999999999"), "page count missing"},
      {"page count negative", WithLine(5, "Pages -1"), "page count missing"},
      {"page count leading zero", WithLine(5, "Pages 02"), "page count missing"},
      {"fewer pages", WithLine(5, "Pages 3"), "fewer pages than the Pages line counts (line 14)"},
      {"more pages", WithLine(5, "Pages 1"), "more pages than the Pages line counts (line 11)"},
      {"no pages but some", WithLine(5, "Pages 0"), "more pages than the Pages line counts"},
      {"page out of order", WithLine(11, "Page 3 15840 12240"), "page 2 expected (line 11)"},
      {"page number zero", WithLine(6, "Page 0 12240 15840"), "page 1 expected"},
      {"page without size", WithLine(6, "Page 1 12240"), "Page expected"},
      {"page width zero", WithLine(6, "Page 1 0 15840"), "bad page size"},
      {"page oversize", WithLine(6, "Page 1 12240 10000001"), "bad page size"},
      {"page size negative", WithLine(6, "Page 1 -5 15840"), "bad page size"},
      {"run field missing", WithLine(7, "T 720 1440 Arial 12"), "wrong number of fields (line 7)"},
      {"run field extra", WithLine(7, "T 720 1440 Arial 12 a b"), "wrong number of fields"},
      {"run far out", WithLine(7, "T 10000001 1440 Arial 12 a"), "bad text position"},
      {"run position plus", WithLine(7, "T +720 1440 Arial 12 a"), "bad text position"},
      {"run position minus zero", WithLine(7, "T -0 1440 Arial 12 a"), "bad text position"},
      {"run position not a number", WithLine(7, "T 7x 1440 Arial 12 a"), "bad text position"},
      {"empty font", WithLine(7, "T 720 1440  12 a"), "bad font name"},
      {"font too long", WithLine(7, "T 0 0 " + std::string(kMaxNameLength + 1, 'f') + " 12 a"),
       "bad font name"},
      {"size zero", WithLine(7, "T 720 1440 Arial 0 a"), "bad font size"},
      {"size oversize", WithLine(7, "T 720 1440 Arial 1639 a"), "bad font size"},
      {"size infinite", WithLine(7, "T 720 1440 Arial inf a"), "bad font size"},
      {"size not a number", WithLine(7, "T 720 1440 Arial nan a"), "bad font size"},
      {"size spelled long", WithLine(7, "T 720 1440 Arial 12.0 a"), "bad font size"},
      {"size in exponent", WithLine(7, "T 720 1440 Arial 1.2e1 a"), "bad font size"},
      {"escape cut", WithLine(7, "T 720 1440 Arial 12 a\\x2"), "bad text"},
      {"escape at the end", WithLine(7, "T 720 1440 Arial 12 a\\"), "bad text"},
      {"escape without x", WithLine(7, "T 720 1440 Arial 12 a\\20"), "bad text"},
      {"escape not hex", WithLine(7, "T 720 1440 Arial 12 a\\xG0"), "bad text"},
      {"escape lower case", WithLine(7, "T 720 1440 Arial 12 a\\x0a"), "bad text"},
      {"escape not needed", WithLine(7, "T 720 1440 Arial 12 \\x41"), "bad text"},
      {"raw byte above 0x7e", WithLine(7, "T 720 1440 Arial 12 caf\xe9"), "bad text"},
      {"raw CR", WithLine(7, "T 720 1440 Arial 12 a\r"), "bad text"},
      {"text too long", WithLine(7, "T 0 0 F 1 " + std::string(kMaxTextLength + 1, 'x')),
       "bad text"},
      {"run after a line", WithLine(9, "L 0 0 1 1\nT 0 0 Arial 12 late"),
       "text run after a line (line 10)"},
      {"line field missing", WithLine(9, "L 0 0 100"), "line with a wrong number of fields"},
      {"line far out", WithLine(9, "L 0 0 100 -10000001"), "bad line position"},
      {"unknown record", WithLine(9, "X 1 2"), "text run, line or EndPage expected (line 9)"},
      {"record with CR", WithLine(10, "EndPage\r"), "text run, line or EndPage expected"},
      {"blank line", WithLine(9, ""), "text run, line or EndPage expected"},
      {"no EndPage", WithLine(13, "EndDocument"), "text run, line or EndPage expected"},
      {"no EndDocument", WithLine(14, "EndDocumen"), "EndDocument expected (line 14)"},
      {"trailing garbage", sample + "x", "bytes after EndDocument (line 14)"},
      {"trailing line", sample + "EndDocument\n", "bytes after EndDocument"},
      {"trailing NUL", sample + std::string(1, '\0'), "bytes after EndDocument"},
      {"NUL inside", WithLine(7, std::string("T 720 1440 Arial 12 a\0b", 23)), "bad text"},
  };
  // A failed assertion in ExpectRefused leaves only that call, so the remaining cases still run.
  for (const DamageCase& damage : cases)
    ExpectRefused(damage.text, damage.reason, damage.what);
}

TEST(VxDamageTest, TooManyRecordsOnAPageAreRefusedAtTheLimit) {
  // Creator and Password have empty values, but the blank behind each keyword has to stay; without
  // it the header itself would be refused.
  std::string text = "VX 1\nCreator \nSecurity 0x0000\nPassword \nPages 1\nPage 1 10 10\n";
  // The <= writes one line more than the limit allows.
  for (std::size_t i = 0; i <= kMaxPageRecords; ++i)
    text += "L 0 0 0 0\n";
  // The text is completed properly, so that the number of lines is its only damage.
  text += "EndPage\nEndDocument\n";
  ExpectRefused(text, "more lines on a page than the limit", "too many lines");
}

TEST(VxDamageTest, TooManyRecordsInTheDocumentAreRefusedAtTheLimit) {
  // Eleven pages of 100,000 lines each would pass page by page; together they pass the limit.
  const std::size_t pages = kMaxDocumentRecords / kMaxPageRecords + 1;
  // The count in the header matches the pages written below; otherwise the parser could refuse the
  // text for that instead. The division gives the full pages that fit the document's limit, and
  // the + 1 goes past it.
  std::string text =
      "VX 1\nCreator \nSecurity 0x0000\nPassword \nPages " + std::to_string(pages) + "\n";
  // Pages are numbered from 1 in order, as the parser demands.
  for (std::size_t page = 1; page <= pages; ++page) {
    text += "Page " + std::to_string(page) + " 10 10\n";
    // Here < fills each page exactly to its limit, so the page check stays quiet and only the sum
    // over the pages can fail.
    for (std::size_t i = 0; i < kMaxPageRecords; ++i)
      text += "L 0 0 0 0\n";
    text += "EndPage\n";
  }
  text += "EndDocument\n";
  ExpectRefused(text, "more text runs and lines in the document than the limit",
                "too many records");
}

TEST(VxDamageTest, ATextAboveTheSizeLimitIsRefusedUnread) {
  // Only the size is looked at: the bytes (zeros) are never parsed.
  const std::string large(kMaxDocumentBytes + 1, '\0');
  // Calls the parser directly, without the second copy of this large text that ExpectRefused would
  // make.
  Result<Document> document = ParseDocument(large);
  ASSERT_FALSE(document.ok());
  // Zeros are no .vx text either, so this reason shows that the size is checked before the first
  // line.
  EXPECT_NE(document.error().description.find("larger than the limit"), std::string::npos);
}

}  // namespace
}  // namespace nb::vx::testing
