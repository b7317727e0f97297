// What the world set-up installs for the document applications and the Maker's converter: the
// applications' registry classes (their print verbs and DDE strings), their programs in the
// system directory, the Maker's viewer folder with nbpscvrt.exe, nbmaker.ini's folders and the
// world's default printer. Each step adds what is missing and keeps what is set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "tools/nbworld/world_setup.h"

namespace nb::nbworld {

// The applications' .reg texts (apps/registry), built into the tool.
struct RegistryFile {
  const char* name;
  const char* text;
};
const std::vector<RegistryFile>& ApplicationRegistryFiles();

// The Maker's folders as nbmaker.ini names them in a new world.
inline constexpr const char* kViewerDir = "c:\\nimbrel\\viewer";
inline constexpr const char* kMakerOutputDir = "c:\\nimbrel\\output";
inline constexpr const char* kConverterProgram = "nbpscvrt.exe";

// The applications' programs installed in the system directory (as "<name>.exe").
inline constexpr const char* kApplicationPrograms[] = {"nbtextapp", "nbwordapp", "nbquill",
                                                       "nbqxd"};

// The converter's folder c:\nbpostrl and what it holds: the program, its help file and its
// support library, each a link to the file of this build or installation.
inline constexpr const char* kConverterFolder = "/drive_c/nbpostrl";
inline constexpr const char* kConverterFiles[] = {"nbpostrl.exe", "nbostrel.hlp", "libnbosapp.so"};

// Imports the classes: keys that are missing are added, and a default value is set only where
// the world has none, so that an upgrade keeps a command the user changed.
Status InstallApplicationClasses(const std::string& world, const InitOptions& options);
// Links <system32>/<name>.exe to the program beside nbworld, for each application.
Status InstallApplicationPrograms(const std::string& world, const InitOptions& options);
// The viewer and output folders, nbpscvrt.exe in the viewer folder, and nbmaker.ini [Settings]
// ViewerDir, OutputDir and AutoMake=1 where they are not set.
Status InstallMakerViewer(const std::string& world, const InitOptions& options);
// c:\nbpostrl (mode 0755) with nbpostrl.exe and nbostrel.hlp linked to those beside nbworld
// and libnbosapp.so to the support library in the library folder beside nbworld's (the build's
// lib, or the installation's library folder).
Status InstallConverterProgram(const std::string& world, const InitOptions& options);
// win.ini [windows] device = the file printer, unless a default printer is set.
Status InstallDefaultPrinter(const std::string& world, const InitOptions& options);

}  // namespace nb::nbworld
