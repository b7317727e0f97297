// The steps that make a fresh world: its folders, win.ini and, last, drives.ini (whose
// presence marks a finished world). Later installers (printers, registry classes, the
// Maker's files) add their steps to the list.
#pragma once

#include <string>
#include <vector>

#include "platform/base/result.h"

namespace nb::nbworld {

struct SetupStep {
  const char* name;  // shown when the step fails
  Status (*run)(const std::string& world);
};

// The steps of "nbworld init", in the order they run.
const std::vector<SetupStep>& InitSteps();

// Sets up a world in folder (created when missing). Without force a folder that already
// holds a world (has drives.ini) is refused with kErrFileExists; with force its drives.ini is
// removed first and written anew last.
Status InitWorld(const std::string& folder, bool force);

}  // namespace nb::nbworld
