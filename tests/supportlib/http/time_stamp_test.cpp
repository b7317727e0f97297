// Time stamps: the conversions through local DOS fields (two-second resolution), the empty
// stamp, the limits, and a file stream's GetTime and SetTime on real files in two time zones.
#include "supportlib/http/time_stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "supportlib/http/file_stream.h"
#include "tests/supportlib/http/stream_world.h"

namespace nb::supportlib {
namespace {

class TimeStampTest : public testing::StreamWorldTest {};

constexpr const char* kZones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"};

// Calendar times in winter, summer, around the changes of 2023 and at the DOS limits.
constexpr int64_t kCalendarTimes[] = {
    315'550'800,    // 1980-01-01, late enough to be 1980 in local time too
    1'673'000'001,  // January 2023, odd second
    1'690'000'000,  // July 2023
    1'679'792'399,  // 2023-03-26 00:59:59 UTC, the second before the spring change
    1'698'537'599,  // 2023-10-28 23:59:59 UTC, before the local hour that occurs twice
    1'698'544'800,  // 2023-10-29 02:00:00 UTC, after it
    2'212'000'000,  // January 2040, near the last stamp
};

TEST_F(TimeStampTest, DosFieldsRoundTripToTwoSeconds) {
  for (const char* zone : kZones) {
    SetTimeZone(zone);
    for (const int64_t calendar : kCalendarTimes) {
      const auto stamp = static_cast<TimeStamp>(calendar + kTimeStampShift);
      const std::optional<DosDateTime> fields = DosDateTimeFromTimeStamp(stamp);
      ASSERT_TRUE(fields.has_value()) << zone << " " << calendar;
      EXPECT_EQ(TimeStampFromDosDateTime(*fields), stamp - stamp % 2) << zone << " " << calendar;
    }
  }
}

TEST_F(TimeStampTest, FieldsAreLocalTime) {
  SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2023-07-22 04:26:40 UTC is 06:26:40 summer time.
  const std::optional<DosDateTime> fields =
      DosDateTimeFromTimeStamp(static_cast<TimeStamp>(1'690'000'000 + kTimeStampShift));
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->date, (43 << 9) | (7 << 5) | 22);
  EXPECT_EQ(fields->time, (6 << 11) | (26 << 5) | 20);
}

TEST_F(TimeStampTest, EmptyStampAndLimits) {
  SetTimeZone("UTC0");
  EXPECT_EQ(kEmptyTimeStamp, 2082758400u);
  // The empty stamp is 1970, which the fields cannot hold; stamps below it are no time.
  EXPECT_FALSE(DosDateTimeFromTimeStamp(kEmptyTimeStamp).has_value());
  EXPECT_FALSE(DosDateTimeFromTimeStamp(kEmptyTimeStamp - 1).has_value());
  EXPECT_FALSE(DosDateTimeFromTimeStamp(0).has_value());
  // 1980-01-01 00:00:00 is the first time of the fields.
  EXPECT_EQ(TimeStampFromDosDateTime({0x0021, 0}), 315'532'800u + kTimeStampShift);
  // 2040-03-01 is past the last stamp (2040-02-07 06:28:15): no wrap to an early date.
  EXPECT_FALSE(TimeStampFromDosDateTime({(60 << 9) | (3 << 5) | 1, 0}).has_value());
  EXPECT_EQ(TimeStampFromDosDateTime({(60 << 9) | (2 << 5) | 6, 0}),
            2'212'099'200u + kTimeStampShift);
  const TimeStamp now = CurrentTimeStamp();
  EXPECT_NEAR(static_cast<double>(now - kTimeStampShift), static_cast<double>(time(nullptr)), 2.0);
}

TEST_F(TimeStampTest, FileStreamTimesMatchTheFileInEveryZone) {
  for (const char* zone : kZones) {
    SetTimeZone(zone);
    WriteFile("drive_c/timed.txt", "t");
    FileStream stream;
    stream.SetName(R"(c:\timed.txt)", 0);
    ASSERT_TRUE(stream.Open(kModeReadWrite));
    for (const int64_t calendar : kCalendarTimes) {
      const auto stamp = static_cast<TimeStamp>(calendar + kTimeStampShift);
      ASSERT_TRUE(stream.SetTime(stamp)) << zone << " " << calendar;
      struct stat st {};
      ASSERT_EQ(stat(Host("drive_c/timed.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mtime, calendar - calendar % 2) << zone << " " << calendar;
      TimeStamp read = 0;
      ASSERT_TRUE(stream.GetTime(&read));
      EXPECT_EQ(read, stamp - stamp % 2) << zone << " " << calendar;
      TimeStamp created = 0;
      ASSERT_TRUE(stream.GetCreateTime(&created));
      EXPECT_EQ(created, read);
    }
    EXPECT_FALSE(stream.SetTime(kEmptyTimeStamp - 1));
    EXPECT_FALSE(stream.SetTime(kEmptyTimeStamp));  // 1970 has no DOS fields
    EXPECT_TRUE(stream.Close());
  }
}

TEST_F(TimeStampTest, OpenReadsTheFileTimeOrTheEmptyStamp) {
  SetTimeZone("UTC0");
  WriteFile("drive_c/old.txt", "o");
  WriteFile("drive_c/future.txt", "f");
  struct timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = 1'000'000'000;
  ASSERT_EQ(utimensat(AT_FDCWD, Host("drive_c/old.txt").c_str(), times, 0), 0);
  times[0].tv_sec = times[1].tv_sec = 2'600'000'000;  // 2052: beyond what a stamp holds
  ASSERT_EQ(utimensat(AT_FDCWD, Host("drive_c/future.txt").c_str(), times, 0), 0);

  FileStream old_file;
  old_file.SetName(R"(c:\old.txt)", 0);
  ASSERT_TRUE(old_file.Open(kModeRead));
  EXPECT_EQ(old_file.time_stamp(), 1'000'000'000u + kTimeStampShift);
  EXPECT_FALSE(old_file.SetTime(1'000'000'000u + kTimeStampShift));  // open for reading only
  EXPECT_TRUE(old_file.Close());

  FileStream future;
  future.SetName(R"(c:\future.txt)", 0);
  ASSERT_TRUE(future.Open(kModeRead));
  EXPECT_EQ(future.time_stamp(), kEmptyTimeStamp);
  TimeStamp read = 0;
  EXPECT_FALSE(future.GetTime(&read));
  EXPECT_TRUE(future.Close());
}

}  // namespace
}  // namespace nb::supportlib
