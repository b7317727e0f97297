// The dialog filter record's text: what is written reads back, and only exactly that form with
// the button 1 or 2 and every number in range is taken; the file is outside input.
#include <gtest/gtest.h>

#include <string>

#include "supportlib/windows/filter_record.h"

namespace nb::supportlib {
namespace {

TEST(FilterRecordTextTest, WrittenRecordsReadBack) {
  const FilterRecord records[] = {
      {1, 1, 1, 0, 1},
      {2, 7, 4321, 98765, 1234},
      {2, 4294967295u, 2147483647, 18446744073709551615ull, 4294967295u},
  };
  for (const FilterRecord& record : records) {
    const std::string text = FormatFilterRecord(record);
    EXPECT_EQ(ParseFilterRecord(text), record) << text;
  }
  EXPECT_EQ(FormatFilterRecord({2, 7, 4321, 98765, 1234}), "2 7 4321 98765 1234\n");
}

TEST(FilterRecordTextTest, AnythingElseIsRefused) {
  const std::string refused[] = {
      "",
      "\n",
      "2\n",
      "2 7 4321 98765\n",                // four numbers
      "2 7 4321 98765 1234 5\n",         // six
      "2 7 4321 98765 1234",             // no newline
      "2 7 4321 98765 1234\n\n",         // two
      "2 7 4321 98765 1234\r\n",         // a carriage return
      " 2 7 4321 98765 1234\n",          // spaces where none belong
      "2  7 4321 98765 1234\n",          //
      "2 7 4321 98765 1234 \n",          //
      "2\t7 4321 98765 1234\n",          // a tab
      "0 7 4321 98765 1234\n",           // buttons other than 1 and 2
      "3 7 4321 98765 1234\n",           //
      "6 7 4321 98765 1234\n",           //
      "-1 7 4321 98765 1234\n",          //
      "+2 7 4321 98765 1234\n",          // signs and leading zeros
      "02 7 4321 98765 1234\n",          //
      "2 07 4321 98765 1234\n",          //
      "2 7 -4321 98765 1234\n",          //
      "2 0 4321 98765 1234\n",           // hook, installer or desktop 0
      "2 7 0 98765 1234\n",              //
      "2 7 4321 98765 0\n",              //
      "2 4294967296 4321 98765 1234\n",  // out of range
      "2 7 2147483648 98765 1234\n",     //
      "2 7 4321 18446744073709551616 1234\n",
      "2 7 4321 98765 4294967296\n",  //
      "2 7 4321 98765 99999999999999999999\n",
      "2 x 4321 98765 1234\n",                           // not numbers
      "2 7 4321 98765 0x4d2\n",                          //
      "two 7 4321 98765 1234\n",                         //
      std::string("2") + '\0' + " 7 4321 98765 1234\n",  // a NUL
      std::string(57, '1') + "\n",                       // too long
  };
  for (const std::string& text : refused)
    EXPECT_FALSE(ParseFilterRecord(text)) << "[" << text << "]";
}

}  // namespace
}  // namespace nb::supportlib
