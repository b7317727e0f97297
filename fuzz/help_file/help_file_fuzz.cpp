// Feeds arbitrary bytes to the help file parser and the help request decoder. A file that parses
// keeps every bound the format promises, its look-ups stay inside it, and a request that decodes
// encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/base/ansi.h"
#include "platform/help/help_file.h"
#include "platform/help/request.h"

namespace {

using namespace nb::help;

void Require(bool condition) {
  if (!condition)
    std::abort();
}

void CheckFile(const HelpFile& file, std::string_view key) {
  Require(!file.title.empty() && file.title.size() <= kMaxTitleBytes);
  Require(!file.topics.empty() && file.topics.size() <= kMaxTopics);
  std::set<uint32_t> contexts;
  for (const Topic& topic : file.topics) {
    Require(contexts.insert(topic.context).second);
    Require(!topic.title.empty() && topic.title.size() <= kMaxTitleBytes);
    Require(topic.keywords.size() <= kMaxKeywordsPerTopic);
    for (const std::string& keyword : topic.keywords)
      Require(!keyword.empty() && keyword.size() <= kMaxKeywordBytes);
    Require(topic.Text().size() <= kMaxTopicTextBytes);
    Require(FindContext(file, topic.context) == &topic);
  }
  const Topic& contents = ContentsTopic(file);
  Require(FindContext(file, contents.context) == &contents);
  for (bool prefix : {false, true}) {
    std::set<std::size_t> topics;
    for (const KeywordMatch& match : SearchKeywords(file, key, prefix)) {
      Require(match.topic < file.topics.size());
      Require(topics.insert(match.topic).second);
      Require(match.keyword.size() >= key.size());
      Require(nb::EqualsNoCase(std::string_view(match.keyword).substr(0, key.size()), key));
      Require(prefix || match.keyword.size() == key.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The key searched for: the last line's first few bytes.
  const std::size_t last_line = bytes.rfind('\n');
  const std::string_view key =
      last_line == std::string_view::npos ? std::string_view{} : bytes.substr(last_line + 1, 4);

  if (nb::Result<HelpFile> file = ParseHelpFile(bytes); file.ok())
    CheckFile(*file, key);
  else
    Require(file.code() == nb::kErrInvalidFileFormat &&
            file.error().description.rfind("line ", 0) == 0);

  if (nb::Result<Request> request = DecodeRequest(bytes); request.ok())
    Require(EncodeRequest(*request) == bytes);
  return 0;
}
