#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace condensa {

inline constexpr std::uint32_t kNoRank = 0xFFFFFFFFu;

// The mergeable ranks of one encoding: token bytes to rank, in an open-addressing table.
class RankTable {
 public:
  // Reads a `.tiktoken` file (one base64 token and its rank a line). The ranks must run 0, 1, 2,
  // ... up to `expected_ranks` - 1, every token must be distinct and every single byte must be a
  // token. On a defect, returns false and says why in `error`.
  static bool parse(std::string_view file, std::size_t expected_ranks, RankTable& table,
                    std::string& error);

  // The built table as one block of bytes (a header, the offsets, the token bytes, the hash slots
  // and the two-byte table), made once at build time so that a run maps the table instead of
  // parsing the text.
  std::string serialize() const;

  // A view of a block made by `serialize`; `blob` must outlive the table and be 16-byte
  // aligned. Checks the header, the sizes, the offsets and the single bytes.
  static bool from_serialized(std::string_view blob, std::size_t expected_ranks, RankTable& table,
                              std::string& error);

  RankTable() = default;
  RankTable(RankTable&&) = default;
  RankTable& operator=(RankTable&&) = default;
  RankTable(const RankTable&) = delete;
  RankTable& operator=(const RankTable&) = delete;

  std::uint32_t rank_of(const unsigned char* bytes, std::size_t len) const {
    if (len <= 8) {
      const std::uint64_t head = load_short(bytes, len);
      for (std::size_t slot = hash_short(head, len) & mask_;; slot = (slot + 1) & mask_) {
        const Slot& s = slots_data_[slot];
        if (s.head == head && s.len == len)
          return s.rank;
        if (s.rank == kNoRank)
          return kNoRank;
      }
    }
    const std::uint64_t head = load64(bytes);
    for (std::size_t slot = hash_long(bytes, len) & mask_;; slot = (slot + 1) & mask_) {
      const Slot& s = slots_data_[slot];
      if (s.rank == kNoRank)
        return kNoRank;
      if (s.head == head && s.len == len &&
          std::memcmp(token_data_ + offsets_data_[s.rank] + 8, bytes + 8, len - 8) == 0)
        return s.rank;
    }
  }

  std::uint32_t rank_of_byte(unsigned char byte) const { return byte_ranks_[byte]; }

  // The bytes of the token of a rank below size().
  std::string_view token(std::uint32_t rank) const {
    return {reinterpret_cast<const char*>(token_data_) + offsets_data_[rank],
            offsets_data_[rank + 1] - offsets_data_[rank]};
  }

  // The rank of a two-byte token, from a table of every two-byte key: the first look-up of every
  // merge, without a hash.
  std::uint32_t rank_of_pair(unsigned char first, unsigned char second) const {
    return pair_data_[(std::size_t{first} << 8) | second];
  }

  std::size_t size() const { return rank_count_; }
  std::size_t memory_bytes() const {
    return offsets_data_ == nullptr ? 0
                                    : offsets_data_[rank_count_] + (rank_count_ + 1) * 4 +
                                          (mask_ + 1) * sizeof(Slot) + kPairKeys * 4;
  }

  // The bytes of a key of up to 8 bytes as one little-endian word, read without going past it.
  static std::uint64_t load_short(const unsigned char* p, std::size_t n) {
    if (n >= 4)
      return load32(p) | (std::uint64_t{load32(p + n - 4)} << ((n - 4) * 8));
    if (n == 0)
      return 0;
    return p[0] | (std::uint64_t{p[n >> 1]} << ((n >> 1) * 8)) |
           (std::uint64_t{p[n - 1]} << ((n - 1) * 8));
  }

  static std::uint64_t hash_short(std::uint64_t head, std::size_t n) {
    return finish(mix(head ^ (std::uint64_t{n} << 59)));
  }

  static std::uint64_t hash_long(const unsigned char* p, std::size_t n) {
    std::uint64_t h = n * 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
      h = mix(h ^ load64(p + i));
    if (i < n)
      h = mix(h ^ load64(p + n - 8));
    return finish(h);
  }

 private:
  static constexpr std::size_t kPairKeys = 65536;

  // A slot holds a token's first 8 bytes, so short keys are compared without touching the bytes.
  struct Slot {
    std::uint64_t head = 0;
    std::uint32_t rank = kNoRank;
    std::uint32_t len = 0;
  };

  static std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static std::uint64_t mix(std::uint64_t x) {
    x *= 0xbf58476d1ce4e5b9ull;
    return x ^ (x >> 31);
  }
  static std::uint64_t finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
  }
  static std::uint64_t hash_of(const unsigned char* p, std::size_t n) {
    return n <= 8 ? hash_short(load_short(p, n), n) : hash_long(p, n);
  }

  std::size_t token_len(std::uint32_t rank) const { return offsets_[rank + 1] - offsets_[rank]; }
  bool insert(std::uint32_t rank);
  void point_at_owned();
  bool fill_byte_ranks(std::string& error);
  void fill_pairs();

  // Filled while parsing; a table made from a serialized block leaves them empty.
  std::vector<unsigned char> token_bytes_;
  std::vector<std::uint32_t> offsets_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> pairs_;

  // What lookups read: the vectors above, or the serialized block.
  const unsigned char* token_data_ = nullptr;
  const std::uint32_t* offsets_data_ = nullptr;
  const Slot* slots_data_ = nullptr;
  const std::uint32_t* pair_data_ = nullptr;
  std::size_t rank_count_ = 0;
  std::size_t mask_ = 0;
  std::uint32_t byte_ranks_[256] = {};
};

}  // namespace condensa
