// Finding the program of a command line, as the old platform's process start did, on the
// world's drives: the program is a drive path or a bare name searched in a list of folders.
//
// Names. Our stand-in programs are host executables, so a written name maps to host files as
// follows (each looked up without regard to case, through platform/files):
//   - "name.exe" (any case): the file "name.exe", else the file "name";
//   - "name" without an extension: "name.exe", else "name";
//   - "name." (trailing dots): exactly "name";
//   - any other extension ("name.com", "name.sh"): that file only.
// A file counts when it is a regular file that the user may execute; a directory of the name
// is passed over. A file of the name that may not be executed is remembered: when nothing
// executable is found, the answer is 70 (permission denied) rather than 53.
//
// Places. A name with a drive, "\" or "/" is a drive path (relative ones lie below the
// current directory) and is not searched for. A bare name is searched in: the caller's
// program folder, the current directory, the system directory (c:\windows\system32), the
// 16-bit system directory (c:\windows\system), the Windows directory (c:\windows), then each
// absolute folder of PATH in order (empty and relative entries are skipped). Host folders that
// a drive maps are searched without regard to case; others by exact name.
//
// Command lines. A quoted program name is taken as it stands. An unquoted one that is followed
// by blanks is tried progressively, as the old platform did: "c:\program files\sub dir\prog x"
// tries "c:\program", "c:\program files\sub", "c:\program files\sub dir\prog" and the whole
// text, each with the rules above; the first found is the program and the rest of the line
// its arguments.
//
// Errors: 5 for an empty command line, 53 when the program is not found, 76 when the folder of
// a drive path is missing, 70 as above, 52 for a name that is no drive path, 68 for a drive
// without a mapping. When no progressive try finds anything, the error is that of the first
// blank-delimited word (or 70 when some try met a file that may not be executed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::process {

struct SearchPlaces {
  // Host folder searched first for bare names; empty: the folder of the running program.
  std::string caller_directory;
};

// The host path of the program that a name (a drive path or a bare name) stands for.
Result<std::string> FindProgram(std::string_view name, const SearchPlaces& places = {});

struct ResolvedCommand {
  std::string host_path;          // the executable found
  std::string module_path;        // its drive path; the host path when no drive maps it
  std::vector<std::string> argv;  // the program as written, then the arguments
};

// The program and arguments of a command line. Leading blanks are ignored here.
Result<ResolvedCommand> ResolveCommandLine(std::string_view command_line,
                                           const SearchPlaces& places = {});

// The folder of the running program (host path).
std::string RunningProgramDirectory();

}  // namespace nb::process
