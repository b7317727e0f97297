// Reading profile files through the old platform's calls: where files live, defaults, buffer
// counts, listings (and growing a key-name buffer as the program does), and integers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/platform/profile/profile_world.h"

namespace nb::profile::testing {
namespace {

using namespace std::string_literals;

// Puts files with known bytes into the scratch world and checks the text, the counts and, for some
// failures, the last error that the read calls give back. Read uses the returned count as the
// string's length, so a wrong count shows up as wrong text. SplitList takes listings apart again.
// Where the buffer size matters, the tests make the calls directly, often on a buffer filled with
// '#', so that a byte written too far or left unwritten can be seen.
class ProfileReadTest : public ProfileWorldTest {
 protected:
  // Reads a value with a roomy buffer.
  std::string Read(const char* section, const char* key, const char* file,
                   const char* default_value = "<default>") {
    char buffer[256];
    const uint32_t n =
        GetPrivateProfileStringA(section, key, default_value, buffer, sizeof buffer, file);
    return std::string(buffer, n);
  }
};

// Splits a NUL-separated list ending in an empty string.
std::vector<std::string> SplitList(const char* list) {
  std::vector<std::string> items;
  // Each step skips the item just added and its NUL. The list must end in an empty string, which
  // stops the loop; an empty list gives no items.
  for (const char* p = list; *p != '\0'; p += items.back().size() + 1)
    items.emplace_back(p);
  return items;
}

TEST_F(ProfileReadTest, BareNamesLiveInTheWindowsDirectory) {
  WriteHostFile(WindowsFile("nbostrel.ini"), "[Settings]\r\nPeriod=15\r\n");
  // The same name in two folders with different values: 15 or 99 tells which file was read.
  WriteHostFile(Host("drive_c/nbostrel.ini"), "[Settings]\r\nPeriod=99\r\n");
  EXPECT_EQ(Read("Settings", "Period", "nbostrel.ini"), "15");
  EXPECT_EQ(Read("Settings", "Period", "c:\\nbostrel.ini"), "99");
  EXPECT_EQ(Read("Settings", "Period", "C:/Windows/NBOSTREL.INI"), "15");
  EXPECT_EQ(Read("Settings", "Period", ".\\nbostrel.ini"), "99");  // relative to c:\ (cwd)
}

TEST_F(ProfileReadTest, BareCarriageReturnsEndLines) {
  // A file cut after its last CR must not leave the CR in the value or in a key name.
  WriteHostFile(WindowsFile("cr.ini"), "[Settings]\rPeriod=15\rMode=1\r");
  EXPECT_EQ(Read("Settings", "Period", "cr.ini"), "15");
  EXPECT_EQ(Read("Settings", "Mode", "cr.ini"), "1");
  char list[64];
  const uint32_t n = GetPrivateProfileStringA("Settings", nullptr, "", list, sizeof list, "cr.ini");
  // The s suffix keeps the embedded NULs in the expected text: 6 + 1 for Period and 4 + 1 for Mode
  // make 12 bytes.
  EXPECT_EQ(std::string(list, n), "Period\0Mode\0"s);
}

TEST_F(ProfileReadTest, FileNamesMatchWithoutRegardToCase) {
  WriteHostFile(WindowsFile("NbMaker.INI"), "[Settings]\nViewerDir=c:\\maker\n");
  EXPECT_EQ(Read("settings", "viewerdir", "nbmaker.ini"), "c:\\maker");
}

TEST_F(ProfileReadTest, MissingFileGivesTheDefaultAndError2) {
  EXPECT_EQ(Read("s", "k", "absent.ini", "fallback"), "fallback");
  EXPECT_EQ(LastError(), 2u);
  EXPECT_EQ(Read("s", "k", "c:\\no\\such\\dir\\a.ini", "x"), "x");
  EXPECT_EQ(LastError(), 2u);
  // An empty name, a null one and one with a colon in the wrong place also give the default.
  EXPECT_EQ(Read("s", "k", "", "x"), "x");
  EXPECT_EQ(Read("s", "k", nullptr, "x"), "x");
  EXPECT_EQ(Read("s", "k", "a:b.ini", "x"), "x");
  WriteHostFile(WindowsFile("here.ini"), "[s]\nk=1\n");
  EXPECT_EQ(Read("s", "k", "here.ini"), "1");
  // A read that succeeds leaves 0, not the error of the failed reads before it.
  EXPECT_EQ(LastError(), 0u);
}

TEST_F(ProfileReadTest, DefaultsLoseTrailingBlanksAndNullIsEmpty) {
  WriteHostFile(WindowsFile("d.ini"), "[s]\nother=1\n");
  struct Case {
    const char* default_value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"  lead and trail \t ", "  lead and trail"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read("s", "missing", "d.ini", c.default_value), c.expected);
    // The default is treated alike whether only the key or the whole section is missing.
    EXPECT_EQ(Read("missing", "k", "d.ini", c.default_value), c.expected);
  }
  // Old callers pass their buffer as its own default.
  char buffer[16] = "same buffer  ";
  // Input and output overlap here, so the default must survive being read from the buffer that is
  // written. The two trailing blanks go, which leaves 11 characters.
  EXPECT_EQ(GetPrivateProfileStringA("s", "missing", buffer, buffer, sizeof buffer, "d.ini"), 11u);
  EXPECT_STREQ(buffer, "same buffer");
}

TEST_F(ProfileReadTest, NonRegularFilesReadAsMissingWithoutBlocking) {
  // Opening a FIFO for reading normally blocks until a writer opens it, so a read that did not
  // guard against this would hang the test.
  ASSERT_EQ(mkfifo(WindowsFile("fifo.ini").c_str(), 0644), 0);
  mkdir(WindowsFile("dir.ini").c_str(), 0755);
  EXPECT_EQ(Read("s", "k", "fifo.ini", "d"), "d");
  EXPECT_EQ(Read("s", "k", "dir.ini", "d"), "d");
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", "fifo.ini"), 0);
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", "dir.ini"), 0);
}

TEST_F(ProfileReadTest, ValuesAreCutToSizeLessOne) {
  WriteHostFile(WindowsFile("t.ini"), "[s]\nk=abcdefghij\n");
  struct Case {
    uint32_t size;
    uint32_t returned;
    std::string text;
  };
  const std::vector<Case> cases = {{64, 10, "abcdefghij"},
                                   {11, 10, "abcdefghij"},
                                   {10, 9, "abcdefghi"},
                                   {5, 4, "abcd"},
                                   {2, 1, "a"},
                                   {1, 0, ""}};
  for (const Case& c : cases) {
    // The four extra bytes are guards: the call is told only c.size, so they must still be '#'
    // afterwards.
    std::string buffer(c.size + 4, '#');
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer.data(), c.size, "t.ini"), c.returned);
    // Comparing up to the first NUL also checks that the cut text was ended: size 5 gives abcd and
    // a NUL, and the count 4 leaves the NUL out.
    EXPECT_EQ(std::string(buffer.c_str()), c.text);
    EXPECT_EQ(buffer.substr(c.size), "####") << "size " << c.size;
    // A default is cut the same way.
    std::fill(buffer.begin(), buffer.end(), '#');
    EXPECT_EQ(GetPrivateProfileStringA("s", "x", "abcdefghij", buffer.data(), c.size, "t.ini"),
              c.returned);
    EXPECT_EQ(buffer.substr(c.size), "####");
  }
  // With size 0 there is no room even for a NUL, so the byte must stay as it was.
  char untouched = '#';
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", &untouched, 0, "t.ini"), 0u);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", nullptr, 10, "t.ini"), 0u);
}

TEST_F(ProfileReadTest, ListsEndInTwoNulsAndReportSizeLessTwoWhenCut) {
  // [one] and [ONE] count as one name. The section list gives it once, and the key list comes from
  // the first of the two, so gamma is not in it.
  WriteHostFile(WindowsFile("l.ini"), "[one]\nalpha=1\nbeta=2\n[two]\n[ONE]\ngamma=3\n");
  char buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "dflt", buffer, sizeof buffer, "l.ini"), 8u);
  // The count 8 covers one and two with a NUL each; the ninth byte is the NUL that closes the
  // list.
  EXPECT_EQ(std::string(buffer, 9), "one\0two\0\0"s);
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof buffer, "l.ini"), 8u);
  EXPECT_EQ(GetPrivateProfileStringA("One", nullptr, "dflt", buffer, sizeof buffer, "l.ini"), 11u);
  EXPECT_EQ(std::string(buffer, 12), "alpha\0beta\0\0"s);

  std::string small(12, '#');
  // With 8 bytes the list is cut after 6, here just behind alpha and its NUL. Two NULs fill bytes
  // 6 and 7, and the guards behind them stay.
  EXPECT_EQ(GetPrivateProfileStringA("one", nullptr, "", small.data(), 8, "l.ini"), 6u);
  EXPECT_EQ(small, "alpha\0\0\0####"s.substr(0, 12));
  // Size 6 leaves 4 bytes for text, which is exactly one and its NUL.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(small.data(), 6, "l.ini"), 4u);
  EXPECT_EQ(small.substr(0, 6), "one\0\0\0"s);

  // Missing sections and files list nothing: two NULs, and the default is not used.
  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(GetPrivateProfileStringA("none", nullptr, "dflt", buffer, sizeof buffer, "l.ini"), 0u);
  EXPECT_EQ(std::string(buffer, 2), "\0\0"s);
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "dflt", buffer, sizeof buffer, "no.ini"),
            0u);
  EXPECT_EQ(std::string(buffer, 2), "\0\0"s);
}

TEST_F(ProfileReadTest, KeyNameBufferGrownBy200UntilTheListFits) {
  std::string file = "[.doc]\r\nSkip=0\r\n; dialogs\r\n";
  std::vector<std::string> expected = {"Skip"};
  for (int i = 0; i < 70; ++i) {
    const std::string key = "Dialog" + std::to_string(1000 + i);  // 10 characters
    file += key + "=\"Save As\",{ENTER}\r\n";
    expected.push_back(key);
  }
  WriteHostFile(WindowsFile("nbostrel.ini"), file);  // the names need 5 + 70 * 11 + 1 = 776

  std::vector<uint32_t> sizes_tried;
  std::vector<char> buffer;
  uint32_t size = 200;
  uint32_t copied = 0;
  for (;;) {
    // Refilled on each round, so that the NULs checked below must come from this call and not from
    // an earlier one.
    buffer.assign(size, '#');
    copied = GetPrivateProfileStringA(".doc", nullptr, "", buffer.data(), size, "nbostrel.ini");
    sizes_tried.push_back(size);
    // A count of size less two is the only sign of a cut list. Sizes 200, 400 and 600 return 198,
    // 398 and 598; at 800 the count is 775, not 798, so the list is whole.
    if (copied != size - 2)
      break;
    EXPECT_EQ(buffer[size - 1], '\0');
    EXPECT_EQ(buffer[size - 2], '\0');
    size += 200;
  }
  EXPECT_EQ(sizes_tried, (std::vector<uint32_t>{200, 400, 600, 800}));
  EXPECT_EQ(copied, 775u);
  EXPECT_EQ(SplitList(buffer.data()), expected);
}

TEST_F(ProfileReadTest, SectionListingHoldsKeyValueStrings) {
  WriteHostFile(WindowsFile("s.ini"),
                "[Seq]\n; comment\nOther = 9 \nDOC=\" 1\"\nother=dup\nnoequals\n[Next]\nx=1\n");
  char buffer[64];
  // Blanks around the equals sign go but quotes stay: Other=9 takes 8 bytes with its NUL and DOC="
  // 1" takes 9, which makes 17. The comment, the repeated key and the line without an equals sign
  // are left out.
  EXPECT_EQ(GetPrivateProfileSectionA("seq", buffer, sizeof buffer, "s.ini"), 17u);
  EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"Other=9", "DOC=\" 1\""}));
  // Size 10 leaves 8 bytes before the two closing NULs, which is just the first entry.
  EXPECT_EQ(GetPrivateProfileSectionA("seq", buffer, 10, "s.ini"), 8u);
  EXPECT_EQ(std::string(buffer, 10), "Other=9\0\0\0"s);
  EXPECT_EQ(GetPrivateProfileSectionA("none", buffer, sizeof buffer, "s.ini"), 0u);
  EXPECT_EQ(std::string(buffer, 2), "\0\0"s);
}

TEST_F(ProfileReadTest, IntegersTakeLeadingDigits) {
  struct Case {
    const char* value;
    uint32_t expected;
  };
  // Reading stops at the first character that is not a digit, so 0x10 gives 0. Values out of range
  // stop at the signed 32-bit limits: 4294967297 gives 2147483647 and does not wrap round to 1.
  const std::vector<Case> cases = {
      {"102abc", 102},
      {"  7  ", 7},
      {"+9", 9},
      {"-5", static_cast<uint32_t>(-5)},
      {"0x10", 0},
      {"", 0},
      {"abc", 0},
      {"\"12\"", 12},
      {"4294967297", 2147483647u},
      {"-99999999999", 0x80000000u},
      {"007", 7},
  };
  std::string file = "[n]\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    file.append("k").append(std::to_string(i)).append("=").append(cases[i].value).append("\n");
  }
  WriteHostFile(WindowsFile("n.ini"), file);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string key = std::string("K").append(std::to_string(i));
    // The default 42 appears in none of the expected results: a key that exists but is empty or
    // holds no number gives 0. Section and key are looked up in the other case on purpose.
    EXPECT_EQ(GetPrivateProfileIntA("N", key.c_str(), 42, "n.ini"), cases[i].expected)
        << cases[i].value;
  }
  // A negative default comes back as the same 32 bits, unsigned.
  EXPECT_EQ(GetPrivateProfileIntA("n", "missing", -3, "n.ini"), static_cast<uint32_t>(-3));
  EXPECT_EQ(GetPrivateProfileIntA("n", "k0", 42, "absent.ini"), 42u);
}

TEST_F(ProfileReadTest, OddBytesNeverBreakReads) {
  // The first k= line follows a header spoiled by leading bytes. The 1 expected below can only
  // come from the second [s].
  std::string bytes = "\xFF\xFE\0[s]\0\nk=\0v\n[s]\nk=1\n"s;
  // A line of 200000 characters and one of 50 NULs stand before [t], and its value ends with the
  // file, without a line end.
  bytes += std::string(200000, 'x') + "\n" + std::string(50, '\0') +
           "\n[t]\nk=" + std::string(5000, 'y');
  WriteHostFile(WindowsFile("bin.ini"), bytes);
  EXPECT_EQ(Read("s", "k", "bin.ini"), "1");
  char small[16];
  EXPECT_EQ(GetPrivateProfileStringA("t", "k", "", small, sizeof small, "bin.ini"), 15u);
  EXPECT_EQ(std::string(small), std::string(15, 'y'));
}

TEST_F(ProfileReadTest, WinIniIsAnOrdinaryFileInTheWindowsDirectory) {
  EXPECT_EQ(WriteProfileStringA("windows", "device", "Nimbrel Maker,nbmaker,DISK:"), 1);
  char buffer[128];
  // These calls take no file name and use win.ini. The 27 is the length of the text without its
  // NUL.
  EXPECT_EQ(GetProfileStringA("Windows", "Device", "", buffer, sizeof buffer), 27u);
  EXPECT_STREQ(buffer, "Nimbrel Maker,nbmaker,DISK:");
  EXPECT_EQ(ReadHostFile(WindowsFile("win.ini")),
            "[windows]\r\ndevice=Nimbrel Maker,nbmaker,DISK:\r\n");
}

}  // namespace
}  // namespace nb::profile::testing
