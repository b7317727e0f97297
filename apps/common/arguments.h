// The command lines of the applications: "<program> [/p] FILE". The file name is everything
// after the switch, the arguments joined with single blanks, as the old text applications
// took the rest of their command line: an unquoted "%1" holding blanks still names its file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nb::apps {

struct DocumentArguments {
  bool print = false;  // "/p" or "-p", any case
  std::string file;
};

// Nothing when no file is named.
std::optional<DocumentArguments> ParseDocumentArguments(const std::vector<std::string>& args);

}  // namespace nb::apps
