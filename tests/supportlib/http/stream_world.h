// The stream tests' fixture: the scratch drive world, NE fixtures written into it, and a check
// that every test leaves the process's open-file table empty (then a fresh table for the next).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/platform/files_handles/drive_world.h"
#include "tools/nbnefix/ne_fixture.h"

namespace nb::supportlib::testing {

class StreamWorldTest : public nb::testing::DriveWorldTest {
 protected:
  void TearDown() override;

  // Writes an NE fixture to a path relative to the world root; its bytes, "" on failure.
  std::string WriteNe(std::string_view relative, const nefix::NeFixture& fixture,
                      nefix::NeLayout* layout = nullptr);
  // A file of size bytes whose byte i is PatternByte(i).
  void WritePatternFile(std::string_view relative, std::size_t size);
  static char PatternByte(std::size_t index) { return static_cast<char>('a' + index % 23); }
};

}  // namespace nb::supportlib::testing
