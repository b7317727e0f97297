// The old platform's buffer counts: values cut to size-1, lists cut to size-2 with two NULs,
// and never a byte written at or past buffer[size].
#include "platform/profile/buffer_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nb::profile {
namespace {

using namespace std::string_literals;

constexpr char kUntouched = '\x7F';

struct CopyCase {
  std::string source;  // a value, or a packed list
  uint32_t size;
  uint32_t returned;
  std::string written;  // the first bytes of the buffer; the rest must be untouched
};

// Runs a copy into a buffer larger than size and checks what lies past size stays untouched.
template <typename Copy>
void Check(const CopyCase& c, Copy copy) {
  std::string buffer(c.size + 8, kUntouched);
  EXPECT_EQ(copy(c.source, buffer.data(), c.size), c.returned) << c.source << " size " << c.size;
  EXPECT_EQ(buffer.substr(0, c.written.size()), c.written) << c.source << " size " << c.size;
  EXPECT_EQ(buffer.substr(c.size), std::string(8, kUntouched)) << c.source << " size " << c.size;
}

TEST(CopyValue, CutsToSizeLessOne) {
  const std::vector<CopyCase> cases = {
      {"hello", 10, 5, "hello\0"s},
      {"hello", 6, 5, "hello\0"s},
      {"hello", 5, 4, "hell\0"s},
      {"hello", 2, 1, "h\0"s},
      {"hello", 1, 0, "\0"s},
      {"hello", 0, 0, ""},
      {"", 3, 0, "\0"s},
  };
  for (const CopyCase& c : cases)
    Check(c, CopyValue);
  EXPECT_EQ(CopyValue("x", nullptr, 10), 0u);
}

TEST(CopyList, CutsToSizeLessTwoWithTwoNuls) {
  const std::string list = PackList({"alpha", "beta"});  // needs 12 with the final NUL
  ASSERT_EQ(list, "alpha\0beta\0"s);
  const std::vector<CopyCase> cases = {
      {list, 20, 11, "alpha\0beta\0\0"s},
      {list, 12, 11, "alpha\0beta\0\0"s},
      {list, 11, 9, "alpha\0bet\0\0"s},  // one short: reported as cut, as the old platform did
      {list, 8, 6, "alpha\0\0\0"s},
      {list, 3, 1, "a\0\0"s},
      {list, 2, 0, "\0\0"s},
      {list, 1, 0, "\0"s},
      {list, 0, 0, ""},
      {"", 5, 0, "\0\0"s},
      {"", 1, 0, "\0"s},
  };
  for (const CopyCase& c : cases)
    Check(c, CopyList);
  EXPECT_EQ(CopyList(list, nullptr, 10), 0u);
}

}  // namespace
}  // namespace nb::profile
