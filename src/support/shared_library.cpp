/*
 * Opens libraries at run time; a `failure` that already holds text is kept, so the first of
 * several attempts is reported.
 */
#include "support/shared_library.hpp"

namespace zarovadav2::support {

void* open_shared_library(const char* name, std::string& failure) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && failure.empty()) {
    // dlerror clears its message when read, so it is called once and kept.
    const char* message = dlerror();
    failure = std::string(name) + ": " + (message != nullptr ? message : "cannot be opened");
  }
  return library;
}

}  // namespace zarovadav2::support
