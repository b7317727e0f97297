// SIGTERM to a forms program ends its session: QueryUnload with reason 2 on every form, then
// Unload on every form, even from inside a modal form's loop, then the program ends.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/desktop_world.h"

namespace nb::forms::testing {
namespace {

using EndOfSessionTest = desktop::testing::DesktopTest;

// The peer's lines up to its "ended" line (or as far as it got).
std::vector<std::string> LinesUntilTheEnd(desktop::testing::Child& peer) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = peer.ReadLine()) {
    lines.push_back(*line);
    if (line->rfind("ended", 0) == 0)
      break;
  }
  return lines;
}

TEST_F(EndOfSessionTest, SigtermUnloadsEveryFormWithReasonTwoAndEndsTheProgram) {
  desktop::testing::Child peer;
  ASSERT_TRUE(peer.Start({NB_FORMS_PEER}));
  ASSERT_TRUE(peer.WaitLine("ready").has_value());
  ASSERT_EQ(kill(peer.pid(), SIGTERM), 0);
  const std::vector<std::string> lines = LinesUntilTheEnd(peer);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.back().rfind("ended", 0), 0u) << "the program did not end";
  EXPECT_EQ(lines, (std::vector<std::string>{"queryunload MainForm 2", "queryunload DialogForm 2",
                                             "unload MainForm", "unload DialogForm",
                                             "modal returned ok", "ended 0"}));
  EXPECT_EQ(peer.Stop(), 0);
}

// SIGTERM while a message box waits for its answer: the box gives up (the runtime answers a box
// that could not be answered with its default button) and the
// session ends as usual, instead of the program waiting behind the box for ever.
TEST_F(EndOfSessionTest, SigtermEndsAMessageBoxAndThenTheSession) {
  desktop::testing::Child peer;
  ASSERT_TRUE(peer.Start({NB_FORMS_PEER, "box"}));
  ASSERT_TRUE(peer.WaitLine("ready").has_value());
  ASSERT_EQ(kill(peer.pid(), SIGTERM), 0);
  const std::vector<std::string> lines = LinesUntilTheEnd(peer);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.back().rfind("ended", 0), 0u) << "the program did not end";
  EXPECT_EQ(lines, (std::vector<std::string>{"box returned 1", "queryunload MainForm 2",
                                             "unload MainForm", "ended 0"}));
  EXPECT_EQ(peer.Stop(), 0);
}

// The desktop going away ends the session the same way: every form is asked and unloaded, and
// the program ends instead of waiting for a desktop that cannot come back.
TEST_F(EndOfSessionTest, DesktopGoingAwayUnloadsEveryFormAndEndsTheProgram) {
  desktop::testing::Child peer;
  ASSERT_TRUE(peer.Start({NB_FORMS_PEER}));
  ASSERT_TRUE(peer.WaitLine("ready").has_value());
  ASSERT_EQ(kill(server_pid_, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(server_pid_, &status, 0), server_pid_);
  server_pid_ = -1;
  const std::vector<std::string> lines = LinesUntilTheEnd(peer);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.back().rfind("ended", 0), 0u) << "the program did not end";
  EXPECT_EQ(lines.front(), "queryunload MainForm 2");
  EXPECT_EQ(lines.back(), "ended 0");
  EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
}  // namespace nb::forms::testing
