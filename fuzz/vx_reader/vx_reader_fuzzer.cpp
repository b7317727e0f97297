// Feeds arbitrary bytes to the .vx reader: it must refuse (error 57) or accept without reading
// past the end; a document it accepts must be written back to exactly the same text, and every
// page's text must be computable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maker/vxformat/vx_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nb::Result<nb::vx::Document> document = nb::vx::ParseDocument(text);
  if (!document.ok()) {
    if (document.code() != 57)
      std::abort();
    return 0;
  }
  nb::Result<std::string> again = nb::vx::FormatDocument(*document);
  if (!again.ok() || *again != text)
    std::abort();
  for (const nb::vx::Page& page : document->pages) {
    const std::string page_text = nb::vx::PageText(page);
    if (page.runs.empty() != page_text.empty())
      std::abort();
  }
  return 0;
}
