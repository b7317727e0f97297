// Reading and writing the Maker's settings in nbmaker.ini.
#include "maker/nbserver/maker_settings.h"

#include <cctype>
#include <vector>

#include "platform/profile/profile.h"

namespace nb::maker {
namespace {

// Moves the Maker's settings between nbmaker.ini and a MakerSettings through the Windows profile
// calls, keeping nothing between calls. ReadMakerSettings takes strings through ReadText and flags
// as integers, and leaves the Security value as text. ParseSecurity turns that text into bits in a
// separate step, so a bad value can be told from zero. ParseSecurity and IsHttpUrl share one
// prefix test that ignores case.
constexpr uint32_t kValueRoom = 1024;

std::string ReadText(const char* section, const char* key, const char* fallback) {
  std::vector<char> buffer(kValueRoom);
  // The length leaves out the ending NUL; a value longer than 1023 characters comes back cut
  // short, with no error.
  const uint32_t length =
      GetPrivateProfileStringA(section, key, fallback, buffer.data(), kValueRoom, kMakerIni);
  return std::string(buffer.data(), length);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char, which bytes from 0x80 up
    // can be.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace

MakerSettings ReadMakerSettings() {
  MakerSettings settings;
  settings.auto_make = GetPrivateProfileIntA(kSettingsSection, "AutoMake", 0, kMakerIni) != 0;
  settings.output_dir = ReadText(kSettingsSection, "OutputDir", "");
  settings.output_file = ReadText(kSettingsSection, "OutputFile", "");
  settings.security_text = ReadText(kDeviceSection, "Security", "0x0000");
  settings.document_password = ReadText(kDeviceSection, "DocumentPassword", "");
  settings.authorization = ReadText(kDeviceSection, "Authorization", "");
  settings.postscript = GetPrivateProfileIntA(kDeviceSection, "PostScript", 0, kMakerIni) != 0;
  return settings;
}

Status WriteMakerOptions(const MakerSettings& settings) {
  // The chain stops at the first failed write, so after an error AutoMake may already be new while
  // the other two are still old.
  const bool written = WritePrivateProfileStringA(kSettingsSection, "AutoMake",
                                                  settings.auto_make ? "1" : "0", kMakerIni) != 0 &&
                       WritePrivateProfileStringA(kSettingsSection, "OutputDir",
                                                  settings.output_dir.c_str(), kMakerIni) != 0 &&
                       WritePrivateProfileStringA(kDeviceSection, "PostScript",
                                                  settings.postscript ? "1" : "0", kMakerIni) != 0;
  if (!written)
    return RtError{kErrPathFileAccess, "cannot write nbmaker.ini"};
  return Ok();
}

std::optional<uint16_t> ParseSecurity(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  if (!StartsWithNoCase(text, "0x"))
    return std::nullopt;
  text.remove_prefix(2);
  // Four digits at most, so value cannot overflow 16 bits.
  if (text.empty() || text.size() > 4)
    return std::nullopt;
  uint16_t value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return std::nullopt;
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    // For "0x1c" value goes 1, then 1 * 16 + 12 = 28.
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

bool IsHttpUrl(std::string_view location) {
  return StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://");
}

}  // namespace nb::maker
