// PackExtension: the codes of the four known extensions, and the strings that must not give
// them (case, dots, longer strings, bytes above 127 widened as signed bytes).
#include "supportlib/windows/extension_code.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace nb::supportlib {
namespace {

struct CodeCase {
  const char* extension;
  uint32_t code;
};

TEST(PackExtensionTest, FoldsEachByteAsASignedByte) {
  const CodeCase cases[] = {
      {"qxd", 0x717864},
      {"sam", 0x73616D},
      {"frm", 0x66726D},
      {"pm5", 0x706D35},
      {"", 0},
      {"QXD", 0x515844},
      {".qxd", 0x2E717864},
      {"qxdx", 0x71786478},
      {"a", 0x61},
      {"abcde", 0x62636465},  // the first byte is shifted out
      {"\xE9", 0xFFFFFFE9},   // widened: every higher bit set
      {"a\xE9", 0xFFFFFFE9},  // the OR hides the earlier byte
      {"\xE9q", 0xFFFFE971},
      {"\x80xd", 0xFF807864},
      {"\xFF\xFF\xFF\xFF", 0xFFFFFFFF},
  };
  for (const CodeCase& test : cases)
    EXPECT_EQ(static_cast<uint32_t>(PackExtension(test.extension)), test.code)
        << "\"" << test.extension << "\"";
  EXPECT_EQ(PackExtension(nullptr), 0);
}

TEST(PackExtensionTest, OnlyTheLowerCaseExtensionsGiveTheKnownCodes) {
  const char* const near_misses[] = {"QXD",  "Qxd",  ".qxd", "qxd ",    " qxd",
                                     "qxdd", "xqxd", "sa",   "SAM",     "FRM",
                                     "frm.", "PM5",  "pm",   "\xE9qxd", "q\xF8xd"};
  for (const char* extension : near_misses) {
    const int32_t code = PackExtension(extension);
    EXPECT_NE(code, kExtensionQxd) << extension;
    EXPECT_NE(code, kExtensionSam) << extension;
    EXPECT_NE(code, kExtensionFrm) << extension;
    EXPECT_NE(code, kExtensionPm5) << extension;
  }
}

}  // namespace
}  // namespace nb::supportlib
