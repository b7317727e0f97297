// The persistent job counter.
#include "maker/nbserver/job_counter.h"

#include <charconv>

#include "platform/files/files.h"
#include "platform/world/world.h"

namespace nb::maker {

std::string JobCounterPath() {
  return nb::world::SystemDirectory() + "\\nbserver.job";
}

Result<uint32_t> TakeJobNumber() {
  const std::string path = JobCounterPath();
  uint32_t last = 0;
  Result<std::string> text = nb::files::ReadWholeFile(path);
  if (text) {
    const std::string& digits = *text;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), last);
    if (parsed.ec != std::errc() || last > kMaxJobNumber)
      last = 0;
  }
  const uint32_t next = last >= kMaxJobNumber ? 1 : last + 1;
  Status stored = nb::files::WriteFileAtomically(path, std::to_string(next) + "\n");
  if (!stored)
    return stored.error();
  return next;
}

}  // namespace nb::maker
