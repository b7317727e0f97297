// The value rules that need no desktop: link time-outs in tenths, link topics, "ITEM VALUE" lines.
#include <gtest/gtest.h>

#include "platform/dde/dde.h"
#include "platform/dde/serve_loop.h"

namespace nb::dde {
namespace {

// The count is read modulo 65536 from -32768 up to -1, so -2 becomes 65534 tenths, or 6553400 ms.
// Beyond 16 bits in either direction it does not wrap but stops at 65535 tenths: 65536 and -40000
// both give 6553500 ms. Zero stays zero.
TEST(LinkValuesTest, LinkTimeoutCountsTenthsAsAnUnsigned16BitNumber) {
  const struct {
    int tenths;
    int64_t ms;
  } cases[] = {
      {50, 5000},    {0, 0},        {1, 100},          {65535, 6553500},  {65536, 6553500},
      {-1, 6553500}, {-2, 6553400}, {-32768, 3276800}, {-40000, 6553500},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinkTimeoutDuration(c.tenths).count(), c.ms) << c.tenths;
  EXPECT_EQ(LinkTimeoutDuration(kDefaultLinkTimeout), std::chrono::seconds(5));
}

// Both sides of the bar must hold text, so a missing bar, application or topic gives no result.
// Later bars belong to the topic: "app|a|b" gives "app" and "a|b".
TEST(LinkValuesTest, LinkTopicSplitsAtTheFirstBar) {
  const struct {
    const char* text;
    bool ok;
    const char* application;
    const char* topic;
  } cases[] = {
      {"NBMaker|Status", true, "NBMaker", "Status"},
      {"Excel|[Book1.xls]Sheet1", true, "Excel", "[Book1.xls]Sheet1"},
      {"app|a|b", true, "app", "a|b"},
      {"NoBar", false, "", ""},
      {"|Status", false, "", ""},
      {"NBMaker|", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    const std::optional<LinkTopic> parsed = ParseLinkTopic(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->application, c.application);
      EXPECT_EQ(parsed->topic, c.topic);
    }
  }
}

// Blanks before the item are skipped and a tab counts as a blank. Exactly one blank after the item
// is dropped, so "Item  two blanks" keeps a leading blank in its value. An item alone is valid
// with an empty value; a line of nothing but blanks is not.
TEST(LinkValuesTest, ItemValueLinesSplitAtTheFirstBlank) {
  const struct {
    const char* line;
    bool ok;
    const char* item;
    const char* value;
  } cases[] = {
      {"JobNotify [JobStart] a,b,1,2", true, "JobNotify", "[JobStart] a,b,1,2"},
      {"Item", true, "Item", ""},
      {"Item ", true, "Item", ""},
      {"Item  two blanks", true, "Item", " two blanks"},
      {"  Lead value", true, "Lead", "value"},
      {"Tab\tvalue", true, "Tab", "value"},
      {"", false, "", ""},
      {"   ", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto split = SplitItemValue(c.line);
    ASSERT_EQ(split.has_value(), c.ok) << c.line;
    if (split) {
      EXPECT_EQ(split->first, c.item) << c.line;
      EXPECT_EQ(split->second, c.value) << c.line;
    }
  }
}

}  // namespace
}  // namespace nb::dde
