// Writing the VS_VERSIONINFO node tree, and version numbers as text.
#include <charconv>

#include "platform/version/le_bytes.h"
#include "platform/version/pe_writer.h"
#include "platform/version/version_tree.h"

namespace nb::version {
namespace {

constexpr uint16_t kTextNode = 1;
constexpr uint16_t kBinaryNode = 0;
constexpr uint32_t kFixedInfoStructVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;
constexpr char16_t kReplacement = 0xFFFD;

RtError Invalid(std::string_view what) {
  return RtError{kErrInvalidCall, std::string(what)};
}

// UTF-8 to UTF-16; each byte of a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text) {
  // Smallest code point that each sequence length may encode, indexed by the number of
  // continuation bytes. It rejects overlong forms: C0 80 decodes to 0, below 0x80, so both bytes
  // end up as U+FFFD.
  static constexpr uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    uint32_t code = lead;
    if (lead < 0x80) {
      out.push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07u;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text is invalid before the loop reads a single
    // continuation byte.
    bool valid = i + extra < text.size();
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (!valid || code < kShortest[extra] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      // One byte is consumed here, not the whole sequence, so good text after a bad lead byte
      // survives: E2 41 gives U+FFFD followed by "A".
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Code points above 0xFFFF take two units. U+1F600 leaves 0xF600 after the subtraction, which
    // splits into 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return out;
}

// Appends one node header and key at a 4-byte boundary; the length is stored by EndNode.
std::size_t BeginNode(std::string& out, std::u16string_view key, uint16_t value_length,
                      uint16_t type) {
  // This pad comes before start is taken, so it counts towards the parent's length but not towards
  // this node's or the previous sibling's. Alignment is measured from the beginning of out, so the
  // root has to sit at offset 0.
  PadTo(out, 4);
  const std::size_t start = out.size();
  AppendU16(out, 0);
  AppendU16(out, value_length);
  AppendU16(out, type);
  for (const char16_t unit : key)
    AppendU16(out, static_cast<uint16_t>(unit));
  AppendU16(out, 0);
  // Aligns whatever follows the key, value or child. The pad belongs to this node: "Translation"
  // needs 6 + 22 + 2 = 30 bytes and its value starts at 32.
  PadTo(out, 4);
  return start;
}

// Stores the node's length (its own trailing pad is never written); false beyond 65535 bytes.
bool EndNode(std::string& out, std::size_t start) {
  // Runs from the header to the current end of out, so it must be taken after the node's value and
  // children are appended and before a sibling is started.
  const std::size_t length = out.size() - start;
  if (length > 0xFFFF)
    return false;
  StoreU16(out, start, static_cast<uint16_t>(length));
  return true;
}

// Thirteen 32-bit fields make the 52 bytes that the root's value must have. Their order is the
// binary layout, so it must not change.
std::string FixedInfo(const VersionInfoPlan& plan) {
  // Two 16-bit parts share one field, the more significant in the high half: 1.2 becomes
  // 0x00010002.
  const auto ms = [](const VersionNumber& v) { return uint32_t{v.major} << 16 | v.minor; };
  const auto ls = [](const VersionNumber& v) { return uint32_t{v.build} << 16 | v.revision; };
  std::string info;
  for (const uint32_t field :
       {kFixedInfoSignature, kFixedInfoStructVersion, ms(plan.file_version), ls(plan.file_version),
        ms(plan.product_version), ls(plan.product_version), kFileFlagsMask, plan.file_flags,
        plan.file_os, plan.file_type, plan.file_subtype, uint32_t{0}, uint32_t{0}}) {
    AppendU32(info, field);
  }
  return info;
}

bool AppendStringFileInfo(std::string& out, const std::vector<StringTable>& tables) {
  const std::size_t info = BeginNode(out, u"StringFileInfo", 0, kTextNode);
  for (const StringTable& table : tables) {
    const std::size_t table_start = BeginNode(out, Utf8ToUtf16(table.block), 0, kTextNode);
    for (const VersionString& string : table.strings) {
      const std::u16string value = Utf8ToUtf16(string.value);
      if (value.size() + 1 > 0xFFFF)
        return false;
      // A String's value length counts 16-bit units including the NUL, not bytes: "1.0" stores 4
      // and takes 8 bytes. An empty value stores 1.
      const std::size_t start = BeginNode(out, Utf8ToUtf16(string.name),
                                          static_cast<uint16_t>(value.size() + 1), kTextNode);
      for (const char16_t unit : value)
        AppendU16(out, static_cast<uint16_t>(unit));
      AppendU16(out, 0);
      if (!EndNode(out, start))
        return false;
    }
    if (!EndNode(out, table_start))
      return false;
  }
  return EndNode(out, info);
}

bool AppendVarFileInfo(std::string& out, const std::vector<Translation>& translations) {
  // Here the value length is in bytes, four per translation. 16384 of them would make 65536, which
  // the 16-bit cast below would turn into 0.
  if (translations.size() * 4 > 0xFFFF)
    return false;
  const std::size_t info = BeginNode(out, u"VarFileInfo", 0, kTextNode);
  const std::size_t var =
      BeginNode(out, u"Translation", static_cast<uint16_t>(translations.size() * 4), kBinaryNode);
  for (const Translation& translation : translations) {
    AppendU16(out, translation.language);
    AppendU16(out, translation.code_page);
  }
  return EndNode(out, var) && EndNode(out, info);
}

}  // namespace

// Parts left out stay 0, so "1.2" gives 1.2.0.0.
Result<VersionNumber> ParseVersionNumber(std::string_view text) {
  uint16_t parts[4] = {0, 0, 0, 0};
  std::size_t count = 0;
  std::size_t pos = 0;
  while (true) {
    // Tested before the next part is read, so "1.2.3.4.5" and "1.2.3.4." both stop here.
    if (count == 4)
      return Invalid("a version has at most four parts");
    std::size_t dot = text.find('.', pos);
    if (dot == std::string_view::npos)
      dot = text.size();
    const std::string_view part = text.substr(pos, dot - pos);
    uint32_t value = 0;
    // An unsigned from_chars takes neither sign nor leading space. Comparing end with the end of
    // the part refuses trailing characters as in "1a"; 65536 still fits value and is caught by the
    // range test.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() ||
        value > 0xFFFF) {
      return Invalid("version parts are numbers from 0 to 65535");
    }
    parts[count++] = static_cast<uint16_t>(value);
    if (dot == text.size())
      break;
    pos = dot + 1;
  }
  return VersionNumber{parts[0], parts[1], parts[2], parts[3]};
}

std::string FormatVersionNumber(const VersionNumber& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.build) + "." + std::to_string(version.revision);
}

// The root is opened first and closed last, so its length covers the fixed info and both optional
// subtrees. On failure the partly written out is dropped.
Result<std::string> BuildVersionInfo(const VersionInfoPlan& plan) {
  std::string out;
  const std::string fixed = plan.has_fixed_info ? FixedInfo(plan) : std::string();
  const std::size_t root =
      BeginNode(out, u"VS_VERSION_INFO", static_cast<uint16_t>(fixed.size()), kBinaryNode);
  // The root's header and key take 38 bytes, padded to 40, so the fixed info fills offsets 40 to
  // 91 and a first child starts at 92 without further padding.
  out += fixed;
  bool fits = true;
  if (plan.has_string_file_info)
    fits = AppendStringFileInfo(out, plan.string_tables);
  if (fits && plan.has_var_file_info)
    fits = AppendVarFileInfo(out, plan.translations);
  if (!fits || !EndNode(out, root))
    return Invalid("the version resource exceeds 65535 bytes");
  return out;
}

}  // namespace nb::version
