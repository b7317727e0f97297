// Finding the version resource of a PE file (32-bit PE32 and 64-bit PE32+ images): DOS header,
// PE header, the resource data directory, the section table, then the resource directory's
// RT_VERSION type, its first name or ID and that name's first language.
// 16-bit (NE) files have no version resource here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::version {

constexpr uint32_t kRtVersion = 16;

// Reads bytes of an image at given offsets; implemented over memory and over an open file.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual uint64_t size() const = 0;
  // Exactly count bytes at offset into out; false when they are not all there or cannot be read.
  virtual bool ReadAt(uint64_t offset, void* out, std::size_t count) const = 0;
};

// The VS_VERSIONINFO bytes (exactly its root's length) of a PE image, checked with
// ValidateVersionInfo. Errors carry number 5 and say what is wrong: not a PE file, no resource
// directory, no version resource, or where the file is damaged. Never reads outside the image.
Result<std::string> ReadVersionResource(const ImageSource& image);
Result<std::string> ReadVersionResource(std::string_view image);

// The same for a file named by a drive path (looked up case-insensitively through the world).
// 53 when the file is missing, 76 when a folder on the way is, 75 when it is no regular file,
// 57 when it cannot be read.
Result<std::string> ReadVersionResourceFile(std::string_view drive_path);

}  // namespace nb::version
