#pragma once

// The logging: levels, the SPDLOG_LEVEL filter, the process-wide logger writing to standard
// output, the line format, and `Logger`, the one form every target logs through.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace zarovadav2::support::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// One directive of the filter variable: `target=level`, or a bare level (empty target).
struct Directive {
  std::string target;
  Level level = Level::Info;
};

// Directives matched against a target by `::`-separated prefix; the longest matching target wins.
// A filter without directives lets nothing through.
struct Filter {
  std::vector<Directive> directives;
  Level threshold(std::string_view target) const;  // Off when nothing matches
  bool enabled(Level level, std::string_view target) const;
};

// Parses a filter text (comma-separated directives); nullopt when any directive is malformed.
std::optional<Filter> parse_filter(std::string_view text);

// The filter for the value of the filter variable: absent -> "info"; any bad directive -> "info";
// empty -> no directives (silent).
Filter filter_from_variable(const char* value);

// Colour stays on unless NO_COLOR holds a non-empty value that is valid UTF-8.
bool colour_from_variable(const char* value);

// Installs the process-wide logger from SPDLOG_LEVEL and NO_COLOR, writing to standard output.
// A second call stops the program with "Unable to install global subscriber".
void init_logging();

// Formats one line as written to the output: UTC stamp, level, target, message.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        bool colour);

// Test hook: receives every record at every level, whether or not a logger is installed.
using CaptureFn = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_capture(CaptureFn capture);

void write(Level level, std::string_view target, std::string_view message);
bool would_log(Level level, std::string_view target);

// A logger for one target. Targets are the product's own names for its parts ("zarovadav2::config",
// "zarovadav2::fs::stats", ...): they appear in every log line and in SPDLOG_LEVEL directives, so
// each logger names its target as a string and targets never move with the code. Every logger is
// a constant at namespace scope, declared one way:
//
//   constexpr support::log::Logger kLog("zarovadav2::config");
//
// (`kLog` for a file's own target; a file that also logs under another target names that logger
// after it, with a comment saying why.) A logger holds only its literal target, so it needs no
// construction at run time and has nothing to destroy: threads still running while the process
// exits can log through it.
class Logger {
 public:
  explicit constexpr Logger(std::string_view target) : target_(target) {}
  constexpr std::string_view target() const { return target_; }

  template <typename... Args>
  void log(Level level, fmt::format_string<Args...> text, Args&&... args) const {
    if (!would_log(level, target_))
      return;
    write(level, target_, fmt::format(text, std::forward<Args>(args)...));
  }
  template <typename... Args>
  void trace(fmt::format_string<Args...> text, Args&&... args) const {
    log(Level::Trace, text, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void debug(fmt::format_string<Args...> text, Args&&... args) const {
    log(Level::Debug, text, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void info(fmt::format_string<Args...> text, Args&&... args) const {
    log(Level::Info, text, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void warn(fmt::format_string<Args...> text, Args&&... args) const {
    log(Level::Warn, text, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void error(fmt::format_string<Args...> text, Args&&... args) const {
    log(Level::Error, text, std::forward<Args>(args)...);
  }

 private:
  std::string_view target_;  // a string literal
};

}  // namespace zarovadav2::support::log
