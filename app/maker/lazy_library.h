// A library the program reaches only by name at run time: loaded through the platform's loader
// at the first call that needs it, its entry points found by name. A library that cannot be
// loaded, or an entry point it does not define, is a run-time error (48, 453), never a crash.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/loader/loader.h"

namespace nb::maker {

// Run-time errors of a call into a library loaded by name: kErrDllLoad (48) and
// kErrDllEntryNotFound (453), with their standard texts.
RtError DllLoadError();
RtError DllEntryNotFoundError();

// An entry point found in a library.
struct EntryPoint {
  FARPROC address = nullptr;
  // The entry point as its real signature.
  template <typename Fn>
  Fn As() const {
    return nb::EntryPointAs<Fn>(address);
  }
};

class LazyLibrary {
 public:
  // name is the library's old name ("wyclient.dll").
  explicit LazyLibrary(std::string name) : name_(std::move(name)) {}
  ~LazyLibrary();
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The entry point, loading the library first when it is not loaded yet. A failed load is not
  // remembered: the next call tries again (the library may have been installed meanwhile).
  Result<EntryPoint> Entry(std::string_view entry_name);

  // Lets go of the library; the next call loads it again.
  void Unload();

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::mutex mutex_;
  HMODULE module_ = nullptr;
};

}  // namespace nb::maker
