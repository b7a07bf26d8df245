#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "security/required_literals.hpp"

namespace condensa {

// Where a text holds one of many literals, each tagged with the rule it stands for. Built for the
// literal starts of user rules: one pass over the text looks up a hash of every four (or three)
// bytes, folded so that ASCII letter case does not matter, in a small bit table; only positions
// whose hash is in the table are compared with the literals. The hits are exact.
//
// Read-only once built; may be used from several threads at once.
class LiteralSearch {
 public:
  struct Hit {
    std::size_t offset = 0;
    std::size_t literal = 0;
  };

  void add(const RequiredLiterals& literals, std::size_t rule);
  // Call once, after the last `add`.
  void build();
  bool empty() const { return literals_.empty(); }

  // Every occurrence of every literal, by offset.
  std::vector<Hit> find_all(std::string_view text) const;
  // The rules, ascending, whose literal starts hold the literal of a hit.
  const std::vector<std::size_t>& rules_of(std::size_t literal) const {
    return literals_[literal].rules;
  }

 private:
  // One text, searched once however many rules share it.
  struct Literal {
    std::string text;
    bool case_insensitive = false;
    std::vector<std::size_t> rules;
  };
  static constexpr int kTableBits = 16;

  std::uint32_t key_at(std::string_view text, std::size_t offset) const;
  static std::size_t slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kTableBits); }
  bool holds(const Literal& literal, std::string_view text, std::size_t offset) const;
  void verify(std::string_view text, std::size_t offset, std::vector<Hit>& hits) const;
  // Looks up 32 positions at a time where the processor allows; returns where it stopped.
  std::size_t find_wide(std::string_view text, std::vector<Hit>& hits) const;

  std::vector<Literal> literals_;
  std::size_t key_length_ = 4;
  std::uint32_t key_mask_ = 0;
  std::uint32_t fold_ = 0;
  std::array<std::uint64_t, (std::size_t{1} << kTableBits) / 64> table_{};
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_key_;
  std::unordered_map<std::string, std::size_t> by_text_;  // case flag, then the text
};

// The only letters beyond ASCII that the pattern engine takes for ASCII letters when letter case
// is ignored: U+017F (long s) for s and U+212A (Kelvin sign) for k. A case-insensitive literal
// may match a text through them, so lines holding them are searched again with them replaced.
inline constexpr std::string_view kLongS = "\xC5\xBF";
inline constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";

// The offset of every long s and Kelvin sign, in increasing order.
std::vector<std::size_t> find_ascii_case_letters(std::string_view text);
// The text with every long s replaced by s and every Kelvin sign by k.
std::string replace_ascii_case_letters(std::string_view text);

}  // namespace condensa
