#pragma once

// Text and path helpers of the engine that the rest of the system shares.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace condensa {

// The last named component of a path, read the way the platform reads it: only '/' separates,
// empty and "." components are skipped. Absent for an empty path, a root, a lone "." or a path
// whose last component is "..".
std::optional<std::string_view> path_file_name(std::string_view path);

bool is_valid_utf8(std::string_view text);

// ASCII letters A to Z lower-cased; every other byte, each byte of a UTF-8 sequence included,
// unchanged. Inline and constexpr: byte loops of the scanners and the secret search call it.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii_lower(c);
  return out;
}

// Equal byte for byte once ASCII letters are folded to lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The language of a file judged from its name alone (well-known names first, then the last
// extension). Absent when no rule matches; the file is never opened.
std::optional<std::string> detect_language(const std::filesystem::path& path);

}  // namespace condensa

namespace condensa::unicode_text {

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace condensa::unicode_text
