// nbworld: sets up the world a run lives in.
//
//   nbworld init [--force] DIR [--maker-version VERSION]
//
// Creates DIR when missing, with drives.ini (c=drive_c, z=/), drive_c/windows (win.ini),
// drive_c/windows/system32, spool/, printed/ and desktop/ (mode 0700), the file printer in the
// spooler's configuration (its processor: nbprintfile beside nbworld) as the default printer
// (win.ini [windows] device), the Maker's driver file nbmaker.drv in the system directory with
// the version resource of VERSION (one to four numbers, "2.0.49"; 2.1 by default), the Maker's
// printer "Nimbrel Maker" (driver nbmaker, port DISK:, in win.ini [devices] too) with its server
// nbserver.exe in the system directory, the document applications' registry classes
// (apps/registry) and their programs (nbtextapp.exe, nbwordapp.exe, nbquill.exe, nbqxd.exe) in
// the system directory, the Maker's converter nbpscvrt.exe in c:\nimbrel\viewer, nbmaker.ini
// [Settings] ViewerDir=c:\nimbrel\viewer, OutputDir=c:\nimbrel\output and AutoMake=1, the
// converter's folder c:\nbpostrl (mode 0755) with nbpostrl.exe, its help file nbostrel.hlp and
// its support library libnbosapp.so, and the demo's sample documents in c:\samples. Programs
// and the converter's files are links to those beside nbworld (the library: in the library
// folder beside nbworld's).
// A folder that already holds a world is refused unless --force (or --upgrade, the same) is
// given, which upgrades it: drives.ini is written anew and what is missing is added, keeping
// the settings and files already there (win.ini and nbmaker.ini values, registry values, the
// samples; nbmaker.drv unless --maker-version is given).
// Exit status: 0 done, 1 failed, 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "maker/driverfile/driver_file.h"
#include "tools/nbworld/world_setup.h"

namespace {

constexpr const char* kUsage = "usage: nbworld init [--force] DIR [--maker-version VERSION]\n";

int UsageError(const char* problem) {
  std::fprintf(stderr, "nbworld: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.empty())
    return UsageError("no command");
  if (args[0] != "init")
    return UsageError(("unknown command '" + args[0] + "'").c_str());
  nb::nbworld::InitOptions options;
  std::vector<std::string> folders;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--force" || args[i] == "--upgrade") {
      options.force = true;
    } else if (args[i] == "--maker-version") {
      if (i + 1 == args.size() || !nb::maker::BuildDriverFile(args[i + 1]).ok())
        return UsageError("--maker-version wants one to four numbers, such as 2.1 or 2.0.49");
      options.maker_driver_version = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return UsageError(("unknown option '" + args[i] + "'").c_str());
    } else {
      folders.push_back(args[i]);
    }
  }
  if (folders.size() != 1)
    return UsageError("init takes one folder");
  const nb::Status made = nb::nbworld::InitWorld(folders[0], options);
  if (!made) {
    std::fprintf(stderr, "nbworld: %s\n", made.error().description.c_str());
    return 1;
  }
  std::printf("nbworld: world ready in %s\n", folders[0].c_str());
  return 0;
}
