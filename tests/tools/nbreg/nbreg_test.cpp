// Tests of the nbreg tool: the built program run in a scratch world, with NB_WORLD in its own
// environment only, checked by its exit status, its output and the store file's bytes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs the built nbreg program in a temporary world and judges it by exit status, captured output
// and the bytes of its store. The fixture makes a fresh folder per test with a drive map and a
// Windows directory. Start spawns the program with its output sent to files numbered by a tag,
// Finish waits and reads those files, and Run does both in turn under tag 0. Only the concurrency
// test calls Start and Finish itself, with a tag for each process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Mixes the long root name with HKCR, which must mean the same root. The sequence of the top-level
// keys matters, since the list tests expect them in this order. Keys such as txtfile\shell are
// never written out and exist only through the deeper ones. Two levels of escaping are at work:
// \\\" here is \" in the file and a plain quote in the value.
constexpr std::string_view kRegistration =
    "REGEDIT4\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\.txt]\n"
    "@=\"txtfile\"\n"
    "[HKEY_CLASSES_ROOT\\txtfile]\n"
    "@=\"Text Document\"\n"
    "[HKEY_CLASSES_ROOT\\txtfile\\shell\\print\\command]\n"
    "@=\"notepad.exe /p %1\"\n"
    "[HKCR\\.wpd]\n"
    "@=\"WordPro.Document\"\n"
    "[HKCR\\WordPro.Document]\n"
    "@=\"Word Pro Document\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec]\n"
    "@=\"[FileOpen(\\\"%1\\\")][FilePrint]\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec\\application]\n"
    "@=\"WordPro\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec\\topic]\n"
    "@=\"System\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec\\ifexec]\n"
    "@=\"[FileOpen(\\\"%1\\\")][FilePrint][Exit]\"\n";

// A program that could not be started or died from a signal also leaves exit_code at -1. After a
// time-out the two texts stay empty.
struct RunResult {
  int exit_code = -1;  // -1: did not exit by itself in time
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as they are, which the store comparisons need. A file that cannot be
// opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class NbregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X letters in place.
    char pattern[] = "/tmp/nbreg-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Path builds on root_, so it must be set before the first WriteFile.
    root_ = pattern;
    WriteFile("drives.ini", "[Drives]\nc=drive_c\n");
    // StorePath lies in this folder, so it has to exist before nbreg saves or a test plants a
    // store.
    fs::create_directories(root_ + "/drive_c/windows");
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up does not end the test
    // run.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  std::string StorePath() const { return Path("drive_c/windows/classes.reg"); }
  // No store at all is told apart from an empty one, which ReadAll alone could not do.
  std::optional<std::string> StoreBytes() const {
    if (!fs::exists(StorePath()))
      return std::nullopt;
    return ReadAll(StorePath());
  }

  void WriteFile(std::string_view relative, std::string_view text) const {
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed ASSERT returns from WriteFile only; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(out.good());
  }

  // Starts nbreg with args; with_world false leaves NB_WORLD out of its environment.
  pid_t Start(const std::vector<std::string>& args, int tag, bool with_world = true) const {
    const std::string program = std::string(NB_BIN_DIR) + "/nbreg";
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      // Drops an NB_WORLD inherited from the caller's shell. Without this, a run with with_world
      // false could still find a world, and the other runs would have the variable twice.
      if (std::strncmp(*e, "NB_WORLD=", 9) != 0)
        env_text.emplace_back(*e);
    }
    if (with_world)
      env_text.push_back("NB_WORLD=" + root_);
    // posix_spawn wants pointers to non-const char but does not write through them. They point
    // into program and args, which both outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The pointers are taken only once env_text is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : env_text)
      envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // One pair of files per tag keeps the output of programs running at the same time apart.
    const std::string out = OutPath(tag), err = ErrPath(tag);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns the error number itself and does not report through errno.
    const int failed =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << "cannot start " << program;
    // After a failure pid has no dependable value, so -1 is returned outright; Finish takes it as
    // nothing to wait for.
    return failed == 0 ? pid : -1;
  }

  // Waits for a started nbreg (at most 30 s, then kills it) and collects its output.
  RunResult Finish(pid_t pid, int tag) const {
    RunResult result;
    if (pid < 0)
      return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // With WNOHANG, waitpid gives 0 as long as the child runs, so the loop polls every two
    // milliseconds and can watch the deadline.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Collects the killed child, which would otherwise remain as a zombie.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "nbreg did not finish in time";
        return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // False for a child ended by a signal, in which case exit_code keeps its -1.
    if (WIFEXITED(status))
      result.exit_code = WEXITSTATUS(status);
    result.out = ReadAll(OutPath(tag));
    result.err = ReadAll(ErrPath(tag));
    return result;
  }

  // Every Run reuses the files of tag 0. They are truncated at the start and read before this
  // returns, so runs in sequence do not mix.
  RunResult Run(const std::vector<std::string>& args, bool with_world = true) const {
    return Finish(Start(args, 0, with_world), 0);
  }

  std::string OutPath(int tag) const { return Path("out" + std::to_string(tag)); }
  std::string ErrPath(int tag) const { return Path("err" + std::to_string(tag)); }

  std::string root_;
};

TEST_F(NbregTest, ImportsARegistrationFileAndReadsItBack) {
  WriteFile("classes.reg", kRegistration);
  const RunResult imported = Run({"import", Path("classes.reg")});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.err, "");

  const struct {
    const char* key;
    const char* printed;
  } queries[] = {
      {".txt", "txtfile\n"},
      {"HKEY_CLASSES_ROOT\\TXTFILE", "Text Document\n"},
      {"HKCR\\txtfile\\shell\\print\\command", "notepad.exe /p %1\n"},
      {"WordPro.Document\\shell\\print\\ddeexec", "[FileOpen(\"%1\")][FilePrint]\n"},
      {"WordPro.Document\\shell\\print\\ddeexec\\application", "WordPro\n"},
      {"WordPro.Document\\shell\\print\\ddeexec\\topic", "System\n"},
      {"WordPro.Document\\shell\\print\\ddeexec\\ifexec", "[FileOpen(\"%1\")][FilePrint][Exit]\n"},
      {"txtfile\\shell", "\n"},
  };
  // The last query names a key that exists only as a parent. It succeeds and prints an empty line,
  // whereas an unknown key gives status 1.
  for (const auto& q : queries) {
    SCOPED_TRACE(q.key);
    const RunResult result = Run({"query", q.key});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, q.printed);
  }
  // Top-level keys come in the order of the file, not sorted. Naming the root gives the same list
  // as naming nothing.
  EXPECT_EQ(Run({"list"}).out, ".txt\ntxtfile\n.wpd\nWordPro.Document\n");
  EXPECT_EQ(Run({"list", "HKCR"}).out, ".txt\ntxtfile\n.wpd\nWordPro.Document\n");
  EXPECT_EQ(Run({"list", "wordpro.document\\shell\\print\\ddeexec"}).out,
            "application\ntopic\nifexec\n");
  // A key without subkeys is no error; the list is just empty.
  EXPECT_EQ(Run({"list", ".txt"}).out, "");
}

TEST_F(NbregTest, BadFileIsReportedWithItsLineAndLeavesTheStoreUnchanged) {
  WriteFile("good.reg", kRegistration);
  ASSERT_EQ(Run({"import", Path("good.reg")}).exit_code, 0);
  const std::optional<std::string> before = StoreBytes();
  // Without this, two missing stores would compare as equal below and prove nothing.
  ASSERT_TRUE(before.has_value());

  const struct {
    const char* label;
    const char* text;
    const char* message;
  } cases[] = {
      {"other root", "REGEDIT4\n[-HKCR\\.txt]\n[HKCR\\.doc]\n@=\"DocFile\"\n[HKLM\\Software]\n",
       ":5: key outside HKEY_CLASSES_ROOT"},
      {"unterminated quote", "[HKCR\\.doc]\n@=\"DocFile\n", ":2: unterminated quote"},
      {"unknown escape", "[HKCR\\.doc]\n@=\"c:\\apps\\doc.exe\"\n", ":2: unknown escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("bad.reg", c.text);
    const RunResult result = Run({"import", Path("bad.reg")});
    EXPECT_EQ(result.exit_code, 1);
    // rfind with position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(result.err.rfind("nbreg: " + Path("bad.reg") + c.message, 0), 0u) << result.err;
    EXPECT_EQ(StoreBytes(), before);
  }
  const RunResult missing = Run({"import", Path("no-such.reg")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("no-such.reg"), std::string::npos);
  EXPECT_EQ(StoreBytes(), before);
}

TEST_F(NbregTest, NamedValuesAreSkippedWithAWarning) {
  WriteFile("named.reg", "REGEDIT4\n[HKCR\\txtfile]\n@=\"Text\"\n\"EditFlags\"=hex:00,\\\n 01\n");
  const RunResult result = Run({"import", Path("named.reg")});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "nbreg: " + Path("named.reg") +
                            ":4: warning: named value \"EditFlags\" skipped (only default values "
                            "are kept)\n");
  EXPECT_EQ(Run({"query", "txtfile"}).out, "Text\n");
}

TEST_F(NbregTest, DeleteRemovesAWholeKey) {
  WriteFile("classes.reg", kRegistration);
  ASSERT_EQ(Run({"import", Path("classes.reg")}).exit_code, 0);
  EXPECT_EQ(Run({"delete", "HKCR\\wordpro.document"}).exit_code, 0);
  // The key .wpd stays although its value names the deleted class: delete follows the key tree and
  // not the references in values.
  EXPECT_EQ(Run({"list"}).out, ".txt\ntxtfile\n.wpd\n");
  // The subkeys have gone along with their parent.
  EXPECT_EQ(Run({"query", "WordPro.Document\\shell\\print\\ddeexec"}).exit_code, 1);
  const RunResult again = Run({"delete", "WordPro.Document"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "nbreg: WordPro.Document: no such key\n");
  // The root itself cannot be deleted.
  EXPECT_EQ(Run({"delete", "HKEY_CLASSES_ROOT"}).exit_code, 1);
}

TEST_F(NbregTest, MissingKeysFail) {
  // In the third row the key is a\\b, with an empty name between its two backslashes. It is
  // reported as missing, and the message repeats the key as it was typed.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"query", ".xyz"}, "nbreg: .xyz: no such key\n"},
      {{"list", ".xyz"}, "nbreg: .xyz: no such key\n"},
      {{"query", "a\\\\b"}, "nbreg: a\\\\b: no such key\n"},
      {{"delete", ".xyz"}, "nbreg: .xyz: no such key\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(NbregTest, UsageErrorsExitWith2) {
  // list without a key is missing here because it is valid and lists the root. help is not a verb
  // and counts as bad usage.
  const std::vector<std::string> cases[] = {
      {}, {"help"}, {"import"}, {"import", "a", "b"}, {"query"}, {"list", "a", "b"}, {"delete"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    const RunResult result = Run(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("usage: nbreg"), std::string::npos);
  }
}

TEST_F(NbregTest, StoreThatDoesNotParseIsReportedAndKept) {
  const std::string broken = "nb-registry 1\n.txt=\"txtfile\"\n";  // no end line
  WriteFile("drive_c/windows/classes.reg", broken);
  WriteFile("good.reg", kRegistration);
  // The verbs that write are included: import must not replace a store it cannot read, even though
  // good.reg itself is valid.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"query", ".txt"},
                                               {"list"},
                                               {"import", Path("good.reg")},
                                               {"delete", ".txt"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult result = Run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("classes.reg: line 2:"), std::string::npos) << result.err;
  }
  EXPECT_EQ(StoreBytes(), broken);
}

TEST_F(NbregTest, WithoutAWorldItFails) {
  WriteFile("good.reg", kRegistration);
  // The file is valid and exists, so the failure can only come from the missing world.
  const RunResult result = Run({"import", Path("good.reg")}, /*with_world=*/false);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("no world"), std::string::npos) << result.err;
  EXPECT_EQ(Run({"query", ".txt"}, false).exit_code, 1);
}

TEST_F(NbregTest, ConcurrentImportsAllArrive) {
  constexpr int kImports = 6;
  std::vector<pid_t> pids;
  // The files are all written before the first process starts, so the starts below follow closely
  // and the imports can overlap. Import 3, for example, brings class3\key0 to class3\key19 with
  // the values v3.0 to v3.19.
  for (int i = 0; i < kImports; ++i) {
    std::string text = "REGEDIT4\n";
    for (int k = 0; k < 20; ++k) {
      text += "[HKCR\\class" + std::to_string(i) + "\\key" + std::to_string(k) + "]\n@=\"v" +
              std::to_string(i) + "." + std::to_string(k) + "\"\n";
    }
    WriteFile("import" + std::to_string(i) + ".reg", text);
  }
  for (int i = 0; i < kImports; ++i) {
    // Tags run from 1 to 6, which leaves 0 to the Run calls further down.
    pids.push_back(Start({"import", Path("import" + std::to_string(i) + ".reg")}, i + 1));
  }
  // A separate loop, since waiting right after each start would run the imports one by one.
  for (int i = 0; i < kImports; ++i) {
    const RunResult result = Finish(pids[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  // If one import saved over a store that another had changed after it was read, a whole class
  // would be missing here. key19 is the last key of each file, so its value also shows that the
  // import was taken to its end.
  const RunResult listed = Run({"list"});
  for (int i = 0; i < kImports; ++i) {
    EXPECT_NE(listed.out.find("class" + std::to_string(i) + "\n"), std::string::npos);
    const RunResult value = Run({"query", "class" + std::to_string(i) + "\\key19"});
    EXPECT_EQ(value.out, "v" + std::to_string(i) + ".19\n");
  }
}

}  // namespace
