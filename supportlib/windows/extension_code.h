// The 32-bit code of a document type's extension, by which every window export of the library
// decides whether a document type concerns it, and the four codes the library knows.
#pragma once

#include <cstdint>

namespace nb::supportlib {

// Codes are compared as whole values: only the lower-case extensions themselves match.
inline constexpr int32_t kExtensionQxd = 0x717864;  // "qxd": the filter clicks button 2
inline constexpr int32_t kExtensionSam = 0x73616D;  // "sam": the filter clicks button 1
inline constexpr int32_t kExtensionFrm = 0x66726D;  // "frm": dialogs kept, stuck documents
inline constexpr int32_t kExtensionPm5 = 0x706D35;  // "pm5": dialogs kept

// Starts with 0 and, for each character in order, shifts left by 8 bits and ORs in the
// character's byte widened as a signed byte (a byte above 127 sets every higher bit). An empty
// string, and NULL, give 0.
int32_t PackExtension(const char* extension);

}  // namespace nb::supportlib
