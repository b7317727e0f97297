// Property values as text: booleans and numbers as forms declare them.
#include "platform/forms/property_table.h"

#include <gtest/gtest.h>

namespace nb::forms {
namespace {

// Checks how property text becomes booleans and whole numbers, and how a table finds properties by
// name, with or without an index. Callers see failures as codes in the returned result, so the
// tests compare codes first and read a value only on success.
TEST(PropertyTextTest, BooleansAndNumbers) {
  const struct {
    const char* text;
    int error;
    bool value;
  } bools[] = {{"True", 0, true}, {"false", 0, false}, {" TRUE ", 0, true}, {"-1", 0, true},
               {"0", 0, false},   {"2", 0, true},      {"yes", 13, false},  {"", 13, false}};
  for (const auto& c : bools) {
    Result<bool> parsed = ParseBool(c.text);
    EXPECT_EQ(parsed.code(), c.error) << c.text;
    if (parsed.ok()) {
      EXPECT_EQ(*parsed, c.value) << c.text;
    }
  }
  // Fractions are rounded, so "7.5" gives 8, and exponents are read, so "1e3" gives 1000. Text
  // that is no number gives 13, while a number too large for int64_t, such as 1e300, gives 6.
  const struct {
    const char* text;
    int error;
    int64_t value;
  } numbers[] = {{"120", 0, 120},  {"-15", 0, -15}, {"7.5", 0, 8}, {" 3 ", 0, 3},
                 {"1e3", 0, 1000}, {"12px", 13, 0}, {"", 13, 0},   {"1e300", 6, 0}};
  for (const auto& c : numbers) {
    Result<int64_t> parsed = ParseNumber(c.text);
    EXPECT_EQ(parsed.code(), c.error) << c.text;
    if (parsed.ok()) {
      EXPECT_EQ(*parsed, c.value) << c.text;
    }
  }
}

TEST(PropertyTableTest, NamesIgnoreCaseAndIndexesAreChecked) {
  PropertyTable table;
  // Getter and setter capture this string by reference, so it has to live as long as the table is
  // used.
  std::string caption = "OK";
  table.Add(
      "Caption", [&] { return caption; },
      [&](std::string_view value) {
        caption = std::string(value);
        return Ok();
      });
  // Added without a setter, which makes the later Set fail as read-only.
  table.Add("ListCount", [] { return std::string("2"); });
  table.AddIndexed("List", [](int i) -> Result<std::string> { return "item" + std::to_string(i); });
  EXPECT_EQ(table.Get("caption").value(), "OK");
  EXPECT_TRUE(table.Set("CAPTION", "Go").ok());
  EXPECT_EQ(caption, "Go");
  EXPECT_EQ(table.Get("List(1)").value(), "item1");
  EXPECT_EQ(table.Get("List( 2 )").value(), "item2");
  // An indexed property needs its index and a plain one refuses it; both mismatches give the same
  // code as an unclosed parenthesis.
  EXPECT_EQ(table.Get("List").code(), kErrSubscript);
  EXPECT_EQ(table.Get("Caption(1)").code(), kErrSubscript);
  EXPECT_EQ(table.Get("List(1").code(), kErrSubscript);
  EXPECT_EQ(table.Set("ListCount", "3").code(), kErrPropertyReadOnly);
  EXPECT_EQ(table.Set("List(0)", "x").code(), kErrPropertyReadOnly);
  EXPECT_EQ(table.Get("Colour").code(), kErrNoSuchProperty);
  // The indexed List is left out of the names.
  EXPECT_EQ(table.Names(), (std::vector<std::string>{"Caption", "ListCount"}));
}

}  // namespace
}  // namespace nb::forms
