// The program's command line: the switches "/s" (start a run at once), "/d" (do not ask before
// deleting originals) and "/v" (close again at once), each also with "-" and in any case; the
// other words are files to convert, kept as a file dialog's multiple selection ("c:\in a.doc
// b.xls"); a settings file to merge ("nb*.ini" on a drive) with its question and messages.
#pragma once

#include <string>
#include <string_view>

namespace nb::engine {

struct CommandLine {
  bool StartAtOnce = false;
  bool NoDeleteQuestion = false;
  bool CloseAfterStartup = false;  // not reset by ParseCommandLine
  std::string FileList;
};

// Mode 0: interactive; 1: files named (merge or Convert File run); 2: "/v", close at once.
inline constexpr int kInteractiveMode = 0;
inline constexpr int kFilesMode = 1;
inline constexpr int kCloseMode = 2;

void ParseCommandLine(CommandLine& command_line, std::string_view text);
int CommandLineMode(const CommandLine& command_line);

// Whether FileList names a settings file ("nb" name, ".ini" extension, on a drive) and the user
// answered Yes to merging it.
bool AskMergeSettingsFile(const CommandLine& command_line);
// Writes every "key=value" line of the named file's sections into nbostrel.ini and says how it
// went.
void MergeSettingsFile(const CommandLine& command_line);

// The program's one command line, for its whole life.
CommandLine& ProgramCommandLine();

}  // namespace nb::engine
