#pragma once

// The 128-bit identifiers of installs, sessions and events: their text form, parsing, and new
// random ones.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarovadav2::metrics {

// A 128-bit identifier, written as 36 lower-case characters in groups of 8-4-4-4-12.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  std::string text() const;

  // Accepts the hyphenated, simple (32 digits), braced and "urn:uuid:" forms, digits in either
  // case; nullopt for anything else.
  static std::optional<Uuid> parse(std::string_view text);

  bool operator==(const Uuid&) const = default;
};

// A random (version 4) identifier.
Uuid new_random_uuid();

}  // namespace zarovadav2::metrics
