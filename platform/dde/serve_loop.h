// A message loop that also reads lines from a file descriptor, for DDE servers driven from
// standard input (deskctl serve, test servers): the process's messages, timers and DDE keep
// being handled while it waits for the next line.
//
// It waits on the descriptor and the desktop at once (win32::WaitForInput): a line is handled as
// soon as it arrives, and the process reports itself idle once per wait while both are quiet
// (a WaitUntilIdle on it is answered).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/result.h"

namespace nb::dde {

// Dispatches messages until fd has something to read (true), the limit passes or a WM_QUIT
// arrives (false; the quit stays posted).
bool PumpUntilReadable(int fd, std::chrono::milliseconds limit);

// Calls on_line for each line read from fd (without its LF, or CR LF) while the message loop
// runs, until the end of input, on_line returning false, or a WM_QUIT. An unfinished last line
// is passed on at the end of input, and a line longer than 1 MiB in pieces. Error when reading
// fails.
Status ServeLines(int fd, const std::function<bool(std::string_view line)>& on_line);

// "ITEM VALUE": the item up to the first blank, the value after it (possibly empty). Nothing for
// a line without an item.
std::optional<std::pair<std::string, std::string>> SplitItemValue(std::string_view line);

}  // namespace nb::dde
