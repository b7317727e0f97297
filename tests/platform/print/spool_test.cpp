// The spool folder: private to the user, job files written whole or not at all (also on a
// full disk), distinct job numbers for concurrent writers, damaged files moved aside.
#include "platform/print/spool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_world.h"

namespace {

using nb::print::PrintJob;

// Writes small jobs into a scratch spool folder and looks at what lies on disk afterwards: modes,
// names, numbers and contents. WriteSpoolJob picks the number, stores it in the job it is given
// and returns the path; ReadSpoolJob takes the folder and number and moves a file it cannot accept
// into the damaged folder. Numbers depend on the counter file and on the files present, so the
// order of writes within a test decides what it expects.
PrintJob SmallJob(std::string text = "hello") {
  PrintJob job;
  job.printer = "File Printer";
  job.driver = "nbfile";
  job.document = "doc";
  job.pages.emplace_back().runs.push_back({0, 0, "Fixedsys", 9, false, std::move(text)});
  return job;
}

// Sorted, because readdir promises no order. A folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the permission bits together with the set-id and sticky bits, and drops the file type. A
// failed stat gives 0, which none of the expected modes equals.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SpoolTest : public nb::testing::ScratchWorldTest {};

TEST_F(SpoolTest, TheSpoolIsPrivateAndAWiderOneIsTightened) {
  nb::Result<std::string> spool = nb::print::SpoolFolder();
  ASSERT_TRUE(spool.ok()) << spool.error().description;
  EXPECT_EQ(*spool, Host("spool"));
  EXPECT_EQ(ModeOf(*spool), 0700u);
  // Unlike mkdir, chmod is not reduced by the umask, so the folder really is open to all before
  // the next call.
  ASSERT_EQ(chmod(spool->c_str(), 0777), 0);
  // Asking for the folder again is what tightens it; an existing folder is not taken as it stands.
  ASSERT_TRUE(nb::print::SpoolFolder().ok());
  EXPECT_EQ(ModeOf(*spool), 0700u);
  PrintJob job = SmallJob();
  nb::Result<std::string> path = nb::print::WriteSpoolJob(job);
  ASSERT_TRUE(path.ok()) << path.error().description;
  EXPECT_EQ(ModeOf(*path), 0600u);
}

TEST_F(SpoolTest, ASymbolicLinkInPlaceOfTheSpoolIsRefused) {
  MakeDir("elsewhere");
  // The link leads to a real folder, so a check that followed links would accept it.
  ASSERT_EQ(symlink(Host("elsewhere").c_str(), Host("spool").c_str()), 0);
  nb::Result<std::string> spool = nb::print::SpoolFolder();
  ASSERT_FALSE(spool.ok());
  EXPECT_EQ(spool.code(), 70);
}

TEST_F(SpoolTest, JobsAreNumberedOnwardsAndReadBack) {
  std::vector<uint32_t> numbers;
  for (int i = 0; i < 3; ++i) {
    // The text carries the loop index, while job numbers start at 1: job 2 holds "page text 1".
    PrintJob job = SmallJob("page text " + std::to_string(i));
    ASSERT_TRUE(nb::print::WriteSpoolJob(job).ok());
    // Read after the write, since the write sets the number.
    numbers.push_back(job.number);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3}));
  const std::string spool = Host("spool");
  EXPECT_EQ(nb::print::WaitingJobNumbers(spool), numbers);
  nb::Result<PrintJob> second = nb::print::ReadSpoolJob(spool, 2);
  ASSERT_TRUE(second.ok()) << second.error().description;
  EXPECT_EQ(second->pages[0].runs[0].text, "page text 1");
  // A lost counter does not give a number again: the files present count.
  ASSERT_EQ(unlink((spool + "/last-job").c_str()), 0);
  PrintJob next = SmallJob();
  ASSERT_TRUE(nb::print::WriteSpoolJob(next).ok());
  EXPECT_EQ(next.number, 4u);
}

TEST_F(SpoolTest, ConcurrentWritersGetDistinctNumbers) {
  constexpr int kWriters = 4;
  constexpr int kJobsEach = 20;
  // Sized before the threads start and not resized afterwards. Each thread appends to its own
  // inner list, so the test needs no lock.
  std::vector<std::vector<uint32_t>> numbers(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The index is captured by value, because the loop goes on changing w while the thread runs.
    writers.emplace_back([&numbers, w] {
      for (int i = 0; i < kJobsEach; ++i) {
        PrintJob job = SmallJob();
        // A failed write leaves its list short, which the size check after the joins reports.
        if (nb::print::WriteSpoolJob(job).ok())
          numbers[static_cast<std::size_t>(w)].push_back(job.number);
      }
    });
  }
  // The lists may be read only after all threads have ended.
  for (std::thread& writer : writers)
    writer.join();
  std::set<uint32_t> distinct;
  for (const auto& list : numbers) {
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kJobsEach));
    distinct.insert(list.begin(), list.end());
  }
  // 4 writers with 20 jobs each make 80 numbers; a number given twice would make the set smaller.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters * kJobsEach));
  EXPECT_EQ(nb::print::WaitingJobNumbers(Host("spool")).size(), distinct.size());
}

// The writer in a child whose file-size limit is below the job's size: the write fails with
// "Disk full" and the spool holds no part of the job.
TEST_F(SpoolTest, AFullDiskFailsTheWriteAndLeavesNothingHalfWritten) {
  // Makes the folder before the fork, so that in the child only the job itself has to be written.
  ASSERT_TRUE(nb::print::SpoolFolder().ok());
  // The size limit holds for the whole process and cannot simply be raised again, so it is set in
  // a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of this signal ends the process. Ignored, it lets the write return an
    // error that the spool code can report.
    signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes leave room for the small counter file but not for a job with 60000 characters of
    // text.
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    PrintJob job = SmallJob(std::string(60000, 'x'));
    nb::Result<std::string> written = nb::print::WriteSpoolJob(job);
    const bool disk_full =
        !written.ok() && written.code() == 61 && written.error().description == "Disk full";
    // Leaves without the exit handlers and buffered output copied from the parent. The status is
    // the only result passed back, because a failed expectation in the child would not reach the
    // parent.
    _exit(disk_full ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Tells a child killed by a signal apart from one that ended by itself; only then does the exit
  // status mean anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with 61 Disk full";
  // The full list of names, so a leftover temporary file would fail the test as surely as a
  // partial job.
  EXPECT_EQ(Names(Host("spool")), (std::vector<std::string>{"last-job", "spool.lock"}));
}

TEST_F(SpoolTest, DamagedJobFilesAreMovedAsideWithTheirReason) {
  PrintJob job = SmallJob();
  ASSERT_TRUE(nb::print::WriteSpoolJob(job).ok());
  const std::string spool = Host("spool");
  // The file as the writer made it, and the base for the damaged versions.
  const std::string good = *ReadFile("spool/1.job");
  struct Case {
    std::string content;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {good.substr(0, good.size() / 2), "cut short"},
      {"NBJOB 9\n" + good.substr(8), "format version 9 unknown"},
      {"NBJOB 1\nJob 5\n", "its number does not match its file name"},
      {std::string(good).replace(good.find("Pages 1"), 7, "Pages 99999"), "page count"},
  };
  // The cases take the numbers 10 to 13, clear of the valid job 1.
  uint32_t number = 10;
  for (const Case& c : cases) {
    const std::string name = std::to_string(number) + ".job";
    std::string content = c.content;
    // This is the third case: the text of job 1 stored as 12.job, which is damaged only in that
    // the numbers differ.
    if (c.reason.find("number") != std::string::npos)
      content = good;  // a whole job, under another number's name
    WriteFile("spool/" + name, content);
    nb::Result<PrintJob> read = nb::print::ReadSpoolJob(spool, number);
    ASSERT_FALSE(read.ok()) << c.reason;
    EXPECT_EQ(read.code(), 57);
    EXPECT_NE(read.error().description.find(c.reason), std::string::npos)
        << read.error().description;
    EXPECT_FALSE(Exists("spool/" + name));
    // The bytes are kept unchanged, with the reason in a file of its own beside them.
    EXPECT_EQ(ReadFile("spool/damaged/" + name), content);
    const auto reason = ReadFile("spool/damaged/" + std::to_string(number) + ".reason");
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
    ++number;
  }
  EXPECT_EQ(ModeOf(spool + "/damaged"), 0700u);
  // A second damaged file of the same number keeps the first one.
  WriteFile("spool/10.job", "again");
  // Number 10 is already in the damaged folder, so the new file gets 10.1 as its name and does not
  // overwrite it.
  EXPECT_FALSE(nb::print::ReadSpoolJob(spool, 10).ok());
  EXPECT_EQ(ReadFile("spool/damaged/10.1.job"), "again");
  EXPECT_EQ(ReadFile("spool/damaged/10.job"), cases[0].content);
  // Numbers go on past the damaged ones.
  PrintJob next = SmallJob();
  ASSERT_TRUE(nb::print::WriteSpoolJob(next).ok());
  // The highest number used was 13, and that file now lies in the damaged folder; it still counts,
  // so the next is 14.
  EXPECT_EQ(next.number, 14u);
}

}  // namespace
