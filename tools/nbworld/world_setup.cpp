// The steps of a fresh world; run again on an upgrade, each adds what is missing.
#include "tools/nbworld/world_setup.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "maker/driverfile/driver_file.h"
#include "maker/nbserver/maker_commands.h"
#include "platform/print/file_printer.h"
#include "platform/print/spooler_config.h"
#include "platform/profile/profile.h"
#include "platform/world/world.h"
#include "tools/nbworld/app_install.h"
#include "tools/nbworld/host_files.h"
#include "tools/nbworld/sample_documents.h"

namespace nb::nbworld {
namespace {

constexpr const char* kDrivesIni =
    "; Drive letters and the host folders they stand for (relative folders lie below the\n"
    "; world); \",cdrom\" after a folder marks a CD-ROM drive.\n"
    "[Drives]\n"
    "c=drive_c\n"
    "z=/\n";

std::string Below(const std::string& world, const char* relative) {
  return world + "/" + relative;
}

Status MakeWorldFolders(const std::string& world, const InitOptions&) {
  for (const char* folder : {"drive_c", "drive_c/windows", "drive_c/windows/system32"}) {
    Status made = MakeFolders(Below(world, folder), 0777);
    if (!made)
      return made;
  }
  // The desktop's socket, print jobs and printed text: only the world's owner may reach them.
  for (const char* folder : {"desktop", "spool", "printed"}) {
    Status made = MakeFolders(Below(world, folder), 0700, true);
    if (!made)
      return made;
  }
  return Ok();
}

Status WriteWinIni(const std::string& world, const InitOptions&) {
  return WriteFileAtomically(Below(world, "drive_c/windows/win.ini"), "", IfExists::kKeep);
}

Status WriteDrivesIni(const std::string& world, const InitOptions&) {
  return WriteFileAtomically(Below(world, "drives.ini"), kDrivesIni, IfExists::kReplace);
}

// The file printer, whose processor program is nbprintfile beside this tool. The platform's
// profile functions write into the world named by NB_WORLD, so it names this one from here on.
Status InstallFilePrinterStep(const std::string& world, const InitOptions&) {
  Result<std::string> program = ProgramBesideThisTool(nb::print::kFilePrinterProgram);
  if (!program)
    return program.error();
  char absolute[PATH_MAX];
  if (realpath(world.c_str(), absolute) == nullptr || setenv("NB_WORLD", absolute, 1) != 0)
    return RtError{kErrPathFileAccess, "cannot name the world " + world};
  Result<std::string> drive_path = nb::world::HostToDrive(*program);
  if (!drive_path)
    return drive_path.error();
  return nb::print::InstallFilePrinter(*drive_path);
}

// The Maker's driver file, whose version says which Maker is installed.
Status InstallMakerDriverStep(const std::string& world, const InitOptions& options) {
  const std::string path = Below(world, "drive_c/windows/system32/") + nb::maker::kDriverFileName;
  if (options.maker_driver_version.empty() && Exists(path))
    return Ok();
  return nb::maker::WriteDriverFile(path, options.maker_driver_version.empty()
                                              ? nb::maker::kDefaultDriverVersion
                                              : options.maker_driver_version);
}

// The Maker's printer "Nimbrel Maker" on driver nbmaker (port DISK:), whose print processor is
// the Maker's server, and the server itself as nbserver.exe in the system directory: a link to
// nbserver beside this tool.
Status InstallMakerPrinterStep(const std::string& world, const InitOptions&) {
  nb::print::DriverEntry driver;
  driver.name = std::string(nb::maker::kMakerDriver);
  driver.driver_path = nb::world::SystemDirectory() + "\\" + nb::maker::kDriverFileName;
  Status added = nb::print::AddDriver(driver);
  if (!added)
    return added;
  nb::print::PrinterEntry printer;
  printer.name = std::string(nb::maker::kMakerPrinter);
  printer.driver = driver.name;
  printer.port = std::string(nb::maker::kMakerPort);
  printer.comment = "Makes a .vx document of each job";
  added = nb::print::AddPrinter(printer);
  if (!added)
    return added;
  const std::string device = driver.name + "," + printer.port;
  if (WriteProfileStringA("devices", printer.name.c_str(), device.c_str()) == 0)
    return RtError{kErrPathFileAccess, "cannot write win.ini [devices]"};
  Result<std::string> server = ProgramBesideThisTool("nbserver");
  if (!server)
    return server.error();
  return LinkAtomically(
      *server, Below(world, "drive_c/windows/system32/") + std::string(nb::maker::kServerProgram));
}

}  // namespace

const std::vector<SetupStep>& InitSteps() {
  static const std::vector<SetupStep> steps = {
      {"folders", MakeWorldFolders},
      {"win.ini", WriteWinIni},
      {"file printer", InstallFilePrinterStep},
      {"Maker driver file", InstallMakerDriverStep},
      {"Maker printer", InstallMakerPrinterStep},
      {"default printer", InstallDefaultPrinter},
      {"application classes", InstallApplicationClasses},
      {"application programs", InstallApplicationPrograms},
      {"Maker viewer", InstallMakerViewer},
      {"converter program", InstallConverterProgram},
      {"sample documents", InstallSampleDocuments},
      {"drives.ini", WriteDrivesIni},  // last: a world is finished once it has one
  };
  return steps;
}

Status InitWorld(const std::string& folder, const InitOptions& options) {
  if (Exists(folder) && !IsFolder(folder)) {
    return RtError{kErrPathFileAccess, folder + " is not a folder"};
  }
  if (!options.force && Exists(Below(folder, "drives.ini"))) {
    return RtError{kErrFileExists,
                   folder + " already holds a world (drives.ini); use --force to set it up again"};
  }
  Status made = MakeFolders(folder, 0777);
  if (!made)
    return made;
  // Set up again, the world is unfinished until its new drive map is written, and the steps
  // that go through the platform (the file printer) must not follow the old one.
  if (options.force && unlink(Below(folder, "drives.ini").c_str()) != 0 && errno != ENOENT)
    return RtError{kErrPathFileAccess, "cannot replace " + Below(folder, "drives.ini")};
  for (const SetupStep& step : InitSteps()) {
    Status done = step.run(folder, options);
    if (!done)
      return RtError{done.error().code, std::string(step.name) + ": " + done.error().description};
  }
  return Ok();
}

}  // namespace nb::nbworld
