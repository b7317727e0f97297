// Writers in two processes (and in two threads) changing one profile file at once lose no key,
// and readers never see a half-written file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/platform/profile/profile_world.h"

namespace nb::profile::testing {
namespace {

// Two writers change one profile file at the same time, as two processes or two threads, each with
// its own set of keys. Afterwards every value is read back and the listed names are counted, so a
// lost key, a stray one or a swapped value shows. A last test reads one fixed key in a loop while
// a writer thread keeps adding others to the same file.
constexpr int kKeysPerWriter = 200;
constexpr char kFile[] = "shared.ini";

std::string KeyName(int writer, int i) {
  return std::string("w").append(std::to_string(writer)).append("_").append(std::to_string(i));
}
std::string ValueOf(int writer, int i) {
  // Writer 0 stays below 200 and writer 1 starts at 100000, so its key 7 holds 100007 and no two
  // keys share a value.
  return std::to_string(writer * 100000 + i);
}

// Writes the writer's keys; the number of failed writes.
int WriteKeys(int writer) {
  int failures = 0;
  for (int i = 0; i < kKeysPerWriter; ++i) {
    if (WritePrivateProfileStringA("Shared", KeyName(writer, i).c_str(), ValueOf(writer, i).c_str(),
                                   kFile) == 0) {
      ++failures;
    }
  }
  return failures;
}

class ProfileConcurrencyTest : public ProfileWorldTest {
 protected:
  void ExpectAllKeys(int writers) {
    for (int w = 0; w < writers; ++w) {
      for (int i = 0; i < kKeysPerWriter; ++i) {
        char buffer[32];
        GetPrivateProfileStringA("Shared", KeyName(w, i).c_str(), "", buffer, sizeof buffer, kFile);
        ASSERT_EQ(std::string(buffer), ValueOf(w, i)) << KeyName(w, i);
      }
    }
    // The longest name, w1_199, takes 7 bytes with its NUL, so 400 names fit easily and the list
    // is not cut.
    std::vector<char> names(64 * 1024);
    const uint32_t n = GetPrivateProfileStringA("Shared", nullptr, "", names.data(),
                                                static_cast<uint32_t>(names.size()), kFile);
    // Each name ends in one NUL and the returned count leaves out the list's closing NUL, so the
    // NULs counted equal the names.
    int count = 0;
    for (uint32_t i = 0; i < n; ++i)
      count += names[i] == '\0' ? 1 : 0;
    EXPECT_EQ(count, writers * kKeysPerWriter);
  }
};

// Waits for a child with a deadline; kills it when it overstays. Its exit status, or -1.
int WaitForChild(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0)
      return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be collected, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(ProfileConcurrencyTest, TwoProcessesWritingDifferentKeysLoseNone) {
  // Both children block on the pipe until the parent closes it, so that they start together.
  int start_gate[2];
  ASSERT_EQ(pipe(start_gate), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that kept its own copy of the write end would never see the end of the pipe and
      // would block forever.
      close(start_gate[1]);
      char byte;
      while (read(start_gate[0], &byte, 1) > 0) {
      }
      // _exit skips the exit handlers and buffered output copied from the parent; the exit status
      // carries the result.
      _exit(WriteKeys(writer) == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(start_gate[0]);
  close(start_gate[1]);
  for (pid_t pid : children)
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(120)), 0);
  ExpectAllKeys(2);
}

TEST_F(ProfileConcurrencyTest, TwoThreadsWritingDifferentKeysLoseNone) {
  std::atomic<int> failures{0};
  std::thread first([&] { failures += WriteKeys(0); });
  std::thread second([&] { failures += WriteKeys(1); });
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  ExpectAllKeys(2);
}

TEST_F(ProfileConcurrencyTest, ReadersNeverSeeAHalfWrittenFile) {
  ASSERT_EQ(WritePrivateProfileStringA("Shared", "stable", "yes", kFile), 1);
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    WriteKeys(0);
    writing = false;
  });
  int reads = 0;
  int wrong = 0;
  // The second condition forces at least one read even if the writer has already finished.
  while (writing || reads == 0) {
    char buffer[8];
    GetPrivateProfileStringA("shared", "STABLE", "", buffer, sizeof buffer, kFile);
    wrong += std::string(buffer) == "yes" ? 0 : 1;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace nb::profile::testing
