// Global call-window-procedure hooks: installing one names its module and procedure to the
// desktop; the hooks of other processes are loaded here (once per module, only from safe files)
// and called, newest first, for every message sent to a window of this process.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/internal.h"

namespace nb::win32::detail {
namespace {

struct ChainFrame {
  std::shared_ptr<const std::vector<HookEntry>> chain;
  std::size_t index = 0;
};

// The hook calls under way (a hook may send messages, which call the chain again).
thread_local std::vector<ChainFrame> chain_frames;

void Complain(const desktop::HookAddedEvent& event, const std::string& why) {
  std::fprintf(stderr, "win32: hook %u (%s!%s) skipped in this process: %s\n", event.hook_id,
               event.module_path.c_str(), event.procedure.c_str(), why.c_str());
}

// Opens the module when it is a file we may run code from: an absolute path to a regular file
// owned by this user or root and not writable by group or others. The checks are made on the
// opened file itself, so the file cannot be swapped between check and load.
void* LoadSafeModule(const desktop::HookAddedEvent& event) {
  const std::string& path = event.module_path;
  ProcessState& state = State();
  if (auto loaded = state.loaded_modules.find(path); loaded != state.loaded_modules.end())
    return loaded->second;
  if (path.empty() || path.front() != '/') {
    Complain(event, "not an absolute path");
    return nullptr;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Complain(event, "cannot open the module");
    return nullptr;
  }
  struct stat info {};
  std::string problem;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    problem = "not a regular file";
  else if (info.st_uid != getuid() && info.st_uid != 0)
    problem = "owned by another user";
  else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    problem = "writable by others";
  void* handle = nullptr;
  if (problem.empty()) {
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    handle = dlopen(by_descriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      problem = error != nullptr ? error : "does not load";
    }
  }
  if (handle == nullptr) {
    close(fd);
    Complain(event, problem);
    return nullptr;
  }
  // The descriptor stays open with the module: the loader knows the module by the name
  // /proc/self/fd/N, and a later module opened under the same number would be taken for it.

  state.loaded_modules[path] = handle;
  return handle;
}

void AddToChain(const HookEntry& entry) {
  ProcessState& state = State();
  auto chain = std::make_shared<std::vector<HookEntry>>(*state.hooks);
  // Newest first: hook ids grow.
  auto at = chain->begin();
  while (at != chain->end() && at->id > entry.id)
    ++at;
  chain->insert(at, entry);
  state.hooks = std::move(chain);
}

LRESULT CallAt(const std::shared_ptr<const std::vector<HookEntry>>& chain, std::size_t index,
               int code, WPARAM wParam, LPARAM lParam) {
  if (index >= chain->size())
    return 0;
  chain_frames.push_back(ChainFrame{chain, index});
  const LRESULT result = (*chain)[index].proc(code, wParam, lParam);
  chain_frames.pop_back();
  return result;
}

}  // namespace

void OnHookAdded(const desktop::HookAddedEvent& event) {
  ProcessState& state = State();
  for (const HookEntry& entry : *state.hooks) {
    if (entry.id == event.hook_id)
      return;
  }
  if (event.hook_type != WH_CALLWNDPROC) {
    state.skipped_hooks.insert(event.hook_id);
    return;
  }
  void* module = LoadSafeModule(event);
  if (module == nullptr) {
    state.skipped_hooks.insert(event.hook_id);
    return;
  }
  void* symbol = dlsym(module, event.procedure.c_str());
  if (symbol == nullptr) {
    Complain(event, "the module has no such procedure");
    state.skipped_hooks.insert(event.hook_id);
    return;
  }
  HookEntry entry;
  entry.id = event.hook_id;
  entry.proc = reinterpret_cast<HOOKPROC>(symbol);
  AddToChain(entry);
}

void OnHookRemoved(uint32_t hook_id) {
  ProcessState& state = State();
  state.skipped_hooks.erase(hook_id);
  auto chain = std::make_shared<std::vector<HookEntry>>(*state.hooks);
  chain->erase(std::remove_if(chain->begin(), chain->end(),
                              [hook_id](const HookEntry& entry) { return entry.id == hook_id; }),
               chain->end());
  state.hooks = std::move(chain);
}

void CallHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<const std::vector<HookEntry>> chain = State().hooks;
  if (chain->empty())
    return;
  CWPSTRUCT record{lParam, wParam, message, hwnd};
  CallAt(chain, 0, HC_ACTION, 1, reinterpret_cast<LPARAM>(&record));
}

}  // namespace nb::win32::detail

using namespace nb::win32::detail;
namespace desktop = nb::desktop;

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int hook_type, HOOKPROC proc, HINSTANCE module, DWORD thread_id) {
  if (hook_type != WH_CALLWNDPROC) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (proc == nullptr || thread_id != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (module == nullptr) {
    SetLastError(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  Dl_info where{};
  if (dladdr(reinterpret_cast<void*>(proc), &where) == 0 || where.dli_fname == nullptr ||
      where.dli_sname == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // no name other processes could find it by
    return nullptr;
  }
  char resolved[PATH_MAX];
  std::string module_path = where.dli_fname;
  if (realpath(where.dli_fname, resolved) != nullptr)
    module_path = resolved;
  desktop::AddHookRequest request{hook_type, module_path, where.dli_sname};
  std::optional<desktop::ValueReply> added = Ask(request);
  if (!added)
    return nullptr;
  HookEntry entry;
  entry.id = added->value;
  entry.proc = proc;
  entry.mine = true;
  AddToChain(entry);
  return reinterpret_cast<HHOOK>(static_cast<uintptr_t>(added->value));
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  if (!chain_frames.empty()) {
    // Inside a hook procedure: the next one in the chain being run, whatever handle was given.
    const ChainFrame frame = chain_frames.back();
    return CallAt(frame.chain, frame.index + 1, code, wParam, lParam);
  }
  std::shared_ptr<const std::vector<HookEntry>> chain = State().hooks;
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hook));
  for (std::size_t i = 0; i < chain->size(); ++i) {
    if ((*chain)[i].id == id)
      return CallAt(chain, i + 1, code, wParam, lParam);
  }
  return 0;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hook));
  const std::shared_ptr<const std::vector<HookEntry>> chain = State().hooks;
  const auto mine = std::find_if(chain->begin(), chain->end(), [id](const HookEntry& entry) {
    return entry.id == id && entry.mine;
  });
  if (id == 0 || mine == chain->end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  if (!Ask(desktop::RemoveHookRequest{id}))
    return FALSE;
  OnHookRemoved(id);
  return TRUE;
}

}  // extern "C"
