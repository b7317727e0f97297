// The applications' command lines.
#include "apps/common/arguments.h"

#include "platform/base/ansi.h"

namespace nb::apps {

// Rebuilds a file name from the arguments left after an optional leading print switch; a "/p" in
// any later position becomes part of the name.
std::optional<DocumentArguments> ParseDocumentArguments(const std::vector<std::string>& args) {
  DocumentArguments parsed;
  std::size_t first = 0;
  if (!args.empty() && (EqualsNoCase(args[0], "/p") || EqualsNoCase(args[0], "-p"))) {
    parsed.print = true;
    first = 1;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    if (i > first)
      parsed.file += ' ';
    parsed.file += args[i];
  }
  // A lone "/p" ends here too, just like no arguments.
  if (parsed.file.empty())
    return std::nullopt;
  return parsed;
}

}  // namespace nb::apps
