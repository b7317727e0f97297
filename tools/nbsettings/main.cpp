// nbsettings: prints the settings record exactly as the program's start-up would load it from
// the world in NB_WORLD (current directory: this process's), one "Name = value" line per field
// in record order. It loads read-only: unlike the program, it leaves a read Original=1 in the
// settings file, so that the world is not changed by looking at it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/config/settings.h"

namespace {

constexpr const char* kUsage =
    "usage: nbsettings [--help]\n"
    "Prints the settings record that the converter would load from the world in NB_WORLD,\n"
    "with this process's current directory, one \"Name = value\" line per field in record\n"
    "order (flags as -1/0). Reads only: a settings file holding Original=1 is left as it is\n"
    "(the converter itself deletes that key when it reads it). Message boxes that loading\n"
    "raises are written to standard error.\n"
    "Exit status: 0 printed, 1 NB_WORLD unset, 2 usage, 3 output not written.\n";

void PrintLine(std::string_view name, std::string_view value) {
  std::printf("%.*s = %.*s\n", static_cast<int>(name.size()), name.data(),
              static_cast<int>(value.size()), value.data());
}

void PrintNumber(std::string_view name, long value) {
  PrintLine(name, std::to_string(value));
}

void PrintRecord(const nb::config::SettingsRecord& s) {
  for (std::size_t slot = 0; slot < s.Locations.size(); ++slot) {
    PrintLine("Locations[" + std::to_string(slot) + "]", s.Locations[slot]);
  }
  for (std::size_t slot = 0; slot < s.LocTypes.size(); ++slot) {
    PrintNumber("LocTypes[" + std::to_string(slot) + "]", s.LocTypes[slot]);
  }
  PrintNumber("BatchFiles", s.BatchFiles);
  PrintNumber("OneFileRun", s.OneFileRun);
  PrintNumber("PostScript", s.PostScript);
  PrintNumber("AutoMode", s.AutoMode);
  PrintNumber("ExtractText", s.ExtractText);
  PrintNumber("Period", s.Period);
  PrintLine("Authorization", s.Authorization);
  PrintLine("DocumentPassword", s.DocumentPassword);
  PrintNumber("PSConverterPresent", s.PSConverterPresent);
  PrintNumber("HttpSupported", s.HttpSupported);
  PrintNumber("PSFilesSupported", s.PSFilesSupported);
  PrintNumber("PassedCount", s.PassedCount);
  PrintNumber("FailedCount", s.FailedCount);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* world = std::getenv("NB_WORLD");
  if (world == nullptr || *world == '\0') {
    std::fputs("nbsettings: NB_WORLD is not set; set it to the world folder to read\n", stderr);
    return 1;
  }
  nb::config::SettingsRecord settings;
  nb::config::LoadSettings(settings, nb::config::LoadMode::kReadOnly);
  PrintRecord(settings);
  return std::fflush(stdout) == 0 ? 0 : 3;  // 3: the output could not be written
}
