// The spool-file format of print jobs: jobs read back exactly as written, the writer refuses
// what the reader would refuse, and damaged texts are refused with their reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/print/job.h"

namespace {

using nb::print::FormatJob;
using nb::print::JobPage;
using nb::print::PageLine;
using nb::print::ParseJob;
using nb::print::PrintJob;
using nb::print::TextRun;

// Turns jobs into spool text with FormatJob and back with ParseJob, and requires the two to agree
// in what they accept. The helpers here fill in the fixed fields, so each test states only the
// part it is about. Damaged texts are made by changing one place in a good one, and each must fail
// with its own reason. Since the reader accepts one spelling for each value, equal jobs have equal
// text.
PrintJob Job(std::string document, std::vector<JobPage> pages) {
  PrintJob job;
  job.number = 7;
  job.printer = "File Printer";
  job.driver = "nbfile";
  job.document = std::move(document);
  job.pages = std::move(pages);
  return job;
}

// The optional arguments let a case change one property of the run and leave the rest as they are.
TextRun TextAt(int32_t x, int32_t y, std::string text, double size = 8.25, bool bold = false,
               std::string font = "MS Sans Serif") {
  return TextRun{x, y, std::move(font), size, bold, std::move(text)};
}

// Returns an empty string after a failure, which is recorded here, so the caller needs no check of
// its own.
std::string Text(const PrintJob& job) {
  nb::Result<std::string> text = FormatJob(job);
  EXPECT_TRUE(text.ok()) << text.error().description;
  return text.ok() ? *text : std::string();
}

TEST(JobFormatTest, JobsReadBackExactly) {
  // Holds each of the 256 byte values once, among them zero, newline, blank and backslash, which
  // would break the lines or fields if they were not escaped.
  const std::string every_byte = [] {
    std::string bytes;
    for (int c = 0; c < 256; ++c)
      bytes += static_cast<char>(c);
    return bytes;
  }();
  // Pairs that look alike must stay apart: no pages and one empty page, or a backslash followed by
  // x41 and the letter A. The coordinates reach the limits of 10000000 on both sides, and the
  // sizes go from 0.001 to 1638; sizes must come back exactly.
  const std::vector<PrintJob> jobs = {
      Job("", {JobPage{}}),
      Job("log", {}),
      Job("two pages", {JobPage{{TextAt(0, 0, "Title", 12, true), TextAt(720, 240, "")}, {}},
                        JobPage{{}, {PageLine{0, 0, 11520, 0}, PageLine{-5, 7, 3, -9}}}}),
      Job("blanks \\ and \"quotes\"", {JobPage{{TextAt(1, 2, "a  b\\x41 \t\r\n end")}, {}}}),
      Job(every_byte,
          {JobPage{{TextAt(-10000000, 10000000, every_byte, 0.1, false, "\xe9t\xe9")}, {}}}),
      Job("sizes",
          {JobPage{{TextAt(0, 0, "x", 1638), TextAt(0, 0, "y", 9.75), TextAt(0, 0, "z", 1e-3)},
                   {}}}),
  };
  for (const PrintJob& job : jobs) {
    const std::string text = Text(job);
    nb::Result<PrintJob> back = ParseJob(text);
    ASSERT_TRUE(back.ok()) << back.error().description << "\n" << text;
    // Compares whole jobs, so a field lost on either way shows up here.
    EXPECT_EQ(*back, job) << text;
  }
}

TEST(JobFormatTest, TheFileIsTheDocumentedText) {
  const PrintJob job = Job(
      "my doc", {JobPage{{TextAt(720, 1440, "Hello world", 9.5, true)}, {PageLine{1, 2, 3, 4}}}});
  // Pins the text itself, which a round trip cannot do: writer and reader could change together
  // unnoticed. Blanks inside a field become \x20 because a blank separates fields. In "Page 1 1"
  // the first count is for runs and the second for lines.
  EXPECT_EQ(Text(job),
            "NBJOB 1\nJob 7\nPrinter File\\x20Printer\nDriver nbfile\nDocument my\\x20doc\n"
            "Pages 1\nPage 1 1\nT 720 1440 9.5 1 MS\\x20Sans\\x20Serif Hello\\x20world\n"
            "L 1 2 3 4\nEndPage\nEndJob\n");
}

TEST(JobFormatTest, TheWriterRefusesWhatCouldNotBeReadBack) {
  // Seven copies of a valid job; each gets one fault below, so a refusal can have no other cause.
  std::vector<PrintJob> refused(7, Job("doc", {JobPage{{TextAt(0, 0, "t")}, {}}}));
  refused[0].number = 0;
  refused[1].printer = "";
  refused[2].pages[0].runs[0].font = "";
  refused[3].pages[0].runs[0].size = 0;
  // One above the largest position that the round-trip test accepts.
  refused[4].pages[0].runs[0].x = 10000001;
  refused[5].pages[0].lines.push_back(PageLine{0, -10000001, 0, 0});
  // One byte above the length limit.
  refused[6].document.assign(nb::print::kMaxJobTextLength + 1, 'd');
  for (const PrintJob& job : refused) {
    nb::Result<std::string> text = FormatJob(job);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.code(), 5);
  }
}

TEST(JobFormatTest, DamagedTextsAreRefusedWithTheirReason) {
  // Two runs and one line give the page header "Page 2 1", which several cases below replace.
  const std::string good = Text(
      Job("doc", {JobPage{{TextAt(0, 0, "one"), TextAt(0, 240, "two")}, {PageLine{0, 0, 1, 1}}}}));
  struct Case {
    std::string text;
    std::string reason;
  };
  // The first eight characters are the header line, so substr(8) keeps everything after it. A text
  // that lacks just its last newline counts as cut short, and one with an extra newline as having
  // bytes after the end.
  std::vector<Case> cases = {
      {"", "cut short before the header"},
      {"NBJOB 2\n" + good.substr(8), "format version 2 unknown"},
      {"NBJOB 1 extra\n", "not a print job"},
      {"PK\x03\x04", "cut short before the header"},
      {good.substr(0, good.size() - 1), "cut short before EndJob"},
      {good + "more\n", "bytes after EndJob"},
      {good + "\n", "bytes after EndJob"},
  };
  // Cut after every line: each shorter text is refused.
  for (std::size_t end = good.find('\n'); end + 1 < good.size(); end = good.find('\n', end + 1))
    cases.push_back({good.substr(0, end + 1), "cut short"});
  // Changes the first occurrence only, in a fresh copy of the good text. The searched text must be
  // present, otherwise replace throws.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  cases.push_back({replaced("Pages 1", "Pages 10001"), "page count missing or above the limit"});
  // This is 2 to the power of 64, which would wrap to 0 in a 64-bit counter and must be noticed as
  // too large.
  cases.push_back({replaced("Pages 1", "Pages 18446744073709551616"), "page count"});
  cases.push_back({replaced("Page 2 1", "Page 100001 1"), "run or line count"});
  // Three runs are announced but two follow, so the reader meets the L line where it wants another
  // T.
  cases.push_back({replaced("Page 2 1", "Page 3 1"), "T expected"});
  // No lines are announced, so the L line stands where EndPage should.
  cases.push_back({replaced("Page 2 1", "Page 2 0"), "EndPage expected"});
  cases.push_back({replaced("Job 7", "Job 0"), "bad job number"});
  // A leading zero would be a second spelling of 7.
  cases.push_back({replaced("Job 7", "Job 07"), "bad job number"});
  cases.push_back({replaced("Job 7", "Job -7"), "bad job number"});
  cases.push_back({replaced("Printer File\\x20Printer", "Printer "), "bad Printer name"});
  // An unescaped blank makes a third field, so the line as a whole does not fit.
  cases.push_back({replaced("Printer File\\x20Printer", "Printer a b"), "Printer expected"});
  // The escape has one hexadecimal digit where two are required.
  cases.push_back({replaced("Document doc", "Document d\\x4"), "bad Document name"});
  cases.push_back({replaced("Document doc", "Document d\\y41"), "bad Document name"});
  cases.push_back({replaced("T 0 240", "T 0 10000001"), "bad text position"});
  cases.push_back({replaced("8.25 0", "nan 0"), "bad font size"});
  // The round-trip test accepts 1638, so this is just above the range.
  cases.push_back({replaced("8.25 0", "1639 0"), "bad font size"});
  cases.push_back({replaced("8.25 0 MS", "8.25 2 MS"), "bad bold flag"});
  cases.push_back({replaced("L 0 0 1 1", "L 0 0 1"), "L expected"});
  cases.push_back({replaced("L 0 0 1 1", "L 0 0 1 x"), "bad line position"});
  cases.push_back({replaced("EndPage\n", "EndPage\r\n"), "EndPage expected"});
  // A raw tab is refused although a tab is valid text: it has to be written as an escape.
  cases.push_back({replaced("one", "o\tne"), "bad text"});
  // One spelling per value: what the writer would never write is refused.
  cases.push_back(
      {replaced("Printer File\\x20Printer", "Printer File\\x20Printe\\x72"), "bad Printer name"});
  // A newline in the name is allowed, as the round trip of all 256 bytes shows. What is refused is
  // its escape in lower-case digits.
  cases.push_back({replaced("Document doc", "Document d\\x0a"), "bad Document name"});
  // The same value as 8.25, with a digit the writer would not produce.
  cases.push_back({replaced("8.25 0", "8.250 0"), "bad font size"});
  for (const Case& c : cases) {
    nb::Result<PrintJob> job = ParseJob(c.text);
    ASSERT_FALSE(job.ok()) << c.text;
    EXPECT_EQ(job.code(), 57);
    // The reason must follow the common prefix directly, but may be just the start of the message;
    // this is why "cut short" fits each of the cut texts.
    EXPECT_NE(job.error().description.find("damaged print job: " + c.reason), std::string::npos)
        << job.error().description << "\n"
        << c.text;
  }
}

}  // namespace
