// Finding programs in a scratch world: name variants and ".exe", case, executability, the
// search order of bare names, PATH, progressive tries of unquoted names with blanks, errors.
#include "platform/process/program_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/platform/process/process_world.h"

namespace nb::process {
namespace {

using testing::ProcessWorldTest;

// Installs files in a scratch world and checks which one FindProgram or ResolveCommandLine picks
// for a name as a user would write it. Found turns success and failure alike into a string, so one
// table can hold expected paths next to expected errors. ResolveCommandLineTest builds on the same
// fixture and checks whole command lines: the arguments after splitting and the host file chosen.
// Several tests add or remove candidates step by step, so the order of their lists is part of what
// they check.
class ProgramSearchTest : public ProcessWorldTest {
 protected:
  // The world-relative host path found for a name, or "error N".
  std::string Found(std::string_view name) {
    Result<std::string> found = FindProgram(name, places_);
    if (!found)
      return "error " + std::to_string(found.code());
    const std::string prefix = root_ + "/";
    // rfind at position 0 tests for a prefix. A file outside the world is returned with its full
    // host path, so it cannot be mistaken for one inside.
    return found->rfind(prefix, 0) == 0 ? found->substr(prefix.size()) : *found;
  }
};

TEST_F(ProgramSearchTest, DrivePathsWithAndWithoutExe) {
  MakeDir("drive_c/apps/Tools");
  InstallProgram("drive_c/apps/Tools/Conv.exe");
  InstallProgram("drive_c/apps/viewer");
  InstallProgram("drive_c/apps/both.exe");
  // Stands next to both.exe so that the cases can tell which of the two variants is tried first.
  InstallProgram("drive_c/apps/both");
  InstallProgram("drive_c/apps/old.com");
  InstallProgram("drive_c/apps/plain");
  // A name missing from an existing folder gives 53, a missing folder on the way 76, and a drive
  // that drives.ini does not list 68. The last case passes its length, 16, explicitly: 14
  // characters up to "viewer", the NUL and the "x". Without it the string would end at the NUL and
  // name a program that exists.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"c:\\apps\\tools\\conv.exe", "drive_c/apps/Tools/Conv.exe"},
      {"C:\\APPS\\TOOLS\\CONV.EXE", "drive_c/apps/Tools/Conv.exe"},
      {"c:/apps/tools/conv", "drive_c/apps/Tools/Conv.exe"},
      {"c:\\apps\\viewer.exe", "drive_c/apps/viewer"},  // ".exe" maps to the bare host file
      {"c:\\apps\\viewer", "drive_c/apps/viewer"},
      {"c:\\apps\\both.exe", "drive_c/apps/both.exe"},
      {"c:\\apps\\both", "drive_c/apps/both.exe"},  // ".exe" appended first
      {"c:\\apps\\plain.", "drive_c/apps/plain"},   // a trailing dot: exactly that name
      {"c:\\apps\\viewer.", "drive_c/apps/viewer"},
      {"c:\\apps\\both.", "drive_c/apps/both"},
      {"c:\\apps\\Tools\\conv.", "error 53"},  // no ".exe" after a trailing dot
      {"c:\\apps\\old.com", "drive_c/apps/old.com"},
      {"c:\\apps\\old", "error 53"},            // ".com" must be written
      {"apps\\viewer", "drive_c/apps/viewer"},  // relative to the current directory c:\.
      {"\\apps\\viewer", "drive_c/apps/viewer"},
      {"c:\\apps\\missing.exe", "error 53"},
      {"c:\\nosuch\\viewer.exe", "error 76"},
      {"q:\\apps\\viewer.exe", "error 68"},
      {"c:\\apps", "error 53"},  // a folder is not a program
      {"", "error 53"},
      {std::string("c:\\apps\\viewer\0x", 16), "error 52"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(Found(name), expected) << name;
}

TEST_F(ProgramSearchTest, FilesThatMayNotBeExecuted) {
  MakeDir("drive_c/apps");
  // Mode 0644 has no execute bit; that, not the content, is what the search reports as 70 instead
  // of 53.
  WriteFile("drive_c/apps/data.exe", "not a program", 0644);
  EXPECT_EQ(Found("c:\\apps\\data.exe"), "error 70");
  EXPECT_EQ(Found("c:\\apps\\data"), "error 70");
  // Found as a bare name too; a runnable one further on the list wins.
  WriteFile("drive_c/windows/system32/data.exe", "not a program", 0644);
  EXPECT_EQ(Found("data"), "error 70");
  // The Windows folder is searched after system32, so the search must go on past the file that may
  // not be executed and report 70 only if nothing runnable follows.
  InstallProgram("drive_c/windows/data.exe");
  EXPECT_EQ(Found("data"), "drive_c/windows/data.exe");
  // A folder of the name is passed over.
  MakeDir("drive_c/apps/tool.exe");
  InstallProgram("drive_c/apps/tool");
  EXPECT_EQ(Found("c:\\apps\\tool.exe"), "drive_c/apps/tool");
}

TEST_F(ProgramSearchTest, BareNamesFollowTheSearchOrder) {
  MakeDir("drive_c/work");
  MakeDir("drive_c/windows/system");
  MakeDir("path_a");
  MakeDir("path_b");
  ASSERT_EQ(chdir(Host("drive_c/work").c_str()), 0);
  // The relative entry and the empty one in front must not keep the search from reaching path_a
  // and path_b.
  ASSERT_EQ(setenv("PATH", ("relative::" + Host("path_a") + ":" + Host("path_b")).c_str(), 1), 0);
  // Listed in the order in which the folders are searched; the loop below depends on it.
  const std::vector<std::string> places = {"caller/same.exe",
                                           "drive_c/work/same.exe",
                                           "drive_c/windows/system32/same.exe",
                                           "drive_c/windows/system/same.exe",
                                           "drive_c/windows/same.exe",
                                           "path_a/same.exe",
                                           "path_b/same.exe"};
  for (const std::string& place : places)
    InstallProgram(place);
  // All seven files exist at first, so the first place has to win. Removing it uncovers the next:
  // once caller/same.exe is gone, drive_c/work/same.exe is found, and so on down to path_b.
  for (const std::string& place : places) {
    EXPECT_EQ(Found("same.exe"), place);
    EXPECT_EQ(Found("SAME"), place);
    Remove(place);
  }
  EXPECT_EQ(Found("same"), "error 53");
}

TEST_F(ProgramSearchTest, BareNamesInEachFolderWithAndWithoutExe) {
  MakeDir("path_a");
  ASSERT_EQ(setenv("PATH", Host("path_a").c_str(), 1), 0);
  InstallProgram("path_a/helper");
  InstallProgram("drive_c/windows/system32/NbServer.exe");
  EXPECT_EQ(Found("helper.exe"), "path_a/helper");
  EXPECT_EQ(Found("helper"), "path_a/helper");
  // PATH holds only path_a here, so this hit comes from system32, with ".exe" appended and case
  // ignored.
  EXPECT_EQ(Found("nbserver"), "drive_c/windows/system32/NbServer.exe");
  EXPECT_EQ(Found("nbserver.exe"), "drive_c/windows/system32/NbServer.exe");
  EXPECT_EQ(Found("helper."), "path_a/helper");
}

TEST_F(ProgramSearchTest, HostFoldersOutsideEveryDriveAreSearchedByExactName) {
  // Drops z:, which covered the whole host file system. With only c: on drive_c left, path_a lies
  // on no drive.
  WriteFile("drives.ini", "[Drives]\nc=drive_c\n");
  MakeDir("path_a");
  ASSERT_EQ(setenv("PATH", Host("path_a").c_str(), 1), 0);
  InstallProgram("path_a/Helper");
  // The bare file is still tried for a name ending in ".exe", but the rest must match exactly:
  // "helper" below misses "Helper", although names on a drive are found in any case.
  EXPECT_EQ(Found("Helper.exe"), "path_a/Helper");
  EXPECT_EQ(Found("helper"), "error 53");
}

struct ResolveCase {
  std::string line;
  std::vector<std::string> argv;  // empty: the error below
  int error = 0;
};

class ResolveCommandLineTest : public ProgramSearchTest {
 protected:
  void Expect(const ResolveCase& c, const std::string& found_host) {
    Result<ResolvedCommand> resolved = ResolveCommandLine(c.line, places_);
    // A resolved command has at least its program in argv, so an empty list can stand for an
    // expected error; found_host is not looked at then.
    if (c.argv.empty()) {
      EXPECT_EQ(resolved.code(), c.error) << c.line;
      return;
    }
    // Leaves only this helper on failure; the calling test goes on with its next case.
    ASSERT_TRUE(resolved.ok()) << c.line << ": error " << resolved.code();
    EXPECT_EQ(resolved->argv, c.argv) << c.line;
    EXPECT_EQ(resolved->host_path, Host(found_host)) << c.line;
  }
};

// "c:\program files\sub dir\program name" tries c:\program, c:\program files\sub,
// c:\program files\sub dir\program and the whole name, the first found winning.
TEST_F(ResolveCommandLineTest, UnquotedNamesWithBlanksAreTriedProgressively) {
  MakeDir("drive_c/program files/sub dir");
  const std::string line = "c:\\program files\\sub dir\\program name";
  struct Step {
    std::string install;
    std::vector<std::string> argv;
  };
  // Installed from the last name tried to the first, so each new file takes over from the one
  // before. Once "sub dir\program.exe" exists, it wins over "program name.exe" and "name" becomes
  // an argument. In reverse order, c:\program would win from the first step on.
  const std::vector<Step> steps = {
      {"drive_c/program files/sub dir/program name.exe", {line}},
      {"drive_c/program files/sub dir/program.exe",
       {"c:\\program files\\sub dir\\program", "name"}},
      {"drive_c/program files/sub.exe", {"c:\\program files\\sub", "dir\\program", "name"}},
      {"drive_c/program.exe", {"c:\\program", "files\\sub", "dir\\program", "name"}},
  };
  // All four programs are still installed after the loop, so the quoted line that follows could
  // pick a shorter name if quoting did not prevent the tries.
  for (const Step& step : steps) {
    InstallProgram(step.install);
    Expect({line, step.argv}, step.install);
  }
  // Quoted, the name is taken as it stands.
  Expect({"\"" + line + ".exe\" a \"b c\"", {line + ".exe", "a", "b c"}},
         "drive_c/program files/sub dir/program name.exe");
}

TEST_F(ResolveCommandLineTest, ArgumentsAndErrors) {
  MakeDir("drive_c/apps");
  InstallProgram("drive_c/apps/viewer");
  InstallProgram("drive_c/windows/system32/notepad.exe");
  WriteFile("drive_c/apps/data.exe", "", 0644);
  // Leading blanks are skipped here, whereas SplitCommandLine turns them into an empty program
  // name, and an empty or blank line is an error instead of standing for the current program. A
  // closing quote ends the name even without a blank, so "notepad"/p gives two arguments.
  const std::vector<ResolveCase> cases = {
      {"notepad.exe /p c:\\in\\a.txt", {"notepad.exe", "/p", "c:\\in\\a.txt"}},
      {"  notepad   /p\t\"c:\\in\\a b.txt\"  ", {"notepad", "/p", "c:\\in\\a b.txt"}},
      {"\"notepad\"/p", {"notepad", "/p"}},
      {"\"notepad", {"notepad"}},
      {"my notepad x", {}, kErrFileNotFound},  // neither "my" nor the longer tries
      {"c:\\apps\\missing.exe /p x", {}, kErrFileNotFound},
      {"c:\\nosuch\\viewer.exe /p c:\\in\\a.txt", {}, kErrPathNotFound},
      {"c:\\apps\\data.exe x", {}, kErrPermissionDenied},
      {"\"c:\\apps\\missing\" x", {}, kErrFileNotFound},
      {"", {}, kErrInvalidCall},
      {" \t ", {}, kErrInvalidCall},
  };
  for (const ResolveCase& c : cases) {
    // The expected file follows from the program name. Error cases have an empty argv, so the path
    // chosen for them does not matter.
    const bool in_system32 = !c.argv.empty() && c.argv[0].find("notepad") == 0;
    Expect(c, in_system32 ? "drive_c/windows/system32/notepad.exe" : "drive_c/apps/viewer");
  }
  // argv keeps the ".exe" as written although the file found is the bare "viewer".
  Expect({"c:\\apps\\viewer.exe -x", {"c:\\apps\\viewer.exe", "-x"}}, "drive_c/apps/viewer");
}

TEST_F(ResolveCommandLineTest, ModulePathIsTheDrivePathOfTheFile) {
  MakeDir("drive_c/Apps");
  InstallProgram("drive_c/Apps/Viewer");
  Result<ResolvedCommand> resolved = ResolveCommandLine("C:\\APPS\\VIEWER.EXE", places_);
  ASSERT_TRUE(resolved.ok());
  // The module path has a lower-case drive letter and the file's spelling on disk, without the
  // ".exe" that was typed; argv keeps the typed form.
  EXPECT_EQ(resolved->module_path, "c:\\Apps\\Viewer");
  EXPECT_EQ(resolved->argv, std::vector<std::string>{"C:\\APPS\\VIEWER.EXE"});
}

}  // namespace
}  // namespace nb::process
