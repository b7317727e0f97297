// The stream base class on a recording stream in memory: counted open and close, the mode
// rules, the time stamp read at each open, names, and the process-wide base-offset guard.
#include "supportlib/http/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/nbnefix/ne_fixture.h"

namespace nb::supportlib {
namespace {

// A stream over bytes in memory that records the OpenImpl and CloseImpl calls and can be told
// to fail them. While it reads, it can ask another stream for its base offset.
class RecordingStream : public Stream {
 public:
  explicit RecordingStream(std::string bytes = std::string()) : bytes_(std::move(bytes)) {}
  // Closing happens here because CloseImpl is virtual: once the base destructor runs, this class's
  // override can no longer be reached.
  ~RecordingStream() override { (void)Close(); }

  bool Exists() override { return true; }
  bool Delete(int32_t* out_code) override { return false; }
  // The position is kept raw, so an offset from the start has the base offset added: 10 with a
  // base of 600 goes to 610. Offsets from the end or the current position need no such shift. A
  // target below 0 is refused and the position stays; one past the end is accepted.
  bool SetPos(int32_t offset, int32_t origin) override {
    const int64_t base = origin == kFromStart ? BaseOffset() : origin == kFromEnd ? size() : at_;
    const int64_t target = base + offset;
    if (target < 0)
      return false;
    at_ = target;
    return true;
  }
  int32_t GetPos() override { return static_cast<int32_t>(at_ - BaseOffset()); }
  // Asking for the length also moves the position to the end.
  int32_t GetEOF() override {
    at_ = size();
    return static_cast<int32_t>(size() - BaseOffset());
  }
  bool SetEOF(int32_t length) override { return false; }
  bool Read(void* buffer, uint32_t count, uint32_t* bytes_read) override {
    if (ask_during_read != nullptr)
      answers_during_read.push_back(ask_during_read->BaseOffset());
    // A position past the end counts as nothing left. Without this the negative difference would
    // turn into a huge count for the copy.
    const int64_t left = at_ < size() ? size() - at_ : 0;
    const auto got = static_cast<uint32_t>(std::min<int64_t>(left, count));
    std::memcpy(buffer, bytes_.data() + at_, got);
    at_ += got;
    *bytes_read = got;
    return true;
  }
  bool Write(const void* buffer, uint32_t* count) override { return false; }
  bool Flush() override { return true; }
  bool GetCreateTime(TimeStamp* out) override { return GetTime(out); }
  bool GetTime(TimeStamp* out) override {
    if (fail_get_time)
      return false;
    *out = object_time;
    return true;
  }
  bool SetTime(TimeStamp stamp) override {
    calls.push_back("settime");
    return true;
  }
  bool IsReadOnlyMedium() override { return false; }
  // The call is recorded before the outcome is decided, so failed attempts show up in the list
  // too. The range test keeps an unexpected mode from indexing outside fail_open.
  bool OpenImpl(int32_t mode) override {
    calls.push_back("open " + std::to_string(mode));
    return !(mode >= 0 && mode < 4 && fail_open[mode]);
  }
  bool CloseImpl() override {
    calls.push_back("close");
    return !fail_close;
  }

  std::vector<std::string> calls;
  bool fail_open[4] = {};
  bool fail_close = false;
  bool fail_get_time = false;
  // A calendar time of 1,000,000 seconds after 1970, which differs from both the empty stamp and
  // the current time, so a test can tell where a stamp came from.
  TimeStamp object_time = kTimeStampShift + 1'000'000;
  // Not owned: the other stream must live as long as this one may read.
  Stream* ask_during_read = nullptr;
  std::vector<int32_t> answers_during_read;

 private:
  int64_t size() const { return static_cast<int64_t>(bytes_.size()); }

  std::string bytes_;
  // Counted from the first byte of the image, ahead of the base offset.
  int64_t at_ = 0;
};

using Calls = std::vector<std::string>;

TEST(StreamTest, ConstructionGivesAClosedStreamWithAnEmptyName) {
  // A new stream takes the current time as its stamp, so the clock is read before and after to
  // bound it.
  const TimeStamp before = CurrentTimeStamp();
  RecordingStream stream;
  EXPECT_STREQ(stream.name(), "");
  EXPECT_EQ(stream.mode(), kModeClosed);
  EXPECT_EQ(stream.open_count(), 0);
  EXPECT_FALSE(stream.restore_time());
  EXPECT_FALSE(stream.base_offset_known());
  EXPECT_GE(stream.time_stamp(), before);
  EXPECT_LE(stream.time_stamp(), CurrentTimeStamp());
  EXPECT_TRUE(stream.HasRoom(0xFFFFFFFFu));
  EXPECT_FALSE(stream.UnusedQueryFalse());
  EXPECT_TRUE(stream.UnusedQueryTrue());
}

TEST(StreamTest, SetNameKeepsACopy) {
  RecordingStream stream;
  std::string name = "c:\\in\\a.doc";
  stream.SetName(name.c_str(), 0);
  // Changing the caller's buffer would show through if the stream had kept just the pointer.
  name[0] = 'x';
  EXPECT_STREQ(stream.name(), "c:\\in\\a.doc");
  stream.SetName(nullptr, 0);
  EXPECT_STREQ(stream.name(), "");
}

TEST(StreamTest, OpenAndCloseNest) {
  RecordingStream stream;
  ASSERT_TRUE(stream.Open(kModeRead));
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_EQ(stream.open_count(), 2);
  EXPECT_EQ(stream.time_stamp(), stream.object_time);
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(stream.mode(), kModeRead);
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(stream.mode(), kModeClosed);
  EXPECT_TRUE(stream.Close());  // not open: nothing to do
  // Two opens reached OpenImpl once, and the close that brought the count from 1 to 0 was the one
  // that reached CloseImpl.
  EXPECT_EQ(stream.calls, (Calls{"open 1", "close"}));
}

TEST(StreamTest, ModeRules) {
  struct Case {
    int32_t first;
    int32_t second;
    int32_t mode_after;
    Calls calls;
  };
  // A stream that can already write serves later requests without a new OpenImpl, even when the
  // recorded mode changes to create. A stream open for reading has to be closed and opened again
  // to gain write access.
  const Case cases[] = {
      {kModeReadWrite, kModeRead, kModeReadWrite, {"open 2"}},
      {kModeCreate, kModeRead, kModeCreate, {"open 3"}},
      {kModeRead, kModeReadWrite, kModeReadWrite, {"open 1", "close", "open 2"}},
      {kModeRead, kModeCreate, kModeCreate, {"open 1", "close", "open 3"}},
      {kModeReadWrite, kModeCreate, kModeCreate, {"open 2"}},
  };
  for (const Case& c : cases) {
    RecordingStream stream;
    ASSERT_TRUE(stream.Open(c.first));
    ASSERT_TRUE(stream.Open(c.second));
    EXPECT_EQ(stream.mode(), c.mode_after) << c.first << " then " << c.second;
    EXPECT_EQ(stream.calls, c.calls) << c.first << " then " << c.second;
    // A reopen in between does not reset the count, so two closes are still needed.
    EXPECT_EQ(stream.open_count(), 2);
  }
}

TEST(StreamTest, FailedOpensAndReopens) {
  RecordingStream refused;
  refused.fail_open[kModeRead] = true;
  EXPECT_FALSE(refused.Open(kModeRead));
  EXPECT_EQ(refused.open_count(), 0);

  // A failed reopen for writing goes back to reading.
  RecordingStream no_write;
  no_write.fail_open[kModeReadWrite] = true;
  ASSERT_TRUE(no_write.Open(kModeRead));
  EXPECT_FALSE(no_write.Open(kModeReadWrite));
  EXPECT_EQ(no_write.calls, (Calls{"open 1", "close", "open 2", "open 1"}));
  EXPECT_EQ(no_write.mode(), kModeRead);
  // The failed request was not counted, so one Close still balances the first open.
  EXPECT_EQ(no_write.open_count(), 1);

  RecordingStream no_close;
  no_close.fail_close = true;
  ASSERT_TRUE(no_close.Open(kModeRead));
  // CloseImpl fails first, so the open for creating is not tried at all.
  EXPECT_FALSE(no_close.Open(kModeCreate));
  EXPECT_EQ(no_close.calls, (Calls{"open 1", "close"}));
  EXPECT_FALSE(no_close.Close());  // the last close answers what CloseImpl answers

  RecordingStream unknown;
  for (const int32_t mode : {0, 4, -1}) {
    EXPECT_FALSE(unknown.Open(mode)) << mode;
  }
  // Modes outside 1 to 3 are turned down before OpenImpl is reached.
  EXPECT_TRUE(unknown.calls.empty());
}

TEST(StreamTest, AnUnreadableTimeGivesTheEmptyStampAndIsNeverWrittenBack) {
  RecordingStream stream;
  stream.fail_get_time = true;
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_EQ(stream.time_stamp(), kEmptyTimeStamp);
  stream.fail_get_time = false;
  // The stamp is read again although this open just raises the count: the list below shows a
  // single "open 1".
  ASSERT_TRUE(stream.Open(kModeRead));
  EXPECT_EQ(stream.time_stamp(), stream.object_time);
  EXPECT_TRUE(stream.Close());
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(stream.calls, (Calls{"open 1", "close"}));  // restore time is never set: no settime
}

TEST(StreamTest, BaseOffsetIsComputedOnceAndLeavesThePosition) {
  Result<std::string> image = nefix::BuildNeFixture({.base_offset = 600, .payload_size = 40});
  ASSERT_TRUE(image.ok());
  RecordingStream stream(*image);
  ASSERT_TRUE(stream.Open(kModeRead));
  uint32_t got = 0;
  char byte = 0;
  ASSERT_TRUE(stream.Read(&byte, 1, &got));  // raw position 1: the offset is not known yet
  EXPECT_EQ(stream.BaseOffset(), 600);
  EXPECT_TRUE(stream.base_offset_known());
  // The search moves through the file but must restore raw position 1. With the base now known,
  // the same place reads as 1 - 600 = -599.
  EXPECT_EQ(stream.GetPos(), 1 - 600);
  EXPECT_EQ(stream.open_count(), 1);
  // The image is 640 bytes long, and the 600 before the base are not counted.
  EXPECT_EQ(stream.GetEOF(), 40);
  EXPECT_EQ(stream.BaseOffset(), 600);
  EXPECT_EQ(stream.calls, (Calls{"open 1"}));
}

TEST(StreamTest, BaseOffsetOfAClosedStreamOpensAndClosesIt) {
  Result<std::string> image = nefix::BuildNeFixture({.base_offset = 700, .payload_size = 1});
  ASSERT_TRUE(image.ok());
  RecordingStream stream(*image);
  EXPECT_EQ(stream.BaseOffset(), 700);
  // The open made for the search is balanced by a close, so the caller finds the stream as it left
  // it.
  EXPECT_EQ(stream.open_count(), 0);
  EXPECT_EQ(stream.calls, (Calls{"open 1", "close"}));

  RecordingStream unopenable(*image);
  unopenable.fail_open[kModeRead] = true;
  EXPECT_EQ(unopenable.BaseOffset(), 0);
  // A failed open settles the answer at 0 and marks it as known.
  EXPECT_TRUE(unopenable.base_offset_known());
}

TEST(StreamTest, EveryStreamAnswersZeroWhileOneComputes) {
  Result<std::string> image = nefix::BuildNeFixture({.base_offset = 800, .payload_size = 1});
  ASSERT_TRUE(image.ok());
  RecordingStream other(*image);
  RecordingStream searching(*image);
  searching.ask_during_read = &other;
  EXPECT_EQ(searching.BaseOffset(), 800);
  // Without at least one recorded answer, the loop below would pass having checked nothing.
  ASSERT_FALSE(searching.answers_during_read.empty());
  for (const int32_t answer : searching.answers_during_read)
    EXPECT_EQ(answer, 0);
  // The other stream's own offset was not computed under the guard.
  EXPECT_FALSE(other.base_offset_known());
  // The zeros given during the search were not stored, so the real offset is found once the guard
  // is gone.
  EXPECT_EQ(other.BaseOffset(), 800);
}

}  // namespace
}  // namespace nb::supportlib
