// Writes arbitrary bytes to a file in a scratch world and reads it through a file stream: the
// base-offset search must end, give an offset within the file (0 for anything damaged), and
// leave the stream usable: its position where it was, lengths and reads consistent with it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "supportlib/http/file_stream.h"
#include "supportlib/http/open_file_table.h"
#include "tools/nbnefix/ne_fixture.h"

namespace {

using nb::supportlib::FileStream;

void Require(bool condition) {
  if (!condition)
    std::abort();
}

std::string g_world;

void RemoveWorld() {
  std::error_code ignored;
  if (!g_world.empty())
    std::filesystem::remove_all(g_world, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/nb-fuzz-base-offset-XXXXXX";
  Require(mkdtemp(pattern) != nullptr);
  g_world = pattern;
  std::atexit(RemoveWorld);
  std::filesystem::create_directories(g_world + "/drive_c");
  Require(nb::nefix::WriteHostFile(g_world + "/drives.ini", "[Drives]\nc=drive_c\n").ok());
  Require(setenv("NB_WORLD", g_world.c_str(), 1) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Require(nb::nefix::WriteHostFile(g_world + "/drive_c/input.exe", bytes).ok());
  const auto file_size = static_cast<int32_t>(size);
  {
    FileStream stream;
    stream.SetName(R"(c:\input.exe)", 0);
    Require(stream.Open(nb::supportlib::kModeRead));
    char head[3] = {};
    uint32_t got = 0;
    Require(stream.Read(head, sizeof head, &got));
    const auto before = static_cast<int32_t>(got);

    const int32_t base = stream.BaseOffset();
    Require(base >= 0 && base <= file_size);
    Require(stream.GetPos() == before - base);
    Require(stream.GetEOF() == file_size - base);
    Require(stream.GetPos() == file_size - base);

    Require(stream.SetPos(0, nb::supportlib::kFromStart));
    Require(stream.GetPos() == 0);
    char buffer[64] = {};
    Require(stream.Read(buffer, sizeof buffer, &got));
    const std::size_t expected =
        std::min<std::size_t>(sizeof buffer, size - static_cast<std::size_t>(base));
    Require(got == expected);
    Require(bytes.substr(static_cast<std::size_t>(base), got) == std::string_view(buffer, got));
    Require(stream.Close());
  }
  Require(nb::supportlib::OpenFileTable::Instance().entries_in_use() == 0);
  return 0;
}
