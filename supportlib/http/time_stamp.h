// The streams' file time stamp: an unsigned 32-bit count of seconds, the C calendar time plus
// 2082758400 (so that the count starts in 1904), and its conversions to and from the file
// system's DOS date and time fields through broken-down local time.
#pragma once

#include <cstdint>
#include <optional>

namespace nb::supportlib {

using TimeStamp = uint32_t;

// Added to the calendar time; also the empty stamp (calendar time 0). Stamps below it cannot
// be converted back.
inline constexpr TimeStamp kTimeStampShift = 2082758400u;
inline constexpr TimeStamp kEmptyTimeStamp = kTimeStampShift;

// DOS date and time fields: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2.
struct DosDateTime {
  uint16_t date = 0;
  uint16_t time = 0;
};

// The current time as a stamp; the empty stamp when the clock lies outside what a stamp holds.
TimeStamp CurrentTimeStamp();

// The stamp of local DOS fields: seconds 2 x the 5-bit field, minutes, hours, day, month - 1,
// year since 1900 = field + 80, daylight saving left to mktime (tm_isdst -1). nullopt when
// mktime fails or the calendar time does not fit a stamp (after early 2040).
std::optional<TimeStamp> TimeStampFromDosDateTime(DosDateTime fields);

// The local DOS fields of a stamp (stamp - 2082758400 as broken-down local time: year - 80,
// month + 1, day, hour, minute, seconds / 2). nullopt for stamps below the empty stamp and for
// local times outside 1980-2107, which the fields cannot hold.
std::optional<DosDateTime> DosDateTimeFromTimeStamp(TimeStamp stamp);

}  // namespace nb::supportlib
