#pragma once

// The bytes a pattern's match can start with, read from the pattern text: when none of them occurs
// in the rest of a line, the pattern cannot match there and Oniguruma is not asked. The reading is
// conservative: any construct it does not know (back-references, absent groups, conditionals,
// option groups past the start, unknown escapes), a pattern that can match the empty string, or
// a set that admits every byte gives no filter at all.
//
// The same reading also gives byte sets a match must contain: every match has a byte of each set
// at or after its start (a literal it cannot skip, a class it must take, a look-ahead it must
// see), so a pattern with a set that does not occur in the rest of a line is not searched there.
// Constructs it does not know require nothing; look-behinds and negative look-arounds too.
//
// Thread rules: a FirstBytes is a plain value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarovadav2::highlight::search {

class FirstBytes {
 public:
  void add(unsigned char byte) { bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
  void add_range(unsigned char first, unsigned char last);
  void add_all(const FirstBytes& other);
  bool contains(unsigned char byte) const { return (bits_[byte >> 6] >> (byte & 63)) & 1; }
  bool is_full() const;
  bool empty() const { return (bits_[0] | bits_[1] | bits_[2] | bits_[3]) == 0; }
  int count() const;
  bool intersects(const FirstBytes& other) const {
    return ((bits_[0] & other.bits_[0]) | (bits_[1] & other.bits_[1]) |
            (bits_[2] & other.bits_[2]) | (bits_[3] & other.bits_[3])) != 0;
  }
  // Calls `visit(byte)` for every byte in the set, in byte order.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      for (std::uint64_t word = bits_[i]; word != 0; word &= word - 1)
        visit(static_cast<unsigned char>(i * 64 + static_cast<unsigned>(__builtin_ctzll(word))));
    }
  }
  static constexpr FirstBytes every_byte() {
    FirstBytes all;
    all.bits_.fill(~std::uint64_t{0});
    return all;
  }
  bool operator==(const FirstBytes& other) const {
    return ((bits_[0] ^ other.bits_[0]) | (bits_[1] ^ other.bits_[1]) |
            (bits_[2] ^ other.bits_[2]) | (bits_[3] ^ other.bits_[3])) == 0;
  }
  const std::array<std::uint64_t, 4>& words() const { return bits_; }
  // Whether any byte of [begin, end) is in the set.
  bool occurs_in(const char* begin, const char* end) const { return find_in(begin, end) != end; }
  // The first byte of [begin, end) in the set; `end` for none.
  const char* find_in(const char* begin, const char* end) const;

 private:
  std::array<std::uint64_t, 4> bits_{};
};

// The first bytes of every non-empty match of `source` (Oniguruma's Ruby syntax, UTF-8), or none
// when the pattern gives no usable filter.
std::optional<FirstBytes> first_bytes_of(std::string_view source);

// At most kMaxRequiredSets byte sets every match of `source` has a byte of (each at or after the
// match start), the most selective first; empty when nothing is known to be required.
inline constexpr std::size_t kMaxRequiredSets = 4;
std::vector<FirstBytes> required_bytes_of(std::string_view source);

// Literal strings one of which every match of `source` contains, at or after the match start (a
// keyword list, a word the pattern spells out); empty when none are known. Never for a pattern
// with case-insensitivity.
std::vector<std::string> required_strings_of(std::string_view source);

// Where a match, the empty one too, can start: only where the byte there is one of `at` or the
// byte before it is one of `before`. Read for patterns that can match the empty string, whose
// first bytes tell nothing: a pattern led by a look-behind (`(?<==)`: after a '=') or a
// look-ahead (`(?=;)`: at a ';') still starts only at such places. Negative look-arounds, word
// boundaries and anchors rule out no place and are read past.
struct StartBytes {
  FirstBytes at;
  FirstBytes before;
};

// All of the above from one reading of the pattern.
struct Requirements {
  std::vector<FirstBytes> bytes;
  std::vector<std::string> strings;
};
struct PatternFacts {
  std::optional<FirstBytes> first_bytes;
  // Only when there are no first bytes and the places are known.
  std::optional<StartBytes> start_bytes;
  Requirements requirements;
};
PatternFacts facts_of(std::string_view source);

}  // namespace zarovadav2::highlight::search
