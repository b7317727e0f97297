// The job log and the Maker's notices: the record's bytes, appending in the Maker directory,
// notices parsed from their edge cases, outputs matched to jobs, and a job followed from its
// start notice to its end.
#include "app/engine/job_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/config/locations.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using engine::JobNotice;
using engine::JobRecord;

// Sets just the name and the extension. The other fields keep their defaults, and the test that
// follows a job relies on Status starting as kJobPending.
JobRecord Job(std::string name, std::string ext) {
  JobRecord job;
  job.Name = std::move(name);
  job.Ext = std::move(ext);
  return job;
}

TEST(JobLogRecord, LabelsInSixteenColumnsValuesFromColumnSeventeen) {
  // tm_year counts from 1900 and tm_mon from 0, so 98, 11 and 7 print as 12/7/1998. Hour 20 prints
  // as 8 PM; the minute is padded to two digits, the hour, month and day are not. The job has no
  // extension, so its name stands without a dot, and the empty warning drops its whole line.
  std::tm when{};
  when.tm_year = 98;
  when.tm_mon = 11;
  when.tm_mday = 7;
  when.tm_hour = 20;
  when.tm_min = 5;
  EXPECT_EQ(engine::JobLogRecordText(when, "none", Job("memo", ""), "", "skipped"),
            "Date            12/7/1998\r\n"
            "Time            8:05 PM\r\n"
            "Application     none\r\n"
            "Output file     memo\r\n"
            "Status          skipped\r\n"
            "\r\n");
  // Noon is the edge of the twelve-hour clock: 12 has to stay 12 and read PM, where a plain
  // remainder would print 0.
  when.tm_hour = 12;
  when.tm_min = 0;
  EXPECT_EQ(engine::JobLogRecordText(when, "Nimbrel", Job("report", "vx"),
                                     "This document is already in Nimbrel format", "success"),
            "Date            12/7/1998\r\n"
            "Time            12:00 PM\r\n"
            "Application     Nimbrel\r\n"
            "Output file     report.vx\r\n"
            "Warning         This document is already in Nimbrel format\r\n"
            "Status          success\r\n"
            "\r\n");
}

class JobLogWorldTest : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
    // drive_c in the scratch world stands for drive c:, so this is the directory that the Maker
    // slot below names.
    MakeDir("drive_c/maker");
    settings_.Locations[config::SLOT_MAKER] = "c:\\maker";
    settings_.Locations[config::SLOT_OUTPUT] = "c:\\out";
  }
  config::SettingsRecord settings_;
};

TEST_F(JobLogWorldTest, RecordsAreAppendedToTheMakerDirectorysLog) {
  WriteFile("drive_c/maker/nbmaker.log", "earlier\r\n\r\n");
  engine::WriteLogRecord(settings_, "none", Job("a", "doc"), "There is no application", "failed");
  engine::WriteLogRecord(settings_, "Word", Job("b", "doc"), "", "skipped");
  const std::string log = ReadFile("drive_c/maker/nbmaker.log").value_or("");
  // rfind with position 0 can match at the very start and nowhere else, so this proves both that
  // the old text survived and that the new record follows it directly.
  ASSERT_EQ(log.rfind("earlier\r\n\r\nDate            ", 0), 0u) << log;
  // The closing "Date" belongs to the second record: it has to begin right after the blank line
  // that ends the first.
  EXPECT_NE(log.find("Output file     a.doc\r\nWarning         There is no application\r\n"
                     "Status          failed\r\n\r\nDate"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Application     Word\r\nOutput file     b.doc\r\nStatus          "
                     "skipped\r\n\r\n"),
            std::string::npos);
  // Taking the last four characters needs a log at least that long; the ASSERT above has already
  // ended the test if it is not.
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  // A Maker directory that is gone loses the record and nothing else.
  settings_.Locations[config::SLOT_MAKER] = "c:\\gone";
  engine::WriteLogRecord(settings_, "none", Job("c", "doc"), "", "failed");
  EXPECT_FALSE(Exists("drive_c/gone"));
}

TEST(ParseJobNotify, FieldsAndMalformedNotices) {
  // The path comes after the tag and a blank, two middle fields are ignored, the number is fourth
  // and later fields are dropped. Halves round to even, so 41.5 gives 42 and 40.5 gives 40. Blanks
  // inside a number vanish, text gives 0, and 70000 wraps in 16 bits to 70000 - 65536 = 4464. An
  // unknown tag still parses, as kNoticeNone; a missing field or a missing blank after the tag
  // gives no notice.
  const struct {
    const char* text;
    bool parsed;
    int16_t kind;
    const char* output;
    int16_t number;
  } cases[] = {
      {"[jobpass] c:\\w\\report.vx,x,y,12", true, engine::kNoticePass, "c:\\w\\report.vx", 12},
      {"   [JobStart]  c:\\w\\r01.vx , doc ,3, 7 ,99", true, engine::kNoticeStart, "c:\\w\\r01.vx",
       7},
      {"[JobFail] o.vx,a,b,41.5", true, engine::kNoticeFail, "o.vx", 42},
      {"[JobAbort] o.vx,a,b,40.5,1", true, engine::kNoticeAbort, "o.vx", 40},
      {"[JobPass] o.vx,a,b,zz", true, engine::kNoticePass, "o.vx", 0},
      {"[JobPass] o.vx,a,b, 1 2\r\n", true, engine::kNoticePass, "o.vx", 12},
      {"[JobPass] o.vx,a,b,70000", true, engine::kNoticePass, "o.vx", 4464},
      {"[Other] o.vx,a,b,1", true, engine::kNoticeNone, "o.vx", 1},
      {"[JobPass] o.vx,a,12", false, 0, "", 0},
      {"[JobPass]o.vx,a,b,12", false, 0, "", 0},
      {"[JobPass],o.vx a,b,12", false, 0, "", 0},
      {"", false, 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<JobNotice> notice = engine::ParseJobNotify(c.text);
    // Fatal, because the checks below dereference the notice; rows that expect no notice leave at
    // the continue.
    ASSERT_EQ(notice.has_value(), c.parsed);
    if (!notice)
      continue;
    EXPECT_EQ(notice->Kind, c.kind);
    EXPECT_EQ(notice->OutputPath, c.output);
    EXPECT_EQ(notice->JobNumber, c.number);
  }
}

TEST_F(JobLogWorldTest, OutputsMatchTheirJobs) {
  // A file matches by the job's name without regard to case, or by the name with two digits added,
  // as report01 does. Long names are cut: longfilename matches its first eight characters,
  // longfile, or its first six and two digits, longfi01, but not longfiab. For an http output
  // location, a closing slash accepts the file below it whatever its name, while a full address
  // has to be equal.
  const struct {
    const char* output_location;
    const char* notice_output;
    const char* job;
    bool match;
  } cases[] = {
      {"c:\\out", "c:\\work\\report01.vx", "report", true},
      {"c:\\out", "c:\\work\\REPORT.vx", "report", true},
      {"c:\\out", "c:\\work\\other.vx", "report", false},
      {"c:\\out", "c:\\work\\longfi01.vx", "longfilename", true},
      {"c:\\out", "c:\\work\\longfiab.vx", "longfilename", false},
      {"c:\\out", "c:\\work\\longfile.vx", "longfilename", true},
      {"c:\\out", "c:\\work\\longfilex.vx", "longfilename", false},
      {"c:\\out", "c:\\work\\rep.vx", "report", false},
      {"c:\\out", "c:\\work\\report", "report", false},
      {"http://h/up/", "http://h/up/anything.vx", "report", true},
      {"http://h/up/one.vx", "http://h/up/one.vx", "report", true},
      {"http://h/up/one.vx", "http://h/up/other.vx", "report", false},
      {"c:\\out", "http://h/up/report.vx", "report", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.notice_output) + " for " + c.job);
    settings_.Locations[config::SLOT_OUTPUT] = c.output_location;
    JobNotice notice;
    notice.Kind = engine::kNoticeStart;
    notice.OutputPath = c.notice_output;
    EXPECT_EQ(engine::MatchJobOutput(settings_, Job(c.job, "doc"), notice), c.match);
  }
  // The path alone would match; the notice is refused because its Kind was not set.
  JobNotice none;
  none.OutputPath = "c:\\work\\report.vx";
  EXPECT_FALSE(engine::MatchJobOutput(settings_, Job("report", "doc"), none));
}

TEST_F(JobLogWorldTest, AJobIsFollowedFromItsStartToItsEnd) {
  JobRecord job = Job("report", "doc");
  // Filled by the start notice that matches the job. Later notices are compared with the path and
  // number kept here, so one object has to serve the whole sequence.
  JobNotice saved;
  // An end before any start, and the starts of other jobs, change nothing.
  EXPECT_FALSE(engine::ApplyJobNotify(settings_, job, saved, "[JobPass] ,a,b,0"));
  EXPECT_FALSE(engine::ApplyJobNotify(settings_, job, saved, "[JobStart] c:\\w\\other.vx,a,b,3"));
  // Three fields instead of four, so this does not parse as a notice at all.
  EXPECT_FALSE(engine::ApplyJobNotify(settings_, job, saved, "[JobStart] c:\\w\\x.vx,a,12"));
  EXPECT_EQ(job.Status, engine::kJobPending);
  EXPECT_TRUE(engine::ApplyJobNotify(settings_, job, saved, "[JobStart] c:\\w\\report01.vx,a,b,5"));
  EXPECT_EQ(job.Status, engine::kJobPrinting);
  EXPECT_EQ(saved.JobNumber, 5);
  // The right output with another job number, or another output with the number, is not it.
  EXPECT_FALSE(engine::ApplyJobNotify(settings_, job, saved, "[JobPass] c:\\w\\report01.vx,a,b,6"));
  EXPECT_FALSE(engine::ApplyJobNotify(settings_, job, saved, "[JobPass] c:\\w\\report02.vx,a,b,5"));
  // Path and number are right here, but the tag is unknown, so the job keeps printing.
  EXPECT_FALSE(engine::ApplyJobNotify(settings_, job, saved, "[JobInfo] c:\\w\\report01.vx,a,b,5"));
  EXPECT_EQ(job.Status, engine::kJobPrinting);
  // Tag and path are compared without regard to case.
  EXPECT_TRUE(engine::ApplyJobNotify(settings_, job, saved, "[JOBPASS] C:\\W\\REPORT01.VX,a,b,5"));
  EXPECT_EQ(job.Status, engine::kJobPassed);
  for (const auto& [tag, status] :
       {std::pair{"[JobFail]", engine::kJobFailed}, std::pair{"[JobAbort]", engine::kJobAborted}}) {
    // Each ending needs a job of its own that has just started, since the one above has already
    // reached kJobPassed.
    JobRecord other = Job("report", "doc");
    JobNotice start;
    ASSERT_TRUE(
        engine::ApplyJobNotify(settings_, other, start, "[JobStart] c:\\w\\report.vx,a,b,9"));
    EXPECT_TRUE(engine::ApplyJobNotify(settings_, other, start,
                                       std::string(tag) + " c:\\w\\report.vx,a,b,9"));
    EXPECT_EQ(other.Status, status);
  }
}

}  // namespace
}  // namespace nb::testing
