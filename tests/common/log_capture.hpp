/*
 * Turns log calls into plain strings for a test to compare, by installing a capture callback on
 * construction and clearing it on destruction.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/log.hpp"

namespace records_testing {

// Collects "level|target|message" lines while alive.
class LogCapture {
 public:
  LogCapture() {
    zarovadav2::support::log::set_capture([this](zarovadav2::support::log::Level level,
                                                 std::string_view target,
                                                 std::string_view message) {
      // Indexed by the level's number, so the order must match the enum's: value 3 gives "warn".
      static constexpr const char* kNames[] = {"trace", "debug", "info", "warn", "error", "off"};
      lines.push_back(std::string(kNames[static_cast<int>(level)]) + "|" + std::string(target) +
                      "|" + std::string(message));
    });
  }
  // The callback holds `this`, so it must be gone before `lines` is. It is cleared, not swapped
  // back for an earlier one, so captures must not be nested.
  ~LogCapture() { zarovadav2::support::log::set_capture(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines;
};

}  // namespace records_testing
