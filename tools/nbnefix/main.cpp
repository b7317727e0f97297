// nbnefix: writes a minimal 16-bit Windows (NE) executable whose RCDATA resource 1 names the
// offset where its payload begins, as test fixtures for the support library's file streams.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/nbnefix/ne_fixture.h"

namespace {

// A bad command line gives kExitUsage before anything is built; kExitFailure means that building
// or writing the fixture failed.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: nbnefix OUT --base-offset N [options]   write the executable to the host path OUT\n"
    "options (numbers in decimal or 0x hex):\n"
    "  --payload-size M        payload bytes from N on (default 1024)\n"
    "  --align-shift S         resource alignment shift, 0-15 (default 4)\n"
    "  --windows-version V     expected Windows version (default 0x30A)\n"
    "  --target-os T           target operating system byte (default 2, Windows)\n"
    "  --no-rcdata             no RCDATA type record\n"
    "  --resource-id I         identifier of the RCDATA resource (default 0x8001)\n"
    "  --extra-types K         string-table type records before the RCDATA one (default 0)\n";

int Usage(std::string_view problem) {
  // A string_view need not end in a NUL, so its length goes along as the precision.
  std::fprintf(stderr, "nbnefix: %.*s\n%s", static_cast<int>(problem.size()), problem.data(),
               kUsage);
  return kExitUsage;
}

// Base 0 reads 0x20 as 32, but also a leading zero as octal, so 010 gives 8. The number must run
// to the end of the text and be at most max; on failure *out keeps its old value.
bool ParseNumber(const char* text, uint64_t max, uint64_t* out) {
  // strtoull would accept a minus sign and wrap the result round to a large unsigned number.
  if (text == nullptr || *text == '\0' || *text == '-')
    return false;
  char* end = nullptr;
  // strtoull reports overflow through errno but never clears it, so an older error would look like
  // a failed parse.
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || value > max)
    return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  nb::nefix::NeFixture fixture;
  std::string out_path;
  bool have_base_offset = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view arg = argv[index];
    // Null when the option is the last argument; ParseNumber refuses that, so the option's own
    // usage message appears.
    const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
    uint64_t number = 0;
    // Steps index past the value only once it has parsed. The max given by each option keeps the
    // narrowing cast after it lossless.
    auto take = [&](uint64_t max) {
      if (!ParseNumber(value, max, &number))
        return false;
      ++index;
      return true;
    };
    if (arg == "--no-rcdata") {
      fixture.rcdata = false;
    } else if (arg == "--base-offset") {
      if (!take(0xFFFFFFFFu))
        return Usage("--base-offset needs a 32-bit number");
      fixture.base_offset = static_cast<uint32_t>(number);
      // 0 is an accepted base offset, so the field's default cannot show whether the option was
      // given.
      have_base_offset = true;
    } else if (arg == "--payload-size") {
      if (!take(0x7FFFFFFFu))
        return Usage("--payload-size needs a number below 2^31");
      fixture.payload_size = static_cast<uint32_t>(number);
    } else if (arg == "--align-shift") {
      if (!take(15))
        return Usage("--align-shift needs a number from 0 to 15");
      fixture.align_shift = static_cast<uint16_t>(number);
    } else if (arg == "--windows-version") {
      if (!take(0xFFFF))
        return Usage("--windows-version needs a 16-bit number");
      fixture.windows_version = static_cast<uint16_t>(number);
    } else if (arg == "--target-os") {
      if (!take(0xFF))
        return Usage("--target-os needs an 8-bit number");
      fixture.target_os = static_cast<uint8_t>(number);
    } else if (arg == "--resource-id") {
      if (!take(0xFFFF))
        return Usage("--resource-id needs a 16-bit number");
      fixture.resource_id = static_cast<uint16_t>(number);
    } else if (arg == "--extra-types") {
      // With the RCDATA record added, 1000 extra types end the table at byte 20153, so even shift
      // 0 keeps the data offset within 16 bits.
      if (!take(1000))
        return Usage("--extra-types needs a number up to 1000");
      fixture.extra_types = static_cast<uint16_t>(number);
    } else if (!arg.empty() && arg[0] == '-') {
      // The temporary string lives until Usage returns, so the view of it stays valid.
      return Usage("unknown option " + std::string(arg));
    } else if (out_path.empty()) {
      out_path = std::string(arg);
    } else {
      return Usage("more than one output path");
    }
  }
  if (out_path.empty())
    return Usage("no output path");
  if (!have_base_offset)
    return Usage("--base-offset is required");

  // The whole image is built in memory first, so a refused fixture never touches the output path.
  nb::Result<std::string> bytes = nb::nefix::BuildNeFixture(fixture);
  if (!bytes) {
    std::fprintf(stderr, "nbnefix: %s\n", bytes.error().description.c_str());
    return kExitFailure;
  }
  nb::Status written = nb::nefix::WriteHostFile(out_path, *bytes);
  if (!written) {
    std::fprintf(stderr, "nbnefix: %s\n", written.error().description.c_str());
    return kExitFailure;
  }
  return kExitOk;
}
