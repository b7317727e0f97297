// nbverres: writes resource-only PE libraries with a chosen version resource (the Maker's driver
// file, test fixtures), and prints the version resource of a file for administrators and checks.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/version/le_bytes.h"
#include "platform/version/pe_writer.h"
#include "platform/version/version_block.h"
#include "platform/version/version_reader.h"
#include "platform/version/version_tree.h"

namespace {

using nb::version::StringTable;
using nb::version::VersionInfoPlan;

// Turns command-line options into a PE library with or without a version resource, or prints the
// version resource of a file. For writing, main passes the arguments to ParseWriteOptions, which
// records them in one WriteOptions and ends by calling BuildPlan to complete its VersionInfoPlan;
// Write then serialises the plan, wraps it in a PE image and stores it. The string tables are
// built only after the last argument, so a --string may precede the --block it names. Parsing
// problems travel back as text, where an empty text means success. Print goes the other way, from
// the resource to lines on stdout.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: nbverres OUT --version A.B.C.D [options]   write a library to the host path OUT\n"
    "       nbverres --print PATH                     print the version resource of a drive path\n"
    "options:\n"
    "  --file-version TEXT      FileVersion string (default: the --version text)\n"
    "  --product-version A.B.C.D  numeric product version (default: --version)\n"
    "  --company TEXT           CompanyName string (default: Nimbrel)\n"
    "  --no-company             no CompanyName string\n"
    "  --block XXXXXXXX         a string table (repeatable; default 040904E4); every table\n"
    "                           gets CompanyName, FileVersion and the unscoped --string values\n"
    "  --string [BLOCK:]NAME=VALUE  another string, in every table or in BLOCK only\n"
    "  --translation LLLL:CCCC  a translation entry in hex (repeatable; default 0409:04E4)\n"
    "  --no-translation         no VarFileInfo\n"
    "  --empty-translation      a Translation value without entries\n"
    "  --no-string-info         no StringFileInfo\n"
    "  --no-fixed-info          no VS_FIXEDFILEINFO\n"
    "  --no-resource            a library without a version resource\n"
    "  --pe32plus               a PE32+ (64-bit) image\n"
    "  --language LLLL          language of the resource entry in hex (default 0409)\n";

// Returns the usage exit code so that main can return the call itself. The precision in the format
// bounds the text, since a string_view need not end in a NUL.
int Usage(std::string_view problem) {
  std::fprintf(stderr, "nbverres: %.*s\n%s", static_cast<int>(problem.size()), problem.data(),
               kUsage);
  return kExitUsage;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes one to four hex digits, without a 0x prefix or sign. On failure *out keeps its old value.
bool ParseHex16(std::string_view text, uint16_t* out) {
  if (text.empty() || text.size() > 4)
    return false;
  uint32_t value = 0;
  for (const char c : text) {
    if (!IsHexDigit(c))
      return false;
    const char lower = nb::AsciiLower(c);
    // Folding to lower case leaves two ranges, and the digits sort below the letters. "04E4" runs
    // through 0, 4, 78 and 1252; four digits reach at most 0xFFFF, so the cast to 16 bits below
    // loses nothing.
    value = value * 16 + static_cast<uint32_t>(lower <= '9' ? lower - '0' : lower - 'a' + 10);
  }
  *out = static_cast<uint16_t>(value);
  return true;
}

// A string table is named by four hex digits of language and four of code page, so 040904E4 pairs
// with the translation 0409:04E4.
bool IsBlockName(std::string_view text) {
  if (text.size() != 8)
    return false;
  for (const char c : text) {
    if (!IsHexDigit(c))
      return false;
  }
  return true;
}

// One --string argument after splitting.
struct ExtraString {
  std::string block;  // empty: every table
  std::string name;
  std::string value;
};

// Holds what the arguments said, before defaults that depend on several options are applied.
// BuildPlan also changes it: it adds to blocks and fills plan.
struct WriteOptions {
  std::string out;
  std::string version_text;
  std::string product_version_text;
  // Kept apart from the text so that an explicitly empty --file-version writes an empty string
  // instead of falling back to the --version text.
  bool has_file_version_text = false;
  std::string file_version_text;
  bool has_company = true;
  std::string company = "Nimbrel";
  std::vector<std::string> blocks;
  // In command-line order, which decides which value wins when two set the same name in a table.
  std::vector<ExtraString> strings;
  // Set once a --translation was parsed; it suppresses the default entry and conflicts with
  // empty_translation.
  bool has_translations = false;
  bool empty_translation = false;
  bool no_translation = false;
  bool no_string_info = false;
  bool no_fixed_info = false;
  bool no_resource = false;
  bool pe32_plus = false;
  uint16_t language = 0x0409;
  // Translations go in here during parsing, the other parts in BuildPlan.
  VersionInfoPlan plan;
};

// Keeps one entry per name in a table, ignoring case. A later value replaces the earlier one in
// place, while the position and spelling of the first name stay.
void SetString(StringTable& table, const std::string& name, const std::string& value) {
  for (auto& string : table.strings) {
    if (nb::EqualsNoCase(string.name, name)) {
      string.value = value;
      return;
    }
  }
  table.strings.push_back({name, value});
}

bool ContainsNoCase(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& candidate : names) {
    if (nb::EqualsNoCase(candidate, name))
      return true;
  }
  return false;
}

// Fills options.plan from the parsed options; a usage message when something does not fit.
std::string BuildPlan(WriteOptions& options) {
  VersionInfoPlan& plan = options.plan;
  const auto version = nb::version::ParseVersionNumber(options.version_text);
  if (!version.ok())
    return "--version: " + version.error().description;
  plan.file_version = *version;
  // The product version follows the file version unless --product-version gave a text that is not
  // empty.
  plan.product_version = *version;
  if (!options.product_version_text.empty()) {
    const auto product = nb::version::ParseVersionNumber(options.product_version_text);
    if (!product.ok())
      return "--product-version: " + product.error().description;
    plan.product_version = *product;
  }
  // The --no options only switch a part off; the strings and translations are still collected in
  // the plan.
  plan.has_fixed_info = !options.no_fixed_info;
  plan.has_string_file_info = !options.no_string_info;
  plan.has_var_file_info = !options.no_translation;
  // With --empty-translation the list must stay empty. ParseWriteOptions has already refused that
  // option together with --translation, so no parsed entry can be in it.
  if (!options.has_translations && !options.empty_translation) {
    plan.translations.push_back({0x0409, 0x04E4});
  }
  if (options.blocks.empty())
    options.blocks.push_back("040904E4");
  // A string scoped to a table that was not listed brings that table into being. The default must
  // be in place before this loop: --string 040704E4:Comments=x alone then gives two tables,
  // 040904E4 and 040704E4, and only the second has Comments.
  for (const ExtraString& extra : options.strings) {
    if (!extra.block.empty() && !ContainsNoCase(options.blocks, extra.block)) {
      options.blocks.push_back(extra.block);
    }
  }
  for (const std::string& block : options.blocks) {
    // Table names are written in upper case, whatever case was typed; the comparisons with them
    // ignore case.
    StringTable table{nb::AsciiUpper(block), {}};
    if (options.has_company)
      SetString(table, "CompanyName", options.company);
    // Uses the --version text as it was typed, not a form rebuilt from the parsed numbers.
    SetString(table, "FileVersion",
              options.has_file_version_text ? options.file_version_text : options.version_text);
    // Runs after the defaults so that --string CompanyName=X overrides --company, and also adds
    // the name after --no-company. Scoped and unscoped strings share one order:
    // 040904E4:Comments=A followed by Comments=B leaves B in that table.
    for (const ExtraString& extra : options.strings) {
      if (extra.block.empty() || nb::EqualsNoCase(extra.block, block)) {
        SetString(table, extra.name, extra.value);
      }
    }
    plan.string_tables.push_back(std::move(table));
  }
  return {};
}

// Parses the write-mode arguments; an empty text on success, else the usage problem.
std::string ParseWriteOptions(int argc, char** argv, WriteOptions& options) {
  // The caller must have checked that argv[1] exists; options start at index 2.
  options.out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Steps i past the value, so the loop does not read it as an option. The next argument is
    // taken whatever it looks like, even when it starts with a dash.
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // An option that reads text below must be listed here, otherwise text is null in its branch.
    const bool takes_value = arg == "--version" || arg == "--product-version" ||
                             arg == "--file-version" || arg == "--company" || arg == "--block" ||
                             arg == "--string" || arg == "--translation" || arg == "--language";
    const char* text = takes_value ? value() : nullptr;
    if (takes_value && text == nullptr)
      return std::string(arg) + " needs a value";
    if (arg == "--version") {
      options.version_text = text;
    } else if (arg == "--product-version") {
      options.product_version_text = text;
    } else if (arg == "--file-version") {
      options.has_file_version_text = true;
      options.file_version_text = text;
    } else if (arg == "--company") {
      // The last of --company and --no-company wins.
      options.has_company = true;
      options.company = text;
    } else if (arg == "--no-company") {
      options.has_company = false;
    } else if (arg == "--block") {
      if (!IsBlockName(text))
        return "--block wants 8 hex digits, e.g. 040904E4";
      options.blocks.push_back(text);
    } else if (arg == "--string") {
      const std::string_view string = text;
      // Splits at the first equals sign, so A=b=c gives the name A and the value b=c. The value
      // may be empty, the name may not.
      const std::size_t equals = string.find('=');
      if (equals == std::string_view::npos || equals == 0)
        return "--string wants NAME=VALUE";
      ExtraString extra;
      std::string_view name = string.substr(0, equals);
      // The prefix counts as a table only with eight hex digits, a colon and at least one more
      // character. 040904E4:X is split into table and name, whereas any other name with a colon
      // stays whole and goes to every table.
      if (name.size() > 9 && name[8] == ':' && IsBlockName(name.substr(0, 8))) {
        extra.block = std::string(name.substr(0, 8));
        name.remove_prefix(9);
      }
      extra.name = std::string(name);
      extra.value = std::string(string.substr(equals + 1));
      options.strings.push_back(std::move(extra));
    } else if (arg == "--translation") {
      const std::string_view pair = text;
      const std::size_t colon = pair.find(':');
      nb::version::Translation translation;
      // Both halves must parse: an empty half fails, and so does a second colon, because it is not
      // a hex digit.
      if (colon == std::string_view::npos ||
          !ParseHex16(pair.substr(0, colon), &translation.language) ||
          !ParseHex16(pair.substr(colon + 1), &translation.code_page)) {
        return "--translation wants LLLL:CCCC in hex, e.g. 0409:04E4";
      }
      options.has_translations = true;
      options.plan.translations.push_back(translation);
    } else if (arg == "--language") {
      if (!ParseHex16(text, &options.language))
        return "--language wants 1 to 4 hex digits";
    } else if (arg == "--no-translation") {
      options.no_translation = true;
    } else if (arg == "--empty-translation") {
      options.empty_translation = true;
    } else if (arg == "--no-string-info") {
      options.no_string_info = true;
    } else if (arg == "--no-fixed-info") {
      options.no_fixed_info = true;
    } else if (arg == "--no-resource") {
      options.no_resource = true;
    } else if (arg == "--pe32plus") {
      options.pe32_plus = true;
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  // Checked after the loop, as --version may stand anywhere after OUT. It is needed with
  // --no-resource too, since the plan is built in either case.
  if (options.version_text.empty())
    return "--version is required";
  if (options.empty_translation && options.has_translations) {
    return "--empty-translation and --translation exclude each other";
  }
  return BuildPlan(options);
}

// Builds the whole image in memory first, so a failure in either build step returns before the
// output path is touched.
int Write(const WriteOptions& options) {
  nb::version::PeImagePlan image;
  image.kind = options.pe32_plus ? nb::version::PeKind::kPe32Plus : nb::version::PeKind::kPe32;
  // Without a resource the plan is left unused and the image gets an empty resource list.
  if (!options.no_resource) {
    auto info = nb::version::BuildVersionInfo(options.plan);
    if (!info.ok()) {
      std::fprintf(stderr, "nbverres: %s\n", info.error().description.c_str());
      return kExitFailure;
    }
    // Files the data as RT_VERSION with the ID 1, the usual place of a version resource. The
    // language here belongs to the resource entry and is independent of the translations and table
    // names.
    image.resources.push_back({nb::version::kRtVersion, 1, options.language, *std::move(info)});
  }
  const auto bytes = nb::version::BuildPeImage(image);
  if (!bytes.ok()) {
    std::fprintf(stderr, "nbverres: %s\n", bytes.error().description.c_str());
    return kExitFailure;
  }
  const nb::Status written = nb::version::WriteHostFileAtomically(options.out, *bytes);
  if (!written.ok()) {
    std::fprintf(stderr, "nbverres: cannot write %s: %s\n", options.out.c_str(),
                 written.error().description.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

std::string Hex4(uint32_t value) {
  char text[8];
  // The mask keeps the low 16 bits, so four digits and the NUL fit the buffer and callers can pass
  // a whole 32-bit entry.
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// Each 32-bit half packs two numbers, the more significant one in the high word. The halves
// 0x00020001 and 0x00310000 give 2.1.49.0.
std::string VersionAt(std::string_view fixed, uint64_t offset) {
  const uint32_t ms = *nb::version::LoadU32(fixed, offset);
  const uint32_t ls = *nb::version::LoadU32(fixed, offset + 4);
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
         std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
}

int Print(const char* path) {
  const auto info = nb::version::ReadVersionResourceFile(path);
  if (!info.ok()) {
    std::fprintf(stderr, "nbverres: %s: %s\n", path, info.error().description.c_str());
    return kExitFailure;
  }
  const auto block = nb::version::BuildQueryBlock(*info);
  if (!block.ok()) {
    std::fprintf(stderr, "nbverres: %s: %s\n", path, block.error().description.c_str());
    return kExitFailure;
  }
  // The root block is the VS_FIXEDFILEINFO, with the file version at byte 8 and the product
  // version at byte 16. Without one, both lines are left out.
  if (const auto fixed = nb::version::QueryBlock(*block, "\\")) {
    const std::string_view bytes(fixed->data, fixed->length);
    std::printf("FileVersionNumber=%s\n", VersionAt(bytes, 8).c_str());
    std::printf("ProductVersionNumber=%s\n", VersionAt(bytes, 16).c_str());
  }
  if (const auto translations = nb::version::QueryBlock(*block, "\\VarFileInfo\\Translation")) {
    const std::string_view bytes(translations->data, translations->length);
    if (bytes.size() < 4)
      std::printf("Translation=(empty)\n");
    // Each entry is four bytes, language first and code page second. The bytes 09 04 E4 04 load as
    // 0x04E40409 and print as 0409:04E4. A remainder shorter than four bytes is not printed.
    for (uint64_t at = 0; at + 4 <= bytes.size(); at += 4) {
      const uint32_t entry = *nb::version::LoadU32(bytes, at);
      std::printf("Translation=%s:%s\n", Hex4(entry).c_str(), Hex4(entry >> 16).c_str());
    }
  }
  std::string current_block;
  // Makes the first string print its heading even if its table name is empty and so equals the
  // initial current_block.
  bool first = true;
  for (const auto& string : nb::version::ListStrings(*info)) {
    // A heading is printed when the table changes from one string to the next, so strings of one
    // table share a heading only while they are listed together.
    if (first || string.block != current_block) {
      std::printf("[%s]\n", string.block.c_str());
      current_block = string.block;
      first = false;
    }
    std::printf("%s=%s\n", string.name.c_str(), string.text.c_str());
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and --print are handled before the test for a leading dash below, which would refuse them
  // as a missing output file.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--print") == 0) {
    if (argc != 3)
      return Usage("--print wants one drive path");
    return Print(argv[2]);
  }
  // OUT has to come first; an option in its place is a usage error.
  if (argc < 2 || argv[1][0] == '-')
    return Usage("no output file given");
  WriteOptions options;
  const std::string problem = ParseWriteOptions(argc, argv, options);
  if (!problem.empty())
    return Usage(problem);
  return Write(options);
}
