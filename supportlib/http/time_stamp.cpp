// Time stamps and their DOS date/time conversions through broken-down local time.
#include "supportlib/http/time_stamp.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace nb::supportlib {
namespace {

// 4294967295 - 2082758400 = 2212208895, the last calendar second whose shifted value still fits 32
// bits.
constexpr int64_t kLargestCalendarTime = int64_t{UINT32_MAX} - kTimeStampShift;

// Checks the range in 64 bits before narrowing, since a larger sum would wrap to a small stamp.
// Calendar time 0 passes and equals the empty stamp.
std::optional<TimeStamp> StampOfCalendarTime(int64_t seconds) {
  if (seconds < 0 || seconds > kLargestCalendarTime)
    return std::nullopt;
  return static_cast<TimeStamp>(seconds + kTimeStampShift);
}

}  // namespace

TimeStamp CurrentTimeStamp() {
  return StampOfCalendarTime(static_cast<int64_t>(time(nullptr))).value_or(kEmptyTimeStamp);
}

std::optional<TimeStamp> TimeStampFromDosDateTime(DosDateTime fields) {
  struct tm local {};
  // The fields are masked, not validated; mktime normalises what is out of range. A seconds field
  // of 31 gives 62, which carries into the next minute.
  local.tm_sec = 2 * (fields.time & 0x1F);
  local.tm_min = (fields.time >> 5) & 0x3F;
  local.tm_hour = fields.time >> 11;
  local.tm_mday = fields.date & 0x1F;
  local.tm_mon = ((fields.date >> 5) & 0x0F) - 1;
  local.tm_year = (fields.date >> 9) + 80;
  local.tm_isdst = -1;
  errno = 0;
  const time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1) && errno != 0)
    return std::nullopt;
  return StampOfCalendarTime(static_cast<int64_t>(seconds));
}

std::optional<DosDateTime> DosDateTimeFromTimeStamp(TimeStamp stamp) {
  // Keeps the unsigned subtraction below from wrapping.
  if (stamp < kEmptyTimeStamp)
    return std::nullopt;
  const auto seconds = static_cast<time_t>(stamp - kTimeStampShift);
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr)
    return std::nullopt;
  const int year_field = local.tm_year - 80;
  if (year_field < 0 || year_field > 127)
    return std::nullopt;
  DosDateTime fields;
  // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F; 13:45:31 gives 13 << 11 | 45 << 5 | 15 =
  // 0x6DAF, which reads back as 13:45:30.
  fields.date =
      static_cast<uint16_t>((year_field << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  fields.time =
      static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return fields;
}

}  // namespace nb::supportlib
