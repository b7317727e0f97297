// The directory and file tests, the cut at a NUL, placeholder replacement and the
// unexpected-error box.
#include "app/config/text_helpers.h"

#include <string>

#include "app/config/locations.h"
#include "platform/base/ansi.h"
#include "platform/base/rt_error.h"
#include "platform/files/files.h"
#include "platform/forms/message_box.h"

namespace nb::config {
namespace {

// A drive letter the world does not map (a settings file from another machine) names a
// missing path, not a failure: the quiet checks must let an unattended start go on.
bool IsUnmappedDrive(int code) {
  return code == kErrDeviceUnavailable;
}

}  // namespace

bool IsDirectory(std::string_view location) {
  // Only drive paths can be directories; HTTP and unusable locations never touch the disk.
  if (LocationScheme(location).size() != 1)
    return false;
  const Result<uint32_t> attributes = files::GetAttributes(location);
  if (attributes.ok())
    return (*attributes & files::kAttrDirectory) != 0;
  const int code = attributes.code();
  if (code == kErrFileNotFound || code == kErrPathNotFound || IsUnmappedDrive(code))
    return false;
  ShowUnexpectedError(static_cast<int16_t>(code), attributes.error().description);
  return false;
}

bool FileExists(std::string_view path) {
  const Result<uint32_t> attributes = files::GetAttributes(path);
  if (attributes.ok())
    return (*attributes & files::kAttrDirectory) == 0;
  const int code = attributes.code();
  if (code == kErrFileNotFound || IsUnmappedDrive(code))
    return false;
  // A missing folder on the way (76) is unexpected here and shown like any other failure.
  ShowUnexpectedError(static_cast<int16_t>(code), attributes.error().description);
  return false;
}

std::string TextBeforeNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos)
    return "";
  return std::string(text.substr(0, nul));
}

std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value) {
  if (token.empty())
    return std::string(text);
  std::string result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t found = FindNoCase(text, token, start);
    if (found == std::string_view::npos)
      break;
    result.append(text.substr(start, found - start));
    result.append(value);
    start = found + token.size();
  }
  if (start < text.size())
    result.append(text.substr(start));
  return result;
}

std::string FillPlaceholder(std::string_view text, std::string_view value) {
  return ReplaceToken(text, "%1", value);
}

void ShowUnexpectedError(int16_t code, std::string_view description) {
  std::string text = "Unexpected error: ";
  text += description;
  text += '\n';
  text += "(code = ";
  text += std::to_string(code);
  text += ")";
  (void)forms::CurrentMessageBoxes().Show(text, forms::kMbOkOnly | forms::kMbExclamation,
                                          kProgramTitle);
}

}  // namespace nb::config
