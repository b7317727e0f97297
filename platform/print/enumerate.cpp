// EnumPrinterDriversA and EnumPrintersA: the configuration's entries packed as level-2 records
// into the caller's buffer, records first and their strings after them (see print.h).
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/print/print.h"
#include "platform/print/spooler_config.h"

namespace nb::print {
namespace {

// Answers two C enumeration calls by selecting entries of the spooler configuration and packing
// them into the caller's buffer. PackRecords serves both the call that asks for the size and the
// one that fetches the data. It measures with PackedStrings and fills with MakeRecord, so for each
// entry type these two must cover the same strings, or packing would run past the measured size.
// The return value is 1 or 0, with the reason in last_error, which each thread has for itself.
thread_local uint32_t last_error = kErrorSuccess;

int32_t Fail(uint32_t error) {
  last_error = error;
  return 0;
}

// Copies strings one after another into the string area of the caller's buffer.
class StringArea {
 public:
  explicit StringArea(uint8_t* start) : next_(reinterpret_cast<char*>(start)) {}
  // Does no bounds check of its own: PackRecords has compared the buffer with the sum of size + 1
  // over the strings before the first Put. The result points into the caller's buffer, so a
  // record's strings live only as long as that buffer.
  char* Put(std::string_view text) {
    char* const placed = next_;
    std::memcpy(placed, text.data(), text.size());
    placed[text.size()] = '\0';
    next_ += text.size() + 1;
    return placed;
  }

 private:
  char* next_;
};

constexpr std::string_view kDatatype = "RAW";

// The strings each record carries, in the order they are packed.
std::vector<std::string_view> PackedStrings(const DriverEntry& driver) {
  return {driver.name, driver.environment, driver.driver_path, driver.data_file,
          driver.config_file};
}

// The empty view at the end accounts for the shared empty string. A printer whose own texts are
// all empty therefore needs 11 bytes of strings: six terminators, four for "RAW" and one for the
// shared string.
std::vector<std::string_view> PackedStrings(const PrinterEntry& printer) {
  // Share name, separator file and parameters are empty strings.
  return {printer.name,    printer.port,      printer.driver,
          printer.comment, printer.location,  printer.print_processor,
          kDatatype,       std::string_view()};
}

DRIVER_INFO_2A MakeRecord(const DriverEntry& driver, StringArea& strings) {
  DRIVER_INFO_2A record{};
  record.cVersion = driver.version;
  record.pName = strings.Put(driver.name);
  record.pEnvironment = strings.Put(driver.environment);
  record.pDriverPath = strings.Put(driver.driver_path);
  record.pDataFile = strings.Put(driver.data_file);
  record.pConfigFile = strings.Put(driver.config_file);
  return record;
}

PRINTER_INFO_2A MakeRecord(const PrinterEntry& printer, StringArea& strings) {
  PRINTER_INFO_2A record{};
  record.pServerName = nullptr;  // a local printer
  record.pPrinterName = strings.Put(printer.name);
  record.pPortName = strings.Put(printer.port);
  record.pDriverName = strings.Put(printer.driver);
  record.pComment = strings.Put(printer.comment);
  record.pLocation = strings.Put(printer.location);
  record.pPrintProcessor = strings.Put(printer.print_processor);
  record.pDatatype = strings.Put(kDatatype);
  // One empty string serves the share name, the separator file and the parameters.
  record.pShareName = strings.Put("");
  record.pSepFile = record.pShareName;
  record.pParameters = record.pShareName;
  record.Attributes = printer.attributes;
  record.Priority = 1;
  return record;
}

// The two-call protocol over a list of entries: measure, check the buffer, pack.
template <typename Record, typename Entry>
int32_t PackRecords(const std::vector<Entry>& entries, uint8_t* buffer, uint32_t size,
                    uint32_t* needed, uint32_t* returned) {
  *returned = 0;
  // Summed in 64 bits so that a total beyond 32 bits is caught below instead of wrapping to a
  // small size.
  uint64_t total = 0;
  if (!entries.empty()) {
    total = uint64_t{sizeof(Record)} * entries.size();
    for (const Entry& entry : entries) {
      for (std::string_view text : PackedStrings(entry))
        total += text.size() + 1;
    }
  }
  if (total > std::numeric_limits<uint32_t>::max()) {
    *needed = 0;
    return Fail(kErrorNotEnoughMemory);
  }
  *needed = static_cast<uint32_t>(total);
  // An empty list succeeds even with a null buffer.
  if (total == 0) {
    last_error = kErrorSuccess;
    return 1;
  }
  // needed is already set, so this failure is also the answer to a call that only asks for the
  // size.
  if (buffer == nullptr || size < total)
    return Fail(kErrorInsufficientBuffer);
  if (reinterpret_cast<uintptr_t>(buffer) % alignof(Record) != 0)
    return Fail(kErrorInvalidParameter);
  // The strings start right after the last record; they need no alignment, so only the start of
  // the buffer had to be checked.
  StringArea strings(buffer + sizeof(Record) * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    new (buffer + sizeof(Record) * i) Record(MakeRecord(entries[i], strings));
  *returned = static_cast<uint32_t>(entries.size());
  last_error = kErrorSuccess;
  return 1;
}

bool IsLocalName(const char* name) {
  return name == nullptr || name[0] == '\0';
}

}  // namespace

uint32_t LastError() {
  return last_error;
}

}  // namespace nb::print

using namespace nb::print;  // NOLINT: the C entry points below are thin wrappers

extern "C" int32_t EnumPrinterDriversA(const char* name, const char* environment, uint32_t level,
                                       uint8_t* buffer, uint32_t size, uint32_t* needed,
                                       uint32_t* returned) {
  if (needed == nullptr || returned == nullptr)
    return Fail(kErrorInvalidParameter);
  *needed = 0;
  *returned = 0;
  if (level != 2)
    return Fail(kErrorInvalidLevel);
  if (!IsLocalName(name))
    return Fail(kErrorInvalidName);
  const std::string_view wanted =
      environment == nullptr || environment[0] == '\0' ? kCurrentEnvironment : environment;
  // The configuration is fetched anew in each call. If it has grown since the caller asked for the
  // size, PackRecords fails again with the larger size in needed.
  std::vector<DriverEntry> drivers = ReadSpoolerConfig().drivers;
  if (!nb::EqualsNoCase(wanted, "all")) {
    std::erase_if(drivers, [wanted](const DriverEntry& driver) {
      return !nb::EqualsNoCase(driver.environment, wanted);
    });
  }
  return PackRecords<DRIVER_INFO_2A>(drivers, buffer, size, needed, returned);
}

extern "C" int32_t EnumPrintersA(uint32_t flags, const char* name, uint32_t level, uint8_t* buffer,
                                 uint32_t size, uint32_t* needed, uint32_t* returned) {
  if (needed == nullptr || returned == nullptr)
    return Fail(kErrorInvalidParameter);
  *needed = 0;
  *returned = 0;
  if (level != 2)
    return Fail(kErrorInvalidLevel);
  // With the local flag, name is not looked at. With the name flag alone, a null or empty name
  // selects the local printers and any other name fails. With neither flag the call succeeds with
  // zero printers.
  bool local = (flags & PRINTER_ENUM_LOCAL) != 0;
  if (!local && (flags & PRINTER_ENUM_NAME) != 0) {
    if (!IsLocalName(name))
      return Fail(kErrorInvalidName);
    local = true;
  }
  std::vector<PrinterEntry> printers;
  if (local)
    printers = ReadSpoolerConfig().printers;
  return PackRecords<PRINTER_INFO_2A>(printers, buffer, size, needed, returned);
}
