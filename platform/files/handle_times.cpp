// File times on handles and their conversions: GetFileTime, SetFileTime, the local-time and
// DOS date/time conversions of FILETIME values.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/files/handles.h"
#include "platform/files/handles_internal.h"

namespace {

using nb::files::internal::FailWith;

// Converts FILETIME values to host times and back, and reads or sets the times of open handles.
// TicksOf and Split take a value apart into seconds since 1970 and leftover ticks; Join and
// FileTimeOf put one together, with Join refusing results outside the range. The two handle calls
// find their slot under the table lock and keep the lock across the host call, while the
// conversion calls touch no handle. Outputs are stored only after the checks have passed.
constexpr int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
// The largest tick count whose seconds still fit time_t comfortably (year 30827).
constexpr uint64_t kMaxTicks = 0x7FFF'FFFF'FFFF'FFFFull;

uint64_t TicksOf(const FILETIME& time) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(uint64_t ticks) {
  return FILETIME{static_cast<uint32_t>(ticks & 0xFFFFFFFFu), static_cast<uint32_t>(ticks >> 32)};
}

// Calendar seconds (since 1970) and the remaining ticks of a FILETIME.
struct SplitTime {
  int64_t seconds = 0;
  int64_t rest_ticks = 0;
};

// The rest counts forward from the whole second even before 1970, as tv_nsec requires: one tick
// before 1970 gives seconds -1 and rest 9,999,999.
SplitTime Split(uint64_t ticks) {
  const auto whole = static_cast<int64_t>(ticks / kTicksPerSecond);
  return SplitTime{whole - kSecondsFrom1601To1970, static_cast<int64_t>(ticks % kTicksPerSecond)};
}

// The FILETIME of calendar seconds and extra ticks; nullopt before 1601 or beyond the range.
std::optional<uint64_t> Join(int64_t seconds, int64_t rest_ticks) {
  const int64_t since_1601 = seconds + kSecondsFrom1601To1970;
  // Stopping one second short of the last whole second leaves room to add up to 9,999,999 ticks
  // without overflowing int64_t.
  if (since_1601 < 0 || since_1601 > static_cast<int64_t>(kMaxTicks / kTicksPerSecond) - 1)
    return std::nullopt;
  return static_cast<uint64_t>(since_1601 * kTicksPerSecond + rest_ticks);
}

std::optional<uint64_t> TicksOfTimespec(const struct statx_timestamp& at) {
  // Nanoseconds below a full tick are dropped: 1,234 ns becomes 12 ticks.
  return Join(at.tv_sec, at.tv_nsec / 100);
}

struct timespec TimespecOf(uint64_t ticks) {
  const SplitTime split = Split(ticks);
  struct timespec out {};
  out.tv_sec = static_cast<time_t>(split.seconds);
  out.tv_nsec = static_cast<long>(split.rest_ticks * 100);
  return out;
}

bool IsLeapYear(int year) {
  // The century rule matters within the DOS range: 2000 is a leap year, 2100 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be known to be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

extern "C" {

int32_t GetFileTime(HFILE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) {
  std::unique_lock<std::mutex> lock = nb::files::internal::LockHandles();
  nb::files::internal::HandleSlot* slot = nb::files::internal::FindHandle(file);
  if (slot == nullptr)
    return FailWith(nb::files::kErrorInvalidHandle, 0);
  struct statx st {};
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so no path is looked up
  // again.
  if (statx(slot->file->fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return FailWith(nb::files::kErrorIoDevice, 0);
  const std::optional<uint64_t> written = TicksOfTimespec(st.stx_mtime);
  const std::optional<uint64_t> accessed = TicksOfTimespec(st.stx_atime);
  // The returned mask says whether the file system supplied a birth time; without that bit the
  // field holds no usable value.
  const std::optional<uint64_t> born =
      (st.stx_mask & STATX_BTIME) != 0 ? TicksOfTimespec(st.stx_btime) : written;
  if (!written || !accessed || !born)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  if (creation != nullptr)
    *creation = FileTimeOf(*born);
  if (last_access != nullptr)
    *last_access = FileTimeOf(*accessed);
  if (last_write != nullptr)
    *last_write = FileTimeOf(*written);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

int32_t SetFileTime(HFILE file, const FILETIME* creation, const FILETIME* last_access,
                    const FILETIME* last_write) {
  std::unique_lock<std::mutex> lock = nb::files::internal::LockHandles();
  nb::files::internal::HandleSlot* slot = nb::files::internal::FindHandle(file);
  if (slot == nullptr)
    return FailWith(nb::files::kErrorInvalidHandle, 0);
  if ((slot->access & nb::files::internal::kHandleWrites) == 0)
    return FailWith(nb::files::kErrorAccessDenied, 0);
  struct timespec times[2] = {};
  // UTIME_OMIT tells futimens to leave that time alone, so a null pointer keeps the file's present
  // value. Slot 0 is the access time and slot 1 the write time, the order futimens fixes.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (last_access != nullptr)
    times[0] = TimespecOf(TicksOf(*last_access));
  if (last_write != nullptr)
    times[1] = TimespecOf(TicksOf(*last_write));
  if (futimens(slot->file->fd(), times) != 0) {
    return FailWith(errno == EPERM || errno == EACCES || errno == EROFS
                        ? nb::files::kErrorAccessDenied
                        : nb::files::kErrorIoDevice,
                    0);
  }
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

int32_t FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (utc == nullptr || local == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  const SplitTime split = Split(TicksOf(*utc));
  const auto seconds = static_cast<time_t>(split.seconds);
  struct tm broken {};
  if (localtime_r(&seconds, &broken) == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  // The offset is the one in force at the converted instant, daylight saving included. At one hour
  // east of UTC, tm_gmtoff is 3600 and the result grows by 36,000,000,000 ticks; the fraction of a
  // second passes through unchanged.
  const std::optional<uint64_t> ticks = Join(split.seconds + broken.tm_gmtoff, split.rest_ticks);
  if (!ticks)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  *local = FileTimeOf(*ticks);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

int32_t LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (local == nullptr || utc == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  const SplitTime split = Split(TicksOf(*local));
  const auto wall = static_cast<time_t>(split.seconds);
  struct tm broken {};
  // gmtime_r serves only to split the wall-clock count into calendar fields without applying a
  // zone; mktime below then reads those fields as local time.
  if (gmtime_r(&wall, &broken) == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  // gmtime_r left this at 0, which would claim standard time and shift summer times; -1 lets
  // mktime work it out from the zone rules.
  broken.tm_isdst = -1;
  // A result of -1 is also the valid second before 1970, so errno is cleared first to tell that
  // apart from a failure.
  errno = 0;
  const time_t seconds = mktime(&broken);
  if (seconds == static_cast<time_t>(-1) && errno != 0)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  const std::optional<uint64_t> ticks = Join(seconds, split.rest_ticks);
  if (!ticks)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  *utc = FileTimeOf(*ticks);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

int32_t FileTimeToDosDateTime(const FILETIME* file_time, uint16_t* dos_date, uint16_t* dos_time) {
  if (file_time == nullptr || dos_date == nullptr || dos_time == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  const auto seconds = static_cast<time_t>(Split(TicksOf(*file_time)).seconds);
  struct tm broken {};
  if (gmtime_r(&seconds, &broken) == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  const int year = broken.tm_year + 1900;
  // The year has seven bits, 0 to 127 from 1980. 2000-02-29 13:45:31 packs to date 0x285D and time
  // 0x6DAF; the odd second is lost, because seconds are stored halved.
  if (year < 1980 || year > 2107)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  *dos_date =
      static_cast<uint16_t>(((year - 1980) << 9) | ((broken.tm_mon + 1) << 5) | broken.tm_mday);
  *dos_time =
      static_cast<uint16_t>((broken.tm_hour << 11) | (broken.tm_min << 5) | (broken.tm_sec / 2));
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

int32_t DosDateTimeToFileTime(uint16_t dos_date, uint16_t dos_time, FILETIME* file_time) {
  if (file_time == nullptr)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  const int year = 1980 + (dos_date >> 9);
  const int month = (dos_date >> 5) & 0x0F;
  const int day = dos_date & 0x1F;
  const int hour = dos_time >> 11;
  const int minute = (dos_time >> 5) & 0x3F;
  const int second = (dos_time & 0x1F) * 2;
  // timegm would quietly normalize bad fields, turning 30 February into a day in March, so they
  // are refused first. The month test must precede DaysInMonth. Five bits of seconds can reach 62
  // after doubling, hence the limit of 58.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 58) {
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  }
  struct tm broken {};
  broken.tm_year = year - 1900;
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  broken.tm_min = minute;
  broken.tm_sec = second;
  const std::optional<uint64_t> ticks = Join(timegm(&broken), 0);
  if (!ticks)
    return FailWith(nb::files::kErrorInvalidParameter, 0);
  *file_time = FileTimeOf(*ticks);
  nb::files::SetLastErrorCode(nb::files::kErrorSuccess);
  return 1;
}

}  // extern "C"
