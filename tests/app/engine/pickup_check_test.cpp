// Complete-file pick-up in a scratch world, with the clock given by the test: a file is taken
// once its size and time have rested for the settle time, never while another process holds
// it open for writing, and names that are gone are forgotten.
#include "app/engine/pickup_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using namespace std::chrono_literals;
using engine::CompleteFilePickUp;

class PickUpTest : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    MakeDir("drive_c/in");
  }
  // The names of the pass at start + seconds.
  std::vector<std::string> Pass(std::vector<std::string> names, int seconds) {
    pick_up_.Filter("c:\\in", 2s, names, start_ + std::chrono::seconds(seconds));
    return names;
  }
  using Names = std::vector<std::string>;
  CompleteFilePickUp pick_up_;
  const CompleteFilePickUp::Clock::time_point start_ = CompleteFilePickUp::Clock::now();
};

TEST_F(PickUpTest, AFileIsTakenOnceItHasRestedForTheSettleTime) {
  WriteFile("drive_c/in/a.txt", "first part");
  WriteFile("drive_c/in/b.txt", "complete");
  EXPECT_EQ(Pass({"a.txt", "b.txt"}, 0), Names{}) << "first seen";
  EXPECT_EQ(Pass({"a.txt", "b.txt"}, 1), Names{}) << "not rested long enough";
  WriteFile("drive_c/in/a.txt", "first part, second part");
  EXPECT_EQ(Pass({"a.txt", "b.txt"}, 2), Names{"b.txt"}) << "a changed";
  EXPECT_EQ(Pass({"a.txt", "b.txt"}, 3), Names{"b.txt"});
  EXPECT_EQ(Pass({"a.txt", "b.txt"}, 4), (Names{"a.txt", "b.txt"}));
  EXPECT_EQ(pick_up_.Remembered(), 2u);
  // A name no longer listed is forgotten: when it comes back it is new.
  EXPECT_EQ(Pass({"a.txt"}, 5), Names{"a.txt"});
  EXPECT_EQ(pick_up_.Remembered(), 1u);
  EXPECT_EQ(Pass({"a.txt", "b.txt"}, 6), Names{"a.txt"});
  // A listed name that is gone is left out.
  Remove("drive_c/in/a.txt");
  EXPECT_EQ(Pass({"a.txt", "b.txt"}, 9), Names{"b.txt"});
}

TEST_F(PickUpTest, AFileOpenForWritingByAnotherProcessWaitsUntilItIsClosedAndRested) {
  WriteFile("drive_c/in/held.txt", "written slowly");
  const std::string path = Host("drive_c/in/held.txt");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    (void)!write(ready[1], "r", 1);
    for (;;)
      pause();
    (void)fd;
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(Pass({"held.txt"}, 0), Names{});
  EXPECT_EQ(Pass({"held.txt"}, 10), Names{}) << "unchanged, but open for writing";
  kill(writer, SIGKILL);
  ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
  EXPECT_EQ(Pass({"held.txt"}, 11), Names{}) << "the settle time starts at the close";
  EXPECT_EQ(Pass({"held.txt"}, 13), Names{"held.txt"});
}

TEST_F(PickUpTest, AFolderThatCannotBeReadGivesNothing) {
  std::vector<std::string> names = {"a.txt"};
  pick_up_.Filter("c:\\missing", 2s, names, start_);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace nb::testing
