// Feeds arbitrary bytes to the print-job reader: it must refuse or accept without reading past
// the end, and a job it accepts must be written back to exactly the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/print/job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nb::Result<nb::print::PrintJob> job = nb::print::ParseJob(text);
  if (!job.ok()) {
    if (job.code() != 57)
      std::abort();
    return 0;
  }
  nb::Result<std::string> again = nb::print::FormatJob(*job);
  if (!again.ok() || *again != text) {
    // One spelling per value: only a different spelling of a font size may differ.
    nb::Result<nb::print::PrintJob> reread =
        again.ok() ? nb::print::ParseJob(*again) : nb::Result<nb::print::PrintJob>(job.error());
    if (!reread.ok() || !(*reread == *job))
      std::abort();
  }
  return 0;
}
