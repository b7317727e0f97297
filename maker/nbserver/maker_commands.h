// What clients say to the Maker's server, nbserver: its DDE names and the execute commands of
// its Status topic. Shared by the server, the client library (wyclient) and the PostScript
// converter (nbpscvrt).
//
// Service "NBMaker", topic "Status":
// - Item "JobNotify" (advise it, automatic): one value per job event, a line
//     "<tag> <output>,<document>,<pages>,<job number>"
//   tag "[JobStart]" when a job begins, then exactly one of "[JobPass]", "[JobFail]" or
//   "[JobAbort]" with the same output and job number. <output> is the full drive path of the
//   .vx document, or its URL when the output folder is an http URL; <document> is the print
//   job's document name with "," made ";" (so the line keeps its four fields); <pages> the page
//   count of the job; the job number counts 1 to 32767 across restarts, then starts at 1 again.
// - Execute "[Settings(0)]": the server reads nbmaker.ini again now (MakerSettings(0)). It
//   re-reads it before every job anyway; the command is acknowledged once the read is done.
// - Execute "[Settings(1)]": the server shows its option dialog (MakerSettings(1)).
//   Acknowledged at once, the dialog opens right after, so a client does not wait for the user;
//   refused while the dialog is already open.
// - Execute "[ConvertFailed(document)]": nbpscvrt could not read the PostScript file named
//   document (its file name); the server fails the job it would have made of it as it fails a
//   damaged print job: the output name from the settings, a job number, the log record, and the
//   [JobStart] and [JobFail] notices. The name holds no ")" or control character.
// Commands are compared ignoring case and blanks around them; anything else is refused.
#pragma once

#include <string>
#include <string_view>

namespace nb::maker {

inline constexpr std::string_view kServiceName = "NBMaker";
inline constexpr std::string_view kStatusTopic = "Status";
inline constexpr std::string_view kJobNotifyItem = "JobNotify";

inline constexpr std::string_view kSettingsCommand = "[Settings(0)]";
inline constexpr std::string_view kOptionsCommand = "[Settings(1)]";
inline constexpr std::string_view kConvertFailedPrefix = "[ConvertFailed(";
inline constexpr std::string_view kConvertFailedSuffix = ")]";

// Tenths of a second a client waits for the server's answer to a command.
inline constexpr int kCommandTimeoutTenths = 100;

// "[ConvertFailed(document)]" with ")" and control characters dropped from the name.
inline std::string ConvertFailedCommand(std::string_view document) {
  std::string command(kConvertFailedPrefix);
  for (const char c : document) {
    if (c != ')' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
      command += c;
  }
  return command.append(kConvertFailedSuffix);
}

// The server's program in the system directory and the driver it is the print processor of.
inline constexpr std::string_view kServerProgram = "nbserver.exe";
inline constexpr std::string_view kMakerDriver = "nbmaker";
inline constexpr std::string_view kMakerPrinter = "Nimbrel Maker";
inline constexpr std::string_view kMakerPort = "DISK:";

}  // namespace nb::maker
