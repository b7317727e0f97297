// PrinterNameFromDriverModule over hand-written spooler configurations: matching on the name
// part of the driver file, spooler order for drivers and printers, and the caller's buffer.
#include "supportlib/windows/printer_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "supportlib/exports.h"
#include "tests/platform/print/spooler_world.h"

namespace {

constexpr char kConfig[] =
    "[Driver nbmaker]\n"
    "DriverPath=c:\\windows\\system32\\NBMaker.DRV\n"
    "[Driver Shadow]\n"  // same name part as DupUsed, listed first, used by no printer
    "DriverPath=c:\\other\\dup.drv\n"
    "[Driver DupUsed]\n"
    "DriverPath=c:\\windows\\system32\\dup.dll\n"
    "[Driver Bare]\n"
    "DriverPath=bare.drv\n"
    "[Driver NoExt]\n"
    "DriverPath=c:\\windows\\system32.d\\noext\n"
    "[Driver Dotted]\n"
    "DriverPath=c:\\drivers\\my.driver.drv\n"
    "[Driver Idle]\n"
    "DriverPath=c:\\idle.drv\n"
    "[Printer Nimbrel Maker]\n"
    "Driver=nbmaker\n"
    "Port=DISK:\n"
    "[Printer Second Maker]\n"
    "Driver=NBMAKER\n"
    "[Printer Dup Printer]\n"
    "Driver=dupused\n"
    "[Printer Bare Printer]\n"
    "Driver=Bare\n"
    "[Printer NoExt Printer]\n"
    "Driver=noext\n"
    "[Printer Dotted Printer]\n"
    "Driver=Dotted\n";

class PrinterLookupTest : public nb::testing::SpoolerWorld {
 protected:
  // Runs the lookup with a guarded output buffer; name is what the call left there.
  int32_t Lookup(const char* module, std::string& name) {
    std::memset(buffer_, 'x', sizeof buffer_);
    const int32_t found = PrinterNameFromDriverModule(module, buffer_);
    const void* nul = std::memchr(buffer_, '\0', nb::supportlib::kPrinterNameBufferSize);
    name = nul != nullptr ? std::string(buffer_) : std::string("(no NUL)");
    for (std::size_t i = nb::supportlib::kPrinterNameBufferSize; i < sizeof buffer_; ++i) {
      if (buffer_[i] != 'x')
        ADD_FAILURE() << "written past 256 bytes at " << i;
    }
    return found;
  }
  bool BufferUntouched() const {
    for (char c : buffer_) {
      if (c != 'x')
        return false;
    }
    return true;
  }

  char buffer_[400];
};

TEST_F(PrinterLookupTest, MatchesTheNamePartOfTheDriverFile) {
  WriteSpooler(kConfig);
  struct Case {
    const char* module;
    const char* printer;  // nullptr: not found
  };
  const Case cases[] = {
      {"nbmaker", "Nimbrel Maker"},  // first of the two printers using the driver
      {"NBMAKER", "Nimbrel Maker"},
      {"NbMaKeR", "Nimbrel Maker"},
      {"nbmaker.drv", nullptr},  // an extension given matches nothing
      {"NBMaker.DRV", nullptr},
      {"nbmaker.dll", nullptr},
      {"c:\\windows\\system32\\nbmaker", nullptr},
      {"dup", nullptr},          // the first driver with that name decides, and no printer uses it
      {"bare", "Bare Printer"},  // a driver path without a directory
      {"noext", "NoExt Printer"},  // without an extension (a dot in a folder name only)
      {"my.driver", "Dotted Printer"},
      {"my", nullptr},
      {"idle", nullptr},  // installed, used by no printer
      {"system32", nullptr},
      {"unknown", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    std::string name;
    const int32_t found = Lookup(c.module, name);
    if (c.printer != nullptr) {
      EXPECT_EQ(found, 1);
      EXPECT_EQ(name, c.printer);
    } else {
      EXPECT_EQ(found, 0);
      EXPECT_TRUE(BufferUntouched());
    }
  }
}

TEST_F(PrinterLookupTest, NothingInstalledOrNothingToLookUp) {
  std::string name;
  EXPECT_EQ(Lookup("nbmaker", name), 0);  // no configuration
  WriteSpooler("[Driver nbmaker]\nDriverPath=c:\\nbmaker.drv\n");
  EXPECT_EQ(Lookup("nbmaker", name), 0);  // a driver but no printers at all
  EXPECT_TRUE(BufferUntouched());
  WriteSpooler(kConfig);
  EXPECT_EQ(PrinterNameFromDriverModule(nullptr, buffer_), 0);
  EXPECT_EQ(PrinterNameFromDriverModule("nbmaker", nullptr), 0);
}

TEST_F(PrinterLookupTest, LongestPrinterNameFitsTheCallersBufferAndLongerOnesAreNotInstalled) {
  const std::string longest(255, 'L');
  WriteSpooler(
      "[Driver nbmaker]\nDriverPath=c:\\nbmaker.drv\n"
      "[Printer " +
      std::string(256, 'T') +
      "]\nDriver=nbmaker\n"
      "[Printer " +
      longest + "]\nDriver=nbmaker\n");
  std::string name;
  EXPECT_EQ(Lookup("nbmaker", name), 1);
  EXPECT_EQ(name, longest);
}

TEST(FileNamePartTest, SplitsOffDirectoryAndExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"c:\\windows\\system32\\nbmaker.drv", "nbmaker"},
      {"c:nbmaker.drv", "nbmaker"},
      {"c:/drivers/plain.dll", "plain"},
      {"nbmaker", "nbmaker"},
      {"a.b.c", "a.b"},
      {"c:\\dir.d\\file", "file"},
      {".drv", ""},
      {"c:\\dir\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[nb::supportlib::kFileNameBufferSize];
    ASSERT_TRUE(nb::supportlib::FileNamePart(c.path, out, sizeof out));
    EXPECT_STREQ(out, c.name);
  }
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(nb::supportlib::FileNamePart("c:\\abcd.drv", small, sizeof small));
  EXPECT_EQ(small[0], 'x');
  EXPECT_TRUE(nb::supportlib::FileNamePart("c:\\abc.drv", small, sizeof small));
  EXPECT_STREQ(small, "abc");
}

}  // namespace
