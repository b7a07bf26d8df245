#pragma once

// Oniguruma, opened at run time with its symbols kept local: libonig also exports the POSIX names
// regcomp/regexec/regfree, which would otherwise take the C library's place for the whole
// program. Opened once, on the first pattern; never closed.
//
// Thread rules: `oniguruma()` may be called from any thread.

#include <oniguruma.h>

namespace zarovadav2::highlight::search {

struct OnigurumaApi {
  bool loaded = false;
  OnigEncoding utf8 = nullptr;
  OnigSyntaxType* syntax = nullptr;
  decltype(&::onig_initialize) initialize = nullptr;
  decltype(&::onig_new) compile = nullptr;
  decltype(&::onig_free) free = nullptr;
  decltype(&::onig_error_code_to_str) error_text = nullptr;
  decltype(&::onig_search_with_param) search = nullptr;
  decltype(&::onig_match_with_param) match = nullptr;
  decltype(&::onig_region_new) region_new = nullptr;
  decltype(&::onig_region_free) region_free = nullptr;
  decltype(&::onig_new_match_param) match_param_new = nullptr;
  decltype(&::onig_initialize_match_param) match_param_init = nullptr;
  decltype(&::onig_free_match_param) match_param_free = nullptr;
  decltype(&::onig_set_retry_limit_in_search_of_match_param) set_search_limit = nullptr;
  decltype(&::onig_set_retry_limit_in_match_of_match_param) set_match_limit = nullptr;
};

// The library, initialised for UTF-8. When it cannot be opened, `loaded` is false (logged once)
// and every pattern stays inert.
const OnigurumaApi& oniguruma();

}  // namespace zarovadav2::highlight::search
