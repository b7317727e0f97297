// The help file parser and the viewer's look-ups (help_file.h).
#include "platform/help/help_file.h"

#include <algorithm>
#include <tuple>

#include "platform/base/ansi.h"

namespace nb::help {
namespace {

// Parses help file text into a HelpFile and answers the look-ups on it. ParseHelpFile gives the
// text to a fresh Parser, whose Run passes one line at a time to TakeLine; directives go on to
// TakeDirective and other lines are added to the last topic. A topic stays open until the next
// .topic or the end of the text, when CloseTopic trims and measures it. The first error ends the
// parse, so a caller gets a complete HelpFile or none. FindContext serves both the parser's checks
// and the finished file.
RtError FormatError(std::size_t line, std::string_view message) {
  return RtError{kErrInvalidFileFormat,
                 "line " + std::to_string(line) + ": " + std::string(message)};
}

// The cast matters where char is signed: bytes 0x80-0xFF would be negative there and count as
// below 0x20.
bool HasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

// Ten digits is the length of 4294967295, so the sum stays at or below 9999999999 and cannot
// overflow 64 bits before the final range check. "0" is accepted, "010" is not.
std::optional<uint32_t> ParseContext(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX)
    return std::nullopt;
  return static_cast<uint32_t>(value);
}

// A directive line split into its name and the rest ("topic", "10 Main window").
struct Directive {
  std::string_view name;
  std::string_view rest;
};

// The line must not be empty, as its first character is dropped unseen. A directive without a
// blank, such as ".topic", gets an empty rest, which the directive's own checks then refuse.
Directive SplitDirective(std::string_view line) {
  const std::string_view body = line.substr(1);
  const std::size_t blank = body.find_first_of(" \t");
  if (blank == std::string_view::npos)
    return {body, {}};
  return {body.substr(0, blank), TrimBlanks(body.substr(blank))};
}

// Counts what Topic::Text() would produce without building it. Lines "ab" and "c" give 4 + 3 - 2 =
// 5 bytes, the size of the two joined by one CR LF.
std::size_t TextBytes(const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  for (const std::string& line : lines)
    bytes += line.size() + 2;
  return lines.empty() ? 0 : bytes - 2;
}

class Parser {
 public:
  Result<HelpFile> Run(std::string_view text) {
    if (text.size() > kMaxFileBytes)
      return RtError{kErrInvalidFileFormat, "line 0: the file is larger than 1 MiB"};
    std::size_t number = 0;
    // The loop ends when no text is left, so a final line feed does not start another line:
    // "a\nb\n" and "a\nb" both count two lines.
    while (!text.empty()) {
      ++number;
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      // Only one CR before the line feed is removed; another one stays in the line and is refused
      // as a control character.
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      if (Status taken = TakeLine(number, line); !taken.ok())
        return taken.error();
    }
    if (number == 0)
      return RtError{kErrInvalidFileFormat, "line 0: the file is empty"};
    // The last topic has no following .topic to close it, so its trimming and size check happen
    // here.
    if (Status closed = CloseTopic(number); !closed.ok())
      return closed.error();
    if (file_.topics.empty())
      return FormatError(number, "the file has no topic");
    // This can only be checked at the end, because .contents stands before the topics it may name.
    // contents_line_ lets the error point back to the directive.
    if (file_.contents_context && FindContext(file_, *file_.contents_context) == nullptr)
      return FormatError(contents_line_, "no topic has the contents context number");
    // Moves the result out, so a Parser can run only once.
    return std::move(file_);
  }

 private:
  Status TakeLine(std::size_t number, std::string_view line) {
    if (line.size() > kMaxLineBytes)
      return FormatError(number, "the line is longer than 4096 bytes");
    if (HasControlBytes(line))
      return FormatError(number, "the line holds a control character");
    if (number == 1)
      return TakeFirstLine(line);
    // A line with a single leading dot is a directive, one with two is text. A lone "." counts as
    // a directive with an empty name and is refused as unknown.
    const bool directive =
        line.size() >= 1 && line[0] == '.' && (line.size() < 2 || line[1] != '.');
    if (directive)
      return TakeDirective(number, SplitDirective(line));
    if (!in_topic_) {
      const std::string_view trimmed = TrimBlanks(line);
      if (trimmed.empty() || trimmed[0] == '#')
        return Ok();
      return FormatError(number, "text before the first topic");
    }
    Topic& topic = file_.topics.back();
    if (!line.empty() && line[0] == '.')
      line.remove_prefix(1);  // ".." stands for "."
    // Because these lines are not stored, topic.lines stays empty and .keywords may still follow
    // them.
    if (topic.lines.empty() && TrimBlanks(line).empty())
      return Ok();  // leading blank lines
    topic.lines.emplace_back(line);
    return Ok();
  }

  Status TakeFirstLine(std::string_view line) {
    // An empty Directive stands in for a line without a leading dot. It fails the name test below
    // and keeps SplitDirective from seeing an empty line.
    const Directive first = line.empty() || line[0] != '.' ? Directive{} : SplitDirective(line);
    if (first.name != "helpfile")
      return FormatError(1, "the file does not start with .helpfile");
    if (first.rest.empty() || first.rest.size() > kMaxTitleBytes)
      return FormatError(1, "the file's title must be 1 to 128 bytes");
    file_.title = first.rest;
    return Ok();
  }

  Status TakeDirective(std::size_t number, const Directive& directive) {
    if (directive.name == "topic")
      return OpenTopic(number, directive.rest);
    if (directive.name == "keywords")
      return TakeKeywords(number, directive.rest);
    if (directive.name == "contents") {
      if (in_topic_)
        return FormatError(number, ".contents after the first topic");
      if (file_.contents_context)
        return FormatError(number, "a second .contents");
      // The optional also serves as the mark that .contents was seen, which the test for a second
      // one relies on.
      file_.contents_context = ParseContext(directive.rest);
      if (!file_.contents_context)
        return FormatError(number, "the contents context number is not a number 0 to 4294967295");
      contents_line_ = number;
      return Ok();
    }
    if (directive.name == "helpfile")
      return FormatError(number, "a second .helpfile");
    return FormatError(number, "unknown directive ." + std::string(directive.name) +
                                   " (write a text line that starts with a dot as ..)");
  }

  Status OpenTopic(std::size_t number, std::string_view rest) {
    // The previous topic is closed before the new one is added, since CloseTopic works on the last
    // topic in the list. number - 1 is the last line that belonged to it.
    if (Status closed = CloseTopic(number - 1); !closed.ok())
      return closed;
    if (file_.topics.size() == kMaxTopics)
      return FormatError(number, "more than 1000 topics");
    const std::size_t blank = rest.find_first_of(" \t");
    // With no blank in rest, substr takes all of it as the number, and the empty title is refused
    // below.
    const std::optional<uint32_t> context = ParseContext(rest.substr(0, blank));
    if (!context)
      return FormatError(number, "the topic's context number is not a number 0 to 4294967295");
    const std::string_view title =
        blank == std::string_view::npos ? std::string_view{} : TrimBlanks(rest.substr(blank));
    if (title.empty() || title.size() > kMaxTitleBytes)
      return FormatError(number, "the topic's title must be 1 to 128 bytes");
    if (FindContext(file_, *context) != nullptr)
      return FormatError(number, "a second topic with context number " + std::to_string(*context));
    // The topic is added only after its checks have passed, and in_topic_ is set with it, so
    // in_topic_ being true means topics.back() exists.
    Topic topic;
    topic.context = *context;
    topic.title = title;
    file_.topics.push_back(std::move(topic));
    in_topic_ = true;
    return Ok();
  }

  Status TakeKeywords(std::size_t number, std::string_view rest) {
    if (!in_topic_)
      return FormatError(number, ".keywords before the first topic");
    Topic& topic = file_.topics.back();
    if (!topic.lines.empty())
      return FormatError(number, ".keywords after the topic's text");
    // Each pass takes the text up to the next semicolon. "start; jobs" gives two keywords, while
    // "jobs;" fails on the empty piece after the semicolon. The limit of 32 counts the topic's
    // whole list, also over several .keywords lines.
    for (;;) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view keyword = TrimBlanks(rest.substr(0, semicolon));
      if (keyword.empty() || keyword.size() > kMaxKeywordBytes)
        return FormatError(number, "a keyword must be 1 to 80 bytes");
      if (topic.keywords.size() == kMaxKeywordsPerTopic)
        return FormatError(number, "more than 32 keywords in one topic");
      topic.keywords.emplace_back(keyword);
      if (semicolon == std::string_view::npos)
        return Ok();
      rest.remove_prefix(semicolon + 1);
    }
  }

  // Drops the open topic's trailing blank lines and checks its size.
  Status CloseTopic(std::size_t last_line) {
    if (!in_topic_)
      return Ok();
    std::vector<std::string>& lines = file_.topics.back().lines;
    while (!lines.empty() && TrimBlanks(lines.back()).empty())
      lines.pop_back();
    // Measured after trimming, so trailing blank lines do not count against the limit.
    if (TextBytes(lines) > kMaxTopicTextBytes)
      return FormatError(last_line, "the topic's text is longer than 16 KiB");
    return Ok();
  }

  HelpFile file_;
  bool in_topic_ = false;
  std::size_t contents_line_ = 0;
};

}  // namespace

std::string Topic::Text() const {
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0)
      text += "\r\n";
    text += lines[index];
  }
  return text;
}

Result<HelpFile> ParseHelpFile(std::string_view text) {
  return Parser().Run(text);
}

// The pointer leads into file.topics, so it is valid only while the file lives and its topics are
// not changed.
const Topic* FindContext(const HelpFile& file, uint32_t context) {
  for (const Topic& topic : file.topics) {
    if (topic.context == context)
      return &topic;
  }
  return nullptr;
}

const Topic& ContentsTopic(const HelpFile& file) {
  if (file.contents_context) {
    if (const Topic* topic = FindContext(file, *file.contents_context))
      return *topic;
  }
  // Needs at least one topic, which the parser guarantees for the files it returns.
  return file.topics.front();
}

// Works in two steps: it collects a candidate for each matching keyword and sorts them best first,
// then keeps the first candidate of each topic.
std::vector<KeywordMatch> SearchKeywords(const HelpFile& file, std::string_view key, bool prefix) {
  struct Candidate {
    bool exact;
    std::string folded;
    std::size_t topic;
    const std::string* keyword;
  };
  std::vector<Candidate> candidates;
  for (std::size_t index = 0; index < file.topics.size(); ++index) {
    for (const std::string& keyword : file.topics[index].keywords) {
      const bool exact = EqualsNoCase(keyword, key);
      // The length test keeps a keyword shorter than the key from matching. An empty key is the
      // start of every keyword.
      const bool starts = keyword.size() >= key.size() &&
                          EqualsNoCase(std::string_view(keyword).substr(0, key.size()), key);
      if (exact || (prefix && starts))
        candidates.push_back({exact, AsciiLower(keyword), index, &keyword});
    }
  }
  std::stable_sort(
      candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // exact is compared with a and b swapped because false sorts before true; this puts the
        // exact matches first. The other two fields sort upwards.
        return std::tie(b.exact, a.folded, a.topic) < std::tie(a.exact, b.folded, b.topic);
      });
  std::vector<KeywordMatch> matches;
  // For the key "sea" and a topic with keywords "search" and "sea", the exact "sea" comes first
  // and claims the topic; "search" is then skipped.
  std::vector<bool> taken(file.topics.size(), false);
  for (const Candidate& candidate : candidates) {
    if (taken[candidate.topic])
      continue;
    taken[candidate.topic] = true;
    matches.push_back({candidate.topic, *candidate.keyword});
  }
  return matches;
}

}  // namespace nb::help
