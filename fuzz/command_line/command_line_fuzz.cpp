// Fuzzes SplitCommandLine, JoinCommandLine and QuoteArgument with arbitrary text: joining the
// split arguments and splitting again gives the same arguments (join refuses only a program
// name holding a quote), and a quoted argument splits back into itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/command_line.h"

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = nb::process::SplitCommandLine(text, "self");
  Check(!arguments.empty());
  nb::Result<std::string> joined = nb::process::JoinCommandLine(arguments);
  if (arguments[0].find('"') != std::string::npos) {
    Check(!joined.ok() && joined.code() == nb::kErrInvalidCall);
  } else {
    Check(joined.ok());
    Check(nb::process::SplitCommandLine(*joined, "self") == arguments);
  }
  const std::vector<std::string> quoted_back =
      nb::process::SplitArguments(nb::process::QuoteArgument(text));
  Check(quoted_back.size() == 1 && quoted_back[0] == text);
  return 0;
}
