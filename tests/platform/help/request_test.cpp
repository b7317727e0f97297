// The hand-off records between WinHelpA and the viewer: what is written reads back, anything else
// is refused, and the folder they lie in is private to the user.
#include "platform/help/request.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_world.h"

namespace nb::help {
namespace {

using RequestFolderTest = nb::testing::ScratchWorldTest;

TEST(HelpRequest, RecordReadsBack) {
  // The default request checks that empty fields survive. The last one holds the largest 32-bit
  // number and a file name with "=" in it, which reads back only if a line is split at its first
  // "=".
  const Request cases[] = {
      {},
      {0x105, 0, "dir", "c:\\app\\nbostrel.hlp", "/w/drive_c/app/NBOSTREL.HLP", 0x10002},
      {1, 4294967295u, "", "a=b.hlp", "", 7},
  };
  for (const Request& request : cases) {
    Result<Request> back = DecodeRequest(EncodeRequest(request));
    ASSERT_TRUE(back.ok()) << back.error().description;
    EXPECT_EQ(*back, request);
  }
}

TEST(HelpRequest, DamagedRecordsAreRefused) {
  const std::string good = EncodeRequest({3, 0, "", "c:\\a.hlp", "/a.hlp", 1});
  // A record is accepted only in the form the encoder writes: command, data, key, file, path and
  // caller in that order, one "name=value" per line. Numbers must be plain decimal within 32 bits,
  // so -1, 4294967296 and 07 are refused. A carriage return inside a value, a 256-character key
  // and a line without "=" are refused as well.
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 1),  // last line without its end
      good + "extra=1\n",               // more after the record
      "data=0\n" + good,                // fields out of order
      "command=-1\ndata=0\nkey=\nfile=\npath=\ncaller=0\n",
      "command=3\ndata=4294967296\nkey=\nfile=\npath=\ncaller=0\n",
      "command=3\ndata=0\nkey=\nfile=\npath=\ncaller=07\n",
      "command=3\ndata=0\nkey=a\rb\nfile=\npath=\ncaller=0\n",
      "command=3\ndata=0\nkey=" + std::string(256, 'k') + "\nfile=\npath=\ncaller=0\n",
      "command 3\ndata=0\nkey=\nfile=\npath=\ncaller=0\n",
      std::string(kMaxRequestBytes + 1, 'x'),
  };
  for (const std::string& text : cases)
    EXPECT_FALSE(DecodeRequest(text).ok()) << text;
}

TEST_F(RequestFolderTest, WrittenRequestIsTakenOnce) {
  const Request request{0x101, 0, "jobs", "c:\\a.hlp", "", 9};
  Result<RequestId> id = WriteRequest(request);
  ASSERT_TRUE(id.ok()) << id.error().description;
  // The id carries the writer's process id, which together with the sequence number names the
  // record's file.
  EXPECT_EQ(id->pid, static_cast<uint32_t>(getpid()));
  struct stat folder {};
  ASSERT_EQ(stat(Host("help").c_str(), &folder), 0);
  // Writing the first request created the folder. The mask leaves out the file type bits, so just
  // the owner's rights may be set.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  Result<Request> taken = TakeRequest(*id);
  ASSERT_TRUE(taken.ok()) << taken.error().description;
  EXPECT_EQ(*taken, request);
  // Taking a record removes it, so the same id cannot be used twice.
  EXPECT_FALSE(TakeRequest(*id).ok());
  Result<RequestId> next = WriteRequest(request);
  ASSERT_TRUE(next.ok());
  // Two writes from one process get different sequence numbers, even for equal requests.
  EXPECT_NE(next->sequence, id->sequence);
  DiscardRequest(*next);
  EXPECT_FALSE(TakeRequest(*next).ok());
}

TEST_F(RequestFolderTest, OnlyStaleRecordsAreRemoved) {
  Result<RequestId> fresh = WriteRequest({});
  Result<RequestId> stale = WriteRequest({});
  ASSERT_TRUE(fresh.ok() && stale.ok());
  // Rebuilds the record's file name, <pid>-<sequence>.req, so that its time can be changed behind
  // the module's back.
  const std::string stale_name =
      "help/" + std::to_string(stale->pid) + "-" + std::to_string(stale->sequence) + ".req";
  WriteFile("help/notes.txt", "kept");
  // One hour is well past the ten-minute limit used below. The note gets the same age, so its name
  // alone can save it from removal, while the fresh record is saved by its age.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(Host(stale_name), old);
  std::filesystem::last_write_time(Host("help/notes.txt"), old);
  RemoveStaleRequests(std::chrono::minutes(10));
  EXPECT_FALSE(Exists(stale_name));
  EXPECT_TRUE(Exists("help/notes.txt"));
  EXPECT_TRUE(TakeRequest(*fresh).ok());
}

TEST_F(RequestFolderTest, FolderOpenToOthersIsRefused) {
  MakeDir("help");
  // Setting the mode separately makes it exactly 0755 whatever the umask is. An existing folder
  // with such rights is refused, not quietly tightened.
  ASSERT_EQ(chmod(Host("help").c_str(), 0755), 0);
  Result<RequestId> id = WriteRequest({});
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.code(), kErrPermissionDenied);
}

TEST_F(RequestFolderTest, LinkedOrForeignRecordIsNotRead) {
  // Creates the folder with the rights the module demands, so the refusals below cannot be blamed
  // on the folder.
  ASSERT_TRUE(RequestFolder().ok());
  // The link's target holds a well-formed record. Reading through the link would therefore
  // succeed, and the refusal has to come from the link itself.
  WriteFile("secret.txt", EncodeRequest({3, 0, "", "c:\\a.hlp", "", 1}));
  ASSERT_EQ(symlink(Host("secret.txt").c_str(), Host("help/1-1.req").c_str()), 0);
  EXPECT_FALSE(TakeRequest({1, 1}).ok());
  // Refusing the link must leave its target in place.
  EXPECT_TRUE(Exists("secret.txt"));
  // A directory under a record's name is refused too.
  MakeDir("help/1-2.req");
  EXPECT_FALSE(TakeRequest({1, 2}).ok());
}

}  // namespace
}  // namespace nb::help
