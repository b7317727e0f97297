// What the Maker makes of a job without running it: output names, the .vx it writes, the
// JobNotify lines and the job-log record, and which Security texts it accepts.
#include "maker/nbserver/job_document.h"

#include <gtest/gtest.h>

#include "maker/nbserver/maker_settings.h"

namespace nb::maker {
namespace {

// Calls the pure text functions behind a Maker job directly with values, so no server, spool or
// desktop takes part and the tests share no state. Most tests compare a returned text with a
// literal, because the exact characters are what other programs and the log's readers see. The
// last test carries a built print job one step further: JobAsDocument's result goes to PageText
// and FormatDocument, so the conversion and the writer have to agree on what a valid document is.
TEST(MakerOutputName, FromTheSettingsOrTheDocument) {
  const struct {
    const char* output_file;
    const char* output_dir;
    const char* document;
    const char* expected;
  } cases[] = {
      {"c:\\work\\report01.vx", "c:\\work", "report.doc", "c:\\work\\report01.vx"},
      {"", "c:\\work", "c:\\docs\\report.doc", "c:\\work\\report.vx"},
      {"", "c:\\work\\", "Memo", "c:\\work\\Memo.vx"},
      {"", "c:\\work", "a,b:c*?.txt", "c:\\work\\a_b_c__.vx"},
      {"", "c:\\work", "", "c:\\work\\untitled.vx"},
      {"", "http://host/up", "my report.doc", "http://host/up/my%20report.vx"},
      {"", "http://host/up/", "50% #1 a+b~.doc", "http://host/up/50%25%20%231%20a%2Bb~.vx"},
      {"", "HTTP://host/up/", "r.doc", "HTTP://host/up/r.vx"},
      {"", "", "report.doc", ""},
  };
  // A set output file wins as it stands. Otherwise the document loses its folder and extension,
  // and a separator is added only where the folder lacks one. In a drive path each of , : * ?
  // turns into an underscore, while an http folder in either case gets percent escapes: a+b~
  // becomes a%2Bb~.
  for (const auto& c : cases)
    EXPECT_EQ(OutputName(c.output_file, c.output_dir, c.document), c.expected) << c.document;
  // The limit applies to the name before the extension, so the result is four characters longer
  // than kMaxDerivedNameLength.
  EXPECT_EQ(DerivedFileName(std::string(200, 'x')),
            std::string(kMaxDerivedNameLength, 'x') + ".vx");
}

TEST(MakerNotice, FourFieldsWhateverTheDocumentName) {
  EXPECT_EQ(NoticeLine(NoticeKind::kStart, "c:\\w\\r.vx", "r.doc", 2, 7),
            "[JobStart] c:\\w\\r.vx,r.doc,2,7");
  // A comma or line break in the name would shift the fields for a reader that splits at commas,
  // so they become a semicolon and a blank.
  EXPECT_EQ(NoticeLine(NoticeKind::kAbort, "o.vx", "a,b\nc", 0, 32767),
            "[JobAbort] o.vx,a;b c,0,32767");
  EXPECT_EQ(NoticeTag(NoticeKind::kPass), "[JobPass]");
  EXPECT_EQ(NoticeTag(NoticeKind::kFail), "[JobFail]");
}

TEST(MakerLogRecord, LabelsInSixteenColumnsCrLfAndAnEmptyLine) {
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 stand for March 2024.
  when.tm_year = 124;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 7;
  // The empty warning leaves out its whole line.
  EXPECT_EQ(LogRecord(when, "report.vx", "", true),
            "Date            3/5/2024\r\n"
            "Time            2:07 PM\r\n"
            "Application     Nimbrel Maker\r\n"
            "Output file     report.vx\r\n"
            "Status          success\r\n"
            "\r\n");
  when.tm_hour = 0;
  const std::string failed = LogRecord(when, "r.vx", "upload refused", false);
  EXPECT_NE(failed.find("Time            12:07 AM\r\n"), std::string::npos);
  EXPECT_NE(failed.find("Warning         upload refused\r\nStatus          failed\r\n\r\n"),
            std::string::npos);
}

TEST(MakerSecurity, OnlyHexTextsAreTaken) {
  const struct {
    const char* text;
    std::optional<uint16_t> bits;
  } cases[] = {{"0x0000", 0},        {"0x00A4", 0xA4},          {"0xffff", 0xFFFF},
               {" 0x1 ", 1},         {"", std::nullopt},        {"0x", std::nullopt},
               {"12", std::nullopt}, {"0x10000", std::nullopt}, {"0xG1", std::nullopt}};
  // Zero bits and a refusal are different answers, so a caller can tell 0x0000 from a bad text.
  for (const auto& c : cases)
    EXPECT_EQ(ParseSecurity(c.text), c.bits) << c.text;
}

TEST(MakerDocument, PagesRunsAndLinesKeptInOrderWithTheHeaderAsGiven) {
  nb::print::PrintJob job;
  job.document = "d";
  // The second page stays empty to show that a page without content is kept.
  job.pages.resize(2);
  job.pages[0].runs.push_back({100, 200, "Arial", 12, true, "first"});
  job.pages[0].runs.push_back({100, 400, "Arial", 12, false, "second"});
  job.pages[0].lines.push_back({1, 2, 3, 4});
  const nb::vx::Document document = JobAsDocument(job, 0x24, "TOKEN1234567");
  EXPECT_EQ(document.security, 0x24);
  EXPECT_EQ(document.password_token, "TOKEN1234567");
  EXPECT_EQ(document.creator, kCreator);
  ASSERT_EQ(document.pages.size(), 2u);
  EXPECT_EQ(nb::vx::PageText(document.pages[0]), "first\r\nsecond\r\n");
  EXPECT_EQ(document.pages[0].lines.size(), 1u);
  EXPECT_TRUE(document.pages[1].runs.empty());
  EXPECT_TRUE(nb::vx::FormatDocument(document).ok());
}

}  // namespace
}  // namespace nb::maker
