// Base64 both ways and the password token, against vectors computed outside the library
// (RFC 4648's examples; password tokens from data/make_password_vectors.py with openssl).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "supportlib/exports.h"
#include "supportlib/windows/encodings.h"

namespace nb::supportlib {
namespace {

// Checks the Base64 encoder and decoder against one shared table, then the password token built on
// a key fold and Base64. Output buffers are mostly pre-filled with a marker character, so a
// missing terminator or a write past the promised length shows up. The encoders end their text
// with a NUL and return its length without it, while the decoder returns a byte count and adds no
// NUL. Token vectors are read from a data file as one hex password, a tab and the expected token
// per line.
struct Base64Case {
  const char* bytes;
  const char* text;
};

constexpr Base64Case kRfcCases[] = {{"", ""},
                                    {"f", "Zg=="},
                                    {"fo", "Zm8="},
                                    {"foo", "Zm9v"},
                                    {"foob", "Zm9vYg=="},
                                    {"fooba", "Zm9vYmE="},
                                    {"foobar", "Zm9vYmFy"}};

TEST(EncodeAsPrintableTest, RfcVectors) {
  for (const Base64Case& c : kRfcCases) {
    char out[16];
    std::memset(out, 'X', sizeof out);
    const auto n = static_cast<int32_t>(std::strlen(c.bytes));
    EXPECT_EQ(EncodeAsPrintable(out, c.bytes, n), static_cast<int32_t>(std::strlen(c.text)));
    EXPECT_STREQ(out, c.text);
  }
}

TEST(EncodeAsPrintableTest, AllByteValuesAndNonPositiveCounts) {
  // The bytes reach both alphabet characters that are neither letters nor digits: 00 FF FE splits
  // into the six-bit values 0, 15, 63, 62, giving "AP/+". Values from 0x80 up would also expose
  // sign extension.
  const uint8_t bytes[] = {0x00, 0xFF, 0xFE, 0x80, 0x7F};
  char out[16];
  EXPECT_EQ(EncodeAsPrintable(out, bytes, 5), 8);
  EXPECT_STREQ(out, "AP/+gH8=");
  // The old text shows that a zero or negative count still writes the terminator instead of
  // leaving the buffer alone.
  std::strcpy(out, "junk");
  EXPECT_EQ(EncodeAsPrintable(out, bytes, 0), 0);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "junk");
  EXPECT_EQ(EncodeAsPrintable(out, bytes, -3), 0);
  EXPECT_STREQ(out, "");
}

TEST(DecodePrintableTest, RfcVectorsRoundTrip) {
  for (const Base64Case& c : kRfcCases) {
    // Zero-filled because the decoder writes no terminator; the string comparison below needs one.
    char out[16] = {};
    EXPECT_EQ(DecodePrintable(c.text, out, sizeof out), static_cast<int32_t>(std::strlen(c.bytes)));
    EXPECT_STREQ(out, c.bytes);
  }
}

TEST(DecodePrintableTest, StopsAtMaxAndNeverWritesPastIt) {
  // Padding is optional: "Zm9vYg" gives the same four bytes as its padded form. A lone "Z" still
  // yields one byte, its value 25 shifted left by two, 0x64 or 'd'. A negative max behaves like 0.
  const struct {
    const char* text;
    int32_t max;
    int32_t count;
    const char* bytes;
  } cases[] = {
      {"Zm9v", 2, 2, "fo"}, {"Zm9v", 1, 1, "f"},      {"Zm9vYmFy", 4, 4, "foob"},
      {"Zm9v", 0, 0, ""},   {"Zm9v", -1, 0, ""},      {"Zg==", 8, 1, "f"},
      {"Zm8=", 8, 2, "fo"}, {"Zm9vYg", 8, 4, "foob"}, {"Zm9vYmE", 8, 5, "fooba"},
      {"Z", 8, 1, "d"},     {"", 8, 0, ""},
  };
  for (const auto& c : cases) {
    char out[12];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(DecodePrintable(c.text, out, c.max), c.count) << c.text << " max " << c.max;
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.count)), c.bytes) << c.text;
    EXPECT_EQ(out[c.count], '#') << "wrote past the count for " << c.text;
  }
}

TEST(DecodePrintableTest, CharactersOutsideTheAlphabetCountAsZero) {
  uint8_t out[3];
  // An unknown character neither stops the decoding nor is skipped: four of them still make one
  // full group of three bytes.
  EXPECT_EQ(DecodePrintable("!!!!", out, 3), 3);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Comparing i + 1 with the size keeps an empty string from wrapping below zero and drops an odd
  // last digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

TEST(EncodeAsPasswordTest, MatchesVectorsComputedWithOpenssl) {
  std::ifstream in(std::string(NB_SOURCE_DIR) +
                   "/tests/supportlib/windows/data/password_vectors.txt");
  ASSERT_TRUE(in) << "vector file missing";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::vector<uint8_t> bytes = FromHex(line.substr(0, tab));
    const std::string password(bytes.begin(), bytes.end());
    char out[16];
    std::memset(out, 'X', sizeof out);
    // Eight bytes encode to 12 characters, so with the NUL the token takes 13 and out[13] is the
    // first byte that must stay untouched. The password is passed up to its first NUL, so a vector
    // cannot contain a 00 byte.
    EXPECT_EQ(EncodeAsPassword(out, password.c_str()), 12);
    EXPECT_EQ(std::string(out), line.substr(tab + 1)) << "password hex " << line.substr(0, tab);
    EXPECT_EQ(out[13], 'X') << "wrote past the 13-byte buffer";
    ++checked;
  }
  // Without this an empty vector file would pass with nothing compared.
  EXPECT_GT(checked, 0);
}

TEST(EncodeAsPasswordTest, EmptyPasswordIsEightZeroBytes) {
  char out[16];
  EXPECT_EQ(EncodeAsPassword(out, ""), 12);
  EXPECT_STREQ(out, "AAAAAAAAAAA=");
}

TEST(PasswordFoldTest, FillsForwardsThenBackwardsBitReversed) {
  // "a" (0x61) << 1 = 0xC2 into key[0]; the ninth character 0x01 reversed = 0x80 into key[7].
  EXPECT_EQ(PasswordFold("a"), (DesBlock{0xC2, 0, 0, 0, 0, 0, 0, 0}));
  // Built with a length because a literal would end at its first NUL. The zero characters add
  // nothing to the key, so the result shows the last character alone.
  const std::string nine = std::string(8, '\0') + "\x01";
  EXPECT_EQ(PasswordFold(nine), (DesBlock{0, 0, 0, 0, 0, 0, 0, 0x80}));
  // The seventeenth character starts a forward run again: 0x01 << 1 = 0x02 lands back in key[0].
  const std::string seventeen = std::string(16, '\0') + "\x01";
  EXPECT_EQ(PasswordFold(seventeen), (DesBlock{0x02, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(EncodeAsPasswordTest, CharactersBeyondTheEighthChangeTheToken) {
  char a[16];
  char b[16];
  // The passwords share their first eight characters, so a fold that stopped there would give
  // equal tokens. Reversed, '1' (0x31) is 0x8C and '2' (0x32) is 0x4C.
  EncodeAsPassword(a, "abcdefgh1");
  EncodeAsPassword(b, "abcdefgh2");
  EXPECT_STRNE(a, b);
}

}  // namespace
}  // namespace nb::supportlib
