// nbverres as administrators and fixtures use it: writing libraries, printing them, and its
// exit codes (0 done, 1 failure, 2 usage), run as a child process in a scratch world.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/version/le_bytes.h"
#include "platform/version/version_reader.h"

extern char** environ;

namespace nb::version {
namespace {

// exit_code stays -1 unless the child ended by itself, so a failed start, a kill or a crash cannot
// pass for one of the tool's own codes 0, 1 and 2.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Starts nbverres directly with NB_WORLD set, collects its output, and kills it when it is not
// done within the deadline.
ToolRun RunTool(const std::string& world, std::vector<std::string> args) {
  args.insert(args.begin(), std::string(NB_BIN_DIR) + "/nbverres");
  // An inherited NB_WORLD is left out and the test's own is added, so the child sees exactly one
  // value. rfind with position 0 is a prefix test.
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("NB_WORLD=", 0) != 0)
      env.emplace_back(*entry);
  }
  env.push_back("NB_WORLD=" + world);
  // argv and envp hold pointers into the strings of args and env, so neither vector may grow or
  // change until posix_spawn has returned.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  ToolRun run;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes on
  // descriptors 1 and 2 lose that flag and survive.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or the reads below would never see end of file after
  // the child exits.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    ADD_FAILURE() << "cannot start " << args[0];
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  // Both pipes are drained together, since a child blocked on a full pipe would never finish if
  // only the other were read. The wait is computed anew each round, so output trickling in cannot
  // stretch the 20 seconds.
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "nbverres did not finish in time";
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, which is how a finished pipe drops out. Any revents bit
      // leads to a read, because a hang-up may arrive as POLLHUP without POLLIN.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0)
      close(fd.fd);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exit_code = WEXITSTATUS(status);
  return run;
}

class NbverresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nb-nbverres-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    world_ = pattern;
    std::filesystem::create_directories(world_ + "/drive_c/windows/system32");
    std::ofstream(world_ + "/drives.ini") << "[Drives]\nc=drive_c\nz=/\n";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(world_, ignored);
  }

  std::string Host(const std::string& name) const { return world_ + "/drive_c/" + name; }
  ToolRun Tool(std::vector<std::string> args) const { return RunTool(world_, std::move(args)); }

  // Writes c:\<name> with the given options and prints it back.
  ToolRun WriteAndPrint(std::vector<std::string> options, const std::string& name = "nbmaker.drv") {
    // The host path goes first as the file to write, while the print run names the same file by
    // drive letter, so the drive map is exercised as well.
    options.insert(options.begin(), Host(name));
    const ToolRun written = Tool(options);
    EXPECT_EQ(written.exit_code, 0) << written.err;
    EXPECT_EQ(written.out, "");
    return Tool({"--print", "c:\\" + name});
  }

  std::string world_;
};

TEST_F(NbverresTest, DefaultsGiveTheDriverFile) {
  const ToolRun printed = WriteAndPrint({"--version", "2.0.48"});
  EXPECT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_EQ(printed.out,
            "FileVersionNumber=2.0.48.0\n"
            "ProductVersionNumber=2.0.48.0\n"
            "Translation=0409:04E4\n"
            "[040904E4]\n"
            "CompanyName=Nimbrel\n"
            "FileVersion=2.0.48\n");
  // The file is a library the reader accepts in memory too, with nothing left beside it.
  std::ifstream file(Host("nbmaker.drv"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(ReadVersionResource(bytes).ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(world_ + "/drive_c"),
                          std::filesystem::directory_iterator()),
            2);  // nbmaker.drv and windows
}

TEST_F(NbverresTest, OptionsShapeTheResource) {
  // Every case overwrites the same c:\nbmaker.drv. In the second case the unscoped Comments string
  // lands in both blocks, but the one scoped to 040904E4 sets FileVersion there alone; 407:4B0 is
  // padded to 0407:04B0. An absent translation prints no line, an empty one prints (empty). The
  // last case holds two-byte UTF-8 characters, and each gives one question mark, not two.
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* printed;
  } cases[] = {
      {"text independent of the number",
       {"--version", "1.5.99.3", "--file-version", "garbage", "--company", "Other",
        "--product-version", "7.8"},
       "FileVersionNumber=1.5.99.3\nProductVersionNumber=7.8.0.0\nTranslation=0409:04E4\n"
       "[040904E4]\nCompanyName=Other\nFileVersion=garbage\n"},
      {"blocks, scoped strings and translations",
       {"--version", "2.1", "--no-company", "--block", "040704b0", "--translation", "407:4B0",
        "--translation", "0409:04E4", "--string", "Comments=all", "--string",
        "040904E4:FileVersion=2.0.51", "--pe32plus"},
       "FileVersionNumber=2.1.0.0\nProductVersionNumber=2.1.0.0\nTranslation=0407:04B0\n"
       "Translation=0409:04E4\n[040704B0]\nFileVersion=2.1\nComments=all\n[040904E4]\n"
       "FileVersion=2.0.51\nComments=all\n"},
      {"no translation, no fixed info",
       {"--version", "2.1.0", "--no-translation", "--no-fixed-info"},
       "[040904E4]\nCompanyName=Nimbrel\nFileVersion=2.1.0\n"},
      {"empty translation, no strings",
       {"--version", "2.1.0", "--empty-translation", "--no-string-info"},
       "FileVersionNumber=2.1.0.0\nProductVersionNumber=2.1.0.0\nTranslation=(empty)\n"},
      {"values beyond ASCII print as question marks",
       {"--version", "1", "--string", "Comments=d\xC3\xA9j\xC3\xA0"},
       "FileVersionNumber=1.0.0.0\nProductVersionNumber=1.0.0.0\nTranslation=0409:04E4\n"
       "[040904E4]\nCompanyName=Nimbrel\nFileVersion=1\nComments=d?j?\n"},
  };
  for (const auto& c : cases) {
    const ToolRun printed = WriteAndPrint(c.options);
    EXPECT_EQ(printed.exit_code, 0) << c.name << ": " << printed.err;
    EXPECT_EQ(printed.out, c.printed) << c.name;
  }
}

TEST_F(NbverresTest, FailuresExitWithOneAndSayWhy) {
  std::ofstream(Host("notes.txt")) << "plain text";
  // bare.drv must be a PE file without a version resource, so that its case below fails for that
  // reason and not as notes.txt does.
  ASSERT_EQ(Tool({Host("bare.drv"), "--version", "1.0", "--no-resource"}).exit_code, 0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--print", "c:\\bare.drv"}, "no version resource"},
      {{"--print", "c:\\notes.txt"}, "not a PE file"},
      {{"--print", "c:\\missing.drv"}, "File not found"},
      {{Host("no/such/folder/x.drv"), "--version", "1.0"}, "cannot write"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(NbverresTest, UsageErrorsExitWithTwo) {
  // 70000 does not fit the 16 bits of a version part, 0409 is half a block name, and 12345 has one
  // hex digit too many for a language.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--print"},
      {"--print", "c:\\a", "c:\\b"},
      {Host("x.drv")},
      {Host("x.drv"), "--version", "1.2.3.4.5"},
      {Host("x.drv"), "--version", "70000"},
      {Host("x.drv"), "--version", "1", "--block", "0409"},
      {Host("x.drv"), "--version", "1", "--translation", "0409-04E4"},
      {Host("x.drv"), "--version", "1", "--translation", "12345:0"},
      {Host("x.drv"), "--version", "1", "--string", "=value"},
      {Host("x.drv"), "--version", "1", "--translation", "0409:04E4", "--empty-translation"},
      {Host("x.drv"), "--version", "1", "--frobnicate"},
      {Host("x.drv"), "--version"},
      {"--version", "1"},
  };
  for (const auto& args : cases) {
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.exit_code, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
  // Bad arguments must be found before anything is written, even when the file name and version
  // before them are fine.
  EXPECT_FALSE(std::filesystem::exists(Host("x.drv")));
}

}  // namespace
}  // namespace nb::version
