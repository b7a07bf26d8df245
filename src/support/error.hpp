#pragma once

// The error value (a message and its chain of causes), `Result` that holds a value or an error,
// and the system's text of an errno value.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace zarovadav2::support {

// An error value: a human-readable message and the chain of causes below it, outermost first.
// Context is added on the way up with `context`, which pushes the old message down the chain.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::vector<std::string> causes)
      : message_(std::move(message)), causes_(std::move(causes)) {}

  template <typename... Args>
  static Error format(fmt::format_string<Args...> text, Args&&... args) {
    return Error(fmt::format(text, std::forward<Args>(args)...));
  }

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }

  // Wraps this error under a new message; the old message becomes the first cause.
  Error context(std::string message) const&;
  Error context(std::string message) &&;

  // Adds a cause below the existing ones (a system error text, say).
  Error with_cause(std::string cause) &&;

  // The innermost cause, the one no context wraps (a system text such as "No such file or
  // directory"); the message itself when there is no cause.
  const std::string& root_cause() const { return causes_.empty() ? message_ : causes_.back(); }

  // The rendering printed after "Error: " by the program entry.
  std::string render() const;

  bool operator==(const Error&) const = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

// Success value or error. `Result<void>` carries only the error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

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
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // Adds context to the error, passes a value through.
  Result context(std::string message) && {
    if (ok())
      return std::move(*this);
    return std::move(*this).error().context(std::move(message));
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const& {
    assert(!ok());
    return *error_;
  }
  Error&& error() && {
    assert(!ok());
    return std::move(*error_);
  }

  Result context(std::string message) && {
    if (ok())
      return {};
    return std::move(*error_).context(std::move(message));
  }

 private:
  std::optional<Error> error_;
};

// The text of an errno value as the system words it ("No such file or directory").
std::string system_error_text(int errno_value);

}  // namespace zarovadav2::support
