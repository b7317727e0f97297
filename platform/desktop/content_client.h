// A process's side of windows' contents (protocol.h, 0x0A00): publishing what its windows show,
// reading any window's, and setting a window's text in its owner's process.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/result.h"
#include "platform/desktop/protocol.h"

namespace nb::desktop {

// The content cut to the protocol's bounds: items and drawing lines beyond the counts or the
// total dropped, each line shortened; truncated set when anything was cut.
WindowContent ClipContent(WindowContent content);

// Publishes the content of a window of this process, clipped, on the process's connection.
// Errors: the desktop's (1400 no such window, 5 not this process's window), kErrNotConnected.
[[nodiscard]] Status PublishContent(const WindowContent& content);

// The content of any window of the desktop (has_content false when none was published).
[[nodiscard]] Result<ContentReply> ReadContent(uint32_t hwnd);

// Sets hwnd's text in its owner's process, as automation does (kPostText).
[[nodiscard]] Status PostText(uint32_t hwnd, std::string_view text);

}  // namespace nb::desktop
