// The steps that make a fresh world: its folders, win.ini and, last, drives.ini (whose
// presence marks a finished world). Later installers (printers, registry classes, the
// Maker's files) add their steps to the list.
#pragma once

#include <string>
#include <vector>

#include "platform/base/result.h"

namespace nb::nbworld {

// Choices of "nbworld init" beyond the folder.
struct InitOptions {
  bool force = false;
  // The version text of the Maker's driver file nbmaker.drv; empty: 2.1 for a new file, and an
  // existing file is kept. Given, the file is written with it also over an existing one.
  std::string maker_driver_version;
};

struct SetupStep {
  const char* name;  // shown when the step fails
  Status (*run)(const std::string& world, const InitOptions& options);
};

// The steps of "nbworld init", in the order they run.
const std::vector<SetupStep>& InitSteps();

// Sets up a world in folder (created when missing). Without force a folder that already
// holds a world (has drives.ini) is refused with kErrFileExists; with force its drives.ini is
// removed first and written anew last.
Status InitWorld(const std::string& folder, const InitOptions& options);

}  // namespace nb::nbworld
