// File streams on real files in a scratch world: base offsets of plain files, NE fixtures and
// damaged NE files; positions, lengths and SetEOF relative to the base offset; the CD-ROM rule;
// Delete's out codes; names; writes.
#include "supportlib/http/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/handles.h"
#include "supportlib/http/base_offset.h"
#include "tests/supportlib/http/stream_world.h"
#include "tools/nbnefix/ne_fixture.h"

namespace nb::supportlib {
namespace {

using nefix::NeFixture;
using nefix::NeLayout;

class FileStreamTest : public testing::StreamWorldTest {
 protected:
  // Seeks relative to the data start, then reads. A short read shrinks the result, so asking for
  // 10 bytes two bytes before the end gives 2, while a refused seek or read gives "<failed>". The
  // stream's position is left behind the bytes read, and some tests check it afterwards.
  std::string ReadAt(FileStream& stream, int32_t position, uint32_t count) {
    std::string out(count, '\0');
    uint32_t got = 0;
    if (!stream.SetPos(position, kFromStart) || !stream.Read(out.data(), count, &got))
      return "<failed>";
    out.resize(got);
    return out;
  }
};

// Writes the low byte first, as NE files store their numbers: 0x8006 becomes 06 80. The index is
// not checked, so both bytes must already lie inside the string.
void StoreU16(std::string& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The low word goes first, giving little-endian order over all four bytes: 0x7FFFFFF0 becomes F0
// FF FF 7F.
void StoreU32(std::string& bytes, std::size_t at, uint32_t value) {
  StoreU16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  StoreU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// The base offset is asked for between a read and GetPos, so the position of 3 also shows that
// answering it does not disturb the stream.
TEST_F(FileStreamTest, PlainFileHasBaseOffsetZero) {
  WritePatternFile("drive_c/letter.doc", 3000);
  FileStream stream;
  stream.SetName(R"(c:\letter.doc)", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_EQ(stream.GetEOF(), 3000);
  const std::string first_three = {PatternByte(0), PatternByte(1), PatternByte(2)};
  EXPECT_EQ(ReadAt(stream, 0, 3), first_three);
  EXPECT_EQ(stream.BaseOffset(), 0);
  EXPECT_EQ(stream.GetPos(), 3);
  EXPECT_TRUE(stream.Close());
}

// The file is 5000 bytes of executable followed by 777 bytes of payload. Through the stream only
// the payload is visible: position 0 is file position 5000 and the length is 777.
TEST_F(FileStreamTest, NeFixtureDataStartsAtItsBaseOffset) {
  const std::string bytes =
      WriteNe("drive_c/bundle.exe", {.base_offset = 5000, .payload_size = 777});
  ASSERT_EQ(bytes.size(), 5777u);
  FileStream stream;
  stream.SetName(R"(c:\bundle.exe)", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_EQ(stream.GetEOF(), 777);
  EXPECT_EQ(ReadAt(stream, 0, 4), bytes.substr(5000, 4));
  EXPECT_EQ(ReadAt(stream, 0, 1), std::string(1, nefix::PayloadByte(0)));
  EXPECT_EQ(stream.GetPos(), 1);
  // Two bytes remain from 775 to 777, so the read of 10 succeeds with a short count.
  EXPECT_EQ(ReadAt(stream, 775, 10), bytes.substr(5775));
  // The end is the payload's end: 777 - 2 = 775, and 5 back from there is 770.
  EXPECT_TRUE(stream.SetPos(-2, kFromEnd));
  EXPECT_EQ(stream.GetPos(), 775);
  EXPECT_TRUE(stream.SetPos(-5, kFromCurrent));
  EXPECT_EQ(stream.GetPos(), 770);
  // Positions before the data start are refused and leave the position alone.
  EXPECT_FALSE(stream.SetPos(-771, kFromCurrent));
  // 770 - 771 and 777 - 778 also come to -1. That is file position 4999, which exists in the file
  // but belongs to the executable, so a check against the file's own start would not be enough.
  // The last call is refused for its origin, 3, rather than its distance.
  EXPECT_FALSE(stream.SetPos(-1, kFromStart));
  EXPECT_FALSE(stream.SetPos(-778, kFromEnd));
  EXPECT_FALSE(stream.SetPos(0, 3));
  EXPECT_EQ(stream.GetPos(), 770);
  EXPECT_TRUE(stream.Close());
}

TEST_F(FileStreamTest, ValidNeVariants) {
  // Well-formed executables that reach the stored offset by different routes: other alignment
  // shifts, other resource types to step over, an older Windows version. An empty payload leaves
  // length 0, and a stored offset of 0 makes the stream cover the whole file, as with a plain one.
  struct Case {
    const char* what;
    NeFixture fixture;
    int32_t base_offset;
  };
  const Case cases[] = {
      {"shift 0", {.base_offset = 4000, .align_shift = 0}, 4000},
      {"shift 9", {.base_offset = 4096, .align_shift = 9}, 4096},
      {"other types first", {.base_offset = 3000, .extra_types = 3}, 3000},
      {"Windows 3.0", {.base_offset = 3000, .windows_version = 0x300}, 3000},
      {"no payload", {.base_offset = 3000, .payload_size = 0}, 3000},
      {"offset 0", {.base_offset = 0}, 0},
  };
  for (const Case& c : cases) {
    // Each round overwrites the same file, so the stream has to be closed before the next one
    // begins.
    const std::string bytes = WriteNe("drive_c/variant.exe", c.fixture);
    FileStream stream;
    stream.SetName(R"(c:\variant.exe)", 0);
    ASSERT_TRUE(stream.Open(kModeRead)) << c.what;
    EXPECT_EQ(stream.BaseOffset(), c.base_offset) << c.what;
    // Derived from the bytes actually written, because most rows leave the payload size at the
    // fixture's default.
    EXPECT_EQ(stream.GetEOF(), static_cast<int32_t>(bytes.size()) - c.base_offset) << c.what;
    EXPECT_TRUE(stream.Close());
  }
}

// Damage done to a good fixture (base offset 5000) and the fixture's layout.
using Damage = std::function<void(std::string&, const NeLayout&)>;

// Each row spoils one step of the way to the base offset: the MZ header, the NE header, the
// resource table, the resource record or the value itself. The stream must then treat the file as
// plain, with offset 0 and the full length, and reading must go on working.
TEST_F(FileStreamTest, DamagedExecutablesHaveBaseOffsetZeroAndStayUsable) {
  struct Case {
    const char* what;
    Damage damage;
  };
  // Makes a damage function that cuts the file to a fixed size. The size is captured by value
  // because the returned function outlives this call.
  const auto cut_at = [](std::size_t size) {
    return [size](std::string& b, const NeLayout&) { b.resize(size); };
  };
  const Case cases[] = {
      {"empty file", cut_at(0)},
      {"shorter than the MZ header", cut_at(40)},
      {"cut inside the NE header",
       [](std::string& b, const NeLayout& l) { b.resize(l.ne_header + 20); }},
      {"cut inside the resource table",
       [](std::string& b, const NeLayout& l) { b.resize(l.rcdata_type_record + 4); }},
      {"cut inside the resource record",
       [](std::string& b, const NeLayout& l) { b.resize(l.rcdata_resource + 7); }},
      {"cut inside the base offset value",
       [](std::string& b, const NeLayout& l) { b.resize(l.resource_data + 2); }},
      {"no MZ", [](std::string& b, const NeLayout&) { b[1] = 'X'; }},
      {"no NE", [](std::string& b, const NeLayout& l) { b[l.ne_header] = 'P'; }},
      {"OS/2 program", [](std::string& b, const NeLayout& l) { b[l.ne_header + 0x36] = 1; }},
      {"before Windows 3.0",
       [](std::string& b, const NeLayout& l) { StoreU16(b, l.ne_header + 0x3E, 0x2FF); }},
      {"no resource table",
       [](std::string& b, const NeLayout& l) { StoreU16(b, l.ne_header + 0x24, 0); }},
      {"NE header past the end",
       [](std::string& b, const NeLayout&) { StoreU32(b, 0x3C, 0x7FFFFFF0); }},
      {"NE header beyond 32-bit positions",
       [](std::string& b, const NeLayout&) { StoreU32(b, 0x3C, 0xFFFFFFF0); }},
      {"no RCDATA type",
       [](std::string& b, const NeLayout& l) { StoreU16(b, l.rcdata_type_record, 0x8006); }},
      {"no resource 1",
       [](std::string& b, const NeLayout& l) { StoreU16(b, l.rcdata_resource + 6, 0x8002); }},
      {"resource data past the end",
       [](std::string& b, const NeLayout& l) { StoreU16(b, l.rcdata_resource, 0xFFFF); }},
      {"alignment shift past 31",
       [](std::string& b, const NeLayout& l) { StoreU16(b, l.resource_table, 40); }},
      {"data offset beyond 32-bit positions",
       [](std::string& b, const NeLayout& l) {
         // The shift is still allowed, but 3 << 31 is 0x180000000 and needs 33 bits. Kept in 32
         // bits it would turn into 0x80000000, so the range has to be checked on a wider value.
         StoreU16(b, l.resource_table, 31);
         StoreU16(b, l.rcdata_resource, 0x0003);
       }},
      {"base offset past the end",
       [](std::string& b, const NeLayout& l) { StoreU32(b, l.resource_data, 6000); }},
      {"negative base offset",
       [](std::string& b, const NeLayout& l) { StoreU32(b, l.resource_data, 0xFFFFFF00u); }},
      {"resource count that skips past the end",
       [](std::string& b, const NeLayout& l) {
         // A type record is followed by as many 12-byte entries as its count says. Stepping over
         // 65535 of them moves 786420 bytes ahead, far beyond this file.
         StoreU16(b, l.rcdata_type_record, 0x8006);
         StoreU16(b, l.rcdata_type_record + 2, 0xFFFF);
       }},
      {"RCDATA count running past the end",
       [](std::string& b, const NeLayout& l) {
         // The type still matches, but its first entry no longer has the wanted number, so the
         // search walks on through the claimed 65535 entries and must stop at the end of the data.
         StoreU16(b, l.rcdata_resource + 6, 0x8002);
         StoreU16(b, l.rcdata_type_record + 2, 0xFFFF);
       }},
      {"type records that never end",
       [](std::string& b, const NeLayout& l) {
         // With a count of 0 a record is just its own 8 bytes, so each is followed directly by the
         // next and no zero type ends the list. The loop condition keeps every store inside the
         // string.
         for (std::size_t at = l.rcdata_type_record; at + 8 <= b.size(); at += 8) {
           StoreU16(b, at, 0x8006);
           StoreU16(b, at + 2, 0);
         }
       }},
      {"type records filling more than 64 KB",
       [](std::string& b, const NeLayout& l) {
         // Grown well past 64 KB so that the run of empty records alone exceeds what a resource
         // table can address.
         b.resize(200'000);
         for (std::size_t at = l.rcdata_type_record; at + 8 <= b.size(); at += 8) {
           StoreU16(b, at, 0x8006);
           StoreU16(b, at + 2, 0);
           StoreU32(b, at + 4, 0);
         }
         // A good RCDATA record at the end, beyond where a resource table can reach; its
         // value would be the "MZ" bytes.
         const std::size_t last =
             l.rcdata_type_record + (b.size() - 28 - l.rcdata_type_record) / 8 * 8;
         // The place is rounded down to a whole number of 8-byte steps from the first record, so a
         // walk that went too far would land exactly on it. The 28 bytes kept free hold the record
         // (8), its entry (12) and 8 more.
         StoreU16(b, last, 0x800A);
         StoreU16(b, last + 2, 1);
         StoreU16(b, last + 8, 0);
         StoreU16(b, last + 14, 0x8001);
       }},
  };
  for (const Case& c : cases) {
    // Filled in by the builder with the places of the headers and records, which lets the damage
    // functions hit a field without fixed file positions.
    NeLayout layout;
    Result<std::string> good =
        nefix::BuildNeFixture({.base_offset = 5000, .payload_size = 100}, &layout);
    ASSERT_TRUE(good.ok());
    std::string bytes = *good;
    c.damage(bytes, layout);
    WriteFile("drive_c/damaged.exe", bytes);

    FileStream stream;
    stream.SetName(R"(c:\damaged.exe)", 0);
    ASSERT_TRUE(stream.Open(kModeRead)) << c.what;
    // Bytes are read before the base offset is asked for. Working out the offset means reading
    // elsewhere in the file, and afterwards the position must be back behind these bytes: 3, or 0
    // for the empty file.
    uint32_t got = 0;
    char first[3] = {};
    ASSERT_TRUE(stream.Read(first, sizeof first, &got)) << c.what;
    const uint32_t read_before = got;
    EXPECT_EQ(stream.BaseOffset(), 0) << c.what;
    EXPECT_EQ(stream.GetPos(), static_cast<int32_t>(read_before)) << c.what;
    char next = 0;
    ASSERT_TRUE(stream.Read(&next, 1, &got)) << c.what;
    // For the empty file the second read also succeeds, but there is no byte to compare.
    if (bytes.size() > read_before) {
      EXPECT_EQ(got, 1u) << c.what;
      EXPECT_EQ(next, bytes[read_before]) << c.what;
    }
    EXPECT_EQ(stream.GetEOF(), static_cast<int32_t>(bytes.size())) << c.what;
    EXPECT_EQ(ReadAt(stream, 0, 2), bytes.substr(0, 2)) << c.what;
    EXPECT_TRUE(stream.Close());
  }
}

// The mode can rise from reading to writing but does not fall back: a later Open for reading just
// adds to the count. Otherwise one user of a shared stream could take writing away from another.
TEST_F(FileStreamTest, OpenForReadingKeepsAWritingModeAndReadWriteReopens) {
  WritePatternFile("drive_c/file.txt", 10);
  FileStream stream;
  stream.SetName(R"(c:\file.txt)", 0);
  ASSERT_TRUE(stream.Open(kModeRead));
  // The count goes in as the number of bytes to write and comes back as the number written, so it
  // is set again before each call.
  uint32_t count = 1;
  EXPECT_FALSE(stream.Write("x", &count));
  ASSERT_TRUE(stream.Open(kModeReadWrite));
  EXPECT_EQ(stream.mode(), kModeReadWrite);
  // Opening for writing on a stream already open for reading replaces the underlying handle; the
  // stream must still hold a slot in the table of open files afterwards.
  EXPECT_NE(stream.table_slot(), OpenFileTable::kNoSlot);
  count = 1;
  EXPECT_TRUE(stream.Write("x", &count));
  EXPECT_EQ(count, 1u);
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_EQ(stream.mode(), kModeReadWrite);
  EXPECT_EQ(stream.open_count(), 3);
  // Three successful Opens need three Closes; the slot is checked to be gone after the last.
  EXPECT_TRUE(stream.Close());
  EXPECT_TRUE(stream.Close());
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(stream.table_slot(), OpenFileTable::kNoSlot);
  // The byte landed at the start of the file, so neither the refused write nor the reopening moved
  // the position.
  EXPECT_EQ(ReadFile("drive_c/file.txt").value_or("")[0], 'x');

  // The same rule for a created file: opening it for reading keeps the create mode, and writing
  // still works.
  FileStream created;
  created.SetName(R"(c:\new.txt)", 0);
  ASSERT_TRUE(created.Open(kModeCreate));
  ASSERT_TRUE(created.Open(kModeRead));
  EXPECT_EQ(created.mode(), kModeCreate);
  count = 3;
  EXPECT_TRUE(created.Write("new", &count));
  EXPECT_TRUE(created.Close());
  EXPECT_TRUE(created.Close());
  EXPECT_EQ(ReadFile("drive_c/new.txt"), "new");
}

// Both writing modes are refused on a closed stream and again as a reopen. The refused reopen must
// leave the reading stream as it was, still in read mode and needing one Close.
TEST_F(FileStreamTest, CdromDriveOpensOnlyForReading) {
  WriteFile("cdrom_d/disc.txt", "on the disc");
  FileStream stream;
  stream.SetName(R"(d:\disc.txt)", 0);
  EXPECT_TRUE(stream.IsReadOnlyMedium());
  EXPECT_FALSE(stream.Open(kModeReadWrite));
  EXPECT_FALSE(stream.Open(kModeCreate));
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_EQ(stream.GetEOF(), 11);
  char buffer[16] = {};
  uint32_t got = 0;
  ASSERT_TRUE(stream.SetPos(0, kFromStart));
  ASSERT_TRUE(stream.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "on the disc");
  EXPECT_FALSE(stream.Open(kModeReadWrite));  // the reopen for writing is refused too
  EXPECT_EQ(stream.mode(), kModeRead);
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(ReadFile("cdrom_d/disc.txt"), "on the disc");
}

TEST_F(FileStreamTest, ReadOnlyMediumFollowsTheDriveOfTheName) {
  // A name with a drive is judged by that drive and a bare name by the current directory's. The
  // last row shows that a URL also gets the current directory's answer.
  struct Case {
    const char* name;
    const char* current_directory;  // relative to the world root
    bool answer;
  };
  const Case cases[] = {
      {R"(d:\x.txt)", "drive_c", true},
      {R"(c:\x.txt)", "drive_c", false},
      {"x.txt", "cdrom_d", true},
      {"x.txt", "drive_c", false},
      {"http://server/x.txt", "cdrom_d", true},
  };
  for (const Case& c : cases) {
    // The current directory belongs to the whole process, so each row sets its own and the unnamed
    // stream below gets a known one first.
    ASSERT_EQ(chdir(Host(c.current_directory).c_str()), 0);
    FileStream stream;
    stream.SetName(c.name, 0);
    EXPECT_EQ(stream.IsReadOnlyMedium(), c.answer) << c.name << " in " << c.current_directory;
  }
  ASSERT_EQ(chdir(Host("drive_c").c_str()), 0);
  FileStream unnamed;
  EXPECT_FALSE(unnamed.IsReadOnlyMedium());
  // Computed once per name: a new name asks again.
  FileStream stream;
  stream.SetName(R"(c:\x.txt)", 0);
  EXPECT_FALSE(stream.IsReadOnlyMedium());
  stream.SetName(R"(d:\x.txt)", 0);
  EXPECT_TRUE(stream.IsReadOnlyMedium());
}

// Local names are made absolute against the current directory, with slashes turned, "." and ".."
// resolved and the drive letter in lower case. Names with a scheme, in either case, are kept
// exactly as given.
TEST_F(FileStreamTest, SetNameMakesFullPathsAndKeepsUrls) {
  MakeDir("drive_c/work/sub");
  ASSERT_EQ(chdir(Host("drive_c/work").c_str()), 0);
  struct Case {
    const char* given;
    const char* kept;
  };
  // Three characters for the drive and 253 more. The table expects it back unchanged, neither cut
  // nor emptied. The string must live as long as the table, which holds a pointer into it.
  const std::string too_long = "c:\\" + std::string(253, 'z');  // 256 characters
  const Case cases[] = {
      {R"(sub\a.doc)", R"(c:\work\sub\a.doc)"},
      {R"(..\b.doc)", R"(c:\b.doc)"},
      {R"(C:/x/./y/../z.doc)", R"(c:\x\z.doc)"},
      {"http://server/put/a.vx", "http://server/put/a.vx"},
      {"FTP://server/a", "FTP://server/a"},
      {"MailTo://someone", "MailTo://someone"},
      {R"(\\server\share\a.doc)", R"(\\server\share\a.doc)"},
      {too_long.c_str(), too_long.c_str()},
      {"", ""},
  };
  for (const Case& c : cases) {
    FileStream stream;
    stream.SetName(c.given, 0);
    EXPECT_STREQ(stream.name(), c.kept) << c.given;
  }
  FileStream stream;
  // A null name is taken as the empty one.
  stream.SetName(nullptr, 0);
  EXPECT_STREQ(stream.name(), "");
  EXPECT_FALSE(stream.Open(kModeRead));  // an empty name names no file
}

// The rows run in order and depend on it: the first deletes gone.txt, so the same name in the
// second is not found. A missing folder gives the same code as a missing file, and a folder the
// same as a read-only file.
TEST_F(FileStreamTest, DeleteOutCodes) {
  WriteFile("drive_c/gone.txt", "g");
  WriteFile("drive_c/ro.txt", "r");
  SetHostWritable("drive_c/ro.txt", false);
  WriteFile("drive_c/busy.txt", "b");
  MakeDir("drive_c/folder");
  // Stays open through all rows; this is what makes deleting busy.txt fail with a code of its own.
  FileStream writer;
  writer.SetName(R"(c:\busy.txt)", 0);
  ASSERT_TRUE(writer.Open(kModeReadWrite));
  struct Case {
    const char* name;
    bool deleted;
    int32_t code;
  };
  const Case cases[] = {
      {R"(c:\gone.txt)", true, kDeleted},
      {R"(c:\gone.txt)", false, kDeleteNotFound},
      {R"(c:\nowhere\gone.txt)", false, kDeleteNotFound},
      {R"(c:\ro.txt)", false, kDeleteAccessDenied},
      {R"(c:\folder)", false, kDeleteAccessDenied},
      {R"(c:\busy.txt)", false, kDeleteFailed},
  };
  for (const Case& c : cases) {
    FileStream stream;
    stream.SetName(c.name, 0);
    int32_t code = -1;
    EXPECT_EQ(stream.Delete(&code), c.deleted) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
  EXPECT_FALSE(Exists("drive_c/gone.txt"));
  EXPECT_TRUE(writer.Close());
}

// Cut to 30 and then extended to 40, the file must have zeros from 30 to 39. Byte 35 is checked
// because it lies in that range and held pattern data before the cut.
TEST_F(FileStreamTest, SetEofCutsAndExtendsRelativeToTheBaseOffset) {
  WritePatternFile("drive_c/plain.bin", 100);
  FileStream plain;
  plain.SetName(R"(c:\plain.bin)", 0);
  ASSERT_TRUE(plain.Open(kModeReadWrite));
  EXPECT_TRUE(plain.SetEOF(30));
  EXPECT_EQ(plain.GetEOF(), 30);
  EXPECT_TRUE(plain.SetEOF(40));
  EXPECT_EQ(ReadFile("drive_c/plain.bin").value_or("").size(), 40u);
  EXPECT_EQ(ReadFile("drive_c/plain.bin").value_or("")[35], '\0');
  EXPECT_FALSE(plain.SetEOF(-1));
  EXPECT_TRUE(plain.Close());

  WriteNe("drive_c/bundle.exe", {.base_offset = 5000, .payload_size = 500});
  FileStream bundle;
  bundle.SetName(R"(c:\bundle.exe)", 0);
  ASSERT_TRUE(bundle.Open(kModeReadWrite));
  // The new length counts from the data start, so the file on disk becomes 5000 + 10 = 5010 bytes
  // and the executable in front of the payload is kept.
  EXPECT_TRUE(bundle.SetEOF(10));
  EXPECT_EQ(bundle.GetEOF(), 10);
  EXPECT_EQ(ReadFile("drive_c/bundle.exe").value_or("").size(), 5010u);
  EXPECT_TRUE(bundle.Close());

  FileStream reader;
  reader.SetName(R"(c:\plain.bin)", 0);
  ASSERT_TRUE(reader.Open(kModeRead));
  // A stream opened for reading must not change the length; the file keeps the 40 bytes from
  // above.
  EXPECT_FALSE(reader.SetEOF(5));
  EXPECT_TRUE(reader.Close());
  EXPECT_EQ(ReadFile("drive_c/plain.bin").value_or("").size(), 40u);
}

TEST_F(FileStreamTest, LengthsBeyondThirtyTwoBitsAreToldApartFromEmptyFiles) {
  // Lengths are signed 32-bit numbers, so 2147483647 is the largest that can be told. 2 GiB is one
  // more, and 4 GiB plus 5 would pass for 5 bytes if it were simply cut to 32 bits. Both give 0,
  // like an empty file, and length_too_large tells them apart.
  struct Case {
    const char* what;
    off_t size;
    int32_t eof;
    bool too_large;
  };
  const Case cases[] = {
      {"empty", 0, 0, false},
      {"the largest length", off_t{INT32_MAX}, INT32_MAX, false},
      {"2 GiB", off_t{1} << 31, 0, true},
      {"4 GiB and 5 bytes (5 in 32 bits)", (off_t{1} << 32) + 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied first, so each row grows the file from nothing and does not depend on the size the
    // row before left.
    WriteFile("drive_c/sparse.bin", "");
    ASSERT_EQ(truncate(Host("drive_c/sparse.bin").c_str(), c.size), 0);  // sparse
    FileStream stream;
    stream.SetName(R"(c:\sparse.bin)", 0);
    ASSERT_TRUE(stream.Open(kModeRead));
    EXPECT_EQ(stream.GetEOF(), c.eof);
    EXPECT_EQ(stream.length_too_large(), c.too_large);
    EXPECT_TRUE(stream.Close());
  }
  FileStream closed;
  EXPECT_EQ(closed.GetEOF(), 0);
  EXPECT_FALSE(closed.length_too_large()) << "a closed stream is not a large one";
}

// On a closed stream each call fails and sets its count to 0; the counts start at 4 and 7 to show
// it. The length is 0 there but the position is -1, since 0 would be a real position.
TEST_F(FileStreamTest, WritesAndReadsReportTheirCounts) {
  FileStream stream;
  stream.SetName(R"(c:\out.bin)", 0);
  char buffer[8] = {};
  uint32_t count = 4;
  EXPECT_FALSE(stream.Write("data", &count));  // not open
  EXPECT_EQ(count, 0u);
  uint32_t got = 7;
  EXPECT_FALSE(stream.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(stream.GetEOF(), 0);
  EXPECT_EQ(stream.GetPos(), -1);
  EXPECT_FALSE(stream.SetPos(0, kFromStart));
  EXPECT_FALSE(stream.base_offset_known());  // a closed stream computes nothing

  ASSERT_TRUE(stream.Open(kModeCreate));
  count = 4;
  EXPECT_TRUE(stream.Write("data", &count));
  EXPECT_EQ(count, 4u);
  // The position is put in the middle on purpose: a write of no bytes that cut the file there, as
  // the DOS write call does, would leave "da" instead of "data".
  ASSERT_TRUE(stream.SetPos(2, kFromStart));
  count = 0;
  EXPECT_TRUE(stream.Write("", &count));  // writes nothing; the file keeps its length
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(stream.Flush());
  EXPECT_EQ(ReadFile("drive_c/out.bin"), "data");
  // From position 1 three bytes are left, so the first read is short and the second succeeds with
  // a count of 0. Reaching the end is not a failure.
  ASSERT_TRUE(stream.SetPos(1, kFromStart));
  EXPECT_TRUE(stream.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "ata");
  EXPECT_TRUE(stream.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(stream.HasRoom(1));
  EXPECT_TRUE(stream.Exists());
  EXPECT_TRUE(stream.Close());
}

TEST_F(FileStreamTest, OpenFailures) {
  MakeDir("drive_c/folder");
  // Opening for writing does not create a missing file, and creating a file does not create its
  // folder. A folder and an unknown drive are refused as well.
  struct Case {
    const char* name;
    int32_t mode;
  };
  const Case cases[] = {
      {R"(c:\missing.txt)", kModeRead},
      {R"(c:\missing.txt)", kModeReadWrite},
      {R"(c:\nowhere\new.txt)", kModeCreate},
      {R"(c:\folder)", kModeRead},
      {R"(q:\x.txt)", kModeRead},
  };
  for (const Case& c : cases) {
    FileStream stream;
    stream.SetName(c.name, 0);
    EXPECT_FALSE(stream.Open(c.mode)) << c.name;
    // A failed Open leaves neither a count nor a table slot behind, so it needs no Close.
    EXPECT_EQ(stream.open_count(), 0);
    EXPECT_EQ(stream.table_slot(), OpenFileTable::kNoSlot);
  }
  WriteFile("drive_c/once.txt", "1");
  FileStream stream;
  stream.SetName(R"(c:\once.txt)", 0);
  // Open may be repeated and counts its calls, but the function below it may not: a second call is
  // refused while the stream holds a slot, and one CloseImpl is enough.
  ASSERT_TRUE(stream.OpenImpl(kModeRead));
  EXPECT_FALSE(stream.OpenImpl(kModeRead));  // holds a slot already
  EXPECT_TRUE(stream.CloseImpl());
}

}  // namespace
}  // namespace nb::supportlib
