// The execute commands of the word processor nbwordapp: a sequence of bracketed calls, names
// ignoring case, blanks allowed between and around them:
//   [FileOpen("c:\docs\a.wpd")]    opens the document (held open, the active one)
//   [FilePrint("c:\docs\a.wpd")]   prints it (opening it first when it is not open), then
//                                  closes it unless StayOpen is set; [FilePrint()] prints the
//                                  active document
//   [FileClose("c:\docs\a.wpd")]   closes it; [FileClose()] closes the active document
//   [FileExit()]                   ends the program once the calls before it are done
// An argument is a double-quoted string with "" standing for one quote; the empty parentheses
// may be left out ("[FileExit]"). Anything else makes the whole command refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb::apps::word {

enum class Verb { kOpen, kPrint, kClose, kExit };

struct WordCommand {
  Verb verb = Verb::kOpen;
  std::string file;  // empty: the active document (kPrint, kClose)
  bool operator==(const WordCommand&) const = default;
};

// The calls of one execute string; nothing when it is malformed or empty.
std::optional<std::vector<WordCommand>> ParseWordCommands(std::string_view text);

}  // namespace nb::apps::word
