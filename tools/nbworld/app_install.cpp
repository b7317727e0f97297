// The applications' classes and programs, the Maker's viewer folder and the default printer.
#include "tools/nbworld/app_install.h"

#include <filesystem>
#include <iterator>

#include "platform/print/file_printer.h"
#include "platform/profile/profile.h"
#include "platform/registry/reg_import.h"
#include "platform/registry/store_file.h"
#include "tools/nbworld/host_files.h"

namespace nb::nbworld {
namespace {

// Puts programs, registry classes and settings into a world. Program steps find their host file
// through ProgramBesideThisTool and link to it with LinkAtomically, so a repeated run points the
// links at the files beside the nbworld now running. Registry and profile steps only add:
// AddMissing, IsSet and WriteUnlessSet leave existing values alone. A step returns the first error
// it meets and does not undo what it did before, and running it again completes the rest.
constexpr const char* kMakerIniFile = "nbmaker.ini";

// Adds the keys of from missing below into, and the default values into has none of; true when
// anything changed.
bool AddMissing(const registry::Key& from, registry::Key& into) {
  bool changed = false;
  // An empty default value counts as missing, so a key the user emptied is filled again.
  if (into.value.empty() && !from.value.empty()) {
    into.value = from.value;
    changed = true;
  }
  for (const registry::Key& sub : from.subkeys) {
    // Looked up afresh for each subkey, because the push_back below may move the others. A missing
    // key is copied with all it holds; an existing one is descended into, so a changed command
    // stays while a missing sibling key is added.
    registry::Key* there = registry::FindSubkey(into, sub.name);
    if (there == nullptr) {
      into.subkeys.push_back(sub);
      changed = true;
    } else if (AddMissing(sub, *there)) {
      changed = true;
    }
  }
  return changed;
}

// Whether the profile key holds a value (an empty one counts as unset).
bool IsSet(const char* section, const char* key, const char* file) {
  // Only whether something was read matters, so a value cut to fit this small buffer still counts
  // as set. A null file means win.ini.
  char value[8] = {};
  const uint32_t got = file == nullptr
                           ? GetProfileStringA(section, key, "", value, sizeof value)
                           : GetPrivateProfileStringA(section, key, "", value, sizeof value, file);
  return got > 0;
}

// Unlike IsSet it needs a file name, because the error text is built from it.
Status WriteUnlessSet(const char* section, const char* key, const char* value, const char* file) {
  if (IsSet(section, key, file))
    return Ok();
  if (WritePrivateProfileStringA(section, key, value, file) == 0)
    return RtError{kErrPathFileAccess,
                   std::string("cannot write ") + file + " [" + section + "] " + key};
  return Ok();
}

// The support library in the library folder that belongs to nbworld's folder: "../lib" in the
// build tree, the installation's library folder (NB_BIN_TO_LIB) when installed.
Result<std::string> SupportLibraryBesideThisTool() {
  for (const char* relative : {"../lib", NB_BIN_TO_LIB}) {
    Result<std::string> library = ProgramBesideThisTool(std::string(relative) + "/libnbosapp.so");
    if (!library)
      return library.error();
    // Removes the "..", so the link names the library folder directly: /x/bin/../lib becomes
    // /x/lib.
    const std::string normal = std::filesystem::path(*library).lexically_normal().string();
    if (Exists(normal))
      return normal;
  }
  return RtError{kErrFileNotFound, "the support library libnbosapp.so is not beside nbworld"};
}

}  // namespace

Status InstallConverterProgram(const std::string& world, const InitOptions&) {
  const std::string folder = world + kConverterFolder;
  Status made = MakeFolders(folder, 0755, true);
  if (!made)
    return made;
  Result<std::string> program = ProgramBesideThisTool("nbpostrl");
  if (!program)
    return program.error();
  Result<std::string> help = ProgramBesideThisTool("nbostrel.hlp");
  if (!help)
    return help.error();
  Result<std::string> library = SupportLibraryBesideThisTool();
  if (!library)
    return library.error();
  // The order must match kConverterFiles, as the loop pairs the two arrays by index. A file added
  // there needs its target here.
  const std::string targets[] = {*program, *help, *library};
  for (std::size_t i = 0; i < std::size(kConverterFiles); ++i) {
    Status linked = LinkAtomically(targets[i], folder + "/" + kConverterFiles[i]);
    if (!linked)
      return linked;
  }
  return Ok();
}

Status InstallApplicationClasses(const std::string&, const InitOptions&) {
  // Each import starts from the classes gathered so far, and the merge into the store comes last.
  // A text that fails to import therefore leaves the store unchanged.
  registry::Key classes;
  for (const RegistryFile& file : ApplicationRegistryFiles()) {
    Result<registry::ImportOutcome> imported = registry::ImportRegText(file.text, classes);
    if (!imported)
      return RtError{imported.error().code,
                     std::string(file.name) + ": " + imported.error().description};
    classes = std::move(imported->root);
  }
  return registry::UpdateStore(
      [&](registry::Key& root) -> Result<bool> { return AddMissing(classes, root); });
}

// The system32 folder must exist already, since linking does not create it.
Status InstallApplicationPrograms(const std::string& world, const InitOptions&) {
  for (const char* name : kApplicationPrograms) {
    Result<std::string> program = ProgramBesideThisTool(name);
    if (!program)
      return program.error();
    Status linked = LinkAtomically(*program, world + "/drive_c/windows/system32/" + name + ".exe");
    if (!linked)
      return linked;
  }
  return Ok();
}

Status InstallMakerViewer(const std::string& world, const InitOptions&) {
  for (const char* folder : {"/drive_c/nimbrel/viewer", "/drive_c/nimbrel/output"}) {
    Status made = MakeFolders(world + folder, 0777);
    if (!made)
      return made;
  }
  Result<std::string> converter = ProgramBesideThisTool("nbpscvrt");
  if (!converter)
    return converter.error();
  Status linked =
      LinkAtomically(*converter, world + "/drive_c/nimbrel/viewer/" + kConverterProgram);
  if (!linked)
    return linked;
  // These are drive paths, while the folders above are host paths to the same places under
  // drive_c, so a change to one needs the other. An AutoMake of 0 counts as set and stays.
  for (const auto& [key, value] :
       {std::pair{"ViewerDir", kViewerDir}, std::pair{"OutputDir", kMakerOutputDir},
        std::pair{"AutoMake", "1"}}) {
    Status written = WriteUnlessSet("Settings", key, value, kMakerIniFile);
    if (!written)
      return written;
  }
  return Ok();
}

Status InstallDefaultPrinter(const std::string&, const InitOptions&) {
  if (IsSet("windows", "device", nullptr))
    return Ok();
  // The device entry of win.ini holds printer name, driver and port, separated by commas.
  const std::string device = std::string(print::kFilePrinterName) + "," +
                             print::kFilePrinterDriver + "," + print::kFilePrinterPort;
  if (WriteProfileStringA("windows", "device", device.c_str()) == 0)
    return RtError{kErrPathFileAccess, "cannot write win.ini [windows] device"};
  return Ok();
}

}  // namespace nb::nbworld
