// Loading a library by name at the first call, with the run-time errors of a missing library
// or entry point.
#include "app/maker/lazy_library.h"

namespace nb::maker {

RtError DllLoadError() {
  return MakeRtError(kErrDllLoad);
}

RtError DllEntryNotFoundError() {
  return MakeRtError(kErrDllEntryNotFound);
}

LazyLibrary::~LazyLibrary() {
  Unload();
}

Result<EntryPoint> LazyLibrary::Entry(std::string_view entry_name) {
  const std::lock_guard lock(mutex_);
  if (module_ == nullptr) {
    module_ = LoadLibraryA(name_.c_str());
    if (module_ == nullptr)
      return DllLoadError();
  }
  const std::string entry_text(entry_name);
  FARPROC entry = GetProcAddress(module_, entry_text.c_str());
  if (entry == nullptr)
    return DllEntryNotFoundError();
  return EntryPoint{entry};
}

void LazyLibrary::Unload() {
  const std::lock_guard lock(mutex_);
  if (module_ != nullptr) {
    (void)FreeLibrary(module_);
    module_ = nullptr;
  }
}

}  // namespace nb::maker
