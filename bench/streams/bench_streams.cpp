// Measures the file streams: a sequential read of a 100 MB file in 4096-byte reads through a
// FileStream against plain read(2) of the same file in 4096-byte reads (compare the two
// bytes_per_second figures), and the open-file table's park-and-reopen cost: 50 streams read in
// turn (every read parks one handle and reopens another) against 10 streams read in turn (no
// parking).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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

void BM_FileStreamSequentialRead(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  FileStream stream;
  stream.SetName(R"(c:\big.bin)", 0);
  if (!stream.Open(nb::supportlib::kModeRead)) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    if (!stream.SetPos(0, nb::supportlib::kFromStart)) {
      state.SkipWithError("seek failed");
      break;
    }
    uint64_t total = 0;
    uint32_t got = 0;
    while (stream.Read(buffer.data(), kChunk, &got) && got > 0)
      total += got;
    benchmark::DoNotOptimize(total);
  }
  (void)stream.Close();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBigFileSize));
}
BENCHMARK(BM_FileStreamSequentialRead)->Unit(benchmark::kMillisecond);

void BM_PlainReadSequential(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  const int fd = open(World().Host("big.bin").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    uint64_t total = 0;
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), kChunk)) > 0)
      total += static_cast<uint64_t>(got);
    benchmark::DoNotOptimize(total);
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBigFileSize));
}
BENCHMARK(BM_PlainReadSequential)->Unit(benchmark::kMillisecond);

// state.range(0) streams on small files, one 4096-byte read from each in turn per iteration
// (rewinding at the end of a file). With more than 10 streams every read reopens a parked
// entry and parks another.
void BM_StreamsReadInTurn(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  const auto count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<FileStream>> streams;
  for (int index = 0; index < count; ++index) {
    streams.push_back(std::make_unique<FileStream>());
    const std::string name = "c:\\small" + std::to_string(index) + ".bin";
    streams.back()->SetName(name.c_str(), 0);
    if (!streams.back()->Open(nb::supportlib::kModeRead)) {
      state.SkipWithError("open failed");
      return;
    }
  }
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    for (auto& stream : streams) {
      uint32_t got = 0;
      if (!stream->Read(buffer.data(), kChunk, &got)) {
        state.SkipWithError("read failed");
        return;
      }
      if (got == 0)
        (void)stream->SetPos(0, nb::supportlib::kFromStart);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
  streams.clear();
}
BENCHMARK(BM_StreamsReadInTurn)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
