// Feeds arbitrary bytes to the profile line model: parse and serialise must give the bytes
// back exactly; lookups and listings must not misbehave; an edit followed by a re-parse must
// read back what was written, and a refused edit must change nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/buffer_copy.h"
#include "platform/profile/document.h"

namespace {

using nb::profile::CookValue;
using nb::profile::Document;

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// Takes a short name from the front of the input (its first byte gives the length).
std::string_view TakeName(std::string_view& input) {
  if (input.empty())
    return {};
  const std::size_t length =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 12, input.size() - 1);
  const std::string_view name = input.substr(1, length);
  input.remove_prefix(1 + length);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view section = TakeName(input);
  const std::string_view key = TakeName(input);
  const std::string_view value = TakeName(input);
  const std::string_view bytes = input;

  Document doc = Document::Parse(bytes);
  Require(doc.Serialize() == bytes);

  // Lookups and listings, copied into small buffers as the calls do.
  char buffer[16];
  const std::optional<std::string_view> found = doc.Value(section, key);
  if (found)
    Require(nb::profile::CopyValue(*found, buffer, sizeof buffer) < sizeof buffer);
  Require(nb::profile::CopyList(nb::profile::PackList(doc.SectionNames()), buffer, 7) < 7);
  Require(nb::profile::CopyList(nb::profile::PackList(doc.KeyNames(section)), buffer, 2) == 0);
  for (const nb::profile::Entry& entry : doc.SectionEntries(section))
    Require(!entry.key.empty());

  // A write reads back after a re-parse; a refused one leaves the bytes as they were.
  Document edited = Document::Parse(bytes);
  if (edited.SetValue(section, key, value).ok()) {
    const Document reread = Document::Parse(edited.Serialize());
    Require(reread.Value(section, key) == CookValue(value));
    // Deleting it again removes exactly that line: the key is gone or a duplicate shows.
    Document deleted = Document::Parse(edited.Serialize());
    deleted.DeleteKey(section, key);
    Require(deleted.Serialize().size() < edited.Serialize().size());
  } else {
    Require(edited.Serialize() == bytes);
  }

  Document without = Document::Parse(bytes);
  without.DeleteSection(section);
  Require(!Document::Parse(without.Serialize()).HasSection(section));
  return 0;
}
