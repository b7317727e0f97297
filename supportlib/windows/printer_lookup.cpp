// PrinterNameFromDriverModule: from the module name of a printer driver (its file's name part)
// to the name of the first local printer that uses that driver, through the spooler's
// enumerations of drivers and of local printers, in the spooler's order.
#include "supportlib/windows/printer_lookup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/base/ansi.h"
#include "platform/print/print.h"
#include "supportlib/exports.h"

namespace nb::supportlib {
namespace {

struct FreeDeleter {
  void operator()(uint8_t* data) const { std::free(data); }
};

// One enumeration's records, in a block from malloc as the spooler's callers allocate it.
struct RecordList {
  std::unique_ptr<uint8_t, FreeDeleter> data;
  uint32_t count = 0;
};

// The two-call protocol: learn the size with no buffer, allocate it, ask again. False when the
// size is 0, the allocation fails, or the second call fails or lists nothing.
template <typename EnumCall>
bool Enumerate(EnumCall call, RecordList& list) {
  uint32_t needed = 0;
  uint32_t returned = 0;
  (void)call(nullptr, 0, &needed, &returned);  // fails by design; only the size matters
  if (needed == 0)
    return false;
  list.data.reset(static_cast<uint8_t*>(std::malloc(needed)));
  if (!list.data)
    return false;
  if (call(list.data.get(), needed, &needed, &returned) == 0 || returned == 0)
    return false;
  list.count = returned;
  return true;
}

// Copies text with its NUL when it fits size bytes; false, nothing written, otherwise.
bool CopyBounded(const char* text, char* out, std::size_t size) {
  const std::size_t length = strnlen(text, size);
  if (length == size)
    return false;
  std::memcpy(out, text, length + 1);
  return true;
}

// Step one: the name of the first driver whose file's name part is module.
bool FindDriverName(const char* module, char (&driver_name)[kDriverNameBufferSize]) {
  RecordList drivers;
  const auto enumerate = [](uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
    return EnumPrinterDriversA(nullptr, nullptr, 2, buffer, size, needed, returned);
  };
  if (!Enumerate(enumerate, drivers))
    return false;
  const auto* records = reinterpret_cast<const DRIVER_INFO_2A*>(drivers.data.get());
  for (uint32_t i = 0; i < drivers.count; ++i) {
    char file_name[kFileNameBufferSize];
    if (records[i].pDriverPath == nullptr ||
        !FileNamePart(records[i].pDriverPath, file_name, sizeof file_name))
      continue;
    if (!EqualsNoCase(file_name, module))
      continue;
    // The first match decides; a name too long for the buffer is refused, not cut.
    return records[i].pName != nullptr &&
           CopyBounded(records[i].pName, driver_name, sizeof driver_name);
  }
  return false;
}

// Step two: the first local printer using that driver, into the caller's buffer.
bool FindPrinterName(const char* driver_name, char* printer_name) {
  RecordList printers;
  const auto enumerate = [](uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
    return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, size, needed, returned);
  };
  if (!Enumerate(enumerate, printers))
    return false;
  const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(printers.data.get());
  for (uint32_t i = 0; i < printers.count; ++i) {
    if (records[i].pDriverName == nullptr || !EqualsNoCase(records[i].pDriverName, driver_name))
      continue;
    return records[i].pPrinterName != nullptr &&
           CopyBounded(records[i].pPrinterName, printer_name, kPrinterNameBufferSize);
  }
  return false;
}

}  // namespace

bool FileNamePart(const char* path, char* out, std::size_t size) {
  std::string_view name = path;
  const std::size_t directory_end = name.find_last_of("\\/:");
  if (directory_end != std::string_view::npos)
    name.remove_prefix(directory_end + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos)
    name = name.substr(0, dot);
  if (name.size() >= size)
    return false;
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

}  // namespace nb::supportlib

extern "C" NB_EXPORT int32_t PrinterNameFromDriverModule(const char* module, char* printer_name) {
  if (module == nullptr || printer_name == nullptr)
    return 0;
  char driver_name[nb::supportlib::kDriverNameBufferSize];
  if (!nb::supportlib::FindDriverName(module, driver_name))
    return 0;
  return nb::supportlib::FindPrinterName(driver_name, printer_name) ? 1 : 0;
}
