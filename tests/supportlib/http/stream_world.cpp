// The stream tests' fixture.
#include "tests/supportlib/http/stream_world.h"

#include <gtest/gtest.h>

#include "supportlib/http/open_file_table.h"

namespace nb::supportlib::testing {

// Checks that a test released its streams, then clears the shared table whatever the outcome, so
// one leak does not spoil the next test. Files are closed and the real clock is put back before
// the base fixture's teardown runs.
void StreamWorldTest::TearDown() {
  OpenFileTable& table = OpenFileTable::Instance();
  EXPECT_EQ(table.entries_in_use(), 0) << "a test left streams open";
  EXPECT_EQ(table.open_handles(), 0);
  table.CloseAll();
  table.SetClockForTesting(nullptr);
  DriveWorldTest::TearDown();
}

std::string StreamWorldTest::WriteNe(std::string_view relative, const nefix::NeFixture& fixture,
                                     nefix::NeLayout* layout) {
  Result<std::string> bytes = nefix::BuildNeFixture(fixture, layout);
  // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
  EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().description);
  if (!bytes.ok())
    return std::string();
  WriteFile(relative, *bytes);
  return *bytes;
}

void StreamWorldTest::WritePatternFile(std::string_view relative, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t index = 0; index < size; ++index)
    bytes[index] = PatternByte(index);
  WriteFile(relative, bytes);
}

}  // namespace nb::supportlib::testing
