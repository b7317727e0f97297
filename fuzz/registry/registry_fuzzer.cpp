// Fuzz target for the registry's parsers of outside bytes: the store file's text and .reg-style
// import text. Whatever parses must serialise to a store text that parses back to the same tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/registry/reg_import.h"
#include "platform/registry/store_text.h"

namespace {

using nb::registry::Key;

// A small existing registry for the importer to change.
const Key& SeedTree() {
  static const Key seed = [] {
    Key root;
    root.subkeys.push_back(Key{".txt", "txtfile", {}});
    root.subkeys.push_back(
        Key{"txtfile",
            "Text Document",
            {Key{"shell", "", {Key{"print", "", {Key{"command", "notepad.exe /p %1", {}}}}}}}});
    return root;
  }();
  return seed;
}

void RequireRoundTrip(const Key& tree) {
  const std::string text = nb::registry::SerializeStoreText(tree);
  nb::Result<Key> back = nb::registry::ParseStoreText(text);
  if (!back.ok() || !(*back == tree))
    std::abort();
  if (nb::registry::SerializeStoreText(*back) != text)
    std::abort();
}

// Import errors are described as "LINE: message".
void RequireLineNumbered(const std::string& description) {
  std::size_t digits = 0;
  while (digits < description.size() && description[digits] >= '0' && description[digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || description.compare(digits, 2, ": ") != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  nb::Result<Key> parsed = nb::registry::ParseStoreText(text);
  if (parsed.ok())
    RequireRoundTrip(*parsed);

  nb::Result<nb::registry::ImportOutcome> imported = nb::registry::ImportRegText(text, SeedTree());
  if (imported.ok()) {
    RequireRoundTrip(imported->root);
  } else {
    RequireLineNumbered(imported.error().description);
  }
  return 0;
}
