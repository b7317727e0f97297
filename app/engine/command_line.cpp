// The command line: switches, the file words as a multiple selection, and the merge of a
// settings file named on it.
#include "app/engine/command_line.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/config/profile_helpers.h"
#include "app/config/settings.h"
#include "app/config/text_helpers.h"
#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/forms/message_box.h"

namespace nb::engine {
namespace {

constexpr std::string_view kMergeQuestion =
    "Merge this file into your current initialization file?";
constexpr std::string_view kMergeFailed =
    "The new initialization file entries could not be merged.";
constexpr std::string_view kMergeDone =
    "The new initialization file entries were merged successfully.";

// A settings file longer than this is no settings file; it is not read into memory.
constexpr uint64_t kLongestMergeFile = 1024 * 1024;
// Longer lines than a profile line holds mean the file is no text profile file.
constexpr std::size_t kLongestMergeLine = 1024;

bool IsBlank(char c) {
  return c == ' ';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Takes the next word off rest: the characters up to the first blank, or, for a word that
// begins with a double quote, those up to the closing quote (a path with blanks in it).
std::string TakeWord(std::string_view& rest) {
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close != std::string_view::npos) {
      std::string word(rest.substr(1, close - 1));
      rest.remove_prefix(close + 1);
      // The blank that ends the quoted word goes with it, as after any other word.
      if (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
      return word;
    }
  }
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) {
    std::string word(rest);
    rest = {};
    return word;
  }
  std::string word(rest.substr(0, blank));
  rest.remove_prefix(blank + 1);
  return word;
}

void ShowMergeMessage(std::string_view text) {
  (void)forms::CurrentMessageBoxes().Show(text, forms::kMbOkOnly, config::kProgramTitle);
}

// The whole merge file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadMergeFile(std::string_view path) {
  Result<files::OpenFile> file = files::Open(path, files::Access::kRead, files::kShareReadWrite,
                                             files::Disposition::kOpenExisting);
  if (!file)
    return std::nullopt;
  Result<uint64_t> size = file->Size();
  if (!size || *size > kLongestMergeFile)
    return std::nullopt;
  std::string content;
  char chunk[4096];
  for (;;) {
    Result<std::size_t> got = file->Read(chunk, sizeof chunk);
    if (!got)
      return std::nullopt;
    if (*got == 0)
      break;
    content.append(chunk, *got);
    if (content.size() > kLongestMergeFile)
      return std::nullopt;
  }
  return content;
}

// The lines of a text file ("\r\n", "\n" or "\r" end a line); nothing when the content is no
// text profile file (a NUL byte, an overlong line).
std::optional<std::vector<std::string_view>> SplitProfileLines(std::string_view content) {
  if (content.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const std::size_t end = content.find_first_of("\r\n");
    const std::string_view line = content.substr(0, end);
    if (line.size() > kLongestMergeLine)
      return std::nullopt;
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    std::size_t next = end + 1;
    if (content[end] == '\r' && next < content.size() && content[next] == '\n')
      ++next;
    content.remove_prefix(next);
  }
  return lines;
}

}  // namespace

void ParseCommandLine(CommandLine& command_line, std::string_view text) {
  command_line.StartAtOnce = false;
  command_line.NoDeleteQuestion = false;
  command_line.FileList.clear();
  const std::string lowered = AsciiLower(TrimBlanks(text));
  std::string_view rest = lowered;
  int file_words = 0;
  while (!rest.empty()) {
    const std::string word = TakeWord(rest);
    if (word == "/s" || word == "-s") {
      command_line.StartAtOnce = true;
    } else if (word == "/d" || word == "-d") {
      command_line.NoDeleteQuestion = true;
    } else if (word == "/v" || word == "-v") {
      command_line.CloseAfterStartup = true;
    } else if (file_words == 0) {
      command_line.FileList = word;
      file_words = 1;
    } else {
      if (file_words == 1) {
        // "c:\in\a.doc" becomes "c:\in a.doc": the directory, a blank, the first name. A first
        // word without a backslash stays as it is.
        const std::size_t last = command_line.FileList.rfind('\\');
        if (last != std::string::npos)
          command_line.FileList[last] = ' ';
        file_words = 2;
      }
      const std::size_t last = word.rfind('\\');
      command_line.FileList += ' ';
      command_line.FileList += last == std::string::npos ? word : word.substr(last + 1);
    }
  }
}

int CommandLineMode(const CommandLine& command_line) {
  if (command_line.CloseAfterStartup)
    return kCloseMode;
  return command_line.FileList.empty() ? kInteractiveMode : kFilesMode;
}

bool AskMergeSettingsFile(const CommandLine& command_line) {
  const std::string_view list = command_line.FileList;
  const std::size_t colon = list.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string_view name = list.substr(colon + 1);
  if (const std::size_t slash = name.rfind('\\'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  const std::string lowered = AsciiLower(name);
  const std::size_t dot = lowered.find('.');
  if (lowered.rfind("nb", 0) != 0 || dot == std::string::npos || lowered.substr(dot + 1) != "ini")
    return false;
  return forms::CurrentMessageBoxes().Show(kMergeQuestion, forms::kMbYesNo,
                                           config::kProgramTitle) == forms::kIdYes;
}

void MergeSettingsFile(const CommandLine& command_line) {
  // The file is read and checked whole before anything is written, so that a file that is no
  // settings file (a document, a binary) merges nothing rather than half of its bytes.
  const std::optional<std::string> content = ReadMergeFile(command_line.FileList);
  if (!content) {
    ShowMergeMessage(kMergeFailed);
    return;
  }
  const std::optional<std::vector<std::string_view>> lines = SplitProfileLines(*content);
  if (!lines) {
    ShowMergeMessage(kMergeFailed);
    return;
  }
  std::string section;
  for (const std::string_view line : *lines) {
    if (!line.empty() && line.front() == '[') {
      if (const std::size_t close = line.find(']'); close != std::string_view::npos)
        section = std::string(line.substr(1, close - 1));
      continue;
    }
    if (!line.empty() && line.front() == ';')
      continue;
    const std::size_t equals = line.find('=');
    if (section.empty() || equals == std::string_view::npos)
      continue;
    // Keys and values go as they are, blanks included.
    config::WriteProfileText(config::kSettingsFile, section, line.substr(0, equals),
                             line.substr(equals + 1));
  }
  ShowMergeMessage(kMergeDone);
}

CommandLine& ProgramCommandLine() {
  static CommandLine command_line;
  return command_line;
}

}  // namespace nb::engine
