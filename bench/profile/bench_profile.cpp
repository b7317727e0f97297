// Measures the profile calls as the program uses them, on files in a scratch world: one key from
// a 200-line file (against a plain read and scan of the same file), the key names of a 50-key
// section (buffer grown by 200 as the program does), reads from files of 1k to 100k lines (to show
// the cost grows linearly), and one write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/profile.h"

namespace {
namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A world folder that lives as long as the benchmark program.
class ScratchWorld {
 public:
  ScratchWorld() {
    char pattern[] = "/tmp/nbbench-profile-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return;
    root_ = pattern;
    fs::create_directories(root_ / "drive_c/windows");
    WriteText(root_ / "drives.ini", "[Drives]\nc=drive_c\n");
    setenv("NB_WORLD", root_.c_str(), 1);
  }
  ~ScratchWorld() {
    std::error_code ec;
    if (!root_.empty())
      fs::remove_all(root_, ec);
  }
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;

  bool ok() const { return !root_.empty(); }
  fs::path WindowsFile(const std::string& name) const { return root_ / "drive_c/windows" / name; }

 private:
  fs::path root_;
};

ScratchWorld& World() {
  static ScratchWorld world;
  return world;
}

// A profile of `lines` lines: sections of ten keys each, with a comment per section, CR LF.
std::string ProfileText(int lines) {
  std::string text;
  int written = 0;
  for (int section = 0; written < lines; ++section) {
    text += "[Section" + std::to_string(section) + "]\r\n";
    text += "; keys of section " + std::to_string(section) + "\r\n";
    written += 2;
    for (int key = 0; key < 10 && written < lines; ++key, ++written) {
      text +=
          "Key" + std::to_string(key) + " = c:\\some\\folder\\value" + std::to_string(key) + "\r\n";
    }
  }
  return text;
}

// The last section of ProfileText(lines) that holds a Key5.
std::string LastFullSection(int lines) {
  return "Section" + std::to_string(lines / 12 - 1);
}

// The reference a profile read is held against: the whole file read with plain host calls and
// scanned line by line for the section and the key, nothing kept between calls.
std::string PlainReadAndScan(const std::string& host_path, std::string_view section,
                             std::string_view key) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return "";
  std::string text;
  char chunk[65536];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  close(fd);
  const auto trim = [](std::string_view t) {
    const std::size_t first = t.find_first_not_of(" \t");
    if (first == std::string_view::npos)
      return std::string_view();
    return t.substr(first, t.find_last_not_of(" \t") - first + 1);
  };
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
  };
  bool in_section = false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
      ++end;
    const std::string_view line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.front() == '[') {
      in_section = same(trim(line.substr(1, line.find(']') - 1)), section);
    } else if (in_section) {
      const std::size_t eq = line.find('=');
      if (eq != std::string_view::npos && same(trim(line.substr(0, eq)), key))
        return std::string(trim(line.substr(eq + 1)));
    }
  }
  return "";
}

// One key from a 200-line file, each round interleaved with the plain read-and-scan of the same
// file: profile_ns and plain_ns are the mean times of one call, ratio = profile_ns / plain_ns.
void BM_ReadOneKeyOf200Lines(benchmark::State& state) {
  if (!World().ok())
    return state.SkipWithError("no scratch world");
  const std::string host_path = World().WindowsFile("read200.ini");
  WriteText(host_path, ProfileText(200));
  const std::string section = LastFullSection(200);
  if (PlainReadAndScan(host_path, section, "Key5") != "c:\\some\\folder\\value5")
    return state.SkipWithError("the reference scan found no key");
  char buffer[255];
  std::chrono::nanoseconds profile{0};
  std::chrono::nanoseconds plain{0};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const uint32_t n =
        GetPrivateProfileStringA(section.c_str(), "Key5", "", buffer, sizeof buffer, "read200.ini");
    const auto t1 = std::chrono::steady_clock::now();
    const std::string reference = PlainReadAndScan(host_path, section, "Key5");
    const auto t2 = std::chrono::steady_clock::now();
    if (n == 0)
      return state.SkipWithError("key not found");
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(reference.data());
    profile += t1 - t0;
    plain += t2 - t1;
  }
  const double profile_ns = static_cast<double>(profile.count());
  const double plain_ns = static_cast<double>(plain.count());
  state.counters["profile_ns"] = benchmark::Counter(profile_ns, benchmark::Counter::kAvgIterations);
  state.counters["plain_ns"] = benchmark::Counter(plain_ns, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = plain_ns > 0 ? profile_ns / plain_ns : 0;
}
BENCHMARK(BM_ReadOneKeyOf200Lines);

void BM_ListKeysOf50KeySection(benchmark::State& state) {
  if (!World().ok())
    return state.SkipWithError("no scratch world");
  std::string text = "[Settings]\r\nPeriod=15\r\n[.doc]\r\n";
  for (int i = 0; i < 50; ++i) {
    text += "Dialog" + std::to_string(i) + "=\"Save As\",{ENTER},wait\r\n";
  }
  text += "[.xls]\r\nSkip=1\r\n";
  WriteText(World().WindowsFile("list50.ini"), text);
  std::vector<char> buffer;
  for (auto _ : state) {
    uint32_t size = 200;
    for (;;) {
      buffer.resize(size);
      const uint32_t n =
          GetPrivateProfileStringA(".doc", nullptr, "", buffer.data(), size, "list50.ini");
      if (n != size - 2)
        break;
      size += 200;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_ListKeysOf50KeySection);

void BM_ReadScaling(benchmark::State& state) {
  if (!World().ok())
    return state.SkipWithError("no scratch world");
  const int lines = static_cast<int>(state.range(0));
  const std::string name = "scale" + std::to_string(lines) + ".ini";
  const std::string text = ProfileText(lines);
  WriteText(World().WindowsFile(name), text);
  const std::string section = LastFullSection(lines);
  char buffer[255];
  for (auto _ : state) {
    const uint32_t n =
        GetPrivateProfileStringA(section.c_str(), "Key5", "", buffer, sizeof buffer, name.c_str());
    if (n == 0)
      return state.SkipWithError("key not found");
    benchmark::DoNotOptimize(buffer);
  }
  state.SetComplexityN(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadScaling)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

void BM_WriteOneKeyOf200Lines(benchmark::State& state) {
  if (!World().ok())
    return state.SkipWithError("no scratch world");
  WriteText(World().WindowsFile("write200.ini"), ProfileText(200));
  const std::string section = LastFullSection(200);
  int round = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++round);
    if (WritePrivateProfileStringA(section.c_str(), "Key5", value.c_str(), "write200.ini") == 0) {
      return state.SkipWithError("write failed");
    }
  }
}
BENCHMARK(BM_WriteOneKeyOf200Lines);

}  // namespace

BENCHMARK_MAIN();
