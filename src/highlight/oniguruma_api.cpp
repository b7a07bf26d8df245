/*
 * Fills one table of function pointers from the Oniguruma shared library at run time. The library
 * is opened, each symbol is looked up by name, and the encoding is initialized before the table is
 * marked as loaded. A failure at any lookup is logged and yields a default-constructed table.
 * Callers share one table, built on first use.
 */
#include "highlight/oniguruma_api.hpp"

#include <dlfcn.h>

#include "support/log.hpp"

namespace zarovadav2::highlight {
namespace {

const log::Logger kLog("zarovadav2::preview");

constexpr const char* kLibrary = "libonig.so.5";

template <typename T>
bool bind(void* library, const char* name, T& out) {
  out = reinterpret_cast<T>(dlsym(library, name));
  return out != nullptr;
}

OnigurumaApi open_library() {
  OnigurumaApi api;
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    kLog.error("Failed to load {}: {}; files are shown unhighlighted", kLibrary, dlerror());
    return api;
  }
  // OnigDefaultSyntax is itself a pointer variable, so dlsym returns the address of that pointer
  // and it takes one more dereference to reach the syntax. OnigEncodingUTF8 is the encoding
  // object, so its address is used directly.
  OnigSyntaxType** default_syntax = nullptr;
  bool ok = bind(library, "OnigEncodingUTF8", api.utf8) &&
            bind(library, "OnigDefaultSyntax", default_syntax) &&
            bind(library, "onig_initialize", api.initialize) &&
            bind(library, "onig_new", api.compile) && bind(library, "onig_free", api.free) &&
            bind(library, "onig_error_code_to_str", api.error_text) &&
            bind(library, "onig_search_with_param", api.search) &&
            bind(library, "onig_match_with_param", api.match) &&
            bind(library, "onig_region_new", api.region_new) &&
            bind(library, "onig_region_free", api.region_free) &&
            bind(library, "onig_new_match_param", api.match_param_new) &&
            bind(library, "onig_initialize_match_param", api.match_param_init) &&
            bind(library, "onig_free_match_param", api.match_param_free) &&
            bind(library, "onig_set_retry_limit_in_search_of_match_param", api.set_search_limit) &&
            bind(library, "onig_set_retry_limit_in_match_of_match_param", api.set_match_limit);
  if (!ok || *default_syntax == nullptr) {
    kLog.error("Failed to load {}: a function is missing; files are shown unhighlighted", kLibrary);
    // The && chain stops at the first missing symbol, so a fresh table is returned instead of the
    // half-filled one.
    return OnigurumaApi{};
  }
  api.syntax = *default_syntax;
  OnigEncoding encodings[] = {api.utf8};
  api.initialize(encodings, 1);
  api.loaded = true;
  return api;
}

}  // namespace

const OnigurumaApi& oniguruma() {
  // The static initializer runs once, even with concurrent first calls, and the table is never
  // deleted, so the reference stays valid during program exit.
  static const OnigurumaApi* api = new OnigurumaApi(open_library());
  return *api;
}

}  // namespace zarovadav2::highlight
