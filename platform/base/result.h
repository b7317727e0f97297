// Result<T>: a value or a run-time error, returned by every platform operation that can fail.
// Callers must look at it ([[nodiscard]]); nothing in the platform throws across a component.
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "platform/base/rt_error.h"

namespace nb {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(RtError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const RtError& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }
  // The run-time error number, or 0 on success.
  int code() const { return ok() ? 0 : error().code; }

 private:
  std::variant<T, RtError> state_;
};

// Success or a run-time error, for operations without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(RtError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const RtError& error() const {
    assert(!ok());
    return *error_;
  }
  int code() const { return ok() ? 0 : error_->code; }

 private:
  std::optional<RtError> error_;
};

inline Status Ok() {
  return Status();
}

}  // namespace nb
