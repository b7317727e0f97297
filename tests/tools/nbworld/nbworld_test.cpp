// Runs the built nbworld tool in a scratch folder and checks the world it makes (printers,
// the applications' classes and programs, the Maker's files, the samples), that a second run
// refuses, --force and --upgrade, and the usage errors.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/print/file_printer.h"
#include "platform/print/print_document.h"
#include "platform/print/spooler_config.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/version/version.h"
#include "platform/world/world.h"

// Starts the built nbworld program on a temporary folder and inspects the result from two sides:
// directly through files, modes and link targets, and through the platform's registry, profile,
// print and version calls. RunNbworld starts the child and collects its output; the fixture owns
// the scratch folder and the path of a world not yet created. The platform calls find the world
// through NB_WORLD in the test process, so it is set just around them and cleared before the tool,
// which inherits the environment, runs again. Several tests edit or damage a world and repeat init
// to see what is kept or repaired.
extern char** environ;

namespace {

struct RunResult {
  int exit_code = -1;  // -1: not started, killed or a signal
  std::string out;
  std::string err;
};

// A non-empty NB_BIN_DIR environment variable wins over the compiled-in value of the same name; an
// empty one counts as unset.
std::string ToolPath() {
  const char* bin = std::getenv("NB_BIN_DIR");
  return std::string(bin != nullptr && *bin != '\0' ? bin : NB_BIN_DIR) + "/nbworld";
}

// Runs nbworld with args directly (no shell), at most 30 s.
RunResult RunNbworld(const std::vector<std::string>& args) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0)
    return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stdin on /dev/null, a tool that tried to read input would get end of file at once instead
  // of waiting for a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> argv_text{ToolPath()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // After a failed spawn there is nothing to read or wait for: the loop is skipped, the read ends
  // are closed and exit_code stays -1.
  int open_pipes = spawned == 0 ? 2 : 0;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    // Waiting in slices of at most 100 ms brings the loop back to its deadline test even when the
    // tool is silent.
    if (poll(fds, 2, 100) < 0)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        // Marking the entry -1 makes poll ignore it. The descriptor itself stays open until both
        // are closed after the loop, so this branch must not close it too.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (spawned != 0)
    return result;
  // A pipe still open here means the time ran out or poll failed; without the kill, waitpid could
  // block for good.
  if (open_pipes > 0)
    kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // The open_pipes test also covers a tool that exits by itself just before the kill arrives: its
  // output may be incomplete, so its code is not reported.
  if (WIFEXITED(status) && open_pipes == 0)
    result.exit_code = WEXITSTATUS(status);
  return result;
}

// Callback for nftw: remove deletes files, links and empty folders, and a non-zero return ends the
// walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// Gives the text stored in the link and does not check that it leads anywhere. readlink adds no
// terminator, so the buffer starts zeroed and one byte is held back. The marker makes a missing
// link show up as a readable mismatch.
std::string LinkTarget(const std::string& path) {
  char target[4096] = {};
  return readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : "<no link>";
}

class NbworldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nb-nbworld-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    // Neither new nor world exists yet, so init has to create the parent folder too.
    world_ = scratch_ + "/new/world";
  }
  // FTW_DEPTH visits a folder after its contents, when remove can succeed. FTW_PHYS keeps the walk
  // from following the world's links out of the scratch folder. At most 16 descriptors are held
  // open.
  void TearDown() override { nftw(scratch_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

  // A missing file reads as an empty string. Binary mode keeps CRLF visible to the comparisons.
  std::string Read(const std::string& relative) const {
    std::ifstream in(world_ + "/" + relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  void Write(const std::string& relative, const std::string& content) const {
    std::ofstream(world_ + "/" + relative, std::ios::binary | std::ios::trunc) << content;
  }
  // c:\nbpostrl holds links to the program, its help file and its support library, and every
  // one of them leads to a file.
  void ExpectConverterFolder() const {
    // The 07777 mask drops the file type bits and keeps the permissions with setuid, setgid and
    // sticky.
    EXPECT_EQ(Mode("drive_c/nbpostrl") & 07777, 0755u);
    EXPECT_EQ(LinkTarget(world_ + "/drive_c/nbpostrl/nbpostrl.exe"),
              std::string(NB_BIN_DIR) + "/nbpostrl");
    EXPECT_EQ(LinkTarget(world_ + "/drive_c/nbpostrl/nbostrel.hlp"),
              std::string(NB_BIN_DIR) + "/nbostrel.hlp");
    // The expected text has its .. resolved: a bin folder /b/bin gives /b/lib/libnbosapp.so, since
    // the link is compared as a string.
    EXPECT_EQ(LinkTarget(world_ + "/drive_c/nbpostrl/libnbosapp.so"),
              std::filesystem::path(std::string(NB_BIN_DIR) + "/../lib/libnbosapp.so")
                  .lexically_normal()
                  .string());
    for (const char* file : {"nbpostrl.exe", "nbostrel.hlp", "libnbosapp.so"}) {
      struct stat info {};
      // stat follows the link, so this fails for a dangling one that the text comparison would
      // accept.
      EXPECT_EQ(stat((world_ + "/drive_c/nbpostrl/" + file).c_str(), &info), 0) << file;
    }
  }

  // Follows links and so describes the target. On failure the test is marked failed and 0 comes
  // back, which passes neither S_ISDIR nor S_ISREG.
  mode_t Mode(const std::string& relative) const {
    struct stat st {};
    EXPECT_EQ(stat((world_ + "/" + relative).c_str(), &st), 0) << relative;
    return st.st_mode;
  }

  std::string scratch_;
  std::string world_;
};

TEST_F(NbworldTest, InitMakesAFreshWorld) {
  const RunResult run = RunNbworld({"init", world_});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* folder :
       {"drive_c", "drive_c/windows", "drive_c/windows/system32", "spool", "desktop"}) {
    EXPECT_TRUE(S_ISDIR(Mode(folder))) << folder;
  }
  EXPECT_EQ(Mode("desktop") & 07777, 0700u);
  EXPECT_TRUE(S_ISREG(Mode("drive_c/windows/win.ini")));
  // The Maker's printer, as the program looks it up, and its server in the system directory.
  EXPECT_EQ(Read("drive_c/windows/win.ini"),
            "[devices]\r\nNimbrel Maker=nbmaker,DISK:\r\n"
            "[windows]\r\ndevice=File Printer,nbfile,FILE:\r\n");
  char target[4096] = {};
  ASSERT_GT(readlink((world_ + "/drive_c/windows/system32/nbserver.exe").c_str(), target,
                     sizeof target - 1),
            0);
  EXPECT_EQ(std::string(target), std::string(NB_BIN_DIR) + "/nbserver");

  // The drive map reads back as c=drive_c, z=/.
  ASSERT_EQ(setenv("NB_WORLD", world_.c_str(), 1), 0);
  nb::Result<std::vector<nb::world::DriveMapping>> map = nb::world::LoadDriveMap();
  unsetenv("NB_WORLD");
  ASSERT_TRUE(map);
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ((*map)[0].letter, 'c');
  // The map file holds the relative drive_c; LoadDriveMap resolves it against the world, while /
  // stays as it is.
  EXPECT_EQ((*map)[0].host_root, world_ + "/drive_c");
  EXPECT_EQ((*map)[1].letter, 'z');
  EXPECT_EQ((*map)[1].host_root, "/");

  // Nothing temporary is left in the folders written to.
  for (const char* folder : {"", "/drive_c/windows", "/drive_c/windows/system32"}) {
    const std::string path = world_ + folder;
    int entries = 0;
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (std::string(entry->d_name).find("tmp") != std::string::npos)
          ++entries;
      }
      closedir(dir);
    }
    EXPECT_EQ(entries, 0) << path;
  }
}

// The world prints: a job on the file printer it installs reaches its printed folder.
TEST_F(NbworldTest, TheFilePrinterIsInstalledAndPrints) {
  const RunResult run = RunNbworld({"init", world_});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Mode("spool") & 07777, 0700u);
  EXPECT_EQ(Mode("printed") & 07777, 0700u);
  ASSERT_EQ(setenv("NB_WORLD", world_.c_str(), 1), 0);
  nb::Result<nb::print::PrintDocument> doc =
      nb::print::PrintDocument::Start(nb::print::kFilePrinterName, "check");
  ASSERT_TRUE(doc.ok()) << doc.error().description;
  ASSERT_TRUE(doc->AddText({0, 0, "Fixedsys", 9, false, "printed through the world"}).ok());
  nb::Result<nb::print::EndedDocument> ended = doc->End();
  unsetenv("NB_WORLD");
  ASSERT_TRUE(ended.ok()) << ended.error().description;
  EXPECT_EQ(ended->hand_over, nb::print::HandOver::kDelivered);
  // The first job in a fresh world gets number 1, and the title given to Start becomes the rest of
  // the file name. The text gains a line end.
  EXPECT_EQ(Read("printed/1-check.txt"), "printed through the world\n");
}

// The class of an extension and a key's default value, as the applications' callers read them.
std::string QueryClassValue(const std::string& world, const char* sub_key) {
  EXPECT_EQ(setenv("NB_WORLD", world.c_str(), 1), 0);
  char value[512] = {};
  // size goes in as the buffer's capacity. A failing lookup returns a marked text with the status,
  // so an absent key cannot be mistaken for an empty value.
  int32_t size = sizeof value;
  const int32_t status = RegQueryValueA(HKEY_CLASSES_ROOT, sub_key, value, &size);
  unsetenv("NB_WORLD");
  return status == 0 ? std::string(value) : "<error " + std::to_string(status) + ">";
}

std::string PrivateProfileValue(const std::string& world, const char* section, const char* key,
                                const char* file) {
  EXPECT_EQ(setenv("NB_WORLD", world.c_str(), 1), 0);
  char value[512] = {};
  // The default <missing> separates an absent key from one that is present but empty.
  GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, file);
  unsetenv("NB_WORLD");
  return value;
}

TEST_F(NbworldTest, TheApplicationsAndTheMakersFilesAreInstalled) {
  const RunResult run = RunNbworld({"init", world_});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  struct ClassCase {
    const char* key;
    const char* value;
  };
  // Lookups go in two steps: the extension names a class, and the class holds the print command.
  // .qxd and .sam share one class, so one command serves both; .wpd prints by a DDE request, with
  // its application and topic in keys beneath ddeexec.
  const ClassCase classes[] = {
      {".txt", "nbtextfile"},
      {"nbtextfile\\shell\\print\\command", "nbtextapp.exe /p \"%1\""},
      {".wpd", "nbworddoc"},
      {"nbworddoc\\shell\\print\\ddeexec", "[FilePrint(\"%1\")]"},
      {"nbworddoc\\shell\\print\\ddeexec\\application", "NbWord"},
      {"nbworddoc\\shell\\print\\ddeexec\\topic", "System"},
      {".frm", "nbquillform"},
      {"nbquillform\\shell\\print\\command", "nbquill.exe /p \"%1\""},
      {".qxd", "nblayoutdoc"},
      {".sam", "nblayoutdoc"},
      {"nblayoutdoc\\shell\\print\\command", "nbqxd.exe /p \"%1\""},
  };
  for (const ClassCase& c : classes)
    EXPECT_EQ(QueryClassValue(world_, c.key), c.value) << c.key;

  for (const char* program : {"nbtextapp", "nbwordapp", "nbquill", "nbqxd"}) {
    EXPECT_EQ(LinkTarget(world_ + "/drive_c/windows/system32/" + program + ".exe"),
              std::string(NB_BIN_DIR) + "/" + program);
  }
  EXPECT_EQ(LinkTarget(world_ + "/drive_c/nimbrel/viewer/nbpscvrt.exe"),
            std::string(NB_BIN_DIR) + "/nbpscvrt");
  EXPECT_TRUE(S_ISDIR(Mode("drive_c/nimbrel/output")));
  ExpectConverterFolder();
  EXPECT_EQ(PrivateProfileValue(world_, "Settings", "ViewerDir", "nbmaker.ini"),
            "c:\\nimbrel\\viewer");
  EXPECT_EQ(PrivateProfileValue(world_, "Settings", "OutputDir", "nbmaker.ini"),
            "c:\\nimbrel\\output");
  EXPECT_EQ(PrivateProfileValue(world_, "Settings", "AutoMake", "nbmaker.ini"), "1");

  // The default printer is the file printer, and it is installed.
  ASSERT_EQ(setenv("NB_WORLD", world_.c_str(), 1), 0);
  const std::optional<nb::print::DefaultPrinter> default_printer = nb::print::ReadDefaultPrinter();
  unsetenv("NB_WORLD");
  ASSERT_TRUE(default_printer.has_value());
  EXPECT_EQ(default_printer->name, nb::print::kFilePrinterName);
  EXPECT_EQ(default_printer->driver, nb::print::kFilePrinterDriver);
  EXPECT_EQ(default_printer->port, nb::print::kFilePrinterPort);

  // The samples: one of each kind; the letter has two pages, the PostScript file two.
  for (const char* sample : {"letter.txt", "memo.wpd", "form.frm", "layout.qxd", "chart.ps",
                             "ready.vx", "README", "notes.xyz"}) {
    EXPECT_TRUE(S_ISREG(Mode(std::string("drive_c/samples/") + sample))) << sample;
  }
  // The form feed is the page break between the letter's two pages; chart.ps shows its second page
  // by the %%Page comment.
  EXPECT_NE(Read("drive_c/samples/letter.txt").find('\f'), std::string::npos);
  EXPECT_EQ(Read("drive_c/samples/chart.ps").rfind("%!PS", 0), 0u);
  EXPECT_NE(Read("drive_c/samples/chart.ps").find("%%Page: 2 2"), std::string::npos);
  // No class may exist for .xyz, which makes notes.xyz the sample of a file with no registered
  // application.
  EXPECT_EQ(QueryClassValue(world_, ".xyz").rfind("<error", 0), 0u);
}

TEST_F(NbworldTest, AnUpgradeKeepsSettingsAndDocumentsAndAddsWhatIsMissing) {
  ASSERT_EQ(RunNbworld({"init", world_}).exit_code, 0);
  // The user's changes: settings, a print command, a document; and losses.
  ASSERT_EQ(setenv("NB_WORLD", world_.c_str(), 1), 0);
  ASSERT_NE(WritePrivateProfileStringA("Settings", "OutputDir", "c:\\mine", "nbmaker.ini"), 0);
  ASSERT_NE(WritePrivateProfileStringA("Settings", "AutoMake", "0", "nbmaker.ini"), 0);
  ASSERT_NE(WriteProfileStringA("windows", "device", "Nimbrel Maker,nbmaker,DISK:"), 0);
  const char* changed_command = "nbtextapp.exe /p /quiet \"%1\"";
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "nbtextfile\\shell\\print\\command", REG_SZ,
                         changed_command, static_cast<uint32_t>(std::strlen(changed_command))),
            0);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "nblayoutdoc\\shell\\print\\command"), 0);
  unsetenv("NB_WORLD");
  Write("drive_c/windows/nbostrel.ini", "[Settings]\r\nPeriod=45\r\n");
  Write("drive_c/samples/letter.txt", "my own letter");
  Write("drive_c/samples/mine.txt", "a user document");
  ASSERT_EQ(unlink((world_ + "/drive_c/samples/chart.ps").c_str()), 0);
  ASSERT_EQ(unlink((world_ + "/drive_c/windows/system32/nbquill.exe").c_str()), 0);
  ASSERT_EQ(unlink((world_ + "/drive_c/nbpostrl/libnbosapp.so").c_str()), 0);
  ASSERT_EQ(chmod((world_ + "/drive_c/nbpostrl").c_str(), 0700), 0);

  // Both flags run on the same world. --upgrade has the losses to repair; --force then meets a
  // repaired world and must leave the user's changes alone as well.
  for (const char* flag : {"--upgrade", "--force"}) {
    const RunResult upgraded = RunNbworld({"init", flag, world_});
    ASSERT_EQ(upgraded.exit_code, 0) << flag << ": " << upgraded.err;
    EXPECT_EQ(PrivateProfileValue(world_, "Settings", "OutputDir", "nbmaker.ini"), "c:\\mine");
    EXPECT_EQ(PrivateProfileValue(world_, "Settings", "AutoMake", "nbmaker.ini"), "0");
    EXPECT_EQ(PrivateProfileValue(world_, "Settings", "ViewerDir", "nbmaker.ini"),
              "c:\\nimbrel\\viewer");
    EXPECT_EQ(PrivateProfileValue(world_, "windows", "device", "win.ini"),
              "Nimbrel Maker,nbmaker,DISK:");
    // A changed command is kept and the deleted one restored, so init must tell a value that is
    // present from one that is absent instead of rewriting the class.
    EXPECT_EQ(QueryClassValue(world_, "nbtextfile\\shell\\print\\command"), changed_command);
    EXPECT_EQ(QueryClassValue(world_, "nblayoutdoc\\shell\\print\\command"), "nbqxd.exe /p \"%1\"");
    EXPECT_EQ(Read("drive_c/windows/nbostrel.ini"), "[Settings]\r\nPeriod=45\r\n");
    EXPECT_EQ(Read("drive_c/samples/letter.txt"), "my own letter");
    EXPECT_EQ(Read("drive_c/samples/mine.txt"), "a user document");
    EXPECT_NE(Read("drive_c/samples/chart.ps").find("%%Page: 2 2"), std::string::npos);
    EXPECT_EQ(LinkTarget(world_ + "/drive_c/windows/system32/nbquill.exe"),
              std::string(NB_BIN_DIR) + "/nbquill");
    ExpectConverterFolder();
  }
}

TEST_F(NbworldTest, ASecondInitRefusesAndLeavesTheWorldAlone) {
  ASSERT_EQ(RunNbworld({"init", world_}).exit_code, 0);
  Write("drives.ini", "[Drives]\nc=mine\n");
  const RunResult again = RunNbworld({"init", world_});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("already holds a world"), std::string::npos) << again.err;
  EXPECT_EQ(Read("drives.ini"), "[Drives]\nc=mine\n");
}

TEST_F(NbworldTest, ForceWritesTheDriveMapAnewAndKeepsOtherFiles) {
  ASSERT_EQ(RunNbworld({"init", world_}).exit_code, 0);
  Write("drives.ini", "[Drives]\nc=mine\n");
  // This win.ini lacks a devices section and uses bare LF. The forced run adds only the missing
  // section, with LF endings like the rest, and keeps device=x rather than setting the file
  // printer.
  Write("drive_c/windows/win.ini", "[windows]\ndevice=x\n");
  ASSERT_EQ(chmod((world_ + "/desktop").c_str(), 0755), 0);
  ASSERT_EQ(rmdir((world_ + "/spool").c_str()), 0);
  const RunResult forced = RunNbworld({"init", "--force", world_});
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_NE(Read("drives.ini").find("c=drive_c\nz=/\n"), std::string::npos);
  EXPECT_EQ(Read("drive_c/windows/win.ini"),
            "[windows]\ndevice=x\n[devices]\nNimbrel Maker=nbmaker,DISK:\n");
  EXPECT_EQ(Mode("desktop") & 07777, 0700u);
  EXPECT_TRUE(S_ISDIR(Mode("spool")));
}

// A path that exists but is no folder is a failure, code 1, and not a usage error, since the
// command line itself is well formed.
TEST_F(NbworldTest, RefusesAFileWhereTheFolderShouldBe) {
  const std::string file = scratch_ + "/plain-file";
  std::ofstream(file) << "x";
  const RunResult run = RunNbworld({"init", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("not a folder"), std::string::npos) << run.err;
}

// What the platform's version calls read from the world's nbmaker.drv.
struct DriverVersion {
  // Set once the version block is loaded; the fields below keep their empty or zero defaults when
  // a single value is not found in it.
  bool readable = false;
  std::string file_version;  // "\StringFileInfo\040904E4\FileVersion"
  std::string company;
  uint32_t translation = 0;       // the first entry: language in the low word
  uint32_t fixed_version_ms = 0;  // VS_FIXEDFILEINFO dwFileVersionMS and LS
  uint32_t fixed_version_ls = 0;
};

// Asks for the size first, then loads that many bytes. A size of 0 means no readable version data
// and leaves readable false, which the check on a damaged driver file relies on.
DriverVersion ReadDriverVersion(const std::string& world) {
  DriverVersion version;
  EXPECT_EQ(setenv("NB_WORLD", world.c_str(), 1), 0);
  const char* path = "c:\\windows\\system32\\nbmaker.drv";
  uint32_t handle = 7;
  const uint32_t size = GetFileVersionInfoSizeA(path, &handle);
  std::vector<char> block(size);
  if (size > 0 && GetFileVersionInfoA(path, handle, size, block.data()) != 0) {
    void* value = nullptr;
    uint32_t length = 0;
    version.readable = true;
    // value points into block, so the text is copied into the result before block goes out of
    // scope.
    if (VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\FileVersion", &value, &length))
      version.file_version = static_cast<const char*>(value);
    if (VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\CompanyName", &value, &length))
      version.company = static_cast<const char*>(value);
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4)
      std::memcpy(&version.translation, value, 4);
    // The root query gives VS_FIXEDFILEINFO, 52 bytes long; the signature and structure version
    // fill the first 8, so the two halves of the file version sit at offsets 8 and 12.
    if (VerQueryValueA(block.data(), "\\", &value, &length) && length == 52) {
      std::memcpy(&version.fixed_version_ms, static_cast<const char*>(value) + 8, 4);
      std::memcpy(&version.fixed_version_ls, static_cast<const char*>(value) + 12, 4);
    }
  }
  unsetenv("NB_WORLD");
  return version;
}

TEST_F(NbworldTest, TheMakerDriverFileHasVersionTwoPointOne) {
  const RunResult run = RunNbworld({"init", world_});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(S_ISREG(Mode("drive_c/windows/system32/nbmaker.drv")));
  const DriverVersion version = ReadDriverVersion(world_);
  ASSERT_TRUE(version.readable);
  EXPECT_EQ(version.file_version, "2.1");
  EXPECT_EQ(version.company, "Nimbrel");
  // Language 0409 is stored before code page 04E4, so the little-endian 32-bit value has the code
  // page on top. Version 2.1 packs as 2 in the high half and 1 in the low half of the first
  // number.
  EXPECT_EQ(version.translation, 0x04E40409u);
  EXPECT_EQ(version.fixed_version_ms, 0x00020001u);
  EXPECT_EQ(version.fixed_version_ls, 0u);
}

TEST_F(NbworldTest, TheMakerDriverVersionCanBeChosen) {
  struct Case {
    const char* version;
    uint32_t ms;
    uint32_t ls;
  };
  const Case cases[] = {{"2.0.47", 0x00020000, 0x002F0000},   {"2.0.49", 0x00020000, 0x00310000},
                        {"2.0.51", 0x00020000, 0x00330000},   {"1.5", 0x00010005, 0},
                        {"3.0.10.7", 0x00030000, 0x000A0007}, {"2", 0x00020000, 0}};
  for (const Case& c : cases) {
    const std::string world = scratch_ + "/world-" + c.version;
    const RunResult run = RunNbworld({"init", world, "--maker-version", c.version});
    ASSERT_EQ(run.exit_code, 0) << c.version << ": " << run.err;
    const DriverVersion version = ReadDriverVersion(world);
    ASSERT_TRUE(version.readable) << c.version;
    EXPECT_EQ(version.file_version, c.version);
    EXPECT_EQ(version.fixed_version_ms, c.ms) << c.version;
    EXPECT_EQ(version.fixed_version_ls, c.ls) << c.version;
  }
}

// The steps build on each other: a forced run without a version must leave 2.0.47, then one with
// 2.2 replaces it. The version option is accepted before or after the folder.
TEST_F(NbworldTest, ForceKeepsTheDriverFileUnlessAVersionIsGiven) {
  ASSERT_EQ(RunNbworld({"init", world_, "--maker-version", "2.0.47"}).exit_code, 0);
  ASSERT_EQ(RunNbworld({"init", "--force", world_}).exit_code, 0);
  EXPECT_EQ(ReadDriverVersion(world_).file_version, "2.0.47");
  ASSERT_EQ(RunNbworld({"init", "--force", "--maker-version", "2.2", world_}).exit_code, 0);
  EXPECT_EQ(ReadDriverVersion(world_).file_version, "2.2");
  // A damaged driver file is written anew only when asked for.
  Write("drive_c/windows/system32/nbmaker.drv", "not a library");
  ASSERT_EQ(RunNbworld({"init", "--force", world_}).exit_code, 0);
  EXPECT_FALSE(ReadDriverVersion(world_).readable);
  ASSERT_EQ(RunNbworld({"init", "--force", world_, "--maker-version", "2.1"}).exit_code, 0);
  EXPECT_EQ(ReadDriverVersion(world_).file_version, "2.1");
}

TEST_F(NbworldTest, ABadMakerVersionIsAUsageError) {
  // The last three entries fail by count, range and form: five parts, a part above 65535, and an
  // empty part between two dots.
  const std::vector<std::vector<std::string>> cases = {
      {"init", world_, "--maker-version"},
      {"init", world_, "--maker-version", ""},
      {"init", world_, "--maker-version", "2.x"},
      {"init", world_, "--maker-version", "1.2.3.4.5"},
      {"init", world_, "--maker-version", "70000"},
      {"init", world_, "--maker-version", "2..1"},
  };
  for (const std::vector<std::string>& args : cases) {
    const RunResult run = RunNbworld(args);
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("--maker-version"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::ifstream(world_ + "/drives.ini").good());
}

TEST_F(NbworldTest, UsageErrorsExitWithTwo) {
  // In turn: no command, no folder, two folders, an unknown command, an unknown option, and an
  // option without a command.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"init"}, {"init", "a", "b"}, {"create", "a"}, {"init", "--bogus", "a"}, {"--force"},
  };
  for (const std::vector<std::string>& args : cases) {
    const RunResult run = RunNbworld(args);
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: nbworld init [--force] DIR"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::ifstream(scratch_ + "/a").good());
}

}  // namespace
