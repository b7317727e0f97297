// Command lines as the old platform split them into arguments, and the reverse: quoting
// arguments so that splitting gives them back. Pure text functions.
//
// Splitting (the command-line-to-arguments rules):
//   - Only space and tab separate arguments; trailing blanks are ignored.
//   - The first argument is the program name, with rules of its own: quoted, it runs to the
//     next quote (backslashes are taken literally, a missing closing quote runs to the end)
//     and the next argument starts right after the closing quote; unquoted, it runs to the
//     first blank, quotes and backslashes included literally. Leading blanks give an empty
//     program name. An empty line gives one argument, the current program.
//   - In the other arguments a quote toggles the in-quotes mode, in which blanks are literal;
//     the quote itself is dropped ("" in quotes therefore adds nothing, the older rule; a
//     later runtime took it as a literal quote). 2n backslashes and a quote give n backslashes
//     and toggle; 2n+1 backslashes and a quote give n backslashes and a literal quote;
//     backslashes not followed by a quote are literal. A quote starts an argument even when
//     it stays empty: a "" b is three arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::process {

// The arguments of a command line, the program name first; current_program stands for the
// program when the line is empty.
std::vector<std::string> SplitCommandLine(std::string_view line, std::string_view current_program);

// The arguments of text by the rules for the arguments after the program name (leading
// blanks skipped); no arguments for an empty or blank text.
std::vector<std::string> SplitArguments(std::string_view text);

// An argument as it must be written so that SplitArguments gives it back: unchanged when it
// is not empty and holds no blank or quote, else in quotes with quotes and the backslashes
// before them (or before the closing quote) escaped.
std::string QuoteArgument(std::string_view argument);

// A command line that SplitCommandLine splits into exactly these arguments: the program name
// in quotes when it is empty or holds a blank, then each argument quoted as needed, one space
// between. Error 5 for no arguments at all or a program name holding a quote (which the
// program name's rules cannot carry).
Result<std::string> JoinCommandLine(const std::vector<std::string>& arguments);

// Whether c separates arguments (space or tab).
constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace nb::process
