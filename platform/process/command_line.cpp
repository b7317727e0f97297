// Splitting command lines into arguments and quoting arguments back into command lines.
#include "platform/process/command_line.h"

namespace nb::process {
namespace {

// Reads one argument starting at a non-blank character; pos ends on the blank after it or at
// the end.
std::string ReadArgument(std::string_view text, std::size_t& pos) {
  std::string argument;
  bool in_quotes = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (IsBlank(c) && !in_quotes)
      break;
    if (c == '\\') {
      // The whole run is counted before anything is appended, since its meaning depends on what
      // follows: three backslashes and a quote give one backslash and a literal quote, three
      // before a letter stay three.
      std::size_t run = 0;
      while (pos < text.size() && text[pos] == '\\') {
        ++run;
        ++pos;
      }
      if (pos < text.size() && text[pos] == '"') {
        argument.append(run / 2, '\\');
        if (run % 2 == 1)
          argument += '"';
        else
          in_quotes = !in_quotes;
        ++pos;
      } else {
        argument.append(run, '\\');
      }
      // pos already stands after the run and any quote taken with it, so the ++pos below must be
      // skipped or a character would be lost.
      continue;
    }
    if (c == '"')
      in_quotes = !in_quotes;
    else
      argument += c;
    ++pos;
  }
  return argument;
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos]))
      ++pos;
    if (pos >= text.size())
      return arguments;
    // pos is on a non-blank here, so each call consumes at least one character and the loop ends.
    arguments.push_back(ReadArgument(text, pos));
  }
}

std::vector<std::string> SplitCommandLine(std::string_view line, std::string_view current_program) {
  if (line.empty())
    return {std::string(current_program)};
  std::string_view program;
  std::string_view rest;
  // The program stays empty and the whole line is split as arguments: a blank, then a b, gives "",
  // "a" and "b".
  if (IsBlank(line[0])) {
    rest = line;
  } else if (line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      program = line.substr(1);
    } else {
      program = line.substr(1, close - 1);
      rest = line.substr(close + 1);
    }
  } else {
    std::size_t end = 0;
    // Quotes do not hold blanks together here: a"b c"d gives the program a"b and, by the other
    // rules, the argument cd.
    while (end < line.size() && !IsBlank(line[end]))
      ++end;
    program = line.substr(0, end);
    rest = line.substr(end);
  }
  std::vector<std::string> arguments{std::string(program)};
  for (std::string& argument : SplitArguments(rest))
    arguments.push_back(std::move(argument));
  return arguments;
}

std::string QuoteArgument(std::string_view argument) {
  const bool plain = !argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos;
  if (plain)
    return std::string(argument);
  std::string quoted = "\"";
  // Backslashes are held back until the next character shows whether they must be doubled: one
  // backslash and a quote become three backslashes and a quote.
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote itself escaped.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');  // so that the closing quote stays a quote
  quoted += '"';
  return quoted;
}

Result<std::string> JoinCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments[0].find('"') != std::string::npos)
    return MakeRtError(kErrInvalidCall);
  const std::string& program = arguments[0];
  // QuoteArgument would be wrong for the program name, whose backslashes are read literally and
  // must not be doubled.
  const bool quote_program = program.empty() || program.find_first_of(" \t") != std::string::npos;
  std::string line = quote_program ? "\"" + program + "\"" : program;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    line += ' ';
    line += QuoteArgument(arguments[i]);
  }
  return line;
}

}  // namespace nb::process
