// The old platform's file-handle calls: the reopen record, the open styles and their errors,
// reads, writes and seeks with access enforced, times and their conversions, deletion, flushing
// and free space.
#include "platform/files/handles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/platform/files_handles/drive_world.h"

namespace nb::files {
namespace {

// The tests call the handle functions as a program would and judge them by the return value, the
// last error code and the file on the host. Handles pass through Keep, which remembers them so
// that TearDown can close them before the world is deleted; tests that open and close within a
// loop handle their own. Since the last error is process-wide state, it is read right after the
// call it belongs to. Helpers in the middle convert between calendar seconds and FILETIME for the
// time tests.
class HandlesTest : public nb::testing::DriveWorldTest {
 protected:
  // Closes what a test left open so that one failing test does not spill into the next.
  void TearDown() override {
    // Some of these were closed by the test already. Closing them again merely fails with an
    // invalid handle, so the result is dropped.
    for (HFILE handle : opened_)
      (void)_lclose(handle);
    DriveWorldTest::TearDown();
  }
  HFILE Keep(HFILE handle) {
    if (handle != HFILE_ERROR)
      opened_.push_back(handle);
    return handle;
  }
  // Reads at most 256 bytes from the current position, not from the start. The error text keeps a
  // failed read apart from an empty one.
  std::string ReadAll(HFILE handle) {
    char buffer[256] = {};
    const uint32_t got = _lread(handle, buffer, sizeof buffer);
    return got == 0xFFFFFFFFu ? "<error>" : std::string(buffer, got);
  }

  // Handles seen by Keep, including ones the test has since closed.
  std::vector<HFILE> opened_;
};

TEST_F(HandlesTest, OpenFileFillsTheRecordAndReopensFromIt) {
  MakeDir("drive_c/docs");
  WriteFile("drive_c/docs/report.txt", "first");
  OFSTRUCT record;
  // Filling the record with a pattern exposes fields that OpenFile forgets to set; zeroed memory
  // would make nErrCode look right by chance.
  std::memset(&record, 0x5A, sizeof record);
  const HFILE handle = Keep(::OpenFile(R"(DOCS\Report.TXT)", &record, OF_READ));
  ASSERT_NE(handle, HFILE_ERROR);
  // Handles start at 1, since 0 is what OF_EXIST returns for success.
  EXPECT_GE(handle, 1);
  EXPECT_EQ(record.cBytes, 136);
  EXPECT_EQ(record.fFixedDisk, 1);
  EXPECT_EQ(record.nErrCode, 0);
  // The path becomes absolute but keeps the spelling of the caller, not the stored
  // docs\report.txt.
  EXPECT_STREQ(record.szPathName, R"(c:\DOCS\Report.TXT)");
  EXPECT_EQ(ReadAll(handle), "first");
  ASSERT_EQ(_lclose(handle), 0);

  // The reopen uses the record's full path, whatever the argument and the current directory.
  MakeDir("drive_c/elsewhere");
  // From this folder the relative name used above would no longer be found.
  ASSERT_EQ(chdir(Host("drive_c/elsewhere").c_str()), 0);
  const HFILE again = Keep(::OpenFile("ignored.txt", &record, OF_READ | OF_REOPEN));
  ASSERT_NE(again, HFILE_ERROR);
  EXPECT_EQ(ReadAll(again), "first");

  WriteFile("cdrom_d/disc.txt", "x");
  // The record still holds 1 from the fixed drive, so the 0 below must have been written by this
  // call.
  EXPECT_NE(Keep(::OpenFile(R"(d:\disc.txt)", &record, OF_READ)), HFILE_ERROR);
  EXPECT_EQ(record.fFixedDisk, 0);
}

TEST_F(HandlesTest, OpenErrorsSetTheLastErrorAndTheRecord) {
  WriteFile("drive_c/file.txt", "x");
  WriteFile("drive_c/locked.txt", "x");
  SetHostWritable("drive_c/locked.txt", false);
  MakeDir("drive_c/folder");
  // Held open through the whole table. It causes the sharing violation in one row, and the bad
  // styles on the same path show that the style is checked before the file is touched.
  const HFILE exclusive = Keep(_lopen(R"(c:\file.txt)", OF_READ | OF_SHARE_EXCLUSIVE));
  ASSERT_NE(exclusive, HFILE_ERROR);
  struct Case {
    const char* path;
    uint32_t style;
    uint32_t error;
  };
  // The last component is 124 + 4 = 128 characters, within what Linux file systems usually accept
  // for a name, so the refusal is about the length of the whole path.
  const std::string long_path = "c:\\" + std::string(124, 'n') + ".txt";  // 131 characters
  const Case cases[] = {
      {R"(c:\missing.txt)", OF_READ, kErrorFileNotFound},
      {R"(c:\nowhere\missing.txt)", OF_READ, kErrorPathNotFound},
      {long_path.c_str(), OF_READ, kErrorFilenameTooLong},
      {R"(c:\locked.txt)", OF_WRITE, kErrorAccessDenied},
      {R"(c:\locked.txt)", OF_CREATE, kErrorAccessDenied},
      {R"(c:\folder)", OF_READ, kErrorAccessDenied},
      {R"(c:\file.txt)", OF_READ, kErrorSharingViolation},
      {R"(q:\file.txt)", OF_READ, kErrorInvalidDrive},
      {R"(c:\file.txt)", 3, kErrorInvalidParameter},
      {R"(c:\file.txt)", 0x50, kErrorInvalidParameter},
      {R"(c:\file.txt)", 0x0200, kErrorInvalidParameter},  // a style this platform lacks
  };
  for (const Case& c : cases) {
    OFSTRUCT record = {};
    // Clears the code left by the row before, so that a call which fails without setting an error
    // is noticed.
    SetLastErrorCode(0);
    EXPECT_EQ(::OpenFile(c.path, &record, c.style), HFILE_ERROR) << c.path;
    EXPECT_EQ(LastErrorCode(), c.error) << c.path << " " << c.style;
    // For a bad style the record's error field is not checked, just the last error.
    if (c.error != kErrorInvalidParameter) {
      EXPECT_EQ(record.nErrCode, c.error) << c.path;
    }
  }
  EXPECT_EQ(::OpenFile(R"(c:\file.txt)", nullptr, OF_READ), HFILE_ERROR);
  EXPECT_EQ(LastErrorCode(), kErrorInvalidParameter);
}

TEST_F(HandlesTest, ExistCreateAndSharingStyles) {
  WriteFile("drive_c/old.txt", "old content");
  OFSTRUCT record = {};
  EXPECT_EQ(::OpenFile(R"(c:\old.txt)", &record, OF_EXIST), 0);
  EXPECT_EQ(::OpenFile(R"(c:\none.txt)", &record, OF_EXIST), HFILE_ERROR);
  // OF_EXIST keeps no handle: an exclusive open succeeds right after it.
  EXPECT_NE(Keep(_lopen(R"(c:\old.txt)", OF_READ | OF_SHARE_EXCLUSIVE)), HFILE_ERROR);

  const HFILE created = Keep(::OpenFile(R"(c:\new.txt)", &record, OF_CREATE));
  ASSERT_NE(created, HFILE_ERROR);
  EXPECT_EQ(_lwrite(created, "abc", 3), 3u);
  // The write left the position at 3, so reading without this seek would return nothing.
  ASSERT_EQ(_llseek(created, 0, FILE_BEGIN), 0);
  EXPECT_EQ(ReadAll(created), "abc");  // a created file is open for reading too

  WriteFile("drive_c/shared.txt", "s");
  struct Case {
    uint32_t first;
    uint32_t second;
    bool second_opens;
  };
  // A style without share bits behaves like OF_SHARE_COMPAT here and shares everything. Denying
  // reading still leaves writing open, so after OF_SHARE_DENY_READ a second writer gets in and a
  // reader does not.
  const Case cases[] = {
      {OF_READ | OF_SHARE_COMPAT, OF_READWRITE | OF_SHARE_COMPAT, true},
      {OF_READ | OF_SHARE_DENY_NONE, OF_WRITE, true},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_READ, true},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_WRITE, false},
      {OF_WRITE | OF_SHARE_DENY_READ, OF_READ, false},
      {OF_WRITE | OF_SHARE_DENY_READ, OF_WRITE | OF_SHARE_DENY_NONE, true},
      {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ, false},
  };
  for (const Case& c : cases) {
    // Closed by hand at the end of the row instead of passing through Keep, because the next row
    // needs the file free.
    const HFILE first = _lopen(R"(c:\shared.txt)", static_cast<int32_t>(c.first));
    ASSERT_NE(first, HFILE_ERROR) << c.first;
    const HFILE second = _lopen(R"(c:\shared.txt)", static_cast<int32_t>(c.second));
    EXPECT_EQ(second != HFILE_ERROR, c.second_opens) << c.first << " then " << c.second;
    if (second == HFILE_ERROR) {
      EXPECT_EQ(LastErrorCode(), kErrorSharingViolation);
    } else {
      EXPECT_EQ(_lclose(second), 0);
    }
    EXPECT_EQ(_lclose(first), 0);
  }
}

TEST_F(HandlesTest, CreateWithAttributes) {
  const HFILE plain = Keep(_lcreat(R"(c:\plain.txt)", 0));
  ASSERT_NE(plain, HFILE_ERROR);
  EXPECT_EQ(_lwrite(plain, "p", 1), 1u);
  const HFILE read_only = Keep(_lcreat(R"(c:\ro.txt)", 1));
  ASSERT_NE(read_only, HFILE_ERROR);
  // Access is settled when the handle is made, so the read-only attribute affects later opens but
  // not this handle.
  EXPECT_EQ(_lwrite(read_only, "r", 1), 1u);  // the creating handle may still write
  EXPECT_EQ(*GetAttributes(R"(c:\ro.txt)") & kAttrReadOnly, kAttrReadOnly);
  // Creating over an existing read-only file is refused instead of emptying it.
  EXPECT_EQ(_lcreat(R"(c:\ro.txt)", 0), HFILE_ERROR);
  EXPECT_EQ(LastErrorCode(), kErrorAccessDenied);
  EXPECT_EQ(_lcreat(R"(c:\nowhere\x.txt)", 0), HFILE_ERROR);
  EXPECT_EQ(LastErrorCode(), kErrorPathNotFound);
}

TEST_F(HandlesTest, ReadWriteAndSeekFollowTheAccess) {
  WriteFile("drive_c/data.bin", "0123456789");
  // Two handles on one file, each with its own access and its own position; the default share mode
  // allows both.
  const HFILE reader = Keep(_lopen(R"(c:\data.bin)", OF_READ));
  const HFILE writer = Keep(_lopen(R"(c:\data.bin)", OF_WRITE));
  ASSERT_NE(reader, HFILE_ERROR);
  ASSERT_NE(writer, HFILE_ERROR);
  char buffer[16] = {};
  EXPECT_EQ(_lwrite(reader, "x", 1), 0xFFFFFFFFu);
  EXPECT_EQ(LastErrorCode(), kErrorAccessDenied);
  EXPECT_EQ(_lread(writer, buffer, 1), 0xFFFFFFFFu);
  EXPECT_EQ(LastErrorCode(), kErrorAccessDenied);

  struct Seek {
    int32_t offset;
    int32_t origin;
    int32_t result;
    uint32_t error;
  };
  // The rows build on each other's position: 4, then 4 + 2 = 6, then 10 - 3 = 7 from the end. From
  // there -8 would lead to -1, which is refused. Moving past the end to 100 is allowed, and 3 is
  // not a known origin.
  const Seek seeks[] = {
      {4, FILE_BEGIN, 4, 0},
      {2, FILE_CURRENT, 6, 0},
      {-3, FILE_END, 7, 0},
      {-8, FILE_CURRENT, -1, kErrorNegativeSeek},
      {100, FILE_BEGIN, 100, 0},
      {-1, FILE_BEGIN, -1, kErrorNegativeSeek},
      {0, 3, -1, kErrorInvalidParameter},
  };
  ASSERT_EQ(_llseek(reader, 0, FILE_BEGIN), 0);
  for (const Seek& s : seeks) {
    EXPECT_EQ(_llseek(reader, s.offset, s.origin), s.result) << s.offset << "," << s.origin;
    if (s.result == -1) {
      EXPECT_EQ(LastErrorCode(), s.error);
    }
  }
  // The two failed seeks after the move to 100 must not have changed the position. A read past the
  // end returns 0 bytes, not an error.
  EXPECT_EQ(_lread(reader, buffer, sizeof buffer), 0u);  // at 100, past the end
  ASSERT_EQ(_llseek(reader, 7, FILE_BEGIN), 7);
  EXPECT_EQ(ReadAll(reader), "789");

  // A write of zero bytes sets the length at the position: cut, then extended with zeros.
  ASSERT_EQ(_llseek(writer, 4, FILE_BEGIN), 4);
  // At position 4 this cuts the ten bytes to "0123". At 6, the second empty write adds two zero
  // bytes, and the "ab" that follows lands behind them. With a count of zero the buffer may be
  // null.
  EXPECT_EQ(_lwrite(writer, "", 0), 0u);
  EXPECT_EQ(ReadFile("drive_c/data.bin"), "0123");
  ASSERT_EQ(_llseek(writer, 6, FILE_BEGIN), 6);
  EXPECT_EQ(_lwrite(writer, nullptr, 0), 0u);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(ReadFile("drive_c/data.bin"), std::string("0123\0\0", 6));
  EXPECT_EQ(_lwrite(writer, "ab", 2), 2u);
  EXPECT_EQ(ReadFile("drive_c/data.bin"), std::string("0123\0\0ab", 8));
}

TEST_F(HandlesTest, ClosedAndUnknownHandlesAreInvalid) {
  WriteFile("drive_c/a.txt", "a");
  const HFILE handle = _lopen(R"(c:\a.txt)", OF_READWRITE);
  ASSERT_NE(handle, HFILE_ERROR);
  ASSERT_EQ(_lclose(handle), 0);
  char byte = 0;
  FILETIME time = {};
  // A handle just closed, the value below the first one, the error value itself, and one past the
  // end of the table.
  for (const HFILE bad : {handle, HFILE{0}, HFILE{-1}, HFILE{kMaxHandles + 1}}) {
    EXPECT_EQ(_lclose(bad), HFILE_ERROR);
    EXPECT_EQ(LastErrorCode(), kErrorInvalidHandle);
    EXPECT_EQ(_lread(bad, &byte, 1), 0xFFFFFFFFu);
    EXPECT_EQ(_lwrite(bad, &byte, 1), 0xFFFFFFFFu);
    EXPECT_EQ(_llseek(bad, 0, FILE_BEGIN), -1);
    EXPECT_EQ(GetFileTime(bad, nullptr, nullptr, &time), 0);
    EXPECT_EQ(SetFileTime(bad, nullptr, nullptr, &time), 0);
    EXPECT_EQ(FlushFileBuffers(bad), 0);
    EXPECT_EQ(LastErrorCode(), kErrorInvalidHandle);
  }
}

TEST_F(HandlesTest, HandleTableHasALimit) {
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The handles need descriptors of their own, and the process uses some besides. Under a lower
  // limit the system would refuse first and the table's own limit would not be reached.
  if (limit.rlim_cur < static_cast<rlim_t>(kMaxHandles) + 64)
    GTEST_SKIP() << "descriptor limit too low";
  WriteFile("drive_c/many.txt", "m");
  for (int index = 0; index < kMaxHandles; ++index)
    ASSERT_NE(Keep(_lopen(R"(c:\many.txt)", OF_READ)), HFILE_ERROR) << index;
  // The table is full, so the error must be the one for too many files, although the file itself
  // could still be opened.
  EXPECT_EQ(_lopen(R"(c:\many.txt)", OF_READ), HFILE_ERROR);
  EXPECT_EQ(LastErrorCode(), kErrorTooManyOpenFiles);
  ASSERT_EQ(_lclose(opened_.back()), 0);
  // Taken off the list so that TearDown does not close the number again after the next open may
  // have reused it.
  opened_.pop_back();
  EXPECT_NE(Keep(_lopen(R"(c:\many.txt)", OF_READ)), HFILE_ERROR);
}

uint64_t Ticks(const FILETIME& time) {
  // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks) {
  // The cast to 32 bits drops the upper half, which the second member then receives.
  return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

// FILETIME of a calendar time (seconds since 1970).
FILETIME FromCalendar(int64_t seconds) {
  // A FILETIME counts steps of 100 nanoseconds from 1601, and 11644473600 seconds lie between that
  // and 1970. Adding them before scaling turns 0 into 116444736000000000.
  return FromTicks(static_cast<uint64_t>((seconds + 11644473600) * 10000000));
}

TEST_F(HandlesTest, FileTimesOnHandles) {
  WriteFile("drive_c/t.txt", "t");
  const HFILE writer = Keep(_lopen(R"(c:\t.txt)", OF_READWRITE));
  const HFILE reader = Keep(_lopen(R"(c:\t.txt)", OF_READ));
  // The extra 1234567 steps are 0.1234567 seconds, which the host must show as 123456700
  // nanoseconds. A conversion by whole seconds would lose them.
  const FILETIME wanted = FromTicks(Ticks(FromCalendar(1'000'000'000)) + 1234567);
  // Changing times needs write access on the handle, whatever the file's permissions are.
  EXPECT_EQ(SetFileTime(reader, nullptr, nullptr, &wanted), 0);
  EXPECT_EQ(LastErrorCode(), kErrorAccessDenied);
  ASSERT_NE(SetFileTime(writer, nullptr, nullptr, &wanted), 0);
  FILETIME created = {};
  FILETIME accessed = {};
  FILETIME written = {};
  // The time set through one handle must be visible through the other, because it belongs to the
  // file.
  ASSERT_NE(GetFileTime(reader, &created, &accessed, &written), 0);
  EXPECT_EQ(Ticks(written), Ticks(wanted));
  struct stat st {};
  ASSERT_EQ(stat(Host("drive_c/t.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
  // The other two times were not set by the test, so it just checks that they are filled in.
  EXPECT_NE(Ticks(created), 0u);
  EXPECT_NE(Ticks(accessed), 0u);
}

TEST_F(HandlesTest, DosDateTimeConversions) {
  struct Case {
    int64_t calendar;
    uint16_t date;
    uint16_t time;
  };
  // The date packs year - 1980, month and day from bits 9, 5 and 0; the time packs hour, minute
  // and half the seconds from bits 11, 5 and 0. So 1980-01-01 is (1 << 5) | 1 = 0x0021, and 59
  // seconds are stored as 29.
  const Case cases[] = {
      {315532800, 0x0021, 0x0000},                                          // 1980-01-01 00:00:00
      {951782399, (20 << 9) | (2 << 5) | 28, (23 << 11) | (59 << 5) | 29},  // 2000-02-28 23:59:59
      {951825600, (20 << 9) | (2 << 5) | 29, (12 << 11)},                   // 2000-02-29 12:00
      {4354819198, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},  // 2107-12-31
  };
  for (const Case& c : cases) {
    const FILETIME time = FromCalendar(c.calendar);
    uint16_t date = 0;
    uint16_t clock = 0;
    ASSERT_NE(FileTimeToDosDateTime(&time, &date, &clock), 0) << c.calendar;
    EXPECT_EQ(date, c.date) << c.calendar;
    EXPECT_EQ(clock, c.time) << c.calendar;
    FILETIME back = {};
    ASSERT_NE(DosDateTimeToFileTime(date, clock, &back), 0);
    // Seconds have a resolution of two, so an odd time comes back one lower: 951782399 returns as
    // 951782398.
    EXPECT_EQ(Ticks(back), Ticks(FromCalendar(c.calendar - c.calendar % 2)));
  }
  uint16_t date = 0;
  uint16_t clock = 0;
  // The first is one second before 1980 and the second is the start of 2108, where the seven bits
  // for the year run out at 1980 + 127 = 2107.
  for (const int64_t outside : {int64_t{315532799}, int64_t{4354819200}}) {
    const FILETIME time = FromCalendar(outside);
    EXPECT_EQ(FileTimeToDosDateTime(&time, &date, &clock), 0) << outside;
    EXPECT_EQ(LastErrorCode(), kErrorInvalidParameter);
  }
  struct Bad {
    uint16_t date;
    uint16_t time;
  };
  // In each row one field is out of range while the others are valid. The year is 1981, not a leap
  // year, so February 29 has to be refused too.
  const Bad bad[] = {
      {(1 << 9) | (13 << 5) | 1, 0},        // month 13
      {(1 << 9) | (0 << 5) | 1, 0},         // month 0
      {(1 << 9) | (2 << 5) | 29, 0},        // 1981-02-29
      {(1 << 9) | (4 << 5) | 31, 0},        // April 31
      {(1 << 9) | (1 << 5) | 0, 0},         // day 0
      {(1 << 9) | (1 << 5) | 1, 24 << 11},  // hour 24
      {(1 << 9) | (1 << 5) | 1, 60 << 5},   // minute 60
      {(1 << 9) | (1 << 5) | 1, 30},        // second 60
  };
  FILETIME out = {};
  for (const Bad& b : bad) {
    EXPECT_EQ(DosDateTimeToFileTime(b.date, b.time, &out), 0) << b.date << " " << b.time;
  }
}

TEST_F(HandlesTest, LocalFileTimesUseTheRulesOfTheirInstant) {
  // Central European time: one hour ahead of UTC, two from the last Sunday in March to the last
  // Sunday in October. Naming the rule makes the test independent of the machine's own zone.
  SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int64_t utc;
    int64_t offset;
  };
  const Case cases[] = {
      {1'700'000'000, 3600},  // November 2023: standard time
      {1'690'000'000, 7200},  // July 2023: daylight saving time
  };
  for (const Case& c : cases) {
    // The five extra steps must survive both conversions, which shows that the fraction of a
    // second is kept.
    const FILETIME utc = FromTicks(Ticks(FromCalendar(c.utc)) + 5);
    FILETIME local = {};
    ASSERT_NE(FileTimeToLocalFileTime(&utc, &local), 0);
    // Local time is UTC plus the offset in force at that instant, not at the moment of the call:
    // 3600 seconds for the November case add 36000000000 steps.
    EXPECT_EQ(Ticks(local), Ticks(utc) + static_cast<uint64_t>(c.offset) * 10000000);
    FILETIME back = {};
    ASSERT_NE(LocalFileTimeToFileTime(&local, &back), 0);
    EXPECT_EQ(Ticks(back), Ticks(utc));
  }
}

TEST_F(HandlesTest, DeleteFileCodes) {
  WriteFile("drive_c/gone.txt", "g");
  WriteFile("drive_c/ro.txt", "r");
  SetHostWritable("drive_c/ro.txt", false);
  WriteFile("drive_c/written.txt", "w");
  WriteFile("drive_c/read.txt", "r");
  MakeDir("drive_c/folder");
  const HFILE writer = Keep(_lopen(R"(c:\written.txt)", OF_WRITE));
  const HFILE reader = Keep(_lopen(R"(c:\read.txt)", OF_READ));
  ASSERT_NE(writer, HFILE_ERROR);
  ASSERT_NE(reader, HFILE_ERROR);
  struct Case {
    const char* path;
    uint32_t error;  // 0: deleted
  };
  // The order matters: the second row finds the file missing because the first deleted it under
  // another spelling. An open writer blocks the deletion, an open reader does not.
  const Case cases[] = {
      {R"(c:\GONE.txt)", 0},
      {R"(c:\gone.txt)", kErrorFileNotFound},
      {R"(c:\nowhere\gone.txt)", kErrorPathNotFound},
      {R"(c:\ro.txt)", kErrorAccessDenied},
      {R"(c:\folder)", kErrorAccessDenied},
      {R"(c:\written.txt)", kErrorSharingViolation},
      {R"(c:\read.txt)", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteFileA(c.path) != 0, c.error == 0) << c.path;
    // The last row succeeds right after a sharing violation and still expects 0, so a successful
    // delete has to reset the last error.
    EXPECT_EQ(LastErrorCode(), c.error) << c.path;
  }
  EXPECT_FALSE(Exists("drive_c/read.txt"));
  EXPECT_TRUE(Exists("drive_c/written.txt"));
}

TEST_F(HandlesTest, FlushNeedsWriteAccess) {
  WriteFile("drive_c/f.txt", "f");
  const HFILE writer = Keep(_lopen(R"(c:\f.txt)", OF_READWRITE));
  const HFILE reader = Keep(_lopen(R"(c:\f.txt)", OF_READ));
  // Nothing was written, so flushing succeeds with no data waiting; the access of the handle alone
  // makes the difference to the reader.
  EXPECT_NE(FlushFileBuffers(writer), 0);
  EXPECT_EQ(FlushFileBuffers(reader), 0);
  EXPECT_EQ(LastErrorCode(), kErrorAccessDenied);
}

TEST_F(HandlesTest, DiskFreeSpace) {
  uint32_t sectors = 0;
  uint32_t bytes = 0;
  uint32_t free_clusters = 0;
  uint32_t total = 0;
  // A root may come without its backslash or in upper case, and null stands for the drive of the
  // current directory, c:.
  for (const char* root : {R"(c:\)", "c:", static_cast<const char*>(nullptr), R"(D:\)"}) {
    ASSERT_NE(GetDiskFreeSpaceA(root, &sectors, &bytes, &free_clusters, &total), 0)
        << (root ? root : "NULL");
    EXPECT_EQ(bytes, 512u);
    // With sectors of 512 bytes, eight per cluster mean at least 4096 bytes.
    EXPECT_GE(sectors, 8u);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_clusters, total);
  }
  // A caller may leave out the results it does not need.
  EXPECT_NE(GetDiskFreeSpaceA(R"(c:\)", nullptr, nullptr, nullptr, nullptr), 0);
  struct Case {
    const char* root;
    uint32_t error;
  };
  // A missing folder, a server path and an unknown drive letter are told apart by their error
  // codes.
  const Case cases[] = {
      {R"(c:\nowhere\)", kErrorPathNotFound},
      {R"(\\server\share\)", kErrorInvalidName},
      {R"(q:\)", kErrorInvalidDrive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDiskFreeSpaceA(c.root, &sectors, &bytes, &free_clusters, &total), 0) << c.root;
    EXPECT_EQ(LastErrorCode(), c.error) << c.root;
  }
}

}  // namespace
}  // namespace nb::files
