// Val() and the rounding conversions, against the runtime's documented examples.
#include "platform/base/numeric_text.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

struct ValCase {
  const char* text;
  double value;
  // False also when there are digits but the number does not fit, as in "1e99999", so it separates
  // a failed read from a value.
  bool has_digits;
};

class ValTest : public testing::TestWithParam<ValCase> {};

TEST_P(ValTest, ReadsTheLeadingNumber) {
  const ValCase& c = GetParam();
  const ParsedNumber parsed = ParseLeadingNumber(c.text);
  EXPECT_DOUBLE_EQ(parsed.value, c.value) << c.text;
  EXPECT_EQ(parsed.has_digits, c.has_digits) << c.text;
}

// Blanks between digits are skipped, so "1615 198th" runs on to 1615198 and stops at the t. Hex
// takes its sign from its width: &HFFFF is read as 16 bits and &HFFFFFFFF as 32, both giving -1,
// while a ninth digit fits neither. An exponent without digits, as in "1e", is dropped and the 1
// kept.
INSTANTIATE_TEST_SUITE_P(
    Runtime, ValTest,
    testing::Values(ValCase{"24 and 57", 24, true}, ValCase{" 2 45 7", 2457, true},
                    ValCase{"    1615 198th Street N.E.", 1615198, true},
                    ValCase{"&HFFFF", -1, true}, ValCase{"&H10", 16, true},
                    ValCase{"&O17", 15, true}, ValCase{"&HFFFFFFFF", -1, true},
                    ValCase{"&H1FFFFFFFF", 0, false}, ValCase{"1,234", 1, true},
                    ValCase{"102abc", 102, true}, ValCase{"-1.5E2", -150, true},
                    ValCase{"2.5", 2.5, true}, ValCase{".5", 0.5, true}, ValCase{"+7", 7, true},
                    ValCase{"", 0, false}, ValCase{"abc", 0, false}, ValCase{"-", 0, false},
                    ValCase{"1e", 1, true}, ValCase{"1e99999", 0, false},
                    ValCase{"\t\n12", 12, true}));

TEST(RoundTest, HalvesGoToTheEvenNeighbour) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {3.5, 4},          {-0.5, 0},
               {-1.5, -2}, {2.4, 2}, {2.6, 3}, {2345.5678, 2346}, {-2147483648.0, INT32_MIN}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt32(c.in), c.out) << c.in;
  }
}

TEST(RoundTest, OutOfRangeIsNothing) {
  // The half goes to the even neighbour, 2147483648, which is one above the largest int32_t, so
  // the range has to be checked after rounding.
  EXPECT_FALSE(RoundToInt32(2147483647.5));
  EXPECT_FALSE(RoundToInt32(-2147483649.0));
  EXPECT_FALSE(RoundToInt32(1.0 / 0.0));
  EXPECT_EQ(RoundToInt16(32767.4), 32767);
  // Same edge for 16 bits: 32767.4 rounds down and fits, 32767.5 rounds to the even 32768 and does
  // not.
  EXPECT_FALSE(RoundToInt16(32767.5));
  EXPECT_EQ(RoundToInt16(-32768.0), -32768);
  EXPECT_FALSE(RoundToInt16(-32769.0));
}

}  // namespace
}  // namespace nb
