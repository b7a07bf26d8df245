/*
 * Wrapping puts the old message at the front of the causes and `with_cause` adds at the back, so
 * rendering runs from outermost to innermost.
 */
#include "support/error.hpp"

#include <cstring>
#include <system_error>

namespace zarovadav2::support {

Error Error::context(std::string message) const& {
  Error copy = *this;
  // The move selects the `&&` overload; a plain `copy` would call this one again without end.
  return std::move(copy).context(std::move(message));
}

Error Error::context(std::string message) && {
  causes_.insert(causes_.begin(), std::move(message_));
  message_ = std::move(message);
  return std::move(*this);
}

Error Error::with_cause(std::string cause) && {
  causes_.push_back(std::move(cause));
  return std::move(*this);
}

std::string Error::render() const {
  std::string out = message_;
  if (causes_.empty())
    return out;
  out += "\n\nCaused by:";
  if (causes_.size() == 1) {
    out += "\n    ";
    out += causes_.front();
    return out;
  }
  for (size_t i = 0; i < causes_.size(); ++i) {
    // Numbers start at 0, right-aligned to five columns: the first cause follows four spaces and
    // `0: `.
    out += fmt::format("\n{:>5}: {}", i, causes_[i]);
  }
  return out;
}

std::string system_error_text(int errno_value) {
  return std::generic_category().message(errno_value);
}

}  // namespace zarovadav2::support
