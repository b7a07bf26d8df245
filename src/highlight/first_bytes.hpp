#pragma once

// The bytes a pattern's match can start with, read from the pattern text: when none of them occurs
// in the rest of a line, the pattern cannot match there and Oniguruma is not asked. The reading is
// conservative: any construct it does not know (back-references, absent groups, conditionals,
// option groups past the start, unknown escapes), a pattern that can match the empty string, or
// a set that admits every byte gives no filter at all.
//
// Thread rules: a FirstBytes is a plain value.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarovadav2::highlight {

class FirstBytes {
 public:
  void add(unsigned char byte) { bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
  void add_range(unsigned char first, unsigned char last);
  void add_all(const FirstBytes& other);
  bool contains(unsigned char byte) const { return (bits_[byte >> 6] >> (byte & 63)) & 1; }
  bool is_full() const;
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

}  // namespace zarovadav2::highlight
