// File stamps and the settled-stamp rule (file_stamp.h).
#include "platform/base/file_stamp.h"

#include <algorithm>
#include <cstdint>

namespace nb {
namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
// File systems that keep whole seconds only: two, for those that count in steps of two.
constexpr int64_t kWholeSecondsGranularity = 2 * kNanosPerSecond;

int64_t Nanos(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

// The coarse clock's tick, at least one millisecond.
int64_t ClockTick() {
  static const int64_t tick = [] {
    timespec resolution{};
    if (clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0)
      return int64_t{10000000};
    return std::max<int64_t>(Nanos(resolution), 1000000);
  }();
  return tick;
}

// The step a time is kept in, as far as the time shows it: 10^k for k trailing decimal zeros of
// its nanoseconds, whole seconds (as two) when it has none.
int64_t GranularityShownBy(const timespec& t) {
  if (t.tv_nsec == 0)
    return kWholeSecondsGranularity;
  int64_t step = 1;
  for (long n = t.tv_nsec; n % 10 == 0; n /= 10)
    step *= 10;
  return step;
}

bool TimeSettled(const timespec& stamp, int64_t now) {
  const int64_t window = std::max(ClockTick(), GranularityShownBy(stamp));
  return now > Nanos(stamp) + window;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         Nanos(modified) == Nanos(other.modified) && Nanos(changed) == Nanos(other.changed);
}

FileStamp StampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool IsSettled(const struct stat& st, const timespec& clock_before_stat) {
  const int64_t now = Nanos(clock_before_stat);
  return TimeSettled(st.st_mtim, now) && TimeSettled(st.st_ctim, now);
}

}  // namespace nb
