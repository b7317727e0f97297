// The spooler's enumeration calls at the window level: installed printer drivers and local
// printers, answered from the world's spooler configuration (see spooler_config.h), with the old
// platform's names, numbers and level-2 record layouts.
//
// Behaviour kept from the old platform:
// - Two-call size protocol. With a NULL buffer or one smaller than needed: returns 0, *needed =
//   the bytes required, *returned = 0, last error kErrorInsufficientBuffer (122); the buffer is
//   not touched. With enough room: the records first (an array of *returned records at the start
//   of the buffer), then the strings they point to, packed after the array inside the same
//   buffer; *needed = the bytes used; returns nonzero.
// - Nothing to list (no configuration, an empty or unreadable one, or no entry that matches):
//   success, *needed = 0 and *returned = 0, whatever the buffer.
// - Only information level 2; any other level returns 0 with kErrorInvalidLevel (124).
// - Order: the order of the entries' sections in the configuration file.
// Choices of this stand-in:
// - The buffer must be aligned for the records (8 bytes; malloc and new guarantee it); a
//   misaligned buffer that is large enough gives 0 and kErrorInvalidParameter (87), never a
//   misaligned record. NULL needed or returned pointers give 0 and kErrorInvalidParameter.
// - Strings the configuration does not give are empty strings in the buffer, never NULL; only
//   pServerName (local printers), pDevMode and pSecurityDescriptor are NULL.
// - Last error on success: 0. Read it with nb::print::LastError() (per thread).
#pragma once

#include <cstdint>

#include "platform/base/system_errors.h"

// Record layouts, field order as the old platform documents them.
struct DRIVER_INFO_2A {
  uint32_t cVersion;
  char* pName;
  char* pEnvironment;
  char* pDriverPath;
  char* pDataFile;
  char* pConfigFile;
};

struct PRINTER_INFO_2A {
  char* pServerName;
  char* pPrinterName;
  char* pShareName;
  char* pPortName;
  char* pDriverName;
  char* pComment;
  char* pLocation;
  void* pDevMode;
  char* pSepFile;
  char* pPrintProcessor;
  char* pDatatype;
  char* pParameters;
  void* pSecurityDescriptor;
  uint32_t Attributes;
  uint32_t Priority;
  uint32_t DefaultPriority;
  uint32_t StartTime;
  uint32_t UntilTime;
  uint32_t Status;
  uint32_t cJobs;
  uint32_t AveragePPM;
};

// EnumPrintersA flags. LOCAL lists the local printers (the name is ignored); NAME with a NULL
// or empty name does the same. The other kinds (connections, network, remote, shared) have
// nothing to list here and succeed with zero printers.
inline constexpr uint32_t PRINTER_ENUM_DEFAULT = 0x01;
inline constexpr uint32_t PRINTER_ENUM_LOCAL = 0x02;
inline constexpr uint32_t PRINTER_ENUM_CONNECTIONS = 0x04;
inline constexpr uint32_t PRINTER_ENUM_NAME = 0x08;

inline constexpr uint32_t PRINTER_ATTRIBUTE_DEFAULT = 0x04;
inline constexpr uint32_t PRINTER_ATTRIBUTE_LOCAL = 0x40;

extern "C" {

// Installed printer drivers. name: NULL or "" for the local machine; any other server name
// gives 0 with kErrorInvalidName. environment: NULL or "" for the current one ("Windows NT x86"),
// "all" for every environment, otherwise the drivers of that environment (case ignored).
int32_t EnumPrinterDriversA(const char* name, const char* environment, uint32_t level,
                            uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned);

// Printers (see the flags above). PRINTER_ENUM_NAME with a server name gives 0 with
// kErrorInvalidName.
int32_t EnumPrintersA(uint32_t flags, const char* name, uint32_t level, uint8_t* buffer,
                      uint32_t size, uint32_t* needed, uint32_t* returned);

}  // extern "C"

namespace nb::print {

// Last-error values of the calls above: the platform's numbers (kErrorInsufficientBuffer, ...;
// kErrorNotEnoughMemory when the records would not fit 32 bits).
using namespace nb::errors;

// The calling thread's last error of the most recent call above.
uint32_t LastError();

}  // namespace nb::print
