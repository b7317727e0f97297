// Parsing the word processor's execute strings.
#include "apps/nbwordapp/word_commands.h"

#include "platform/base/ansi.h"

namespace nb::apps::word {
namespace {

// Turns an execute string into a list of commands, or into nothing if a single call in it is
// wrong. ParseWordCommands eats the text from the front, one bracketed call per turn of its loop,
// and the helpers shorten the same view as they go. The kVerbs table decides which names exist and
// whether a file may or must follow.
struct VerbName {
  const char* name;
  Verb verb;
  bool takes_file;
  bool needs_file;
};
constexpr VerbName kVerbs[] = {
    {"FileOpen", Verb::kOpen, true, true},
    {"FilePrint", Verb::kPrint, true, false},
    {"FileClose", Verb::kClose, true, false},
    {"FileExit", Verb::kExit, false, false},
};

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
}

// A quoted argument at the start of text (after the opening quote is checked); nothing when it
// is not closed.
std::optional<std::string> TakeQuoted(std::string_view& text) {
  if (text.empty() || text.front() != '"')
    return std::nullopt;
  text.remove_prefix(1);
  std::string value;
  while (!text.empty()) {
    const char c = text.front();
    text.remove_prefix(1);
    if (c != '"') {
      value += c;
    } else if (!text.empty() && text.front() == '"') {
      // A doubled quote gives one quote and the scan goes on: "a""b" yields a"b.
      value += '"';
      text.remove_prefix(1);
    } else {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<WordCommand>> ParseWordCommands(std::string_view text) {
  std::vector<WordCommand> commands;
  SkipBlanks(text);
  while (!text.empty()) {
    if (text.front() != '[')
      return std::nullopt;
    text.remove_prefix(1);
    SkipBlanks(text);
    std::size_t length = 0;
    while (length < text.size() && IsLetter(text[length]))
      ++length;
    const std::string_view name = text.substr(0, length);
    text.remove_prefix(length);
    const VerbName* verb = nullptr;
    for (const VerbName& known : kVerbs) {
      if (EqualsNoCase(name, known.name))
        verb = &known;
    }
    // An empty name, as in "[]", matches no verb and is refused here too.
    if (verb == nullptr)
      return std::nullopt;
    WordCommand command{verb->verb, {}};
    SkipBlanks(text);
    if (!text.empty() && text.front() == '(') {
      text.remove_prefix(1);
      SkipBlanks(text);
      if (!text.empty() && text.front() == '"') {
        if (!verb->takes_file)
          return std::nullopt;
        std::optional<std::string> file = TakeQuoted(text);
        // An explicit "" is refused, because an empty file in a print or close command means the
        // active document.
        if (!file || file->empty())
          return std::nullopt;
        command.file = std::move(*file);
        SkipBlanks(text);
      }
      if (text.empty() || text.front() != ')')
        return std::nullopt;
      text.remove_prefix(1);
      SkipBlanks(text);
    }
    // [FileOpen] and [FileOpen()] both stop here, while [FilePrint] passes with an empty file.
    if (verb->needs_file && command.file.empty())
      return std::nullopt;
    if (text.empty() || text.front() != ']')
      return std::nullopt;
    text.remove_prefix(1);
    SkipBlanks(text);
    commands.push_back(std::move(command));
  }
  // Blank text never enters the loop, so it is refused rather than accepted with nothing to do.
  if (commands.empty())
    return std::nullopt;
  return commands;
}

}  // namespace nb::apps::word
