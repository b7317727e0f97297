// EnumPrinterDriversA and EnumPrintersA over hand-written spooler configurations: the two-call
// size protocol, the packed level-2 records, order, defaults, and what is left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/print/print.h"
#include "tests/platform/print/spooler_world.h"

namespace {

using nb::print::LastError;

// Feeds spooler configuration text to the two enumeration calls and checks the records, byte
// counts and error codes that come back. Most tests write a configuration, then list it through
// Listed, which asks for the size first and fills a buffer second; the others call the functions
// directly to vary one argument at a time. The shared text holds two drivers and three printers,
// so counts and positions in several tests depend on it. The caller's storage vector owns the
// strings that listed records point to, and must outlive them.
constexpr char kConfig[] =
    "; the spooler's configuration\r\n"
    "[Driver nbmaker]\r\n"
    "DriverPath=c:\\windows\\system32\\nbmaker.drv\r\n"
    "DataFile=c:\\windows\\system32\\nbmaker.dat\r\n"
    "ConfigFile=c:\\windows\\system32\\nbmakerui.dll\r\n"
    "Version=2\r\n"
    "\r\n"
    "[Printer Nimbrel Maker]\r\n"
    "Driver=nbmaker\r\n"
    "Port=DISK:\r\n"
    "Comment=The Maker's printer\r\n"
    "Location=Server room\r\n"
    "PrintProcessor=nbserver\r\n"
    "Attributes=0x44\r\n"
    "\r\n"
    "[Driver plain]\r\n"
    "DriverPath=c:\\windows\\system32\\plain.drv\r\n"
    "[Other]\r\n"
    "Driver=not a printer\r\n"
    "[Printer File Printer]\r\n"
    "Driver=plain\r\n"
    "Port=FILE:\r\n"
    "[printer Second Maker]\r\n"
    "driver=NBMAKER\r\n"
    "port=LPT1:\r\n"
    "Attributes=66\r\n";

// One of the two enumerations, so that the size protocol is checked once for both.
struct Enumeration {
  // Shown by SCOPED_TRACE, so that a failure inside a loop over both enumerations tells which one
  // it came from.
  const char* label;
  // The signature both adapters share; the level and the selection arguments are already bound
  // inside them.
  int32_t (*call)(uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned);
  // Size of one fixed record, without the strings that follow the array.
  std::size_t record_size;
  // Must agree with the sections of kConfig: a driver or printer added there changes this number
  // too.
  uint32_t count_in_config;
};

// Binds level 2, no server name and no environment, so that the call has the common shape. With a
// null environment, drivers marked for another environment would not be listed.
int32_t Drivers(uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  return EnumPrinterDriversA(nullptr, nullptr, 2, buffer, size, needed, returned);
}
// Binds level 2 and the local flag, under which the null name plays no part.
int32_t Printers(uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, size, needed, returned);
}

// The order counts: the string-packing test takes entry 0 as the drivers and entry 1 as the
// printers.
const Enumeration kEnumerations[] = {
    {"drivers", Drivers, sizeof(DRIVER_INFO_2A), 2},
    {"printers", Printers, sizeof(PRINTER_INFO_2A), 3},
};

// Makes the first call of the protocol and returns the size it reports. The configuration must
// hold something to list: with nothing to list the same call succeeds, and the first expectation
// here would fail.
uint32_t NeededBytes(const Enumeration& enumeration) {
  uint32_t needed = 0;
  // Starts at a value no test expects, so that the 0 checked below proves the call wrote the
  // count.
  uint32_t returned = 99;
  EXPECT_EQ(enumeration.call(nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(LastError(), nb::print::kErrorInsufficientBuffer);
  EXPECT_EQ(returned, 0u);
  return needed;
}

// The records of one enumeration, listed with the two-call protocol into a vector's memory.
template <typename Record>
std::vector<Record> Listed(int32_t (*call)(uint8_t*, uint32_t, uint32_t*, uint32_t*),
                           std::vector<uint64_t>& storage) {
  // After the first call this holds the size the second call is given.
  uint32_t needed = 0;
  uint32_t returned = 0;
  (void)call(nullptr, 0, &needed, &returned);
  // Elements of 64 bits give the alignment the records need, which a plain byte array would not
  // promise. The division rounds down and the 1 makes up for it: 100 bytes give 13 elements, or
  // 104 bytes. With 0 bytes there is still one element, so data() is not null.
  storage.assign(needed / 8 + 1, 0);
  // The size goes in by value while the same variable receives the new figure, so the call may
  // overwrite needed without changing the limit it was given.
  if (call(reinterpret_cast<uint8_t*>(storage.data()), needed, &needed, &returned) == 0) {
    ADD_FAILURE() << "second call failed, error " << LastError();
    return {};
  }
  // The record array stands at the start of the buffer, which is why the address of the storage
  // can be read as the first record.
  const auto* records = reinterpret_cast<const Record*>(storage.data());
  // Copies the fixed records only. Their string pointers still lead into storage, so the result is
  // usable until storage is reassigned or destroyed.
  return std::vector<Record>(records, records + returned);
}

class EnumerateTest : public nb::testing::SpoolerWorld {};

TEST_F(EnumerateTest, DriversComeInFileOrderWithTheirFieldsAndDefaults) {
  WriteSpooler(kConfig);
  std::vector<uint64_t> storage;
  const auto drivers = Listed<DRIVER_INFO_2A>(Drivers, storage);
  ASSERT_EQ(drivers.size(), 2u);
  // Taken from Version=2 in the section; the second driver, which has no such key, shows the
  // default.
  EXPECT_EQ(drivers[0].cVersion, 2u);
  EXPECT_STREQ(drivers[0].pName, "nbmaker");
  // Neither driver section names an environment, so this is the default.
  EXPECT_STREQ(drivers[0].pEnvironment, "Windows NT x86");
  EXPECT_STREQ(drivers[0].pDriverPath, "c:\\windows\\system32\\nbmaker.drv");
  EXPECT_STREQ(drivers[0].pDataFile, "c:\\windows\\system32\\nbmaker.dat");
  EXPECT_STREQ(drivers[0].pConfigFile, "c:\\windows\\system32\\nbmakerui.dll");
  // The default version when the key is missing.
  EXPECT_EQ(drivers[1].cVersion, 3u);
  EXPECT_STREQ(drivers[1].pName, "plain");
  // A missing file key gives an empty string, not a null pointer, so callers can read the field
  // without a check.
  EXPECT_STREQ(drivers[1].pDataFile, "");
  EXPECT_STREQ(drivers[1].pConfigFile, "");
}

TEST_F(EnumerateTest, PrintersComeInFileOrderWithTheirFieldsAndDefaults) {
  WriteSpooler(kConfig);
  std::vector<uint64_t> storage;
  const auto printers = Listed<PRINTER_INFO_2A>(Printers, storage);
  ASSERT_EQ(printers.size(), 3u);
  const PRINTER_INFO_2A& maker = printers[0];
  // Null here, while missing texts such as the share name below are empty strings. The two kinds
  // of absence must be kept apart.
  EXPECT_EQ(maker.pServerName, nullptr);
  EXPECT_STREQ(maker.pPrinterName, "Nimbrel Maker");
  EXPECT_STREQ(maker.pShareName, "");
  EXPECT_STREQ(maker.pPortName, "DISK:");
  EXPECT_STREQ(maker.pDriverName, "nbmaker");
  EXPECT_STREQ(maker.pComment, "The Maker's printer");
  EXPECT_STREQ(maker.pLocation, "Server room");
  EXPECT_EQ(maker.pDevMode, nullptr);
  EXPECT_STREQ(maker.pSepFile, "");
  EXPECT_STREQ(maker.pPrintProcessor, "nbserver");
  // The section sets no data type, so RAW is the default.
  EXPECT_STREQ(maker.pDatatype, "RAW");
  EXPECT_STREQ(maker.pParameters, "");
  EXPECT_EQ(maker.pSecurityDescriptor, nullptr);
  // Written in hexadecimal in the configuration; the third printer writes its attributes in
  // decimal, and both forms must be read.
  EXPECT_EQ(maker.Attributes, 0x44u);
  EXPECT_EQ(maker.Priority, 1u);
  EXPECT_EQ(maker.Status, 0u);
  EXPECT_EQ(maker.cJobs, 0u);

  // The [Other] section before this printer also has a Driver key, but it yields no record, so
  // File Printer is second.
  EXPECT_STREQ(printers[1].pPrinterName, "File Printer");
  EXPECT_STREQ(printers[1].pComment, "");
  EXPECT_STREQ(printers[1].pPrintProcessor, "");
  // With no Attributes key a printer counts as local.
  EXPECT_EQ(printers[1].Attributes, PRINTER_ATTRIBUTE_LOCAL);
  // Kind words and keys match without regard to case.
  EXPECT_STREQ(printers[2].pPrinterName, "Second Maker");
  // The name keeps the spelling of the printer's own section: NBMAKER, although the driver section
  // says nbmaker.
  EXPECT_STREQ(printers[2].pDriverName, "NBMAKER");
  EXPECT_STREQ(printers[2].pPortName, "LPT1:");
  EXPECT_EQ(printers[2].Attributes, 66u);
}

// Runs five buffer cases against both enumerations. Each call must report the full size; a buffer
// that is too small must stay untouched, and one that is large enough must be filled no further
// than that size.
TEST_F(EnumerateTest, SizeProtocol) {
  WriteSpooler(kConfig);
  for (const Enumeration& enumeration : kEnumerations) {
    SCOPED_TRACE(enumeration.label);
    const uint32_t needed = NeededBytes(enumeration);
    // Strictly greater, because the strings need room beyond the fixed records.
    ASSERT_GT(needed, enumeration.record_size * enumeration.count_in_config);

    struct Case {
      const char* label;
      // Passes a null pointer whatever size is claimed with it.
      bool null_buffer;
      uint32_t size;
      // Chooses between the two sets of expectations below.
      bool fits;
    };
    // The sizes stand close around the limit: needed - 1 must fail and needed must succeed. A null
    // buffer fails even when the size claimed with it would be enough.
    const Case cases[] = {
        {"NULL buffer with a size", true, needed + 64, false},
        {"one byte short", false, needed - 1, false},
        {"empty buffer", false, 0, false},
        {"exact size", false, needed, true},
        {"room to spare", false, needed + 64, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      // Each case gets a fresh buffer with a known pattern, 64 bytes longer than needed. For 500
      // bytes needed that makes 71 elements, or 568 bytes, so the checks up to byte 563 stay
      // inside the vector.
      std::vector<uint64_t> storage((needed + 64) / 8 + 1, 0xABABABABABABABABull);
      auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
      uint32_t reported = 0;
      // Not a count either enumeration can give, so both the 0 and the real count show that the
      // call wrote it.
      uint32_t returned = 77;
      const int32_t result =
          enumeration.call(c.null_buffer ? nullptr : bytes, c.size, &reported, &returned);
      // Checked before the cases part, since the size is reported on success as well as on
      // failure.
      EXPECT_EQ(reported, needed);
      if (c.fits) {
        EXPECT_NE(result, 0);
        // The cases before the first fitting one all failed, so a 0 here means that success clears
        // the earlier error.
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(returned, enumeration.count_in_config);
        // Nothing is written past the bytes needed.
        for (std::size_t i = needed; i < needed + 64; ++i)
          ASSERT_EQ(bytes[i], 0xAB) << i;
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(LastError(), nb::print::kErrorInsufficientBuffer);
        EXPECT_EQ(returned, 0u);
        // On failure not even a first record may be written: the whole buffer must still hold the
        // pattern.
        for (std::size_t i = 0; i < needed + 64; ++i)
          ASSERT_EQ(bytes[i], 0xAB) << i;
      }
    }
  }
}

// Every string a record points to lies in the buffer, after the record array, and ends there.
void ExpectInStringArea(const char* text, const uint8_t* buffer, std::size_t records_end,
                        std::size_t needed) {
  // The checks run from null to range to terminator, each relying on the one before. A failed
  // ASSERT leaves only this helper, and the caller goes on with the next string.
  ASSERT_NE(text, nullptr);
  const auto* byte = reinterpret_cast<const uint8_t*>(text);
  // A string that started below this point would overlap the record array.
  ASSERT_GE(byte, buffer + records_end);
  ASSERT_LT(byte, buffer + needed);
  // The search stops at the end of the needed bytes, so a string without a terminator is reported
  // and not read past the buffer.
  EXPECT_NE(std::memchr(byte, 0, static_cast<std::size_t>(buffer + needed - byte)), nullptr);
}

TEST_F(EnumerateTest, StringsArePackedAfterTheRecordsInsideTheBuffer) {
  WriteSpooler(kConfig);
  std::vector<uint64_t> storage;
  const auto drivers = Listed<DRIVER_INFO_2A>(Drivers, storage);
  // Listed does not hand back the size, so it is asked for again. That call passes a null buffer
  // and leaves storage as it is.
  uint32_t needed = NeededBytes(kEnumerations[0]);
  auto* buffer = reinterpret_cast<const uint8_t*>(storage.data());
  // The first byte behind the record array, and so the lowest address a string may have.
  std::size_t records_end = sizeof(DRIVER_INFO_2A) * drivers.size();
  for (const DRIVER_INFO_2A& d : drivers) {
    for (const char* text : {d.pName, d.pEnvironment, d.pDriverPath, d.pDataFile, d.pConfigFile})
      ExpectInStringArea(text, buffer, records_end, needed);
  }

  // Refills the same storage, which ends the life of the strings that drivers points to; the
  // driver checks have to be finished by now.
  const auto printers = Listed<PRINTER_INFO_2A>(Printers, storage);
  needed = NeededBytes(kEnumerations[1]);
  // Fetched anew because refilling the vector may have moved its memory.
  buffer = reinterpret_cast<const uint8_t*>(storage.data());
  records_end = sizeof(PRINTER_INFO_2A) * printers.size();
  // The server name, device mode and security descriptor are not in the list, because they are
  // null and point to no string.
  for (const PRINTER_INFO_2A& p : printers) {
    for (const char* text :
         {p.pPrinterName, p.pShareName, p.pPortName, p.pDriverName, p.pComment, p.pLocation,
          p.pSepFile, p.pPrintProcessor, p.pDatatype, p.pParameters})
      ExpectInStringArea(text, buffer, records_end, needed);
  }
}

TEST_F(EnumerateTest, NothingToListSucceedsWithZeroBytes) {
  struct Case {
    const char* label;
    const char* content;  // nullptr: no file at all
  };
  // The case without a file has to come first: it writes nothing, so after another case it would
  // find that case's file. The last two show near misses: [Drivers] is not the kind word Driver,
  // and a driver without DriverPath or a printer without Driver is dropped.
  const Case cases[] = {
      {"no configuration file", nullptr},
      {"empty file", ""},
      {"only other sections", "[windows]\ndevice=x,y,z\n[Drivers]\nDriverPath=c:\\a.drv\n"},
      {"not a profile file", "\x01\x02garbage\xff\n=\n[\n]]]\n"},
      {"entries without their required keys",
       "[Driver lost]\nDataFile=c:\\x.dat\n[Printer lost]\nPort=LPT1:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.content != nullptr)
      WriteSpooler(c.content);
    for (const Enumeration& enumeration : kEnumerations) {
      SCOPED_TRACE(enumeration.label);
      // Nonzero at the start, so that both zeros below must have been stored by the call.
      uint32_t needed = 55;
      uint32_t returned = 55;
      // A null buffer of size 0 succeeds here, unlike in NeededBytes, since no bytes are needed
      // and none are lacking.
      EXPECT_NE(enumeration.call(nullptr, 0, &needed, &returned), 0);
      EXPECT_EQ(needed, 0u);
      EXPECT_EQ(returned, 0u);
      EXPECT_EQ(LastError(), 0u);
    }
  }
}

TEST_F(EnumerateTest, EntriesThePlatformCouldNotHaveAreLeftOut) {
  // A name of 256 characters is already too long, for drivers and for printers.
  const std::string long_name(256, 'n');
  // Of the seven driver sections two remain. One has no name, one joins other letters to the kind
  // word, one has too long a name and one too long a path: 3 + 300 + 4 = 307 characters. The
  // blanks around "spaced" are trimmed, and FIRST repeats first in another case. Of the three
  // printers, the long name and the repeated P go.
  WriteSpooler(
      "[Driver]\nDriverPath=c:\\noname.drv\n"
      "[Driverless x]\nDriverPath=c:\\glued.drv\n"
      "[Driver " +
      long_name +
      "]\nDriverPath=c:\\long.drv\n"
      "[Driver toolong]\nDriverPath=c:\\" +
      std::string(300, 'p') +
      ".drv\n"
      "[Driver   spaced  ]\nDriverPath=c:\\spaced.drv\n"
      "[Driver first]\nDriverPath=c:\\first.drv\n"
      "[Driver FIRST]\nDriverPath=c:\\second.drv\n"
      "[Printer " +
      long_name +
      "]\nDriver=first\n"
      "[Printer p]\nDriver=first\n"
      "[Printer P]\nDriver=spaced\n");
  std::vector<uint64_t> storage;
  const auto drivers = Listed<DRIVER_INFO_2A>(Drivers, storage);
  ASSERT_EQ(drivers.size(), 2u);
  EXPECT_STREQ(drivers[0].pName, "spaced");
  EXPECT_STREQ(drivers[1].pName, "first");
  // The path tells which of the two sections of that name was kept: the earlier one.
  EXPECT_STREQ(drivers[1].pDriverPath, "c:\\first.drv");

  const auto printers = Listed<PRINTER_INFO_2A>(Printers, storage);
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_STREQ(printers[0].pPrinterName, "p");
  // Had the later section won, this would be "spaced".
  EXPECT_STREQ(printers[0].pDriverName, "first");
  // The port is optional: without it the printer is still listed, with an empty string.
  EXPECT_STREQ(printers[0].pPortName, "");
}

TEST_F(EnumerateTest, DriversOfTheCurrentEnvironmentOrTheOneAsked) {
  // The first driver has no Environment key and so belongs to the current one. The third names
  // that environment in different case, and must count as the same.
  WriteSpooler(
      "[Driver nt]\nDriverPath=c:\\nt.drv\n"
      "[Driver old]\nDriverPath=c:\\old.drv\nEnvironment=Windows 4.0\n"
      "[Driver nt2]\nDriverPath=c:\\nt2.drv\nEnvironment=windows nt X86\n");
  struct Case {
    const char* environment;
    // The names expected, in file order.
    std::vector<std::string> names;
  };
  // Null and an empty string both ask for the current environment, and All asks for every one. An
  // environment without drivers is no error but an empty list.
  const Case cases[] = {
      {nullptr, {"nt", "nt2"}},      {"", {"nt", "nt2"}},  {"WINDOWS 4.0", {"old"}},
      {"All", {"nt", "old", "nt2"}}, {"Windows IA64", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment ? c.environment : "(NULL)");
    uint32_t needed = 0;
    uint32_t returned = 0;
    (void)EnumPrinterDriversA(nullptr, c.environment, 2, nullptr, 0, &needed, &returned);
    // For the empty list needed is 0; the one extra element still gives the second call a real
    // pointer.
    std::vector<uint64_t> storage(needed / 8 + 1);
    ASSERT_NE(
        EnumPrinterDriversA(nullptr, c.environment, 2, reinterpret_cast<uint8_t*>(storage.data()),
                            needed, &needed, &returned),
        0);
    const auto* records = reinterpret_cast<const DRIVER_INFO_2A*>(storage.data());
    std::vector<std::string> names;
    // Turned into strings so that the comparison below looks at the text and not at addresses.
    for (uint32_t i = 0; i < returned; ++i)
      names.emplace_back(records[i].pName);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(EnumerateTest, PrinterFlagsAndNames) {
  WriteSpooler(kConfig);
  struct Case {
    const char* label;
    uint32_t flags;
    const char* name;
    bool ok;
    uint32_t count;
    uint32_t error;
  };
  // The name matters only with the by-name flag: null or empty then means this machine, and a
  // server is refused. Connections alone, or no flags, succeed with nothing listed.
  const Case cases[] = {
      {"local ignores the name", PRINTER_ENUM_LOCAL, "\\\\elsewhere", true, 3, 0},
      {"local with connections", PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, true, 3,
       0},
      {"by name, no name", PRINTER_ENUM_NAME, nullptr, true, 3, 0},
      {"by name, empty name", PRINTER_ENUM_NAME, "", true, 3, 0},
      {"by name, a server", PRINTER_ENUM_NAME, "\\\\server", false, 0,
       nb::print::kErrorInvalidName},
      {"connections only", PRINTER_ENUM_CONNECTIONS, nullptr, true, 0, 0},
      {"no flags", 0, nullptr, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // 1024 elements of 8 bytes are the 8192 bytes passed below; the two figures must change
    // together. One call is enough because the buffer is large from the start.
    std::vector<uint64_t> storage(1024);
    uint32_t needed = 0;
    uint32_t returned = 0;
    const int32_t result = EnumPrintersA(
        c.flags, c.name, 2, reinterpret_cast<uint8_t*>(storage.data()), 8192, &needed, &returned);
    EXPECT_EQ(result != 0, c.ok);
    EXPECT_EQ(returned, c.count);
    // The case after the refused server expects 0 again, so a success must not leave the old error
    // standing.
    EXPECT_EQ(LastError(), c.error);
  }
}

TEST_F(EnumerateTest, RefusedCalls) {
  WriteSpooler(kConfig);
  // Aligned on purpose, so that buffer + 1 further down is certain to be misaligned.
  alignas(8) uint8_t buffer[4096] = {};
  // Both counters start nonzero, to show that a refused level still sets them to 0.
  uint32_t needed = 5;
  uint32_t returned = 5;

  EXPECT_EQ(EnumPrinterDriversA(nullptr, nullptr, 1, buffer, sizeof buffer, &needed, &returned), 0);
  EXPECT_EQ(LastError(), nb::print::kErrorInvalidLevel);
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
  // Level 4 is refused like level 1: the records are offered at level 2 here.
  EXPECT_EQ(
      EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer, sizeof buffer, &needed, &returned), 0);
  EXPECT_EQ(LastError(), nb::print::kErrorInvalidLevel);

  EXPECT_EQ(
      EnumPrinterDriversA("\\\\server", nullptr, 2, buffer, sizeof buffer, &needed, &returned), 0);
  EXPECT_EQ(LastError(), nb::print::kErrorInvalidName);

  // Either output pointer may be the missing one, so each enumeration is tried without one of
  // them.
  EXPECT_EQ(EnumPrinterDriversA(nullptr, nullptr, 2, buffer, sizeof buffer, nullptr, &returned), 0);
  EXPECT_EQ(LastError(), nb::print::kErrorInvalidParameter);
  EXPECT_EQ(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, sizeof buffer, &needed, nullptr),
            0);
  EXPECT_EQ(LastError(), nb::print::kErrorInvalidParameter);

  // A buffer that is large enough but not aligned for the records is refused, not misused.
  EXPECT_EQ(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer + 1, sizeof buffer - 1, &needed,
                          &returned),
            0);
  EXPECT_EQ(LastError(), nb::print::kErrorInvalidParameter);
  EXPECT_EQ(returned, 0u);
}

}  // namespace
