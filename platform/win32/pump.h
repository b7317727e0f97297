// The message pump's C++ side, for the platform components built on win32 (DDE, message boxes,
// the forms runtime): handlers for desktop events of other subjects, nested modal loops, and the
// desktop connection the window API uses.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/result.h"
#include "platform/desktop/client.h"
#include "platform/desktop/wire.h"

namespace nb::win32 {

// Events of types first..last (one subject's event range, e.g. DDE's 0x0880-0x08FF) are handed
// to handler by the pump, in arrival order, whenever the process pumps messages (GetMessageA,
// PeekMessageA, PumpUntil) or a window call that changes focus or windows returns. A handler
// takes its events before the window API's own handling. One handler per range; a new one
// replaces the old; an empty handler removes it.
using DesktopEventHandler = std::function<void(const desktop::Frame& event)>;
void SetDesktopEventHandler(uint16_t first_type, uint16_t last_type, DesktopEventHandler handler);

// A nested modal loop: gets and dispatches messages (posted, sent, keys, timers, desktop events)
// until done() is true after a dispatch, WM_QUIT arrives (it is put back for the outer loop and
// the result is false) or the deadline passes (false). True once done() held.
bool PumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline =
                                                      std::chrono::steady_clock::time_point::max());

// Waits, as GetMessageA does, until there is something to do: a queued message, a desktop event
// (handled before returning), a due timer, or one of the extra descriptors ready (their revents
// are filled in) - at most until deadline. Reports the process idle while it waits with nothing
// queued, so a loop that also watches descriptors of its own (standard input, sockets) is idle
// for the desktop exactly when GetMessageA would be. False when the deadline passed with nothing.
bool WaitForInput(std::vector<pollfd>& extra, std::chrono::steady_clock::time_point deadline =
                                                  std::chrono::steady_clock::time_point::max());

// A descriptor that becomes readable when the session ends (the application's SIGTERM watch;
// -1: none). While a nested loop waits in GetMessageA (a message box, a modal wait), its becoming
// readable ends the loops as WM_QUIT does, once; the descriptor itself is left for its owner to
// read.
void SetEndOfSessionDescriptor(int fd);

// The connection the window API uses (opened on first use); error when there is no desktop.
Result<desktop::Connection*> Desktop();

// Forgets every window, class, hook and timer of this process and closes the connection (tests).
void ResetProcessState();

}  // namespace nb::win32
