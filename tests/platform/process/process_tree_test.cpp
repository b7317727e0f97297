// Ending a process tree: a child and the grandchild it started both end; a process that is not
// this one's child is left alone; a child that has already ended and been reaped is no error.
#include "platform/process/process_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace nb::process {
namespace {

using namespace std::chrono_literals;

// Polls until pid has ended (or 10 s passed).
bool EndsSoon(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ProcessRuns(pid)) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A child that starts a grandchild and waits; both pids, the grandchild's read from a pipe.
struct Tree {
  pid_t child = -1;
  pid_t grandchild = -1;
};

Tree StartTree() {
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  const pid_t child = fork();
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      for (;;)
        pause();
    }
    (void)!write(fds[1], &grandchild, sizeof grandchild);
    for (;;)
      pause();
  }
  close(fds[1]);
  Tree tree;
  tree.child = child;
  if (read(fds[0], &tree.grandchild, sizeof tree.grandchild) != sizeof tree.grandchild)
    tree.grandchild = -1;
  close(fds[0]);
  return tree;
}

TEST(ProcessTreeTest, EndsTheChildAndWhatItStarted) {
  const Tree tree = StartTree();
  ASSERT_GT(tree.child, 0);
  ASSERT_GT(tree.grandchild, 0);
  EXPECT_EQ(Descendants(tree.child), std::vector<pid_t>{tree.grandchild});

  // The grandchild is not this process's child: refused, and it keeps running.
  EXPECT_EQ(EndChildProcessTree(tree.grandchild).code(), 5);
  EXPECT_TRUE(ProcessRuns(tree.grandchild));

  EXPECT_TRUE(EndChildProcessTree(tree.child).ok());
  int status = 0;
  ASSERT_EQ(waitpid(tree.child, &status, 0), tree.child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(EndsSoon(tree.grandchild));

  // Ended and reaped: nothing left to do.
  EXPECT_TRUE(EndChildProcessTree(tree.child).ok());
}

}  // namespace
}  // namespace nb::process
