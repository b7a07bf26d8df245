/*
 * Builds the lookup from token bytes to rank, either by parsing lines of base64 text or by
 * pointing into a block that was serialized earlier. Parsing fills owned vectors in a fixed order:
 * token bytes with their offsets, then the hash slots, then the two-byte table. Only then are the
 * view pointers set, because lookups read through those pointers and not through the vectors.
 * Loading a block skips the vectors and aims the same pointers into the caller's memory. Both
 * roads end by looking up the 256 single bytes, which also proves that the pointers and the mask
 * are in place.
 */
#include "tokenizer/rank_table.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace condensa {
namespace {

// Characters outside the alphabet map to -1, '=' among them, so padding anywhere but in the last
// two places fails the decode.
constexpr std::array<int, 256> make_base64_values() {
  std::array<int, 256> values{};
  for (int& v : values)
    v = -1;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i)
    values[static_cast<unsigned char>(alphabet[i])] = i;
  return values;
}

constexpr std::array<int, 256> kBase64Values = make_base64_values();

// Appends to `out` and does not take back what it wrote when a later character is bad, so the
// caller has to drop the whole table on false. "QUI=" has one padding character and gives values
// 16, 20 and 8, which come out as the two bytes "AB".
bool decode_base64(std::string_view text, std::vector<unsigned char>& out) {
  if (text.empty() || text.size() % 4 != 0)
    return false;
  std::size_t padding = 0;
  if (text.back() == '=')
    ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=')
    ++padding;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int value = kBase64Values[static_cast<unsigned char>(text[i])];
    if (value < 0)
      return false;
    // Old bits may run off the top of the unsigned word: only the lowest `bits` are still waiting,
    // and the cast to a byte below cuts off those already written.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>(buffer >> bits));
    }
  }
  return true;
}

// Ten digits at most keep the sum far below the 64-bit limit. A carriage return before the newline
// counts as a non-digit and fails the line.
bool parse_rank(std::string_view text, std::uint64_t& rank) {
  if (text.empty() || text.size() > 10)
    return false;
  rank = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    rank = rank * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

// Linear probing over the owned vectors, since the view pointers are not set yet. The loop ends
// only at an equal token or an empty slot, so the table must never be full.
bool RankTable::insert(std::uint32_t rank) {
  const unsigned char* bytes = token_bytes_.data() + offsets_[rank];
  const std::size_t len = token_len(rank);
  // Must match what `rank_of` computes for the same length, or the stored token would never be
  // found.
  const std::uint64_t head = len <= 8 ? load_short(bytes, len) : load64(bytes);
  for (std::size_t slot = hash_of(bytes, len) & mask_;; slot = (slot + 1) & mask_) {
    Slot& s = slots_[slot];
    if (s.rank == kNoRank) {
      s = {head, rank, static_cast<std::uint32_t>(len)};
      return true;
    }
    if (token_len(s.rank) == len &&
        std::memcmp(token_bytes_.data() + offsets_[s.rank], bytes, len) == 0)
      return false;
  }
}

// After a false return `table` may be partly filled and must not be used.
bool RankTable::parse(std::string_view file, std::size_t expected_ranks, RankTable& table,
                      std::string& error) {
  table = RankTable();
  // Four base64 characters give at most three bytes, so this bound spares the vector any regrowth.
  table.token_bytes_.reserve(file.size() * 3 / 4);
  table.offsets_.reserve(expected_ranks + 1);
  // Token r spans offsets r to r + 1, so n tokens need n + 1 offsets and the first is 0.
  table.offsets_.push_back(0);

  std::size_t line_start = 0;
  std::size_t line_number = 0;
  while (line_start < file.size()) {
    std::size_t line_end = file.find('\n', line_start);
    if (line_end == std::string_view::npos)
      line_end = file.size();
    const std::string_view line = file.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    ++line_number;
    const std::size_t space = line.find(' ');
    std::uint64_t rank = 0;
    if (space == std::string_view::npos || !parse_rank(line.substr(space + 1), rank) ||
        !decode_base64(line.substr(0, space), table.token_bytes_)) {
      error = "line " + std::to_string(line_number) + " is not a base64 token and a rank";
      return false;
    }
    // One less than the number of offsets is the number of tokens read so far: with three offsets
    // stored, the next line must carry rank 2.
    if (rank != table.offsets_.size() - 1) {
      error = "line " + std::to_string(line_number) + " has rank " + std::to_string(rank) +
              ", expected " + std::to_string(table.offsets_.size() - 1);
      return false;
    }
    table.offsets_.push_back(static_cast<std::uint32_t>(table.token_bytes_.size()));
  }
  table.rank_count_ = table.offsets_.size() - 1;
  if (table.size() != expected_ranks) {
    error = std::to_string(table.size()) + " ranks, expected " + std::to_string(expected_ranks);
    return false;
  }

  // A power of two lets a mask replace the modulo, and at least twice the ranks keeps empty slots
  // to end each probe. 256 ranks need 514, which gives 1024 slots.
  std::size_t capacity = 1;
  while (capacity < expected_ranks * 2 + 2)
    capacity <<= 1;
  table.slots_.assign(capacity, Slot{});
  table.mask_ = capacity - 1;
  for (std::uint32_t rank = 0; rank < table.size(); ++rank) {
    if (!table.insert(rank)) {
      error = "rank " + std::to_string(rank) + " repeats an earlier token";
      return false;
    }
  }
  table.fill_pairs();
  table.point_at_owned();
  return table.fill_byte_ranks(error);
}

// The first byte is the high half of the key: "ab" is stored at 0x6162. Pairs that are no token
// keep kNoRank.
void RankTable::fill_pairs() {
  pairs_.assign(kPairKeys, kNoRank);
  for (std::uint32_t rank = 0; rank < offsets_.size() - 1; ++rank) {
    if (token_len(rank) == 2) {
      const unsigned char* bytes = token_bytes_.data() + offsets_[rank];
      pairs_[(std::size_t{bytes[0]} << 8) | bytes[1]] = rank;
    }
  }
}

// Call this once the vectors have stopped growing, as a reallocation would leave the pointers
// dangling. Moving the table keeps them valid, because a moved vector hands over its buffer.
void RankTable::point_at_owned() {
  token_data_ = token_bytes_.data();
  offsets_data_ = offsets_.data();
  slots_data_ = slots_.data();
  pair_data_ = pairs_.data();
  rank_count_ = offsets_.empty() ? 0 : offsets_.size() - 1;
}

bool RankTable::fill_byte_ranks(std::string& error) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    byte_ranks_[byte] = rank_of(&b, 1);
    if (byte_ranks_[byte] == kNoRank) {
      error = "byte " + std::to_string(byte) + " has no rank";
      return false;
    }
  }
  return true;
}

namespace {

constexpr char kBlobMagic[8] = {'C', 'R', 'A', 'N', 'K', 'S', '0', '2'};

struct BlobHeader {
  char magic[8];
  std::uint64_t ranks;
  std::uint64_t token_bytes;
  std::uint64_t slots;
};

// Rounds up to a multiple of 16: 33 becomes 48, and 32 stays.
constexpr std::size_t align16(std::size_t n) {
  return (n + 15) & ~std::size_t{15};
}

}  // namespace

// Reads through the view pointers, so it works for a parsed table and for one loaded from a block,
// but not for an empty one.
std::string RankTable::serialize() const {
  BlobHeader header{};
  std::memcpy(header.magic, kBlobMagic, sizeof kBlobMagic);
  header.ranks = rank_count_;
  header.token_bytes = offsets_data_[rank_count_];
  header.slots = mask_ + 1;
  // `from_serialized` repeats this arithmetic, so change both together. With 256 one-byte tokens
  // and 1024 slots, the offsets start at 32, the tokens at 1072, the slots at 1328 and the pairs
  // at 17712.
  const std::size_t offsets_at = align16(sizeof header);
  const std::size_t tokens_at = align16(offsets_at + (rank_count_ + 1) * sizeof(std::uint32_t));
  const std::size_t slots_at = align16(tokens_at + header.token_bytes);
  const std::size_t pairs_at = slots_at + header.slots * sizeof(Slot);
  std::string blob(pairs_at + kPairKeys * sizeof(std::uint32_t), '\0');
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + offsets_at, offsets_data_, (rank_count_ + 1) * sizeof(std::uint32_t));
  std::memcpy(blob.data() + tokens_at, token_data_, header.token_bytes);
  std::memcpy(blob.data() + slots_at, slots_data_, header.slots * sizeof(Slot));
  std::memcpy(blob.data() + pairs_at, pair_data_, kPairKeys * sizeof(std::uint32_t));
  return blob;
}

bool RankTable::from_serialized(std::string_view blob, std::size_t expected_ranks, RankTable& table,
                                std::string& error) {
  table = RankTable();
  BlobHeader header{};
  if (blob.size() < sizeof header || reinterpret_cast<std::uintptr_t>(blob.data()) % 16 != 0) {
    error = "the rank block is too short or misaligned";
    return false;
  }
  std::memcpy(&header, blob.data(), sizeof header);
  if (std::memcmp(header.magic, kBlobMagic, sizeof kBlobMagic) != 0) {
    error = "the rank block has no rank table header";
    return false;
  }
  if (header.ranks != expected_ranks) {
    error = std::to_string(header.ranks) + " ranks, expected " + std::to_string(expected_ranks);
    return false;
  }
  const std::size_t offsets_at = align16(sizeof header);
  const std::size_t tokens_at = align16(offsets_at + (header.ranks + 1) * sizeof(std::uint32_t));
  const std::size_t slots_at = align16(tokens_at + header.token_bytes);
  const std::size_t pairs_at = slots_at + header.slots * sizeof(Slot);
  // The mask needs a power of two, and more slots than ranks leaves room for the empty slot that
  // ends a failed lookup.
  const bool power_of_two = header.slots != 0 && (header.slots & (header.slots - 1)) == 0;
  if (!power_of_two || header.slots <= header.ranks ||
      blob.size() < pairs_at + kPairKeys * sizeof(std::uint32_t)) {
    error = "the rank block's sizes do not add up";
    return false;
  }
  table.offsets_data_ = reinterpret_cast<const std::uint32_t*>(blob.data() + offsets_at);
  table.token_data_ = reinterpret_cast<const unsigned char*>(blob.data() + tokens_at);
  table.slots_data_ = reinterpret_cast<const Slot*>(blob.data() + slots_at);
  table.pair_data_ = reinterpret_cast<const std::uint32_t*>(blob.data() + pairs_at);
  table.rank_count_ = header.ranks;
  table.mask_ = header.slots - 1;
  if (table.offsets_data_[0] != 0 || table.offsets_data_[header.ranks] != header.token_bytes) {
    error = "the rank block's offsets do not cover its tokens";
    return false;
  }
  // The block was checked whole when the build made it from the rank file; touching all of it
  // here would page in megabytes that a small run never reads.
  return table.fill_byte_ranks(error);
}

}  // namespace condensa
