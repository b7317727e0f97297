// deskctl's shared parts: exit statuses, the command line of a verb, handles and text as deskctl
// prints and reads them, and the desktop calls the verbs make.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/desktop/client.h"
#include "platform/desktop/protocol.h"

namespace deskctl {

enum Exit : int {
  kExitOk = 0,
  kExitNotFound = 1,  // not found, timed out, or no desktop to ask
  kExitUsage = 2,
};

// A verb's arguments: positional words and --name VALUE options (each option takes a value
// unless it is listed as a flag).
struct Args {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> flags;

  std::optional<std::string> Option(std::string_view name) const;
  bool Flag(std::string_view name) const;
};
// Splits argv from `first` on; nullopt (after a message) for an unknown option or one without
// its value.
std::optional<Args> ParseArgs(int argc, char** argv, int first,
                              const std::vector<std::string>& value_options,
                              const std::vector<std::string>& flag_options);

// Prints "deskctl: " and the message on standard error; returns the status.
int Fail(int status, const std::string& message);

// Handles: printed as 0x and eight upper-case hex digits ("0x0001002A"); read as 0x-hex (any
// case) or decimal. 0 is no handle.
std::string FormatHandle(uint32_t hwnd);
std::optional<uint32_t> ParseHandle(std::string_view text);

// A time-out in seconds (digits with an optional fraction), at most a day.
std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text);

// Text on one line: control characters as \n \r \t or \xNN; with quoted, also " and \ escaped.
std::string Escape(std::string_view text, bool quoted);

// A button caption as compared by click and answer: without "&" (a doubled "&&" stands for one),
// lower case.
std::string ButtonKey(std::string_view caption);

// ---- the desktop ----
// The process's desktop connection; nullptr after a message when there is none.
nb::desktop::Connection* Desktop();

std::optional<nb::desktop::WindowInfo> WindowInfo(uint32_t hwnd);
// Children of parent in order (0: the top-level windows, topmost first).
std::vector<uint32_t> Children(uint32_t parent);
bool Post(uint32_t hwnd, uint32_t message, uint64_t wparam, int64_t lparam);

// Polls find() every few milliseconds until it gives a handle or the time is up (a time of 0
// looks once): the handle, 0 when the time is up, or an error (2250, "the desktop went away") as
// soon as the desktop connection breaks.
nb::Result<uint32_t> PollFor(const std::function<uint32_t()>& find,
                             std::chrono::milliseconds limit);

// ---- verbs ----
int List(const Args& args);
int Wait(const Args& args);
int Text(const Args& args);
int Click(const Args& args);
int Answer(const Args& args);
int Keys(const Args& args);
int KeyDown(const Args& args);
int KeyUp(const Args& args);
int Dde(const Args& args);
int Execute(const Args& args);
int Serve(const Args& args);
int Tree(const Args& args);
int SetText(const Args& args);
int Select(const Args& args);
int Check(const Args& args);
int Menu(const Args& args);

}  // namespace deskctl
