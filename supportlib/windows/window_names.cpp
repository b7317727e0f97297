// Class names and captions read into fixed buffers and compared exactly, for the window exports.
#include "supportlib/windows/window_names.h"

#include <cstring>

namespace nb::supportlib {
namespace {

constexpr int kBufferSize = static_cast<int>(kWindowNameBufferSize);

// The platform's calls report the length copied and 0 on failure; what a failed call left in
// the buffer does not count.
void KeepOnlyWhatWasRead(int length, WindowNameBuffer& buffer) {
  if (length <= 0 || length >= kBufferSize) {
    buffer[0] = '\0';
    return;
  }
  buffer[length] = '\0';
}

constexpr const char* kQuillFrameClass = "QuillFamily5.0MdiFrame";

}  // namespace

void ReadClassName(HWND window, WindowNameBuffer& name) {
  name[0] = '\0';
  KeepOnlyWhatWasRead(GetClassNameA(window, name, kBufferSize), name);
}

void ReadCaption(HWND window, WindowNameBuffer& caption) {
  caption[0] = '\0';
  KeepOnlyWhatWasRead(GetWindowTextA(window, caption, kBufferSize), caption);
}

bool HasClass(HWND window, const char* class_name) {
  WindowNameBuffer name;
  ReadClassName(window, name);
  return std::strcmp(name, class_name) == 0;
}

HWND FindTopLevelWindow(const char* class_name, const char* title) {
  // FindWindowExA narrows the search (class case ignored, caption exact); each candidate's own
  // class name then decides exactly.
  for (HWND candidate = FindWindowExA(nullptr, nullptr, class_name, title); candidate != nullptr;
       candidate = FindWindowExA(nullptr, candidate, class_name, title)) {
    if (HasClass(candidate, class_name))
      return candidate;
  }
  return nullptr;
}

HWND FindQuillFrame() {
  return FindTopLevelWindow(kQuillFrameClass, nullptr);
}

}  // namespace nb::supportlib
