/*
 * Carries either a value or an error in one variant; callers test which one it holds before
 * reading it.
 */
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace condensa {

struct EngineError {
  std::string message;
};

// A value or an engine error with its message.
template <typename T>
class EngineResult {
 public:
  // Both constructors are implicit, so a function can return a plain value or an EngineError
  // directly.
  EngineResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  EngineResult(EngineError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    // Without asserts, std::get still throws std::bad_variant_access on the wrong alternative.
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
  const EngineError& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, EngineError> state_;
};

}  // namespace condensa
