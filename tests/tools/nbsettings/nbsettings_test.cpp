// nbsettings prints the record as the program loads it: run against hand-written worlds
// (settings files, driver files with real version resources, the converter) and compared line
// for line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/config/support/run_process.h"
#include "tests/app/config/support/version_fixture.h"
#include "tests/support/scratch_world.h"

namespace nb {
namespace {

using testing::BinPath;
using testing::ProcessResult;
using testing::RunProcess;
using testing::ScratchWorld;
using testing::VersionFilePlan;
using testing::WriteVersionFile;

// Runs the nbsettings program in scratch worlds and compares its complete output with a generated
// text. ExpectedOutput starts from the fields of a world without settings, applies a test's
// changes and prints them in kFieldOrder, so a case states just its differences. The fixture
// writes the settings file, the driver and the converter's surroundings into world_, then Run
// starts the program there. The world lasts for a whole test, so cases in a table build on what
// earlier ones left behind.
constexpr const char* kIniPath = "drive_c/windows/nbostrel.ini";
// The output order. Fields is a std::map, which sorts by name and so cannot supply it. A field has
// to be entered here as well as in the defaults below: one missing here is never expected, one
// missing there is expected as empty.
constexpr const char* kFieldOrder[] = {
    "Locations[0]",       "Locations[1]",  "Locations[2]",     "Locations[3]",  "Locations[4]",
    "Locations[5]",       "LocTypes[0]",   "LocTypes[1]",      "LocTypes[2]",   "LocTypes[3]",
    "LocTypes[4]",        "LocTypes[5]",   "BatchFiles",       "OneFileRun",    "PostScript",
    "AutoMode",           "ExtractText",   "Period",           "Authorization", "DocumentPassword",
    "PSConverterPresent", "HttpSupported", "PSFilesSupported", "PassedCount",   "FailedCount",
};

using Fields = std::map<std::string, std::string>;

// The lines nbsettings prints for a world without settings, current directory c:\conv, with
// some fields changed.
std::string ExpectedOutput(const Fields& changes) {
  // Flags appear as -1 for true and 0 for false. Several locations depend on others: [3] and [4]
  // are [1] with \pass and \fail added, and [5] equals [1]. A case that changes [1] therefore
  // usually has to change these too.
  Fields fields = {
      {"Locations[0]", "c:\\conv"},
      {"Locations[1]", "c:\\conv"},
      {"Locations[2]", ""},
      {"Locations[3]", "c:\\conv\\pass"},
      {"Locations[4]", "c:\\conv\\fail"},
      {"Locations[5]", "c:\\conv"},
      {"LocTypes[0]", "0"},
      {"LocTypes[1]", "0"},
      {"LocTypes[2]", "0"},
      {"LocTypes[3]", "1"},
      {"LocTypes[4]", "1"},
      {"LocTypes[5]", "0"},
      {"BatchFiles", "-1"},
      {"OneFileRun", "0"},
      {"PostScript", "0"},
      {"AutoMode", "-1"},
      {"ExtractText", "0"},
      {"Period", "15"},
      {"Authorization", ""},
      {"DocumentPassword", ""},
      {"PSConverterPresent", "0"},
      {"HttpSupported", "0"},
      {"PSFilesSupported", "0"},
      {"PassedCount", "0"},
      {"FailedCount", "0"},
  };
  for (const auto& [name, value] : changes) {
    // Catches a misspelt name, which would otherwise enter the map and never be printed, so the
    // change would be lost without notice.
    EXPECT_TRUE(fields.count(name)) << "no field " << name;
    fields[name] = value;
  }
  std::string out;
  for (const char* name : kFieldOrder)
    out += std::string(name) + " = " + fields[name] + "\n";
  return out;
}

class NbSettingsTest : public ::testing::Test {
 protected:
  // Gives the location cases a folder that exists, c:\conv\in, next to ones that do not.
  void SetUp() override { world_.MakeDir("drive_c/conv/in"); }

  // Puts the program's path ahead of the arguments and starts it in the host folder of c:\conv.
  // The default locations are taken from the current directory, so the expected text depends on
  // that folder.
  ProcessResult Run(std::vector<std::string> args = {}) {
    args.insert(args.begin(), BinPath("nbsettings"));
    ProcessResult run = RunProcess(args, {{"NB_WORLD", world_.root()}}, world_.Host("drive_c/conv"),
                                   std::chrono::seconds(20));
    EXPECT_TRUE(run.started) << run.error;
    EXPECT_FALSE(run.timed_out);
    return run;
  }
  void WriteSettings(const std::string& body) { world_.WriteFile(kIniPath, "[Settings]\n" + body); }
  void InstallDriver(const std::string& version) {
    VersionFilePlan plan;
    plan.file_version = version;
    plan.company = "Nimbrel";
    // WriteVersionFile reports success as an empty string, so a failure shows its text in the
    // message.
    ASSERT_EQ(WriteVersionFile(world_.SystemDirHost() + "/nbmaker.drv", plan), "");
  }
  // The converter file is always written to c:\maker. What changes is ViewerDir, which points
  // either there or to c:\viewer, a folder that exists but has no converter. Both states can thus
  // be set up again and again in one world without deleting anything.
  void InstallConverter(bool with_converter) {
    world_.WriteFile("drive_c/maker/nbpscvrt.exe", "MZ");
    world_.MakeDir("drive_c/viewer");
    world_.WriteFile("drive_c/windows/nbmaker.ini",
                     std::string("[Settings]\nViewerDir=") +
                         (with_converter ? "C:\\Maker" : "c:\\viewer") + "\n");
  }

  ScratchWorld world_{{.current_folder = "drive_c/conv"}};
};

TEST_F(NbSettingsTest, SettingsFilesAsLoaded) {
  const struct {
    const char* name;
    const char* body;  // nullptr: no settings file
    Fields changes;
  } cases[] = {
      {"no settings file", nullptr, {}},
      {"empty section", "", {}},
      {"DefaultDirs=1", "DefaultDirs=1\n", {}},
      {"DefaultDirs=5",
       "DefaultDirs=5\n",
       {{"LocTypes[0]", "5"}, {"LocTypes[3]", "0"}, {"LocTypes[4]", "0"}}},
      {"Original=1",
       "DefaultDirs=5\nOriginal=1\n",
       {{"LocTypes[0]", "5"}, {"LocTypes[3]", "2"}, {"LocTypes[4]", "0"}}},
      {"Mode=2", "Mode=2\n", {{"AutoMode", "0"}}},
      {"flags and period",
       "BatchFiles=0\nPostScript=1\nExtractText=1\nPeriod=3600\n",
       {{"BatchFiles", "0"}, {"PostScript", "-1"}, {"ExtractText", "-1"}, {"Period", "3600"}}},
      {"period out of range", "Period=-3\n", {}},
      {"mixed-case and missing locations",
       "InputDir=C:\\Conv\\IN\nOutputDir=C:\\Missing\\Out\nWorkDir=C:\\Work\nFailDir=C:\\FAIL\n",
       // A missing Output directory is kept as stored (and PassDir and ViewerDir follow it).
       {{"Locations[0]", "c:\\conv\\in"},
        {"Locations[1]", "c:\\missing\\out"},
        {"Locations[2]", "c:\\work"},
        {"Locations[3]", "c:\\missing\\out\\pass"},
        {"Locations[4]", "c:\\fail"},
        {"Locations[5]", "c:\\missing\\out"}}},
      {"http output",
       "OutputDir=HTTP://Host/Out/\n",
       {{"Locations[1]", "http://host/out/"},
        {"Locations[3]", "http://host/out/\\pass"},
        {"Locations[4]", "http://host/out/\\fail"},
        {"Locations[5]", "http://host/out/"}}},
      {"empty PassDir",
       "OutputDir=c:\\conv\\in\nPassDir=\n",
       {{"Locations[1]", "c:\\conv\\in"},
        {"Locations[3]", "c:\\conv\\in\\pass"},
        {"Locations[4]", "c:\\conv\\in\\fail"},
        {"Locations[5]", "c:\\conv\\in"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body != nullptr)
      WriteSettings(c.body);
    // The placeholder for a missing file lets the comparison below also notice a run that creates
    // one.
    const std::string before = world_.ReadFile(kIniPath).value_or("<none>");
    const ProcessResult run = Run();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, ExpectedOutput(c.changes));
    EXPECT_EQ(run.err, "");
    // Looking at a world never changes it (Original=1 stays in the file).
    EXPECT_EQ(world_.ReadFile(kIniPath).value_or("<none>"), before);
  }
}

TEST_F(NbSettingsTest, MakerCapabilitiesFromTheDriverVersion) {
  // The rows sit on both sides of each limit: 2.0.47 and 2.0.48 for http, 2.0.50 and 2.0.51 for
  // PostScript files. The capabilities do not simply grow with the version, since 3.0.10 has none
  // of them and 3.1.0 has both. Every version is installed over the one before, which is why the
  // row without a driver has to lead.
  const struct {
    const char* version;  // nullptr: no driver file
    const char* http;
    const char* ps_files;
    bool converter_counts;  // PSConverterPresent follows the converter file
  } cases[] = {
      {nullptr, "0", "0", false},  // first: no driver file yet
      {"1.5.99", "0", "0", false}, {"2.0.47", "0", "0", false},  {"2.0.48", "-1", "0", true},
      {"2.0.50", "-1", "0", true}, {"2.0.51", "-1", "-1", true}, {"2.1.0", "-1", "-1", true},
      {"3.0.10", "0", "0", false}, {"3.1.0", "-1", "-1", true},
  };
  for (const auto& c : cases) {
    for (const bool with_converter : {false, true}) {
      SCOPED_TRACE(std::string(c.version != nullptr ? c.version : "no driver") +
                   (with_converter ? ", converter" : ", no converter"));
      if (c.version != nullptr)
        InstallDriver(c.version);
      InstallConverter(with_converter);
      // Both conditions are needed: with driver 2.0.47 the field stays 0 even when the converter
      // is in place.
      const char* present = (c.converter_counts && with_converter) ? "-1" : "0";
      const ProcessResult run = Run();
      EXPECT_EQ(run.exit_code, 0) << run.err;
      // Locations[5] follows ViewerDir whatever the driver version is, and C:\Maker is printed in
      // lower case.
      EXPECT_EQ(run.out,
                ExpectedOutput({{"Locations[5]", with_converter ? "c:\\maker" : "c:\\viewer"},
                                {"PSConverterPresent", present},
                                {"HttpSupported", c.http},
                                {"PSFilesSupported", c.ps_files}}));
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST_F(NbSettingsTest, BoxesGoToStandardError) {
  InstallDriver("2.0.51");
  // The folder is never created. The run still succeeds and prints the stored path as
  // Locations[5]; only the error text goes to the other stream, so the record on standard output
  // stays readable line by line.
  world_.WriteFile("drive_c/windows/nbmaker.ini", "[Settings]\nViewerDir=c:\\gone\n");
  const ProcessResult run = Run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, ExpectedOutput({{"Locations[5]", "c:\\gone"},
                                     {"HttpSupported", "-1"},
                                     {"PSFilesSupported", "-1"}}));
  EXPECT_NE(run.err.find("Unexpected error: Path not found"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(code = 76)"), std::string::npos) << run.err;
}

TEST_F(NbSettingsTest, UsageAndMissingWorld) {
  // Help that was asked for goes to standard output with status 0. After an unknown option the
  // usage text goes to standard error with status 2, and standard output stays empty.
  const ProcessResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: nbsettings [--help]"), std::string::npos);

  const ProcessResult bad = Run({"--bogus"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("usage: nbsettings"), std::string::npos);

  for (const std::optional<std::string>& world :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    // Calls RunProcess directly because Run always passes the world's root as NB_WORLD.
    const ProcessResult unset = RunProcess({BinPath("nbsettings")}, {{"NB_WORLD", world}},
                                           world_.Host("drive_c/conv"), std::chrono::seconds(20));
    // A missing world gives 1, which keeps it apart from the 2 of bad usage.
    EXPECT_EQ(unset.exit_code, 1);
    EXPECT_EQ(unset.out, "");
    EXPECT_NE(unset.err.find("NB_WORLD is not set"), std::string::npos) << unset.err;
  }
}

}  // namespace
}  // namespace nb
