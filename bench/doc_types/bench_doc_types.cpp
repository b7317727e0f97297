// Measures LookUpDocType as the engine calls it once per application group: a scratch world
// with 50 registered classes and an nbostrel.ini of 30 type sections, the looked-up one with
// five dialog entries. Each round looks the type up with the profile files kept between calls
// and once more with nothing kept (as every call read the files before): kept_us and unkept_us
// are the mean times of one lookup, speedup = unkept_us / kept_us.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config/doc_types.h"
#include "platform/profile/profile_cache.h"
#include "platform/registry/store_file.h"

namespace {
namespace fs = std::filesystem;

// Builds a world under /tmp, names it in NB_WORLD, fills its registry store and nbostrel.ini with
// generated text, and then times lookups of one type. The world must exist before the import and
// the settings file are written. ClassName and Extension feed both texts and the lookup, so
// section [.e15], key .e15 and class bench15file belong together. Each iteration makes one lookup
// per mode and adds its time to that mode's own total.
constexpr int kClassCount = 50;
constexpr int kSectionCount = 30;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A world folder that lives as long as the benchmark program.
class ScratchWorld {
 public:
  // When mkdtemp fails, root_ stays empty: ok() is then false, NB_WORLD is untouched and the
  // destructor removes nothing.
  ScratchWorld() {
    char pattern[] = "/tmp/nbbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      return;
    }
    root_ = pattern;
    // This also makes the windows folder, which WindowsDir's users need because WriteText creates
    // no folders and reports no failure.
    fs::create_directories(root_ / "drive_c/windows/system32");
    WriteText(root_ / "drives.ini", "[Drives]\nc=drive_c\nz=/\n");
    setenv("NB_WORLD", root_.c_str(), 1);
  }
  ~ScratchWorld() {
    std::error_code ec;
    if (!root_.empty()) {
      // The error_code overload reports failure through ec, so a file that can't be removed throws
      // nothing out of the destructor.
      fs::remove_all(root_, ec);
    }
  }
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;

  bool ok() const { return !root_.empty(); }
  fs::path WindowsDir() const { return root_ / "drive_c/windows"; }

 private:
  fs::path root_;
};

std::string ClassName(int i) {
  return std::string("bench").append(std::to_string(i)).append("file");
}
std::string Extension(int i) {
  return std::string("e").append(std::to_string(i));
}

std::string RegistryText() {
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < kClassCount; ++i) {
    const std::string cls = ClassName(i);
    text += "[HKEY_CLASSES_ROOT\\." + Extension(i) + "]\n@=\"" + cls + "\"\n";
    text += "[HKEY_CLASSES_ROOT\\" + cls + "]\n@=\"Bench Application " + std::to_string(i) + "\"\n";
    text += "[HKEY_CLASSES_ROOT\\" + cls + "\\shell\\print\\command]\n@=\"c:\\\\apps\\\\app" +
            std::to_string(i) + ".exe /p %1\"\n";
    // Even classes get two DDE keys more. The looked-up class 15 is odd, so it has a print command
    // only.
    if (i % 2 == 0) {
      text += "[HKEY_CLASSES_ROOT\\" + cls + "\\shell\\print\\ddeexec]\n@=\"[print(%1)]\"\n";
      text += "[HKEY_CLASSES_ROOT\\" + cls + "\\shell\\print\\ddeexec\\topic]\n@=\"System\"\n";
    }
  }
  return text;
}

std::string SettingsText() {
  std::string text = "[Settings]\nInputDir=c:\\conv\\in\nOutputDir=c:\\conv\\out\n\n";
  for (int i = 0; i < kSectionCount; ++i) {
    text += "[." + Extension(i) + "]\n";
    // Section 15 of 0 to 29 gets five entries and the other 29 get two, 63 in all. As 15 is
    // divisible by 3, it also gets a CommandLine.
    const int entries = (i == kSectionCount / 2) ? 5 : 2;
    for (int e = 0; e < entries; ++e) {
      text += "Dialog" + std::to_string(e) + "=\"Dialog " + std::to_string(e) + ", please\",%n" +
              (e == 0 ? ",Wait" : "") + "\n";
    }
    if (i % 3 == 0) {
      text += "CommandLine=c:\\apps\\other" + std::to_string(i) + ".exe /print %1\n";
    }
    text += "\n";
  }
  return text;
}

void BM_LookUpDocType(benchmark::State& state) {
  ScratchWorld world;
  if (!world.ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  WriteText(world.WindowsDir() / "nbostrel.ini", SettingsText());
  if (!nb::registry::ImportIntoStore(RegistryText()).ok()) {
    state.SkipWithError("registry import failed");
    return;
  }

  const int looked_up = kSectionCount / 2;
  const std::string extension = Extension(looked_up);
  const std::string app_class = ClassName(looked_up);
  nb::config::DocTypeRecord record;
  std::vector<nb::config::DialogEntry> dialogs;
  std::chrono::nanoseconds kept{0};
  std::chrono::nanoseconds unkept{0};
  const auto timed_lookup = [&](bool keeping, std::chrono::nanoseconds& total) {
    // The mode is switched before the clock starts, so the totals hold lookup time alone.
    nb::profile::SetKeepingProfiles(keeping);
    const auto start = std::chrono::steady_clock::now();
    const bool has_dialogs = nb::config::LookUpDocType(extension, app_class, record, dialogs);
    total += std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(has_dialogs);
    benchmark::DoNotOptimize(dialogs.data());
  };
  for (auto _ : state) {
    timed_lookup(true, kept);
    timed_lookup(false, unkept);
  }
  nb::profile::SetKeepingProfiles(true);
  // dialogs holds the result of the last, unkept lookup. A lookup that missed the section would be
  // timed too, so the count is checked before the figures are believed.
  if (dialogs.size() != 5) {
    state.SkipWithError("the looked-up section did not give five entries");
  }
  const double kept_us = static_cast<double>(kept.count()) / 1000.0;
  const double unkept_us = static_cast<double>(unkept.count()) / 1000.0;
  // kAvgIterations divides the total by the iteration count: 3000 us over 1000 iterations shows as
  // 3.
  state.counters["kept_us"] = benchmark::Counter(kept_us, benchmark::Counter::kAvgIterations);
  state.counters["unkept_us"] = benchmark::Counter(unkept_us, benchmark::Counter::kAvgIterations);
  state.counters["speedup"] = kept_us > 0 ? unkept_us / kept_us : 0;
}
BENCHMARK(BM_LookUpDocType)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
