// Version-resource fixture files through nbverres.
#include "tests/app/config/support/version_fixture.h"

#include <vector>

#include "tests/app/config/support/run_process.h"

namespace nb::testing {

// Turns a plan into arguments for the nbverres tool, runs it through RunProcess with an unchanged
// environment and the default time limit, and reduces the outcome to one text. The checks go from
// not started to timed out to exit code, since a later one has meaning just when the earlier ones
// passed.
std::string WriteVersionFile(const std::string& host_path, const VersionFilePlan& plan) {
  std::vector<std::string> argv = {BinPath("nbverres"), host_path,         "--version", "1.0.0.0",
                                   "--file-version",    plan.file_version, "--block",   plan.block};
  // A missing company needs its own switch, whereas the default translation is chosen by leaving
  // the argument out.
  if (plan.company) {
    argv.push_back("--company");
    argv.push_back(*plan.company);
  } else {
    argv.push_back("--no-company");
  }
  if (plan.translation) {
    argv.push_back("--translation");
    argv.push_back(*plan.translation);
  }
  if (plan.no_translation)
    argv.push_back("--no-translation");
  if (plan.empty_translation)
    argv.push_back("--empty-translation");
  const ProcessResult run = RunProcess(argv);
  if (!run.started)
    return run.error;
  if (run.timed_out)
    return "nbverres timed out";
  if (run.exit_code != 0)
    return "nbverres failed (" + std::to_string(run.exit_code) + "): " + run.err;
  return "";
}

}  // namespace nb::testing
