// Measures the file streams, each comparison in one benchmark whose two sides take turns within
// every iteration (so that the machine's drift falls on both alike) and whose ratio it prints:
//   BM_SequentialReadFileStreamVsPlain: a 100 MB file read in 4096-byte reads through a
//     FileStream and with plain read(2); filestream_vs_plain is the FileStream's speed as a
//     fraction of read(2)'s (1.0: as fast).
//   BM_StreamsReadInTurnParkedVsOpen: one 4096-byte read from each of 50 streams in turn (every
//     read parks one handle and reopens another) and from 10 of them whose handles are open;
//     parked_vs_open is the cost of a read with parking over one without.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "supportlib/http/file_stream.h"
#include "tools/nbnefix/ne_fixture.h"

namespace {

namespace fs = std::filesystem;
using nb::supportlib::FileStream;

constexpr std::size_t kBigFileSize = 100u << 20;
constexpr uint32_t kChunk = 4096;

// A world folder with the files the benchmarks read; lives as long as the program.
class ScratchWorld {
 public:
  ScratchWorld() {
    char pattern[] = "/tmp/nbbench-streams-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return;
    root_ = pattern;
    fs::create_directories(root_ / "drive_c");
    ok_ = nb::nefix::WriteHostFile((root_ / "drives.ini").string(), "[Drives]\nc=drive_c\n").ok();
    std::string big(kBigFileSize, '\0');
    for (std::size_t index = 0; index < big.size(); ++index)
      big[index] = static_cast<char>(index * 131 % 251);
    ok_ = ok_ && nb::nefix::WriteHostFile(Host("big.bin"), big).ok();
    const std::string small(64 * 1024, 's');
    for (int index = 0; index < 50 && ok_; ++index)
      ok_ = nb::nefix::WriteHostFile(Host("small" + std::to_string(index) + ".bin"), small).ok();
    setenv("NB_WORLD", root_.c_str(), 1);
  }
  ~ScratchWorld() {
    std::error_code ignored;
    if (!root_.empty())
      fs::remove_all(root_, ignored);
  }
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;

  bool ok() const { return ok_; }
  std::string Host(const std::string& name) const { return (root_ / "drive_c" / name).string(); }

 private:
  fs::path root_;
  bool ok_ = false;
};

ScratchWorld& World() {
  static ScratchWorld world;
  return world;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

// Reads the whole of big.bin through an open FileStream; false when a read fails.
bool ReadThroughFileStream(FileStream& stream, std::vector<char>& buffer) {
  if (!stream.SetPos(0, nb::supportlib::kFromStart))
    return false;
  uint64_t total = 0;
  uint32_t got = 0;
  while (stream.Read(buffer.data(), kChunk, &got) && got > 0)
    total += got;
  benchmark::DoNotOptimize(total);
  return total == kBigFileSize;
}

bool ReadPlain(int fd, std::vector<char>& buffer) {
  lseek(fd, 0, SEEK_SET);
  uint64_t total = 0;
  ssize_t got = 0;
  while ((got = read(fd, buffer.data(), kChunk)) > 0)
    total += static_cast<uint64_t>(got);
  benchmark::DoNotOptimize(total);
  return total == kBigFileSize;
}

void BM_SequentialReadFileStreamVsPlain(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  FileStream stream;
  stream.SetName(R"(c:\big.bin)", 0);
  const int fd = open(World().Host("big.bin").c_str(), O_RDONLY | O_CLOEXEC);
  if (!stream.Open(nb::supportlib::kModeRead) || fd < 0) {
    state.SkipWithError("open failed");
    if (fd >= 0)
      close(fd);
    return;
  }
  std::vector<char> buffer(kChunk);
  Clock::duration through_stream{};
  Clock::duration plain{};
  bool stream_first = true;
  for (auto _ : state) {
    // Each side first every other iteration.
    for (int side = 0; side < 2; ++side) {
      const bool use_stream = (side == 0) == stream_first;
      const Clock::time_point start = Clock::now();
      const bool read_all =
          use_stream ? ReadThroughFileStream(stream, buffer) : ReadPlain(fd, buffer);
      (use_stream ? through_stream : plain) += Clock::now() - start;
      if (!read_all) {
        state.SkipWithError("read failed");
        break;
      }
    }
    stream_first = !stream_first;
  }
  (void)stream.Close();
  close(fd);
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(kBigFileSize);
  state.SetBytesProcessed(static_cast<int64_t>(2 * bytes));
  if (Seconds(through_stream) > 0 && Seconds(plain) > 0) {
    state.counters["filestream_MBps"] = bytes / Seconds(through_stream) / 1e6;
    state.counters["plain_MBps"] = bytes / Seconds(plain) / 1e6;
    state.counters["filestream_vs_plain"] = Seconds(plain) / Seconds(through_stream);
  }
}
BENCHMARK(BM_SequentialReadFileStreamVsPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// count streams on small files, opened; empty when one fails to open.
std::vector<std::unique_ptr<FileStream>> OpenSmallStreams(int first, int count) {
  std::vector<std::unique_ptr<FileStream>> streams;
  for (int index = first; index < first + count; ++index) {
    streams.push_back(std::make_unique<FileStream>());
    const std::string name = "c:\\small" + std::to_string(index) + ".bin";
    streams.back()->SetName(name.c_str(), 0);
    if (!streams.back()->Open(nb::supportlib::kModeRead))
      return {};
  }
  return streams;
}

// One 4096-byte read from each stream in turn (rewinding at the end of a file).
template <typename Streams>
bool ReadEachOnce(Streams& streams, std::vector<char>& buffer) {
  for (auto& stream : streams) {
    uint32_t got = 0;
    if (!stream->Read(buffer.data(), kChunk, &got))
      return false;
    if (got == 0)
      (void)stream->SetPos(0, nb::supportlib::kFromStart);
  }
  return true;
}

// Fifty streams are open; the table holds ten handles. Parked side: a read from each of the 50
// in turn, each reopening a parked entry and parking another. Open side: a read from each of the
// first 10, after an untimed round of the same that brings their handles back.
void BM_StreamsReadInTurnParkedVsOpen(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  constexpr int kStreams = 50;
  constexpr int kHeld = 10;
  std::vector<std::unique_ptr<FileStream>> all = OpenSmallStreams(0, kStreams);
  if (all.empty()) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<FileStream*> first_ten;
  for (int index = 0; index < kHeld; ++index)
    first_ten.push_back(all[static_cast<std::size_t>(index)].get());
  std::vector<char> buffer(kChunk);
  Clock::duration parked{};
  Clock::duration held{};
  bool parked_first = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool use_parked = (side == 0) == parked_first;
      bool read = use_parked || ReadEachOnce(first_ten, buffer);  // the untimed round
      const Clock::time_point start = Clock::now();
      read = read && (use_parked ? ReadEachOnce(all, buffer) : ReadEachOnce(first_ten, buffer));
      (use_parked ? parked : held) += Clock::now() - start;
      if (!read) {
        state.SkipWithError("read failed");
        break;
      }
    }
    parked_first = !parked_first;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * (kStreams + kHeld));
  if (Seconds(parked) > 0 && Seconds(held) > 0) {
    const double parked_read_us = Seconds(parked) * 1e6 / (iterations * kStreams);
    const double open_read_us = Seconds(held) * 1e6 / (iterations * kHeld);
    state.counters["parked_read_us"] = parked_read_us;
    state.counters["open_read_us"] = open_read_us;
    state.counters["parked_vs_open"] = parked_read_us / open_read_us;
  }
  all.clear();
}
BENCHMARK(BM_StreamsReadInTurnParkedVsOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
