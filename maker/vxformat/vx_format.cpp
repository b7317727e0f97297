// Writing and strictly reading the text of .vx documents (see vx_document.h).
#include <optional>

#include "maker/vxformat/vx_document.h"
#include "platform/base/record_text.h"

namespace nb::vx {
namespace {

using record::AppendEscaped;
using record::Fields;
using record::LineReader;
using record::NeedsEscape;
using record::ParseInteger;
using record::Unescape;

// Converts a Document to its one text form and back, and derives a page's plain text.
// FormatDocument has CheckDocument test the whole document before it builds the text, then appends
// the records in their fixed order. ParseDocument hands the text to a DocumentParser, which takes
// line after line from the inherited lines_ and fills document_, header first, then page by page.
// A parsing step that returns false has already recorded its reason, and Parse turns that into the
// error. Both directions share the range tests and limits, so they accept the same values.
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string SecurityText(uint16_t security) {
  // Takes four bits at a time from the top, which keeps leading zeros: for 28 the shifts 12, 8, 4
  // and 0 give 0, 0, 1 and C, so "0x001C".
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4)
    text += kHexDigits[(security >> shift) & 0xf];
  return text;
}

bool InTwips(int32_t value) {
  // Testing both ends avoids an absolute value, which would overflow for the smallest int32_t.
  return value >= -kMaxTwips && value <= kMaxTwips;
}

bool ValidPageSize(int32_t value) {
  return value >= 1 && value <= kMaxTwips;
}

bool ValidFontSize(double size) {
  // NaN fails the first comparison and infinity the second, so neither reaches a document.
  return size > 0.0 && size <= kMaxFontSize;
}

// A field of a damaged text as a reason may show it: short, unprintable bytes as "?".
std::string Shown(std::string_view field) {
  std::string shown(field.substr(0, 16));
  for (char& c : shown) {
    if (NeedsEscape(static_cast<unsigned char>(c)))
      c = '?';
  }
  return shown;
}

RtError Invalid(std::string what) {
  return RtError{kErrInvalidCall, "document not written: " + what};
}

// Returns the first fault, or nothing when the page passes. The tests mirror those of ParsePage,
// ParseRun and ParseLine; a rule added on one side needs its twin on the other, or the writer
// makes files the reader refuses.
std::optional<RtError> CheckPage(const Page& page) {
  if (!ValidPageSize(page.width) || !ValidPageSize(page.height))
    return Invalid("page size out of range");
  if (page.runs.size() > kMaxPageRecords || page.lines.size() > kMaxPageRecords)
    return Invalid("too many text runs or lines on a page");
  for (const TextRun& run : page.runs) {
    if (!InTwips(run.x) || !InTwips(run.y))
      return Invalid("text position out of range");
    if (run.font.empty() || run.font.size() > kMaxNameLength)
      return Invalid("font name empty or too long");
    if (run.text.size() > kMaxTextLength)
      return Invalid("text run too long");
    if (!ValidFontSize(run.size))
      return Invalid("font size out of range");
  }
  for (const PageLine& line : page.lines) {
    if (!InTwips(line.x1) || !InTwips(line.y1) || !InTwips(line.x2) || !InTwips(line.y2))
      return Invalid("line position out of range");
  }
  return std::nullopt;
}

std::optional<RtError> CheckDocument(const Document& document) {
  if (document.creator.size() > kMaxNameLength)
    return Invalid("creator name too long");
  if (document.password_token.size() > kMaxPasswordTokenLength)
    return Invalid("password token too long");
  if (document.pages.size() > kMaxPages)
    return Invalid("too many pages");
  std::size_t records = 0;
  for (const Page& page : document.pages) {
    if (auto invalid = CheckPage(page))
      return invalid;
    // CheckPage has bounded this page to 200000 records, so 10000 pages add up to 2000000000 at
    // most, which fits even a 32-bit size.
    records += page.runs.size() + page.lines.size();
  }
  if (records > kMaxDocumentRecords)
    return Invalid("too many text runs and lines in the document");
  return std::nullopt;
}

std::optional<int32_t> ParseTwips(std::string_view field) {
  const auto value = ParseInteger<int32_t>(field);
  if (!value || !InTwips(*value))
    return std::nullopt;
  return value;
}

std::optional<double> ParseFontSize(std::string_view field) {
  const std::optional<double> size = record::ParseShortest(field);
  if (!size || !ValidFontSize(*size))
    return std::nullopt;
  return size;
}

// Stricter than the parser for the settings: "0x1C" is refused, while "0x001C" reads as 0, 0, 1,
// then 1 * 16 + 12 = 28. A second spelling would break the rule that a document has exactly one
// text.
std::optional<uint16_t> ParseSecurity(std::string_view field) {
  if (field.size() != 6 || field.substr(0, 2) != "0x")
    return std::nullopt;
  uint16_t value = 0;
  for (const char c : field.substr(2)) {
    const int digit = record::HexDigitValue(c);
    if (digit < 0)
      return std::nullopt;
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

// Good for one Parse call, which uses up the lines and moves the document out. The base class is
// private, so callers reach nothing but Parse.
class DocumentParser : record::RecordParser {
 public:
  explicit DocumentParser(std::string_view text) : RecordParser(text, ".vx document") {}

  Result<Document> Parse() {
    if (!ParseHeader() || !ParsePages())
      return Damaged();
    const auto end = lines_.Next();
    if (!end)
      return Fail("cut short before EndDocument");
    // With "Pages 1", a line starting "Page 2" ends up here and gets a reason of its own.
    if (*end != "EndDocument")
      return Fail(end->substr(0, 5) == "Page " ? "more pages than the Pages line counts"
                                               : "EndDocument expected");
    if (!lines_.AtEnd())
      return Fail("bytes after EndDocument");
    // A member is not moved implicitly on return; without std::move all pages would be copied.
    return std::move(document_);
  }

 private:
  // Gives Parse an error to return where the bool steps return the result of Refuse.
  RtError Fail(std::string reason) {
    Refuse(std::move(reason));
    return Damaged();
  }

  bool ParseHeader() {
    const auto magic = lines_.Next();
    if (!magic)
      return Refuse("cut short before the first line");
    const std::vector<std::string_view> fields = Fields(*magic, 2);
    if (fields.size() != 2 || fields[0] != "VX")
      return Refuse("not a .vx document");
    // Compared as text, so "01" is refused too. This comes before the other records are read, so a
    // file of another version is refused for its version and not for a record it spells
    // differently.
    if (fields[1] != std::to_string(kFormatVersion))
      return Refuse("format version " + Shown(fields[1]) + " unknown");
    const auto creator = Record("Creator", 1);
    if (!creator)
      return false;
    auto creator_text = Unescape((*creator)[0], kMaxNameLength);
    if (!creator_text)
      return Refuse("bad creator name");
    document_.creator = std::move(*creator_text);
    const auto security = Record("Security", 1);
    if (!security)
      return false;
    const auto security_value = ParseSecurity((*security)[0]);
    if (!security_value)
      return Refuse("bad security value");
    document_.security = *security_value;
    const auto password = Record("Password", 1);
    if (!password)
      return false;
    auto token = Unescape((*password)[0], kMaxPasswordTokenLength);
    if (!token)
      return Refuse("bad password token");
    document_.password_token = std::move(*token);
    return true;
  }

  bool ParsePages() {
    const auto pages = Record("Pages", 1);
    if (!pages)
      return false;
    const auto count = ParseInteger<std::size_t>((*pages)[0]);
    if (!count || *count > kMaxPages)
      return Refuse("page count missing or above the limit");
    // Room is taken for the count claimed, not for pages seen, so the limit must be tested first.
    document_.pages.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
      if (!ParsePage(i + 1))
        return false;
    }
    return true;
  }

  bool ParsePage(std::size_t number) {
    const auto line = lines_.Next();
    if (!line)
      return Refuse("cut short before page " + std::to_string(number));
    const std::vector<std::string_view> fields = Fields(*line, 4);
    // Tested ahead of the general check so that "Pages 3" followed by two pages gets this reason
    // and not "Page expected".
    if (fields[0] == "EndDocument")
      return Refuse("fewer pages than the Pages line counts");
    if (fields[0] != "Page" || fields.size() != 4)
      return Refuse("Page expected");
    const auto page_number = ParseInteger<std::size_t>(fields[1]);
    if (!page_number || *page_number != number)
      return Refuse("page " + std::to_string(number) + " expected");
    const auto width = ParseInteger<int32_t>(fields[2]);
    const auto height = ParseInteger<int32_t>(fields[3]);
    if (!width || !height || !ValidPageSize(*width) || !ValidPageSize(*height))
      return Refuse("bad page size");
    // The page is added once its own line has passed, then filled in place. The reference stays
    // valid because no other page is added before ParsePageRecords returns.
    Page& page = document_.pages.emplace_back();
    page.width = *width;
    page.height = *height;
    return ParsePageRecords(page);
  }

  // The runs, then the lines, then EndPage.
  bool ParsePageRecords(Page& page) {
    for (;;) {
      const auto line = lines_.Next();
      if (!line)
        return Refuse("cut short before EndPage");
      if (*line == "EndPage")
        return true;
      // Without a blank, find gives npos and the keyword is the whole line, so a bare "T" still
      // counts as a text run record.
      const std::string_view keyword = line->substr(0, line->find(' '));
      // Tested before the record is added: the 1000000th is accepted, the next refused. An unknown
      // keyword passes by here to get its own reason below.
      if ((keyword == "T" || keyword == "L") && records_ == kMaxDocumentRecords)
        return Refuse("more text runs and lines in the document than the limit");
      ++records_;
      if (keyword == "T") {
        // A Page keeps runs and lines in two lists, so a mixed order would be lost and the
        // document would be written back as a different text.
        if (!page.lines.empty())
          return Refuse("text run after a line");
        if (page.runs.size() == kMaxPageRecords)
          return Refuse("more text runs on a page than the limit");
        // The run is added first and filled by ParseRun. If that fails it stays at its defaults,
        // but the refusal ends the parse and the document is not handed out.
        if (!ParseRun(*line, page.runs.emplace_back()))
          return false;
      } else if (keyword == "L") {
        if (page.lines.size() == kMaxPageRecords)
          return Refuse("more lines on a page than the limit");
        if (!ParseLine(*line, page.lines.emplace_back()))
          return false;
      } else {
        return Refuse("text run, line or EndPage expected");
      }
    }
  }

  bool ParseRun(std::string_view line, TextRun& run) {
    const std::vector<std::string_view> f = Fields(line, 6);
    if (f.size() != 6)
      return Refuse("text run with a wrong number of fields");
    const auto x = ParseTwips(f[1]);
    const auto y = ParseTwips(f[2]);
    if (!x || !y)
      return Refuse("bad text position");
    auto font = Unescape(f[3], kMaxNameLength);
    if (!font || font->empty())
      return Refuse("bad font name");
    const auto size = ParseFontSize(f[4]);
    if (!size)
      return Refuse("bad font size");
    auto text = Unescape(f[5], kMaxTextLength);
    if (!text)
      return Refuse("bad text");
    run = TextRun{*x, *y, std::move(*font), *size, std::move(*text)};
    return true;
  }

  // Only the twips limit applies: a line may leave the page, run backwards or have no length.
  bool ParseLine(std::string_view record, PageLine& line) {
    const std::vector<std::string_view> f = Fields(record, 5);
    if (f.size() != 5)
      return Refuse("line with a wrong number of fields");
    const auto x1 = ParseTwips(f[1]);
    const auto y1 = ParseTwips(f[2]);
    const auto x2 = ParseTwips(f[3]);
    const auto y2 = ParseTwips(f[4]);
    if (!x1 || !y1 || !x2 || !y2)
      return Refuse("bad line position");
    line = PageLine{*x1, *y1, *x2, *y2};
    return true;
  }

  Document document_;
  std::size_t records_ = 0;  // text runs and lines read so far
};

}  // namespace

Result<std::string> FormatDocument(const Document& document) {
  if (auto invalid = CheckDocument(document))
    return std::move(*invalid);
  // An empty creator or token still leaves the blank after its label, which the reader needs to
  // find an empty field.
  std::string out = "VX " + std::to_string(kFormatVersion) + "\nCreator ";
  AppendEscaped(out, document.creator);
  out += "\nSecurity " + SecurityText(document.security) + "\nPassword ";
  AppendEscaped(out, document.password_token);
  out += "\nPages " + std::to_string(document.pages.size()) + "\n";
  std::size_t number = 0;
  for (const Page& page : document.pages) {
    out += "Page " + std::to_string(++number) + " " + std::to_string(page.width) + " " +
           std::to_string(page.height) + "\n";
    for (const TextRun& run : page.runs) {
      out += "T " + std::to_string(run.x) + " " + std::to_string(run.y) + " ";
      AppendEscaped(out, run.font);
      // The blank after the size stays even when the text is empty; without it the reader would
      // count five fields, not six.
      out += " " + record::ShortestText(run.size) + " ";
      AppendEscaped(out, run.text);
      out += '\n';
    }
    for (const PageLine& line : page.lines) {
      out += "L " + std::to_string(line.x1) + " " + std::to_string(line.y1) + " " +
             std::to_string(line.x2) + " " + std::to_string(line.y2) + "\n";
    }
    out += "EndPage\n";
    // Tested after each page so that an oversized text stops growing early. The record limits do
    // not bound it, as one escaped byte takes four.
    if (out.size() > kMaxDocumentBytes)
      return Invalid("document larger than the limit");
  }
  out += "EndDocument\n";
  // The last line adds 12 bytes, which can carry the text over the limit; a document without pages
  // is measured only here.
  if (out.size() > kMaxDocumentBytes)
    return Invalid("document larger than the limit");
  return out;
}

Result<Document> ParseDocument(std::string_view text) {
  if (text.size() > kMaxDocumentBytes)
    return RtError{kErrDeviceIo, "damaged .vx document: larger than the limit (line 0)"};
  return DocumentParser(text).Parse();
}

// Only neighbouring runs share a row: y values 100, 200, 100 give three rows. Runs "a", "" and "b"
// at 100, then "" at 200, give "a b", CR LF and another CR LF.
std::string PageText(const Page& page) {
  std::string text;
  for (std::size_t i = 0; i < page.runs.size();) {
    const int32_t row_y = page.runs[i].y;
    bool row_has_text = false;
    // The first run always matches its own y, so the inner loop moves i on at least once and the
    // outer loop ends.
    for (; i < page.runs.size() && page.runs[i].y == row_y; ++i) {
      const std::string& run_text = page.runs[i].text;
      if (run_text.empty())
        continue;
      // Needs its own flag, since text already holds the earlier rows and an empty first run must
      // not leave a leading blank.
      if (row_has_text)
        text += ' ';
      text += run_text;
      row_has_text = true;
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace nb::vx
