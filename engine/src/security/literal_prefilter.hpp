#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace condensa {

// One set of byte values, for one position of an anchor.
struct ByteSet {
  std::array<std::uint64_t, 4> words{};
  void add(unsigned char byte) { words[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
  bool contains(unsigned char byte) const { return (words[byte >> 6] >> (byte & 63)) & 1; }
};

// A short run of byte sets that every match of some patterns must contain, tagged with the bits
// of those patterns.
struct Anchor {
  std::vector<ByteSet> positions;
  std::uint32_t pattern_bits = 0;
};

// Builds an anchor from literal text; ASCII letters match in either case when asked.
Anchor literal_anchor(std::string_view text, bool ascii_case_insensitive,
                      std::uint32_t pattern_bits);
// Appends one position that accepts every byte of `members` (ranges written as "a-z").
void append_byte_class(Anchor& anchor, std::string_view members);

// Where anchors occur in a text: the byte offset and the bits of every anchor starting there.
struct AnchorHit {
  std::size_t offset = 0;
  std::uint32_t pattern_bits = 0;
};

// Finds every occurrence of a fixed set of anchors in one pass. Candidate positions come from a
// nibble fingerprint of the first four bytes of each anchor (eight buckets, compared 32 bytes at
// a time where the processor allows); each candidate is then checked byte by byte, so the hits
// are exact.
class LiteralPrefilter {
 public:
  explicit LiteralPrefilter(std::vector<Anchor> anchors);

  // Hits in increasing offset order, at most one per offset.
  std::vector<AnchorHit> find_all(std::string_view text) const;

 private:
  static constexpr std::size_t kFingerprintLength = 4;
  static constexpr std::size_t kBucketCount = 8;

  std::uint32_t verify(std::string_view text, std::size_t offset, std::uint8_t buckets) const;
  std::uint8_t fingerprint(std::string_view text, std::size_t offset) const;
  void scan_scalar(std::string_view text, std::size_t begin, std::size_t end,
                   std::vector<AnchorHit>& hits) const;
  std::size_t scan_wide(std::string_view text, std::vector<AnchorHit>& hits) const;

  std::vector<Anchor> anchors_;
  std::array<std::vector<std::uint16_t>, kBucketCount> bucket_anchors_;
  // Per fingerprint position: bucket bits by low nibble and by high nibble.
  alignas(16) std::array<std::array<std::uint8_t, 16>, kFingerprintLength> low_nibble_{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, kFingerprintLength> high_nibble_{};
};

}  // namespace condensa
