// The help viewer's own help, shown for "how to use help": a help file of our format built into
// the engine, so that it works without any file.
#include "platform/help/request.h"

namespace nb::help {

std::string_view EngineHelpText() {
  return R"(.helpfile How to Use Help
.topic 0 How to use Help
.keywords help; how to use help; using help
The help window shows one topic of a program's help file at a time:
its title at the top and its text below.

Contents shows the first page of the help file, from which the other
topics are named. A program can also open a topic by itself, for the
window or dialog you are working in (press F1 there).

Search finds topics by their keywords: the topics whose keywords start
with what you asked for are listed, the best match first, and that one
is shown.

Close the help window when you are done; it also closes when the
program that opened it ends.
.topic 1 Searching for a topic
.keywords search; keywords; find
Type the start of a keyword: every topic with a keyword that starts
that way is listed, best match first. Case does not matter.
)";
}

}  // namespace nb::help
