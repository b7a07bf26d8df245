#pragma once

// Threads that carry a name: the name as the system keeps it, and starting a named thread that
// logs an exception escaping its body (or stops the program when it cannot start).

#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "support/error.hpp"

namespace zarovadav2::support {

// Linux keeps at most 15 bytes of a thread's name.
inline constexpr std::size_t kSystemThreadNameLimit = 15;

// The name as the system keeps it: cut to 15 bytes, never inside a UTF-8 character.
std::string system_thread_name(std::string_view name);

namespace named_thread_detail {
void enter_thread(const std::string& name);
void report_escaped_exception(const std::string& name, const char* what);
Error start_failure(const std::system_error& error);
[[noreturn]] void stop_after_start_failure(std::string_view failure_message, const Error& error);
}  // namespace named_thread_detail

// Starts `body` (any callable, moved into the thread) on a new thread that carries `name`: cut for
// the system, logged in full at debug level. An exception that escapes `body` ends only that
// thread and is logged. Error: the system's error text when the thread cannot be started.
template <typename Body>
Result<std::thread> try_start_named_thread(std::string name, Body&& body) {
  try {
    return std::thread([name = std::move(name), body = std::forward<Body>(body)]() mutable {
      named_thread_detail::enter_thread(name);
      try {
        body();
      } catch (const std::exception& error) {
        named_thread_detail::report_escaped_exception(name, error.what());
      } catch (...) {
        named_thread_detail::report_escaped_exception(name, "unknown exception");
      }
    });
  } catch (const std::system_error& error) {
    return named_thread_detail::start_failure(error);
  }
}

// As above, but a thread that cannot be started stops the program with
// "{failure_message}: {system error text}", e.g. "Failed to spawn live preview thread: ...".
template <typename Body>
std::thread start_named_thread(std::string name, std::string_view failure_message, Body&& body) {
  Result<std::thread> started = try_start_named_thread(std::move(name), std::forward<Body>(body));
  if (!started.ok())
    named_thread_detail::stop_after_start_failure(failure_message, started.error());
  return std::move(started).value();
}

}  // namespace zarovadav2::support
