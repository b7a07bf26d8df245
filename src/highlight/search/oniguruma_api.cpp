/*
 * Binds the Oniguruma functions and data that the search code calls to a table of pointers, built
 * on the first call and shared from then on. A failure at any step yields a table whose `loaded`
 * is false and whose pointers are null, so that flag has to be tested before calling through it.
 */
#include "highlight/search/oniguruma_api.hpp"

#include "support/log.hpp"
#include "support/shared_library.hpp"

namespace zarovadav2::highlight::search {
namespace {

constexpr support::log::Logger kLog("zarovadav2::preview");

constexpr const char* kLibrary = "libonig.so.5";

OnigurumaApi open_library() {
  OnigurumaApi api;
  std::string failure;
  void* library = support::open_shared_library(kLibrary, failure);
  if (library == nullptr) {
    kLog.error("Failed to load {}; files are shown unhighlighted", failure);
    return api;
  }
  // The library exports this symbol as a pointer variable, so its address is a pointer to a
  // pointer, read only after binding succeeded.
  OnigSyntaxType** default_syntax = nullptr;
  // The chain stops at the first symbol that fails, leaving the later pointers null.
  bool ok = support::bind_symbol(library, "OnigEncodingUTF8", api.utf8) &&
            support::bind_symbol(library, "OnigDefaultSyntax", default_syntax) &&
            support::bind_symbol(library, "onig_initialize", api.initialize) &&
            support::bind_symbol(library, "onig_new", api.compile) &&
            support::bind_symbol(library, "onig_free", api.free) &&
            support::bind_symbol(library, "onig_error_code_to_str", api.error_text) &&
            support::bind_symbol(library, "onig_search_with_param", api.search) &&
            support::bind_symbol(library, "onig_match_with_param", api.match) &&
            support::bind_symbol(library, "onig_region_new", api.region_new) &&
            support::bind_symbol(library, "onig_region_free", api.region_free) &&
            support::bind_symbol(library, "onig_new_match_param", api.match_param_new) &&
            support::bind_symbol(library, "onig_initialize_match_param", api.match_param_init) &&
            support::bind_symbol(library, "onig_free_match_param", api.match_param_free) &&
            support::bind_symbol(library, "onig_set_retry_limit_in_search_of_match_param",
                                 api.set_search_limit) &&
            support::bind_symbol(library, "onig_set_retry_limit_in_match_of_match_param",
                                 api.set_match_limit);
  // `ok` is tested first because `default_syntax` may still be null when binding stopped early.
  if (!ok || *default_syntax == nullptr) {
    kLog.error("Failed to load {}: a function is missing; files are shown unhighlighted", kLibrary);
    // A fresh table, since `api` may already hold some bound pointers.
    return OnigurumaApi{};
  }
  api.syntax = *default_syntax;
  OnigEncoding encodings[] = {api.utf8};
  // Initialisation comes before the table is handed out, so no pattern is compiled ahead of it.
  api.initialize(encodings, 1);
  api.loaded = true;
  return api;
}

}  // namespace

const OnigurumaApi& oniguruma() {
  // The static's initialiser runs once while other threads wait, so a failed load is also kept and
  // not retried.
  static const OnigurumaApi* api = new OnigurumaApi(open_library());
  return *api;
}

}  // namespace zarovadav2::highlight::search
