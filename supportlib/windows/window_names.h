// Reading windows the way the window exports compare them: class names and captions into
// 128-byte buffers (at most 127 characters), empty when the window cannot be read, compared
// exactly and case-sensitively; top-level windows found by an exact class name.
#pragma once

#include <cstddef>

#include "platform/win32/win32.h"

namespace nb::supportlib {

inline constexpr std::size_t kWindowNameBufferSize = 128;

using WindowNameBuffer = char[kWindowNameBufferSize];

// The window's class name; empty when it cannot be read.
void ReadClassName(HWND window, WindowNameBuffer& name);
// The window's caption, cut to 127 characters; empty when it cannot be read.
void ReadCaption(HWND window, WindowNameBuffer& caption);

bool HasClass(HWND window, const char* class_name);

// The first top-level window in z-order whose class name is exactly class_name and, when title
// is not NULL, whose caption is exactly title; NULL when there is none. The platform's
// FindWindowA ignores case in class names; the exports compare them exactly.
HWND FindTopLevelWindow(const char* class_name, const char* title);

// The frame window of the "frm" application (any title), or NULL.
HWND FindQuillFrame();

}  // namespace nb::supportlib
