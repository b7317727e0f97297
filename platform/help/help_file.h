// Our help file format and its strict parser, with the look-ups the help viewer makes: a topic by
// context number, the contents topic, and topics by keyword (whole or prefix).
//
// The format is text, one directive or text line a line (LF or CR LF; the last line may lack
// its end):
//
//   .helpfile Veltrex Converter Help     first line: the file's title (the viewer's caption)
//   .contents 10                         optional, before the first topic: the contents topic
//   # a comment                          before the first topic only; blank lines there too
//   .topic 10 Main window                a topic: its context number and title
//   .keywords main window; start; jobs   optional, before the topic's first text line; more
//                                        than one such line adds to the list
//   Any other line is text of the topic. A text line that starts with "." is written with the
//   dot doubled ("..keywords" is the text ".keywords"); "#" in a topic is plain text.
//
// Topic text keeps its lines; blank lines at its start and end are dropped. Without .contents
// the first topic is the contents topic.
//
// Strict: anything else is refused with error 321 whose description starts "line N: " (N from
// 1; 0 for the file as a whole). Context numbers are decimal 0..4294967295 without sign or
// leading zeros, unique in the file; titles 1..128 bytes, keywords 1..80 (split at ";", blanks
// around them trimmed, empty ones refused), 32 keywords a topic, text 16 KiB a topic (its lines
// joined with CR LF, so that one topic fits one window text of the desktop), 1000 topics, lines
// 4096 bytes, the file 1 MiB. Text holds no control bytes but tab; bytes 0x80-0xFF are kept
// as they are (single-byte text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::help {

inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kMaxTopics = 1000;
inline constexpr std::size_t kMaxTitleBytes = 128;
inline constexpr std::size_t kMaxKeywordBytes = 80;
inline constexpr std::size_t kMaxKeywordsPerTopic = 32;
inline constexpr std::size_t kMaxTopicTextBytes = 16 * 1024;

struct Topic {
  uint32_t context = 0;
  std::string title;
  std::vector<std::string> keywords;
  std::vector<std::string> lines;

  // The lines joined with CR LF, as an Edit control shows them.
  std::string Text() const;
};

struct HelpFile {
  std::string title;
  std::optional<uint32_t> contents_context;
  std::vector<Topic> topics;  // at least one, in file order
};

Result<HelpFile> ParseHelpFile(std::string_view text);

// The topic with that context number; nullptr when there is none.
const Topic* FindContext(const HelpFile& file, uint32_t context);

// The .contents topic, else the first one.
const Topic& ContentsTopic(const HelpFile& file);

struct KeywordMatch {
  std::size_t topic = 0;  // index into HelpFile::topics
  std::string keyword;    // the keyword that matched, as written in the file
};

// Topics whose keywords match key ignoring the case of A-Z: equal to it, or with prefix also
// starting with it (an empty key with prefix matches every keyword). One match a topic, by its
// best keyword; best first: keywords equal to the key, then in keyword order (case ignored),
// then in file order.
std::vector<KeywordMatch> SearchKeywords(const HelpFile& file, std::string_view key, bool prefix);

}  // namespace nb::help
