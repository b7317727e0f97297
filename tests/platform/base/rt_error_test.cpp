// The error numbers the program tests carry their standard texts.
#include "platform/base/rt_error.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

TEST(RtErrorTest, StandardTexts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{53, "File not found"},
               {58, "File already exists"},
               {76, "Path not found"},
               {70, "Permission denied"},
               {75, "Path/File access error"},
               {74, "Can't rename with different drive"},
               {61, "Disk full"},
               {57, "Device I/O error"},
               {282, "No foreign application responded to a DDE initiate"},
               {286, "Timeout while waiting for DDE response"},
               {32755, "Cancel was selected"}};
  // The code is streamed into the failure message, since the loop gives every row the same source
  // line.
  for (const auto& c : cases) {
    EXPECT_EQ(RtErrorText(c.code), c.text) << c.code;
    // The comparison covers number and text together, so MakeRtError has to fill in the same text
    // that RtErrorText returns.
    EXPECT_EQ(MakeRtError(c.code), (RtError{c.code, c.text}));
  }
  // A number without a text of its own gets this general one, not an empty string.
  EXPECT_EQ(RtErrorText(999), "Application-defined or object-defined error");
}

}  // namespace
}  // namespace nb
