#pragma once

// Fake credentials for tests, assembled from pieces so that no source line holds a whole
// vendor-shaped token.
#include <string>

namespace fake_keys {

inline std::string join(std::string a, const std::string& b) {
  return a + b;
}

inline std::string run(char c, std::size_t n) {
  return std::string(n, c);
}

// "a1b2c3..." cycling over letters and digits, `n` characters long.
inline std::string mixed(std::size_t n, const std::string& alphabet = "aB3dE5gH7jK9mN1pQ") {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(alphabet[i % alphabet.size()]);
  return out;
}

inline std::string hex(std::size_t n) {
  return mixed(n, "0123456789abcdef");
}

}  // namespace fake_keys
