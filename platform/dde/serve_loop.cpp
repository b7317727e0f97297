// The message loop with line input for DDE servers driven from standard input.
#include "platform/dde/serve_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/rt_error.h"
#include "platform/win32/pump.h"

namespace nb::dde {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxLine = 1024 * 1024;

enum class Woken { kReadable, kLimit, kQuit };

bool Readable(int fd) {
  pollfd wait_for{fd, POLLIN, 0};
  return poll(&wait_for, 1, 0) > 0;  // data, end of input or an error: read() tells which
}

Woken PumpUntil(int fd, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  const auto readable = [fd] { return Readable(fd); };
  for (;;) {
    if (Readable(fd))
      return Woken::kReadable;
    const Clock::time_point now = Clock::now();
    if (now >= deadline)
      return Woken::kLimit;
    const Clock::time_point slice_end = std::min(deadline, now + kServeSlice);
    if (!win32::PumpUntil(readable, slice_end) && Clock::now() < slice_end)
      return Woken::kQuit;
  }
}

}  // namespace

bool PumpUntilReadable(int fd, std::chrono::milliseconds limit) {
  return PumpUntil(fd, limit) == Woken::kReadable;
}

Status ServeLines(int fd, const std::function<bool(std::string_view line)>& on_line) {
  std::string pending;
  for (;;) {
    const Woken woken = PumpUntil(fd, std::chrono::hours(1));
    if (woken == Woken::kQuit)
      return Ok();
    if (woken == Woken::kLimit)
      continue;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
      continue;
    if (n < 0)
      return RtError{kErrDeviceIo, std::string("reading input: ") + std::strerror(errno)};
    if (n == 0) {
      if (!pending.empty())
        (void)on_line(pending);
      return Ok();
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', start)) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      start = end + 1;
      if (!on_line(line))
        return Ok();
    }
    pending.erase(0, start);
    if (pending.size() > kMaxLine) {
      // No end of line in sight: what came so far is a line, so memory stays bounded.
      if (!on_line(pending))
        return Ok();
      pending.clear();
    }
  }
}

std::optional<std::pair<std::string, std::string>> SplitItemValue(std::string_view line) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start]))
    ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end]))
    ++end;
  if (end == start)
    return std::nullopt;
  std::string item(line.substr(start, end - start));
  std::string value(end < line.size() ? line.substr(end + 1) : std::string_view());
  return std::make_pair(std::move(item), std::move(value));
}

}  // namespace nb::dde
