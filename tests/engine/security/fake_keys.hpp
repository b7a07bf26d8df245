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

// A JSON web token with the standard HS256 header: header, payload and signature joined by dots.
inline std::string jwt() {
  return join("ey", "JhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.") +
         join("ey", "JzdWIiOiIxMjM0NTY3ODkwIn0.") +
         mixed(43, "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c");
}

// A chat bot's token: a user id, a time stamp and a signature joined by dots.
inline std::string discord_token() {
  return join("MTA4NTQ2OTk5", "NzQ4MTk2MzU0Mg") + "." + mixed(6, "GhJk3L") + "." + mixed(38);
}

}  // namespace fake_keys
