#pragma once

// Opening a shared library at run time and binding its symbols.

#include <dlfcn.h>

#include <string>

namespace zarovadav2::support {

// Libraries only some runs need (libcurl, Oniguruma, librsvg, libtiff) are opened when first
// used instead of being linked, so a run that never needs them never loads them.

// dlopen(name) with every symbol bound now and none shared with later libraries. On failure
// nullptr, and `failure` (when empty) becomes "{name}: {system message}". Any thread.
void* open_shared_library(const char* name, std::string& failure);

// The function or object `name` of `library` into `out`; false when the library lacks it.
template <typename T>
bool bind_symbol(void* library, const char* name, T& out) {
  out = reinterpret_cast<T>(dlsym(library, name));
  return out != nullptr;
}

}  // namespace zarovadav2::support
