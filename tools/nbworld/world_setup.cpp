// The steps of a fresh world.
#include "tools/nbworld/world_setup.h"

#include "tools/nbworld/host_files.h"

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

Status MakeWorldFolders(const std::string& world) {
  for (const char* folder : {"drive_c", "drive_c/windows", "drive_c/windows/system32", "spool"}) {
    Status made = MakeFolders(Below(world, folder), 0777);
    if (!made)
      return made;
  }
  // The desktop's socket lives here: only the world's owner may reach it.
  return MakeFolders(Below(world, "desktop"), 0700, true);
}

Status WriteWinIni(const std::string& world) {
  return WriteFileAtomically(Below(world, "drive_c/windows/win.ini"), "", IfExists::kKeep);
}

Status WriteDrivesIni(const std::string& world) {
  return WriteFileAtomically(Below(world, "drives.ini"), kDrivesIni, IfExists::kReplace);
}

}  // namespace

const std::vector<SetupStep>& InitSteps() {
  static const std::vector<SetupStep> steps = {
      {"folders", MakeWorldFolders},
      {"win.ini", WriteWinIni},
      {"drives.ini", WriteDrivesIni},  // last: a world is finished once it has one
  };
  return steps;
}

Status InitWorld(const std::string& folder, bool force) {
  if (Exists(folder) && !IsFolder(folder)) {
    return RtError{kErrPathFileAccess, folder + " is not a folder"};
  }
  if (!force && Exists(Below(folder, "drives.ini"))) {
    return RtError{kErrFileExists,
                   folder + " already holds a world (drives.ini); use --force to set it up again"};
  }
  Status made = MakeFolders(folder, 0777);
  if (!made)
    return made;
  for (const SetupStep& step : InitSteps()) {
    Status done = step.run(folder);
    if (!done)
      return RtError{done.error().code, std::string(step.name) + ": " + done.error().description};
  }
  return Ok();
}

}  // namespace nb::nbworld
