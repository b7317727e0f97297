// The library loader: Windows-style library names ("wsock32.dll") to host shared libraries on a
// search path, with a registry of the handles it returned so that a stray handle is refused
// instead of used.
#include "platform/loader/loader.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ansi.h"

namespace {

std::mutex g_mutex;
// dlopen handle -> loads not yet freed. Never destroyed (libraries are freed at process exit
// too), and not on the heap: a library holding this loader can itself be unloaded.
std::map<void*, int>& Loaded() {
  alignas(std::map<void*, int>) static unsigned char storage[sizeof(std::map<void*, int>)];
  static auto* loaded = new (storage) std::map<void*, int>;
  return *loaded;
}

// "wsock32.dll" -> "libwsock32.so"; nullopt for names that are not bare library names.
std::optional<std::string> HostFileName(std::string_view name) {
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos)
    return std::nullopt;
  std::string lower = nb::AsciiLower(name);
  size_t dot = lower.rfind('.');
  if (dot != std::string::npos) {
    if (lower.substr(dot) != ".dll")
      return std::nullopt;
    lower.resize(dot);
  }
  if (lower.empty() || lower.find('.') != std::string::npos)
    return std::nullopt;
  return "lib" + lower + ".so";
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  if (const char* list = std::getenv("NB_LIBRARY_PATH")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string_view folder = rest.substr(0, colon);
      if (!folder.empty())
        folders.emplace_back(folder);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &self) != 0 && self.dli_fname != nullptr &&
      self.dli_fname[0] == '/')
    folders.push_back(FolderOf(self.dli_fname));
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    program[length] = '\0';
    folders.push_back(FolderOf(FolderOf(program)) + "/lib");
  }
  return folders;
}

bool TrustedFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (info.st_uid != getuid() && info.st_uid != 0)
    return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsLoadedHandle(void* handle) {
  return Loaded().count(handle) != 0;
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  if (name == nullptr)
    return nullptr;
  std::optional<std::string> file = HostFileName(name);
  if (!file)
    return nullptr;
  for (const std::string& folder : SearchFolders()) {
    std::string path = folder + "/" + *file;
    if (access(path.c_str(), F_OK) != 0)
      continue;
    if (!TrustedFile(path))
      return nullptr;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    ++Loaded()[handle];
    return reinterpret_cast<HMODULE>(handle);
  }
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  void* handle = reinterpret_cast<void*>(module);
  // Values below 0x10000 are ordinals on the old platform.
  if (name == nullptr || reinterpret_cast<uintptr_t>(name) < 0x10000)
    return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!IsLoadedHandle(handle))
    return nullptr;
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr)
    return nullptr;
  // dlsym also searches the libraries the module uses; the old platform looked in the module.
  link_map* module_map = nullptr;
  link_map* symbol_map = nullptr;
  Dl_info info{};
  if (dlinfo(handle, RTLD_DI_LINKMAP, &module_map) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void**>(&symbol_map), RTLD_DL_LINKMAP) == 0 ||
      module_map != symbol_map)
    return nullptr;
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  void* handle = reinterpret_cast<void*>(module);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto entry = Loaded().find(handle);
    if (entry == Loaded().end())
      return FALSE;
    if (--entry->second == 0)
      Loaded().erase(entry);
  }
  return dlclose(handle) == 0 ? TRUE : FALSE;
}
}
