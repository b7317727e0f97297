// The commands the Maker's client side sends its server (nbserver) as DDE executes on the
// server's conversation "NBMaker|Status", with what the server does for each. The server
// acknowledges a command it carried out and refuses one it does not know or cannot carry out.
//
//   [Settings(0)]              take up the nbmaker.ini values now (before a run's JobNotify link)
//   [Settings(1)]              show the option dialog; acknowledged once it is shown, without
//                              waiting for it to close
//   [ConvertFailed(document)]  nbpscvrt could not read the PostScript file named document (its
//                              file name): the server fails the job it would have made of it as
//                              it fails a print job, with the output name from OutputFile, a
//                              job number, the log record and the [JobStart] and [JobFail]
//                              notices. The name holds no ")" or control character (nbpscvrt
//                              drops them).
#pragma once

#include <string>
#include <string_view>

namespace nb::maker {

inline constexpr std::string_view kServerService = "NBMaker";
inline constexpr std::string_view kServerTopic = "Status";

inline constexpr std::string_view kTakeUpSettingsCommand = "[Settings(0)]";
inline constexpr std::string_view kShowOptionDialogCommand = "[Settings(1)]";

// Tenths of a second the client waits for the server's answer to a command.
inline constexpr int kCommandTimeoutTenths = 100;

// "[ConvertFailed(document)]" with ")" and control characters dropped from the name.
inline std::string ConvertFailedCommand(std::string_view document) {
  std::string command = "[ConvertFailed(";
  for (const char c : document) {
    if (c != ')' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      command += c;
    }
  }
  return command + ")]";
}

}  // namespace nb::maker
