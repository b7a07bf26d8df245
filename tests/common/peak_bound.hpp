#pragma once

// The memory bounds of the tests that run the program, under AddressSanitizer or not.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARCELON_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PARCELON_TESTS_UNDER_ASAN 1
#endif

namespace testing_support {

// A bound on the program's own peak memory, in KiB. Under AddressSanitizer the run-time holds
// memory of its own beside the program's (shadow memory, its allocator's caches, the quarantine
// of freed blocks): packing one small file peaks at 81 MB under it against 17 MB without it,
// refusing /dev/zero as a prompt file at 63 to 65 MB against 7 MB, and the 24 MiB prompt at 204
// MB against 101 MB. So there a bound allows twice the plain one and 32 MiB more.
constexpr long peak_bound_kib(long plain_kib) {
#ifdef PARCELON_TESTS_UNDER_ASAN
  return 2 * plain_kib + 32 * 1024;
#else
  return plain_kib;
#endif
}

}  // namespace testing_support
