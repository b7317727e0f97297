// The message loop with line input for DDE servers driven from standard input.
#include "platform/dde/serve_loop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/rt_error.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace nb::dde {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxLine = 1024 * 1024;

enum class Woken { kReadable, kLimit, kQuit };

// Dispatches what is queued; false when a WM_QUIT came (it is posted again for the caller).
bool DispatchQueued() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

// One wait on fd and the desktop together: the process is idle while both are quiet, and a
// line is read as soon as it comes.
Woken PumpUntil(int fd, Clock::time_point deadline) {
  for (;;) {
    if (!DispatchQueued())
      return Woken::kQuit;
    std::vector<pollfd> watched{pollfd{fd, POLLIN, 0}};
    const bool woken = win32::WaitForInput(watched, deadline);
    // Data, end of input or an error: read() tells which.
    if (watched[0].revents != 0)
      return Woken::kReadable;
    if (!woken)
      return Woken::kLimit;
  }
}

}  // namespace

bool PumpUntilReadable(int fd, std::chrono::milliseconds limit) {
  return PumpUntil(fd, Clock::now() + limit) == Woken::kReadable;
}

Status ServeLines(int fd, const std::function<bool(std::string_view line)>& on_line) {
  std::string pending;
  for (;;) {
    if (PumpUntil(fd, Clock::time_point::max()) == Woken::kQuit)
      return Ok();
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
