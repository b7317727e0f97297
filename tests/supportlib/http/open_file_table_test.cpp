// The open-file table through file streams: the ten-handle budget with parking of the least
// recently opened entry and reopening at the saved position, the plain and record routes, the
// hundred-entry limit, failed reopens, and the tie and wrap rules of the time marks.
#include "supportlib/http/open_file_table.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "supportlib/http/file_stream.h"
#include "tests/supportlib/http/stream_world.h"

namespace nb::supportlib {
namespace {

// Drives the process-wide handle table through real file streams and then looks into its entries
// to see which were parked and where. The usual path is to open a stream, open ten more so that
// the first loses its handle, then read from the first again, which makes the table reopen it.
// Pattern files make a wrong position visible as a wrong byte. Since the table outlives a test,
// streams must be closed or destroyed before the test ends, and a test clock has to be set before
// the first open.
class OpenFileTableTest : public testing::StreamWorldTest {
 protected:
  OpenFileTable& table() { return OpenFileTable::Instance(); }

  // A stream opened for reading on a fresh pattern file c:\<name>.
  std::unique_ptr<FileStream> OpenPatternStream(const std::string& name) {
    // The host folder drive_c is what the streams see as drive c:, so the same file is named in
    // two ways here.
    WritePatternFile("drive_c/" + name, 100);
    auto stream = std::make_unique<FileStream>();
    stream->SetName(("c:\\" + name).c_str(), 0);
    EXPECT_TRUE(stream->Open(kModeRead)) << name;
    return stream;
  }

  // The next byte of a stream, or '?' when the read fails.
  static char NextByte(FileStream& stream) {
    // The pattern runs from 'a' to 'w', so '?' cannot be mistaken for file content.
    char byte = '?';
    uint32_t got = 0;
    if (!stream.Read(&byte, 1, &got) || got != 1)
      return '?';
    return byte;
  }

  // A parked entry is still in use and keeps its slot, but has no handle. A slot without an entry
  // does not count as parked.
  bool IsParked(const FileStream& stream) {
    const FileEntry* entry = table().entry(stream.table_slot());
    return entry != nullptr && entry->handle == HFILE_ERROR;
  }

  // Opens ten streams, reading i + 1 bytes from stream i, then an eleventh; checks that the
  // first was parked at its position and comes back there, parking the second.
  void CheckEleventhParksTheEarliest() {
    std::vector<std::unique_ptr<FileStream>> streams;
    for (int index = 0; index < 10; ++index) {
      streams.push_back(
          OpenPatternStream(std::string("f").append(std::to_string(index)).append(".txt")));
      // Different read counts give the streams different positions: stream 0 stands at 1, stream 1
      // at 2. A position saved for the wrong entry would then show.
      for (int read = 0; read <= index; ++read)
        ASSERT_EQ(NextByte(*streams.back()), PatternByte(static_cast<std::size_t>(read)));
    }
    EXPECT_EQ(table().open_handles(), 10);
    streams.push_back(OpenPatternStream("f10.txt"));
    EXPECT_EQ(table().open_handles(), 10);
    ASSERT_TRUE(IsParked(*streams[0]));
    EXPECT_EQ(table().entry(streams[0]->table_slot())->saved_position, 1);
    for (std::size_t index = 1; index < streams.size(); ++index)
      EXPECT_FALSE(IsParked(*streams[index])) << index;

    // Reading needs a handle, so stream 0 is reopened at 1 and stream 1, now the earliest opened,
    // is parked at 2.
    EXPECT_EQ(NextByte(*streams[0]), PatternByte(1));
    EXPECT_FALSE(IsParked(*streams[0]));
    EXPECT_TRUE(IsParked(*streams[1]));
    EXPECT_EQ(table().entry(streams[1]->table_slot())->saved_position, 2);
    // Stream 1 comes back in turn and stream 2 gives way, not stream 0: a reopen counts as a new
    // open in the order.
    EXPECT_EQ(NextByte(*streams[1]), PatternByte(2));
    EXPECT_TRUE(IsParked(*streams[2]));
    EXPECT_EQ(table().open_handles(), 10);
  }
};

TEST_F(OpenFileTableTest, EleventhOpenParksTheEarliest) {
  CheckEleventhParksTheEarliest();
}

uint32_t g_frozen_tick = 0;
uint32_t FrozenClock() {
  return g_frozen_tick;
}

TEST_F(OpenFileTableTest, OpensWithinOneMillisecondAreParkedInOpenOrder) {
  // All opens see the same tick, so the clock alone cannot order them and the table has to break
  // the ties by itself.
  g_frozen_tick = 123456;
  table().SetClockForTesting(&FrozenClock);
  CheckEleventhParksTheEarliest();
}

uint32_t g_wrapping_tick = 0;
// Each call moves the clock on by 3, so no two neighbouring marks are equal.
uint32_t WrappingClock() {
  g_wrapping_tick += 3;
  return g_wrapping_tick;
}

TEST_F(OpenFileTableTest, TheTickCountMayWrap) {
  // The start is 16 below the wrap: five calls reach 0xFFFFFFFF and the sixth gives 2. Comparing
  // the marks as plain numbers would then take the newest entries for the oldest.
  g_wrapping_tick = 0xFFFFFFF0u;  // wraps after a few opens
  table().SetClockForTesting(&WrappingClock);
  CheckEleventhParksTheEarliest();
}

TEST_F(OpenFileTableTest, RecordRouteForShortPathsWithoutSpaces) {
  std::unique_ptr<FileStream> stream = OpenPatternStream("Short.txt");
  const FileEntry* entry = table().entry(stream->table_slot());
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->plain_route);
  EXPECT_STREQ(entry->path, R"(c:\Short.txt)");
  EXPECT_STREQ(entry->reopen_record.szPathName, R"(c:\Short.txt)");
  // 136 is the full size of an OFSTRUCT: 8 bytes of fields and 128 for the path.
  EXPECT_EQ(entry->reopen_record.cBytes, 136);
  EXPECT_EQ(entry->style, OF_READ);
  EXPECT_NE(entry->handle, HFILE_ERROR);
}

TEST_F(OpenFileTableTest, PlainRouteForSpacesAndLongPathsReopensByName) {
  MakeDir("drive_c/my docs");
  // With this folder the second path has 3 + 130 + 9 = 142 characters, more than the 128 bytes of
  // the record's path field.
  const std::string long_folder(130, 'l');
  MakeDir("drive_c/" + long_folder);
  const std::string names[] = {"my docs/a b.txt", long_folder + "/long.txt"};
  for (const std::string& name : names) {
    WritePatternFile("drive_c/" + name, 100);
    std::string drive_path = "c:\\" + name;
    // One replacement is enough because both names hold a single slash.
    drive_path[drive_path.find('/')] = '\\';
    FileStream stream;
    stream.SetName(drive_path.c_str(), 0);
    ASSERT_TRUE(stream.Open(kModeRead)) << name;
    const FileEntry* entry = table().entry(stream.table_slot());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->plain_route) << name;
    EXPECT_STREQ(entry->path, drive_path.c_str());
    // The record has no path on this route, so a reopen has to work from the entry's own path.
    EXPECT_STREQ(entry->reopen_record.szPathName, "");
    ASSERT_EQ(NextByte(stream), PatternByte(0));

    std::vector<std::unique_ptr<FileStream>> others;
    // Ten more opens fill the whole budget, which pushes out the stream under test as the
    // earliest.
    for (int index = 0; index < 10; ++index)
      others.push_back(OpenPatternStream("other" + std::to_string(index) + ".txt"));
    ASSERT_TRUE(IsParked(stream)) << name;
    EXPECT_EQ(NextByte(stream), PatternByte(1)) << name;
    EXPECT_FALSE(IsParked(stream));
    EXPECT_TRUE(stream.Close());
  }
}

TEST_F(OpenFileTableTest, CreatedFilesAreReopenedForReadingAndWriting) {
  FileStream created;
  created.SetName(R"(c:\created.txt)", 0);
  ASSERT_TRUE(created.Open(kModeCreate));
  uint32_t count = 3;
  ASSERT_TRUE(created.Write("abc", &count));
  // The style kept for the reopen is not the create style: creating again would empty the file and
  // lose "abc".
  EXPECT_EQ(table().entry(created.table_slot())->style, OF_READWRITE);
  std::vector<std::unique_ptr<FileStream>> others;
  for (int index = 0; index < 10; ++index)
    others.push_back(OpenPatternStream("other" + std::to_string(index) + ".txt"));
  ASSERT_TRUE(IsParked(created));
  count = 3;
  EXPECT_TRUE(created.Write("def", &count));  // reopened at its position, 3
  ASSERT_TRUE(created.SetPos(0, kFromStart));
  char buffer[8] = {};
  uint32_t got = 0;
  // Eight bytes are asked for and six exist; a short read at the end of the file still succeeds.
  EXPECT_TRUE(created.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "abcdef");
  EXPECT_TRUE(created.Close());
}

TEST_F(OpenFileTableTest, FailedReopenLeavesTheEntryParked) {
  std::unique_ptr<FileStream> stream = OpenPatternStream("moving.txt");
  ASSERT_EQ(NextByte(*stream), PatternByte(0));
  std::vector<std::unique_ptr<FileStream>> others;
  for (int index = 0; index < 10; ++index)
    others.push_back(OpenPatternStream("other" + std::to_string(index) + ".txt"));
  ASSERT_TRUE(IsParked(*stream));
  // The parked entry holds no handle, so the rename takes away the name that its reopen depends
  // on.
  ASSERT_EQ(rename(Host("drive_c/moving.txt").c_str(), Host("drive_c/moved.txt").c_str()), 0);
  EXPECT_EQ(NextByte(*stream), '?');
  // This second failed reopen finds nine handles open, so it has no need to park another entry.
  EXPECT_EQ(stream->GetEOF(), 0);
  EXPECT_TRUE(IsParked(*stream));
  // Room was made before the reopen was tried: one more entry is parked now.
  EXPECT_EQ(table().open_handles(), 9);
  ASSERT_EQ(rename(Host("drive_c/moved.txt").c_str(), Host("drive_c/moving.txt").c_str()), 0);
  // The saved position outlives the failed attempts: the read goes on at byte 1.
  EXPECT_EQ(NextByte(*stream), PatternByte(1));
}

TEST_F(OpenFileTableTest, HundredEntriesAtMost) {
  WritePatternFile("drive_c/shared.txt", 10);
  std::vector<std::unique_ptr<FileStream>> streams;
  for (int index = 0; index < OpenFileTable::kEntryCount; ++index) {
    streams.push_back(std::make_unique<FileStream>());
    streams.back()->SetName(R"(c:\shared.txt)", 0);
    ASSERT_TRUE(streams.back()->Open(kModeRead)) << index;
    // On an empty table the slots are handed out in ascending order, which lets the indexes below
    // double as slot numbers.
    EXPECT_EQ(streams.back()->table_slot(), index);
  }
  EXPECT_EQ(table().entries_in_use(), 100);
  EXPECT_EQ(table().open_handles(), 10);
  FileStream one_more;
  one_more.SetName(R"(c:\shared.txt)", 0);
  EXPECT_FALSE(one_more.Open(kModeRead));

  // A released entry is the next one taken.
  streams[50].reset();
  streams[70].reset();
  ASSERT_TRUE(one_more.Open(kModeRead));
  // With 50 and 70 both free, the open takes 50, not the one freed last.
  EXPECT_EQ(one_more.table_slot(), 50);
  // This stream holds slot 50 outside the vector, so it must be closed before the table can count
  // as empty.
  EXPECT_TRUE(one_more.Close());
  streams.clear();
  EXPECT_EQ(table().entries_in_use(), 0);
  EXPECT_EQ(table().open_handles(), 0);
}

TEST_F(OpenFileTableTest, DestroyingAStreamOpenedTwiceFreesItsEntry) {
  {
    std::unique_ptr<FileStream> stream = OpenPatternStream("twice.txt");
    // The second open raises the stream's count without taking another entry. Destruction must
    // release that entry although a single Close would leave the count at 1.
    ASSERT_TRUE(stream->Open(kModeRead));
    EXPECT_EQ(stream->open_count(), 2);
  }
  EXPECT_EQ(table().entries_in_use(), 0);
  EXPECT_EQ(table().open_handles(), 0);
}

TEST_F(OpenFileTableTest, RefusedRequests) {
  // The value 7 is a marker: the check at the end shows that the refused opens left the output
  // slot alone.
  uint16_t slot = 7;
  HFILE handle = 7;
  EXPECT_FALSE(table().GetHandle(OpenFileTable::kNoSlot, &handle));
  EXPECT_FALSE(table().GetHandle(3, &handle));  // not in use
  EXPECT_FALSE(table().Open(nullptr, OF_READ, &slot));
  const std::string too_long = "c:\\" + std::string(253, 'x');  // 256 characters
  EXPECT_FALSE(table().Open(too_long.c_str(), OF_READ, &slot));
  EXPECT_FALSE(table().CloseLeastRecentlyOpened());  // nothing to park
  // Releasing no slot, or one not in use, must change nothing; the fixture's teardown then still
  // has to find both counts at zero.
  table().Release(OpenFileTable::kNoSlot);
  table().Release(42);
  EXPECT_EQ(slot, 7);
}

}  // namespace
}  // namespace nb::supportlib
