// The spooler configuration's C++ side: adding, updating and removing drivers and printers in
// spooler.ini, what it refuses, and the default printer in win.ini.
#include "platform/print/spooler_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/platform/print/spooler_world.h"

namespace {

using nb::print::AddDriver;
using nb::print::AddPrinter;
using nb::print::DriverEntry;
using nb::print::PrinterEntry;
using nb::print::ReadSpoolerConfig;

// Drives the spooler configuration calls in a fresh scratch world and checks the outcome through
// ReadSpoolerConfig, or through the raw text of spooler.ini and win.ini where layout or untouched
// content matters. Driver and Printer fill in just the fields an entry needs; a test sets the
// optional ones it is about. AddPrinter refuses a printer whose driver is not installed, so tests
// put the driver in place first. Refusals are checked by their error code, and then by showing
// that the configuration has not changed.
DriverEntry Driver(std::string name, std::string path) {
  DriverEntry driver;
  driver.name = std::move(name);
  driver.driver_path = std::move(path);
  return driver;
}

PrinterEntry Printer(std::string name, std::string driver, std::string port) {
  PrinterEntry printer;
  printer.name = std::move(name);
  printer.driver = std::move(driver);
  printer.port = std::move(port);
  return printer;
}

// Reads the file anew on each call, so the list reflects the latest removal.
std::vector<std::string> PrinterNames() {
  std::vector<std::string> names;
  for (const PrinterEntry& printer : ReadSpoolerConfig().printers)
    names.push_back(printer.name);
  return names;
}

class SpoolerConfigTest : public nb::testing::SpoolerWorld {};

TEST_F(SpoolerConfigTest, AddedEntriesReadBackExactly) {
  DriverEntry driver = Driver("nbmaker", "c:\\windows\\system32\\nbmaker.drv");
  driver.data_file = "c:\\windows\\system32\\nbmaker.dat";
  driver.version = 2;
  ASSERT_TRUE(AddDriver(driver).ok());
  // The driver was added as "nbmaker": the lookup ignores case, yet the printer keeps the spelling
  // given here, as the read-back below shows.
  PrinterEntry printer = Printer("Nimbrel Maker", "NBMAKER", "DISK:");
  // Values whose blanks or quotes a read would take off are kept.
  printer.comment = "  two leading blanks";
  printer.location = "\"quoted\"";
  printer.print_processor = "nbserver";
  printer.attributes = 0x44;
  ASSERT_TRUE(AddPrinter(printer).ok());

  const nb::print::SpoolerConfig config = ReadSpoolerConfig();
  ASSERT_EQ(config.drivers.size(), 1u);
  EXPECT_EQ(config.drivers[0].name, "nbmaker");
  EXPECT_EQ(config.drivers[0].driver_path, driver.driver_path);
  EXPECT_EQ(config.drivers[0].data_file, driver.data_file);
  EXPECT_EQ(config.drivers[0].config_file, "");
  // No environment was set on the entry, so this pins the default that comes back.
  EXPECT_EQ(config.drivers[0].environment, "Windows NT x86");
  EXPECT_EQ(config.drivers[0].version, 2u);
  ASSERT_EQ(config.printers.size(), 1u);
  EXPECT_EQ(config.printers[0].name, "Nimbrel Maker");
  EXPECT_EQ(config.printers[0].driver, "NBMAKER");
  EXPECT_EQ(config.printers[0].port, "DISK:");
  EXPECT_EQ(config.printers[0].comment, printer.comment);
  EXPECT_EQ(config.printers[0].location, printer.location);
  EXPECT_EQ(config.printers[0].print_processor, "nbserver");
  EXPECT_EQ(config.printers[0].attributes, 0x44u);
}

TEST_F(SpoolerConfigTest, UpdatingAnEntryKeepsItsPlaceAndDropsKeysNoLongerGiven) {
  // The lower-case "[printer a]" is deliberate: both the section keyword and the name have to
  // match without regard to case.
  WriteSpooler(
      "; installed by hand\n[Driver plain]\nDriverPath=c:\\plain.drv\n"
      "[printer a]\nDriver=plain\nPort=LPT1:\nComment=old\n"
      "[Printer b]\nDriver=plain\nPort=LPT2:\n");
  // "A" matches the section "[printer a]" and updates it where it stands. The new entry carries no
  // comment, so Comment=old has to disappear rather than be merged in.
  ASSERT_TRUE(AddPrinter(Printer("A", "plain", "FILE:")).ok());
  // No section has this name, so it is added and reads back after "b".
  ASSERT_TRUE(AddPrinter(Printer("c", "plain", "LPT3:")).ok());

  const auto printers = ReadSpoolerConfig().printers;
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].name, "a");  // the name as the file spells it
  EXPECT_EQ(printers[0].port, "FILE:");
  EXPECT_EQ(printers[0].comment, "");
  EXPECT_EQ(printers[1].name, "b");
  EXPECT_EQ(printers[2].name, "c");
  // With position 0, rfind can match only at the very start, so this is a "starts with" test: the
  // hand-written comment line is still first after two rewrites.
  EXPECT_EQ(ReadSpooler().rfind("; installed by hand\n", 0), 0u);
}

TEST_F(SpoolerConfigTest, RefusesWhatTheSpoolerCouldNotHold) {
  ASSERT_TRUE(AddDriver(Driver("plain", "c:\\plain.drv")).ok());
  // Taken after one valid driver is stored, so that the comparison below shows that none of the
  // refused calls wrote anything.
  const std::string before = ReadSpooler();

  struct DriverCase {
    const char* label;
    DriverEntry driver;
  };
  // Each case breaks one rule and is otherwise acceptable. Names end at 255 characters, so 256 is
  // refused. The long path has 3 + 260 = 263 characters, while one of 3 + 256 = 259 is accepted at
  // the end of the test. A line break inside a value would start a line of its own in the ini
  // file, here a whole new printer section.
  const DriverCase driver_cases[] = {
      {"empty name", Driver("", "c:\\x.drv")},
      {"name too long", Driver(std::string(256, 'd'), "c:\\x.drv")},
      {"blank at the end", Driver("x ", "c:\\x.drv")},
      {"bracket", Driver("x]y", "c:\\x.drv")},
      {"comma", Driver("x,y", "c:\\x.drv")},
      {"line break", Driver("x\ny", "c:\\x.drv")},
      {"no driver path", Driver("x", "")},
      {"driver path too long", Driver("x", "c:\\" + std::string(260, 'p'))},
      {"line break in a value", Driver("x", "c:\\x.drv\n[Printer injected]")},
  };
  for (const DriverCase& c : driver_cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AddDriver(c.driver).code(), nb::kErrInvalidCall);
  }

  struct PrinterCase {
    const char* label;
    PrinterEntry printer;
  };
  const PrinterCase printer_cases[] = {
      {"backslash in the name", Printer("a\\b", "plain", "LPT1:")},
      {"name too long", Printer(std::string(256, 'p'), "plain", "LPT1:")},
      {"no port", Printer("p", "plain", "")},
      {"driver not installed", Printer("p", "missing", "LPT1:")},
      {"line break in the comment",
       [] {
         // Printer() takes no comment, so a lambda builds this entry in place.
         PrinterEntry printer = Printer("p", "plain", "LPT1:");
         printer.comment = "one\r\nPort=two";
         return printer;
       }()},
  };
  for (const PrinterCase& c : printer_cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AddPrinter(c.printer).code(), nb::kErrInvalidCall);
  }
  // Has to come before the two accepted calls below, which do change the file.
  EXPECT_EQ(ReadSpooler(), before);

  // The longest names the platform allows are taken.
  EXPECT_TRUE(AddDriver(Driver(std::string(255, 'd'), "c:\\" + std::string(256, 'p'))).ok());
  EXPECT_TRUE(AddPrinter(Printer(std::string(255, 'p'), "plain", "LPT1:")).ok());
  // Just the 255-character printer is there; the refused ones left no entry behind.
  EXPECT_EQ(ReadSpoolerConfig().printers.size(), 1u);
}

TEST_F(SpoolerConfigTest, RemovingPrintersAndDrivers) {
  // "[Printer a]" and "[Printer  A]" count as one name although case and the number of blanks
  // differ, which gives the removal below a duplicate to deal with.
  WriteSpooler(
      "[Driver plain]\nDriverPath=c:\\plain.drv\n[Driver idle]\nDriverPath=c:\\idle.drv\n"
      "[Printer a]\nDriver=plain\n[Printer  A]\nDriver=plain\n[Printer b]\nDriver=plain\n");
  EXPECT_EQ(nb::print::RemovePrinter("missing").code(), nb::kErrInvalidCall);
  EXPECT_EQ(nb::print::RemoveDriver("plain").code(), nb::kErrInvalidCall);  // in use
  EXPECT_EQ(nb::print::RemoveDriver("missing").code(), nb::kErrInvalidCall);

  // Every section of that name goes, so no hidden duplicate comes to light.
  ASSERT_TRUE(nb::print::RemovePrinter("A").ok());
  EXPECT_EQ(PrinterNames(), std::vector<std::string>{"b"});
  ASSERT_TRUE(nb::print::RemovePrinter("B").ok());
  // Accepted now because the last printer using the driver has gone; the same call was refused
  // above while printers still named it.
  ASSERT_TRUE(nb::print::RemoveDriver("PLAIN").ok());
  const auto config = ReadSpoolerConfig();
  ASSERT_EQ(config.drivers.size(), 1u);
  EXPECT_EQ(config.drivers[0].name, "idle");
  EXPECT_TRUE(config.printers.empty());
}

TEST_F(SpoolerConfigTest, AReadOnlyConfigurationIsNotWritten) {
  ASSERT_TRUE(AddDriver(Driver("plain", "c:\\plain.drv")).ok());
  const std::string path = root_ + "/drive_c/windows/spooler.ini";
  // Only the file loses its write permission; its folder stays writable, so replacing the file by
  // a rename would still be possible on the host. The refusal therefore has to respect the mode of
  // the file itself.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(AddDriver(Driver("other", "c:\\other.drv")).code(), nb::kErrPermissionDenied);
  EXPECT_EQ(ReadSpoolerConfig().drivers.size(), 1u);
}

TEST_F(SpoolerConfigTest, DefaultPrinterLine) {
  struct Case {
    const char* device;
    bool present;
    const char* name;
    const char* driver;
    const char* port;
  };
  // The line splits at its first two commas, and whatever follows belongs to the port:
  // "name,driver,port,with,commas" gives the port "port,with,commas". Blanks around each part are
  // dropped and missing parts are empty, but without a name there is no default printer.
  const Case cases[] = {
      {"Nimbrel Maker,nbmaker,DISK:", true, "Nimbrel Maker", "nbmaker", "DISK:"},
      {" File Printer , plain , FILE: ", true, "File Printer", "plain", "FILE:"},
      {"Only a name", true, "Only a name", "", ""},
      {"name,driver", true, "name", "driver", ""},
      {"name,driver,port,with,commas", true, "name", "driver", "port,with,commas"},
      {",driver,port", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    WriteFile("drive_c/windows/win.ini", std::string("[windows]\ndevice=") + c.device + "\n");
    const auto printer = nb::print::ReadDefaultPrinter();
    // A mismatch ends the test here, so the skip below is reached only where no printer is
    // expected.
    ASSERT_EQ(printer.has_value(), c.present);
    if (!printer)
      continue;
    EXPECT_EQ(printer->name, c.name);
    EXPECT_EQ(printer->driver, c.driver);
    EXPECT_EQ(printer->port, c.port);
  }
}

TEST_F(SpoolerConfigTest, SettingTheDefaultPrinter) {
  EXPECT_FALSE(nb::print::ReadDefaultPrinter().has_value());  // no win.ini
  ASSERT_TRUE(AddDriver(Driver("nbmaker", "c:\\windows\\system32\\nbmaker.drv")).ok());
  ASSERT_TRUE(AddPrinter(Printer("Nimbrel Maker", "nbmaker", "DISK:")).ok());
  EXPECT_EQ(nb::print::SetDefaultPrinter("Absent").code(), nb::kErrInvalidCall);

  // The name is matched without regard to case, but the line written uses the configured spelling,
  // with driver and port taken from the printer's entry.
  ASSERT_TRUE(nb::print::SetDefaultPrinter("nimbrel maker").ok());
  EXPECT_NE(ReadFile("drive_c/windows/win.ini").find("device=Nimbrel Maker,nbmaker,DISK:"),
            std::string::npos);
  const auto printer = nb::print::ReadDefaultPrinter();
  ASSERT_TRUE(printer.has_value());
  EXPECT_EQ(printer->name, "Nimbrel Maker");
}

}  // namespace
