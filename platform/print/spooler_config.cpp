// Reading and writing the spooler's configuration (spooler.ini) and the default printer, through
// the profile functions (see spooler_config.h).
#include "platform/print/spooler_config.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/profile/profile.h"
#include "platform/world/world.h"

namespace nb::print {
namespace {

// Translates between the sections of an INI file and driver and printer entries. Reading starts at
// ListSections, which classifies the section names; ReadSpoolerConfig then builds entries from
// their values and leaves out duplicates and incomplete sections. AddDriver and AddPrinter check
// their input, gather the keys in a PairList and let WriteSection replace the whole section.
// Nothing is cached here, so each operation reads the file again through the profile functions.
// Printers name their driver: the driver must be there before AddPrinter, and RemoveDriver refuses
// while a listed printer uses it.
enum class EntryKind { kDriver, kPrinter };

constexpr std::string_view kDriverKind = "Driver";
constexpr std::string_view kPrinterKind = "Printer";
// A section-name list this long is surely no spooler configuration; reading stops there.
constexpr std::size_t kMaxSectionListBytes = std::size_t{16} << 20;

// One section of the file that names a driver or a printer.
struct SectionRef {
  EntryKind kind;
  std::string name;     // the entry's name
  // Kept because the profile calls need this exact name; rebuilding it from kind and name would
  // lose the original case and extra blanks.
  std::string section;  // the section name as the file spells it
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view KindText(EntryKind kind) {
  return kind == EntryKind::kDriver ? kDriverKind : kPrinterKind;
}

// Reads a text through a profile call, growing the buffer while the text may have been cut
// (the call returns size-1 then), up to kMaxValueLength bytes.
template <typename ReadCall>
std::string ReadGrowing(ReadCall read) {
  std::vector<char> buffer(256);
  for (;;) {
    const auto size = static_cast<uint32_t>(buffer.size());
    // The min keeps length inside the buffer whatever the call returns.
    const uint32_t length = std::min(read(buffer.data(), size), size - 1);
    // With 256 bytes, a length of 254 is surely complete, while 255 may be a cut value and leads
    // to a retry with 512. The first buffer larger than kMaxValueLength is the last try, and its
    // text is returned even if cut.
    if (length + 1 < size || buffer.size() > kMaxValueLength)
      return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

// A missing key and an empty value both come back as an empty string, so callers cannot tell them
// apart.
std::string ReadValue(const std::string& file, const std::string& section, const char* key) {
  return ReadGrowing([&](char* buffer, uint32_t size) {
    return GetPrivateProfileStringA(section.c_str(), key, "", buffer, size, file.c_str());
  });
}

// The file's section names in file order. A list cut at the size limit loses its last name,
// which may be incomplete.
std::vector<std::string> SectionNames(const std::string& file) {
  std::vector<char> buffer(4096);
  for (;;) {
    const auto size = static_cast<uint32_t>(buffer.size());
    const uint32_t length =
        std::min(GetPrivateProfileSectionNamesA(buffer.data(), size, file.c_str()), size - 1);
    // This call reports a cut list as size - 2, leaving room for two closing NULs: 4094 in a
    // buffer of 4096 counts as cut, 4093 does not.
    const bool cut = length + 2 >= size;
    // Doubling from 4096 reaches the 16 MiB limit after twelve steps; a list still cut then is
    // parsed as far as it goes.
    if (cut && buffer.size() < kMaxSectionListBytes) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    // Names are separated by NULs. Each NUL closes the name that began at start, and empty names
    // are skipped.
    for (std::size_t i = 0; i < length; ++i) {
      if (buffer[i] != '\0')
        continue;
      if (i > start)
        names.emplace_back(buffer.data() + start, i - start);
      start = i + 1;
    }
    // The reported length may leave out the NUL after the last name. In a complete list that name
    // is whole and is added here.
    if (!cut && start < length)
      names.emplace_back(buffer.data() + start, length - start);
    return names;
  }
}

// "Driver <name>" or "Printer <name>": the kind word, at least one blank, the name.
std::optional<SectionRef> ClassifySection(const std::string& section) {
  for (EntryKind kind : {EntryKind::kDriver, EntryKind::kPrinter}) {
    const std::string_view word = KindText(kind);
    // The length test keeps the index valid. "Printer Office" has a blank at index 7 and goes on;
    // "PrinterOffice" and a bare "Printer" do not.
    if (section.size() <= word.size() || !IsBlank(section[word.size()]))
      continue;
    if (!EqualsNoCase(std::string_view(section).substr(0, word.size()), word))
      continue;
    const std::string_view name = TrimBlanks(std::string_view(section).substr(word.size()));
    if (name.empty())
      return std::nullopt;
    return SectionRef{kind, std::string(name), section};
  }
  return std::nullopt;
}

// Every driver and printer section in file order, duplicates included.
std::vector<SectionRef> ListSections(const std::string& file) {
  // Duplicates are kept because RemoveSections has to delete each of them.
  std::vector<SectionRef> refs;
  for (const std::string& section : SectionNames(file)) {
    if (auto ref = ClassifySection(section))
      refs.push_back(std::move(*ref));
  }
  return refs;
}

// Returns the file's own spelling of the first match, ready to pass to a profile call.
std::optional<std::string> FindSection(const std::string& file, EntryKind kind,
                                       std::string_view name) {
  for (const SectionRef& ref : ListSections(file)) {
    if (ref.kind == kind && EqualsNoCase(ref.name, name))
      return ref.section;
  }
  return std::nullopt;
}

// Decimal, or hexadecimal after "0x"; nothing for any other text.
std::optional<uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  // "0x1F" is read as base 16 and gives 31. A bare "0x" is too short for the prefix, stays decimal
  // and fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12a" gives nothing, and neither does a number above 32
  // bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::string ValueOr(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

// A driver without a usable DriverPath is not listed at all. The other keys are optional, and a
// Version that is missing or no number becomes kDefaultDriverVersion.
std::optional<DriverEntry> ReadDriver(const std::string& file, const SectionRef& ref) {
  DriverEntry driver;
  driver.name = ref.name;
  driver.driver_path = ReadValue(file, ref.section, "DriverPath");
  if (driver.driver_path.empty() || driver.driver_path.size() > kMaxPathLength)
    return std::nullopt;
  driver.data_file = ReadValue(file, ref.section, "DataFile");
  driver.config_file = ReadValue(file, ref.section, "ConfigFile");
  driver.processor = ReadValue(file, ref.section, "Processor");
  // An entry added with an empty environment therefore reads back as kCurrentEnvironment, not as
  // empty.
  driver.environment = ValueOr(ReadValue(file, ref.section, "Environment"), kCurrentEnvironment);
  driver.version =
      ParseNumber(ReadValue(file, ref.section, "Version")).value_or(kDefaultDriverVersion);
  return driver;
}

// A Driver value is required, but whether that driver is installed is not checked here; AddPrinter
// does that when writing. An empty port is accepted when reading.
std::optional<PrinterEntry> ReadPrinter(const std::string& file, const SectionRef& ref) {
  PrinterEntry printer;
  printer.name = ref.name;
  printer.driver = ReadValue(file, ref.section, "Driver");
  if (printer.driver.empty())
    return std::nullopt;
  printer.port = ReadValue(file, ref.section, "Port");
  printer.print_processor = ReadValue(file, ref.section, "PrintProcessor");
  printer.comment = ReadValue(file, ref.section, "Comment");
  printer.location = ReadValue(file, ref.section, "Location");
  printer.attributes =
      ParseNumber(ReadValue(file, ref.section, "Attributes")).value_or(kDefaultPrinterAttributes);
  return printer;
}

// --- writing ---

bool IsValidName(std::string_view name, EntryKind kind) {
  // The name becomes part of a section header, where ']' would end it, and a printer's name also
  // goes into the comma-separated device value that SetDefaultPrinter writes.
  if (name.empty() || name.size() > kMaxNameLength)
    return false;
  if (TrimBlanks(name).size() != name.size())
    return false;  // the profile would trim them
  return std::none_of(name.begin(), name.end(), [kind](char c) {
    // Where char is signed, a byte such as 0xE4 would be negative and pass for a control character
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == ']' || c == ',' ||
           (kind == EntryKind::kPrinter && c == '\\');
  });
}

bool IsWritableValue(std::string_view value) {
  // A line break would end the value and start a new line in the file; a NUL would end the pair
  // early in the PairList. The explicit length 3 is needed because the NUL would otherwise end the
  // search set.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A value that reads back as written: surrounding blanks or quotes would be removed by reads,
// so such a value is written inside one more pair of quotes.
std::string QuotedIfNeeded(std::string_view value) {
  const bool blank_ends = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  // The text 'x' with its quotes is written as "'x'", and a read removes just the outer pair. A
  // single quote character alone is no pair and is written unchanged.
  const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                      (value.front() == '"' || value.front() == '\'');
  if (!blank_ends && !quoted)
    return std::string(value);
  return std::string("\"").append(value).append("\"");
}

// The "key=value" list of WritePrivateProfileSectionA.
class PairList {
 public:
  // Key and value must hold no NUL, since that would split the pair; callers check values with
  // IsWritableValue first.
  void Add(std::string_view key, std::string_view value) {
    text_ += key;
    text_ += '=';
    text_ += QuotedIfNeeded(value);
    text_ += '\0';
  }
  // Leaving out an empty value loses nothing, as ReadValue gives an empty string for a missing
  // key. Since the section is replaced whole, an older value of that key goes away too.
  void AddIfGiven(std::string_view key, std::string_view value) {
    if (!value.empty())
      Add(key, value);
  }
  // Every entry ends with its NUL; c_str()'s own NUL is the empty string that ends the list.
  const char* data() const { return text_.c_str(); }

 private:
  std::string text_;
};

Status InvalidArgument() {
  return MakeRtError(kErrInvalidCall);
}

// Reads the error the profile functions recorded last, so it has to be called directly after the
// failed write.
Status ProfileWriteFailure() {
  switch (nb::profile::LastError()) {
    case 5:
      return MakeRtError(kErrPermissionDenied);
    case 3:
      return MakeRtError(kErrPathNotFound);
    case 112:
      return MakeRtError(kErrDiskFull);
    default:
      return MakeRtError(kErrPathFileAccess);
  }
}

Status WriteSection(const std::string& file, EntryKind kind, std::string_view name,
                    const PairList& pairs) {
  // Names match without regard to case, so adding "office" when "Printer Office" exists rewrites
  // that section under its old spelling instead of creating a second one. When there are
  // duplicates, the first is rewritten.
  const std::string section =
      FindSection(file, kind, name).value_or(std::string(KindText(kind)) + " " + std::string(name));
  if (WritePrivateProfileSectionA(section.c_str(), pairs.data(), file.c_str()) == 0)
    return ProfileWriteFailure();
  return Ok();
}

Status RemoveSections(EntryKind kind, std::string_view name) {
  const std::string file = SpoolerFilePath();
  bool found = false;
  // The list is complete before the first removal, so changes to the file do not disturb the loop.
  // Removing just the first match would let a later duplicate take its place.
  for (const SectionRef& ref : ListSections(file)) {
    if (ref.kind != kind || !EqualsNoCase(ref.name, name))
      continue;
    found = true;
    // A null key deletes the whole section. If a later removal fails, the sections already deleted
    // stay deleted.
    if (WritePrivateProfileStringA(ref.section.c_str(), nullptr, nullptr, file.c_str()) == 0)
      return ProfileWriteFailure();
  }
  // A name that matches no section is an error, not a silent success.
  return found ? Ok() : InvalidArgument();
}

// The prefix makes ParseNumber read the digits as base 16: 64 is written as "0x40" and comes back
// as 64.
std::string HexText(uint32_t value) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
  (void)error;  // 16 bytes always hold a 32-bit number
  return "0x" + std::string(digits, end);
}

}  // namespace

std::string SpoolerFilePath() {
  return nb::world::WindowsDirectory() + "\\spooler.ini";
}

SpoolerConfig ReadSpoolerConfig() {
  const std::string file = SpoolerFilePath();
  SpoolerConfig config;
  // Looks at the entries accepted so far, so the first complete section of a name wins. An
  // incomplete one is not stored and does not hide a later complete section of the same name.
  const auto seen = [](const auto& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(),
                       [name](const auto& entry) { return EqualsNoCase(entry.name, name); });
  };
  for (const SectionRef& ref : ListSections(file)) {
    // Names over the limit that AddDriver and AddPrinter enforce are skipped when they stand in
    // the file.
    if (ref.name.size() > kMaxNameLength)
      continue;
    if (ref.kind == EntryKind::kDriver) {
      if (seen(config.drivers, ref.name))
        continue;
      if (auto driver = ReadDriver(file, ref))
        config.drivers.push_back(std::move(*driver));
    } else {
      if (seen(config.printers, ref.name))
        continue;
      if (auto printer = ReadPrinter(file, ref))
        config.printers.push_back(std::move(*printer));
    }
  }
  return config;
}

// All checks come before the write, so refused input leaves the file unchanged. For a name already
// present the old section's keys are replaced, not merged.
Status AddDriver(const DriverEntry& driver) {
  if (!IsValidName(driver.name, EntryKind::kDriver))
    return InvalidArgument();
  // ReadDriver would leave out an entry that fails this test, so it is not written in the first
  // place.
  if (driver.driver_path.empty() || driver.driver_path.size() > kMaxPathLength)
    return InvalidArgument();
  for (const std::string* value : {&driver.driver_path, &driver.data_file, &driver.config_file,
                                   &driver.environment, &driver.processor}) {
    if (!IsWritableValue(*value))
      return InvalidArgument();
  }
  PairList pairs;
  pairs.Add("DriverPath", driver.driver_path);
  pairs.AddIfGiven("DataFile", driver.data_file);
  pairs.AddIfGiven("ConfigFile", driver.config_file);
  pairs.AddIfGiven("Environment", driver.environment);
  pairs.Add("Version", std::to_string(driver.version));
  pairs.AddIfGiven("Processor", driver.processor);
  return WriteSection(SpoolerFilePath(), EntryKind::kDriver, driver.name, pairs);
}

Status AddPrinter(const PrinterEntry& printer) {
  if (!IsValidName(printer.name, EntryKind::kPrinter) || printer.port.empty())
    return InvalidArgument();
  for (const std::string* value : {&printer.driver, &printer.port, &printer.print_processor,
                                   &printer.comment, &printer.location}) {
    if (!IsWritableValue(*value))
      return InvalidArgument();
  }
  const SpoolerConfig config = ReadSpoolerConfig();
  // An empty driver name is refused here as well, because ClassifySection gives no entry with an
  // empty name. The match ignores case.
  const bool driver_installed = std::any_of(
      config.drivers.begin(), config.drivers.end(),
      [&](const DriverEntry& driver) { return EqualsNoCase(driver.name, printer.driver); });
  if (!driver_installed)
    return InvalidArgument();
  PairList pairs;
  pairs.Add("Driver", printer.driver);
  pairs.Add("Port", printer.port);
  pairs.AddIfGiven("PrintProcessor", printer.print_processor);
  pairs.AddIfGiven("Comment", printer.comment);
  pairs.AddIfGiven("Location", printer.location);
  // Attributes are written in hexadecimal and a driver's Version in decimal; ParseNumber reads
  // both forms.
  pairs.Add("Attributes", HexText(printer.attributes));
  return WriteSection(SpoolerFilePath(), EntryKind::kPrinter, printer.name, pairs);
}

Status RemovePrinter(std::string_view name) {
  return RemoveSections(EntryKind::kPrinter, name);
}

Status RemoveDriver(std::string_view name) {
  const SpoolerConfig config = ReadSpoolerConfig();
  // A printer whose section lacks a Driver value is not in the list and does not block the
  // removal.
  const bool in_use = std::any_of(
      config.printers.begin(), config.printers.end(),
      [name](const PrinterEntry& printer) { return EqualsNoCase(printer.driver, name); });
  if (in_use)
    return InvalidArgument();
  return RemoveSections(EntryKind::kDriver, name);
}

std::optional<DefaultPrinter> ReadDefaultPrinter() {
  const std::string device = ReadGrowing([](char* buffer, uint32_t size) {
    return GetProfileStringA("windows", "device", "", buffer, size);
  });
  const std::string_view text = device;
  const std::size_t first = text.find(',');
  // In "Office,Draft,LPT1:" the commas are at 6 and 12, giving the driver 5 characters from index
  // 7. Without a first comma there is no second search, as first + 1 would wrap to 0.
  const std::size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
  DefaultPrinter printer;
  // Without a comma, first is npos and the whole text is the name. A missing or empty device value
  // gives an empty name and so no default printer.
  printer.name = TrimBlanks(text.substr(0, first));
  if (printer.name.empty())
    return std::nullopt;
  // With one comma, second is npos; the count is then very large and substr stops at the end of
  // the text.
  if (first != std::string_view::npos)
    printer.driver = TrimBlanks(text.substr(first + 1, second - (first + 1)));
  // Everything after the second comma belongs to the port, including further commas.
  if (second != std::string_view::npos)
    printer.port = TrimBlanks(text.substr(second + 1));
  return printer;
}

Status SetDefaultPrinter(std::string_view printer_name) {
  const SpoolerConfig config = ReadSpoolerConfig();
  const auto printer = std::find_if(
      config.printers.begin(), config.printers.end(),
      [printer_name](const PrinterEntry& entry) { return EqualsNoCase(entry.name, printer_name); });
  if (printer == config.printers.end())
    return InvalidArgument();
  // All three fields come from the configuration, so the stored name has its spelling there even
  // if the caller used another case. ReadDefaultPrinter splits this text at the same commas.
  const std::string device = printer->name + "," + printer->driver + "," + printer->port;
  if (WriteProfileStringA("windows", "device", device.c_str()) == 0)
    return ProfileWriteFailure();
  return Ok();
}

}  // namespace nb::print
