/*
 * Prepares and reports on named threads for the templates in the header. A new thread runs
 * enter_thread first, which sets the shortened system name and logs both names. An exception
 * leaving its body goes to the log and to standard error, while a failed start becomes an Error or
 * stops the program.
 */
#include "support/named_thread.hpp"

#include <pthread.h>

#include <cstdio>

#include "support/fatal.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::support {
namespace {

constexpr log::Logger kLog("zarovadav2::support");

}  // namespace

std::string system_thread_name(std::string_view name) {
  if (name.size() <= kSystemThreadNameLimit)
    return std::string(name);
  // pthread_setname_np refuses a longer name outright. When a two-byte character starts at offset
  // 14, the cut falls back to 14 bytes.
  return std::string(name.substr(0, floor_char_boundary(name, kSystemThreadNameLimit)));
}

namespace named_thread_detail {

void enter_thread(const std::string& name) {
  const std::string system_name = system_thread_name(name);
  pthread_setname_np(pthread_self(), system_name.c_str());
  kLog.debug("Thread {} started (system name {})", name, system_name);
}

// An unguarded thread would print this and take the process down; only the thread ends here.
void report_escaped_exception(const std::string& name, const char* what) {
  kLog.error("Thread {} ended with an uncaught exception: {}", name, what);
  std::fprintf(stderr, "thread '%s' ended with an uncaught exception: %s\n", name.c_str(), what);
}

Error start_failure(const std::system_error& error) {
  return Error(system_error_text(error.code().value()));
}

void stop_after_start_failure(std::string_view failure_message, const Error& error) {
  stop_program(fmt::format("{}: {}", failure_message, error.message()));
}

}  // namespace named_thread_detail
}  // namespace zarovadav2::support
