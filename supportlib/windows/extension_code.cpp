// PackExtension: an extension string folded into the 32-bit code the window exports compare.
#include "supportlib/windows/extension_code.h"

namespace nb::supportlib {

int32_t PackExtension(const char* extension) {
  if (extension == nullptr)
    return 0;
  uint32_t code = 0;
  for (const char* next = extension; *next != '\0'; ++next) {
    const int32_t widened = static_cast<signed char>(*next);
    code = (code << 8) | static_cast<uint32_t>(widened);
  }
  return static_cast<int32_t>(code);
}

}  // namespace nb::supportlib
