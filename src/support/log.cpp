/*
 * Filters log messages by level and target and prints the accepted ones to standard output as
 * single lines with a UTC time stamp. init_logging builds the filter and colour choice from
 * environment variables, then publishes them through an atomic pointer; until then nothing is
 * printed. Each write first hands its message to the capture callback, if one is set, whatever the
 * filter says, and then applies the filter before printing. The capture slot is guarded by a
 * mutex, with an atomic flag that spares callers the lock while no capture is set.
 */
#include "support/log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::support::log {
namespace {

struct Installed {
  Filter filter;
  bool colour = true;
  std::shared_ptr<spdlog::logger> sink_logger;
};

// Never destroyed: detached threads may still log while the process exits.
std::atomic<Installed*> installed{nullptr};
std::atomic<bool> install_claimed{false};

// Created on first use and never freed, so the lock outlives static destruction.
std::mutex& capture_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
CaptureFn& capture_slot() {
  static auto* c = new CaptureFn;
  return *c;
}
std::atomic<bool> capture_flag{false};

// Ignores ASCII case. The digits count verbosity, from 0 for Off up to 5 for Trace.
std::optional<Level> parse_level(std::string_view word) {
  const std::string lower = support::ascii_lower(word);
  if (lower == "trace" || lower == "5")
    return Level::Trace;
  if (lower == "debug" || lower == "4")
    return Level::Debug;
  if (lower == "info" || lower == "3")
    return Level::Info;
  if (lower == "warn" || lower == "warning" || lower == "2")
    return Level::Warn;
  if (lower == "error" || lower == "1")
    return Level::Error;
  if (lower == "off" || lower == "0")
    return Level::Off;
  return std::nullopt;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool valid_target(std::string_view target) {
  if (target.empty())
    return false;
  for (char c : target) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == ':' || c == '-' || c == '.';
    if (!ok)
      return false;
  }
  return true;
}

// `zarovadav2` covers `zarovadav2::config` but not `zarovadav2x`.
bool target_covers(std::string_view directive, std::string_view target) {
  if (directive.empty())
    return true;
  if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) {
    return false;
  }
  // The sizes compared above keep this substr in range. Requiring "::" next makes a match end on a
  // whole path segment.
  return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

const char* level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return " INFO";
    case Level::Warn:
      return " WARN";
    case Level::Error:
      return "ERROR";
    case Level::Off:
      return "  OFF";
  }
  return "";
}

const char* level_colour(Level level) {
  switch (level) {
    case Level::Trace:
      return "\x1b[35m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Error:
      return "\x1b[31m";
    case Level::Off:
      return "";
  }
  return "";
}

// For 1500000 microseconds since the epoch, the seconds are 1 and the remainder 500000, giving
// 1970-01-01T00:00:01.500000Z.
std::string utc_stamp() {
  auto now = std::chrono::system_clock::now();
  auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long long>(micros % 1000000));
  return buf;
}

}  // namespace

// The longest covering directive wins, and among equal ones the last. With
// "info,zarovadav2::config=debug", the target zarovadav2::config gets Debug and others get Info. A
// target that no directive covers is Off.
Level Filter::threshold(std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives) {
    if (!target_covers(d.target, target))
      continue;
    if (best == nullptr || d.target.size() >= best->target.size())
      best = &d;
  }
  return best ? best->level : Level::Off;
}

bool Filter::enabled(Level level, std::string_view target) const {
  Level t = threshold(target);
  // Without the Off test, a message of level Off would pass a threshold of Off.
  return t != Level::Off && level >= t;
}

// One bad part rejects the whole text, while empty parts are skipped, so "" gives a filter without
// directives, which enables nothing.
std::optional<Filter> parse_filter(std::string_view text) {
  Filter filter;
  while (true) {
    size_t comma = text.find(',');
    std::string_view part = trim_spaces(text.substr(0, comma));
    if (!part.empty()) {
      size_t eq = part.find('=');
      if (eq == std::string_view::npos) {
        // Levels are tried first, so a bare "info" or "3" sets the default for all targets;
        // another valid word is a target, let through from Trace up.
        if (auto level = parse_level(part)) {
          filter.directives.push_back({"", *level});
        } else if (valid_target(part)) {
          filter.directives.push_back({std::string(part), Level::Trace});
        } else {
          return std::nullopt;
        }
      } else {
        std::string_view target = trim_spaces(part.substr(0, eq));
        auto level = parse_level(trim_spaces(part.substr(eq + 1)));
        if (!level || !valid_target(target))
          return std::nullopt;
        filter.directives.push_back({std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

// An unset or malformed variable falls back to Info for all targets.
Filter filter_from_variable(const char* value) {
  Filter info{{Directive{"", Level::Info}}};
  if (value == nullptr)
    return info;
  auto parsed = parse_filter(value);
  return parsed ? *parsed : info;
}

// Any non-empty valid UTF-8 value turns colour off, even "0".
bool colour_from_variable(const char* value) {
  return value == nullptr || value[0] == '\0' || !is_valid_utf8(value);
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        bool colour) {
  if (!colour) {
    return fmt::format("{} {} {}: {}", utc_stamp(), level_name(level), target, message);
  }
  return fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m \x1b[2m{}:\x1b[0m {}", utc_stamp(),
                     level_colour(level), level_name(level), target, message);
}

void init_logging() {
  // The exchange lets exactly one call through, even when threads race; a second call ends the
  // process.
  if (install_claimed.exchange(true)) {
    std::fputs("Unable to install global subscriber\n", stderr);
    std::abort();
  }
  auto* state = new Installed;
  state->filter = filter_from_variable(std::getenv("SPDLOG_LEVEL"));
  state->colour = colour_from_variable(std::getenv("NO_COLOR"));
  auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  state->sink_logger = std::make_shared<spdlog::logger>("zarovadav2", sink);
  // format_line already supplies time, level and target, so spdlog adds nothing of its own.
  state->sink_logger->set_pattern("%v");
  state->sink_logger->set_level(spdlog::level::trace);
  state->sink_logger->flush_on(spdlog::level::trace);
  // Stored last: the release pairs with the acquire loads in would_log and write, so a thread that
  // sees the pointer sees a complete state.
  installed.store(state, std::memory_order_release);
}

// An empty function ends the capture.
void set_capture(CaptureFn capture) {
  std::lock_guard<std::mutex> lock(capture_mutex());
  capture_slot() = std::move(capture);
  capture_flag.store(static_cast<bool>(capture_slot()));
}

bool would_log(Level level, std::string_view target) {
  if (capture_flag.load(std::memory_order_relaxed))
    return true;
  Installed* state = installed.load(std::memory_order_acquire);
  return state != nullptr && state->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (capture_flag.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(capture_mutex());
    // Checked again under the lock, since the capture may have been cleared after the flag was
    // read. The callback runs with the mutex held, so it must not call write or set_capture.
    if (capture_slot())
      capture_slot()(level, target, message);
  }
  Installed* state = installed.load(std::memory_order_acquire);
  if (state == nullptr || !state->filter.enabled(level, target))
    return;
  // The filter has already decided, so every line goes out at spdlog's info level; the real level
  // is in the text.
  state->sink_logger->info(format_line(level, target, message, state->colour));
}

}  // namespace zarovadav2::support::log
