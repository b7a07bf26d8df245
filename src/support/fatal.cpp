/*
 * Reports a fatal fault on standard error, then aborts.
 */
#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace zarovadav2::support {

void stop_program(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  // abort() may drop buffered output.
  std::fflush(stderr);
  std::abort();
}

}  // namespace zarovadav2::support
