// Small text and file helpers used all over the program: the directory and file tests, the cut
// at a NUL, two-character placeholders ("%1", "%I", ...) and the unexpected-error box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nb::config {

// True only for a drive path naming an existing directory; codes 53 and 76 and a drive letter
// the world does not map (68) give false quietly, other failures are shown with
// ShowUnexpectedError.
bool IsDirectory(std::string_view location);

// True for an existing file that is not a directory; 53 and an unmapped drive letter (68) give
// false quietly, any other failure (76 included) is shown with ShowUnexpectedError.
bool FileExists(std::string_view path);

// The part of text before its first NUL; empty when it holds none.
std::string TextBeforeNul(std::string_view text);

// Every occurrence of the two-character token (letters without regard to case) replaced by value;
// value itself is never searched again.
std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value);

// ReplaceToken(text, "%1", value).
std::string FillPlaceholder(std::string_view text, std::string_view value);

// The box "Unexpected error: <description>\n(code = <code>)", OK, exclamation icon, titled
// "Veltrex Duvivez"; returns when it is closed.
void ShowUnexpectedError(int16_t code, std::string_view description);

// The title of every message box of the program.
inline constexpr std::string_view kProgramTitle = "Veltrex Duvivez";

}  // namespace nb::config
