// The spooler's configuration: which printer drivers and printers are installed in the world.
// It is the profile file spooler.ini in the Windows directory (c:\windows\spooler.ini), written by
// the world set-up and read afresh by every enumeration:
//
//   [Driver nbmaker]                      one section per driver
//   DriverPath=c:\windows\system32\nbmaker.drv
//   DataFile=...  ConfigFile=...          optional
//   Environment=Windows NT x86            optional, this is the default
//   Version=3                             optional, this is the default
//   Processor=c:\...\prog.exe               optional: the driver's print processor program
//   [Printer Nimbrel Maker]               one section per printer
//   Driver=nbmaker  Port=DISK:            the driver's name and the port
//   PrintProcessor=... Comment=... Location=... Attributes=0x40   optional
//
// The order of the sections is the spooler's order. Section kinds ("Driver", "Printer") and key
// names match without regard to case; the entry's name is the rest of the section name, blanks
// around it ignored. A missing or unreadable file holds nothing.
//
// Reading skips, rather than guessing at, entries the platform could not have installed: a
// name that is empty or longer than kMaxNameLength, a driver without DriverPath or with one of
// kMaxPathLength bytes or more, a printer without Driver, and a second entry of a name already
// seen (the first one counts). Version and Attributes are decimal or "0x" hexadecimal numbers; a
// value that is no such number gives the default. Values are read up to kMaxValueLength bytes.
//
// The default printer is win.ini [windows] device = "printer,driver,port".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::print {

// Printer and driver names hold at most 255 bytes (256 with the NUL), as on the old platform;
// driver paths less than 260 bytes (its path limit).
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kMaxPathLength = 259;
inline constexpr std::size_t kMaxValueLength = 65535;

inline constexpr std::string_view kCurrentEnvironment = "Windows NT x86";
inline constexpr uint32_t kDefaultDriverVersion = 3;
inline constexpr uint32_t kDefaultPrinterAttributes = 0x40;  // local

struct DriverEntry {
  std::string name;
  std::string driver_path;  // drive path of the driver file
  std::string data_file;
  std::string config_file;
  std::string environment = std::string(kCurrentEnvironment);
  uint32_t version = kDefaultDriverVersion;
  std::string processor;  // drive path of its print processor program; empty: none (handover.h)
};

struct PrinterEntry {
  std::string name;
  std::string driver;  // a driver's name
  std::string port;
  std::string print_processor;
  std::string comment;
  std::string location;
  uint32_t attributes = kDefaultPrinterAttributes;
};

struct SpoolerConfig {
  std::vector<DriverEntry> drivers;
  std::vector<PrinterEntry> printers;
};

// The drive path of the configuration file.
std::string SpoolerFilePath();

// The configuration as it is now; never fails (see above for what a broken file gives).
SpoolerConfig ReadSpoolerConfig();

// Writing. Each call rewrites one section in one atomic step of the profile functions; an
// existing entry of the same name (case ignored) is updated where it stands, a new one goes at
// the end. Refused with error 5 (invalid argument): a name that is empty, longer than
// kMaxNameLength, has blanks at its ends, or holds "]", ",", a control character (or, for
// printers, "\"); a driver path that is empty or too long; a value with a line break; a printer
// without port or whose driver is not installed; removing an entry that is not there; removing
// a driver that a printer still uses. The profile's write failures come back as 70 (read-only or
// access denied), 76 (no Windows directory), 61 (disk full) or 75 (any other).
Status AddDriver(const DriverEntry& driver);
Status AddPrinter(const PrinterEntry& printer);
Status RemovePrinter(std::string_view name);
Status RemoveDriver(std::string_view name);

// The default printer from win.ini [windows] device, split at its first two commas (blanks
// around the parts removed); nothing when the value is missing or names no printer. It need not
// be installed.
struct DefaultPrinter {
  std::string name;
  std::string driver;
  std::string port;
};
std::optional<DefaultPrinter> ReadDefaultPrinter();

// Makes an installed printer the default one (its driver and port from the configuration);
// error 5 when it is not installed.
Status SetDefaultPrinter(std::string_view printer_name);

}  // namespace nb::print
