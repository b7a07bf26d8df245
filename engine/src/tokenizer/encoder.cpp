#include "tokenizer/encoder.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "tokenizer/byte_pair.hpp"
#include "tokenizer/embedded_ranks.hpp"

namespace condensa {
namespace {

// Source text repeats its short pieces (keywords, names, indentation) over and over; a small
// per-thread table of their counts answers most of them from cache-resident memory.
class PieceCountCache {
 public:
  static constexpr std::size_t kLongestPiece = 16;

  template <typename Count>
  std::uint32_t count(const unsigned char* piece, std::size_t len, Count count_piece) {
    const std::uint64_t a = len <= 8 ? RankTable::load_short(piece, len) : load64(piece);
    const std::uint64_t b = len <= 8 ? 0 : RankTable::load_short(piece + 8, len - 8);
    std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ len) * 0xbf58476d1ce4e5b9ull;
    Entry& entry = entries_[(h >> 40) & (kEntries - 1)];
    if (entry.len == len && entry.a == a && entry.b == b)
      return entry.count;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    entry = {a, b, static_cast<std::uint32_t>(len), tokens};
    return tokens;
  }

  // Long runs of one byte (alignment spaces, comment rulers) cost many merges each, and their
  // count depends only on the byte and the length.
  template <typename Count>
  std::uint32_t count_run(unsigned char byte, std::size_t len, Count count_piece) {
    const std::uint64_t key = (std::uint64_t{len} << 8) | byte;
    if (auto found = runs_.find(key); found != runs_.end())
      return found->second;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    if (runs_.size() >= kMostRuns)
      runs_.clear();
    runs_.emplace(key, tokens);
    return tokens;
  }

 private:
  static constexpr std::size_t kEntries = 16384;
  static constexpr std::size_t kMostRuns = 4096;
  struct Entry {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t len = 0;
    std::uint32_t count = 0;
  };
  static std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  Entry entries_[kEntries];
  std::unordered_map<std::uint64_t, std::uint32_t> runs_;
};

bool is_one_byte_run(const unsigned char* piece, std::size_t len) {
  return piece[0] == piece[len - 1] && std::memcmp(piece, piece + 1, len - 1) == 0;
}

std::atomic<std::uint64_t> next_encoder_id{1};

PieceCountCache& piece_cache_for(std::uint64_t encoder_id) {
  struct Slot {
    std::uint64_t owner = 0;
    std::unique_ptr<PieceCountCache> cache;
  };
  thread_local Slot slots[4];
  Slot& slot = slots[encoder_id % 4];
  if (slot.owner != encoder_id) {
    slot.cache = std::make_unique<PieceCountCache>();
    slot.owner = encoder_id;
  }
  return *slot.cache;
}

}  // namespace

BpeEncoder::BpeEncoder(PretokenizerKind kind, RankTable ranks)
    : kind_(kind), ranks_(std::move(ranks)), id_(next_encoder_id.fetch_add(1)) {}

std::uint64_t BpeEncoder::count(std::string_view text) const {
  PieceCountCache& cache = piece_cache_for(id_);
  std::uint64_t tokens = 0;
  for_each_piece(kind_, text, [&](const unsigned char* piece, std::size_t len) {
    if (len == 1) {
      tokens += 1;
    } else if (len <= PieceCountCache::kLongestPiece) {
      tokens += cache.count(piece, len, [&] { return count_piece_tokens(ranks_, piece, len); });
    } else if (is_one_byte_run(piece, len)) {
      tokens +=
          cache.count_run(piece[0], len, [&] { return count_piece_tokens(ranks_, piece, len); });
    } else {
      tokens += count_piece_tokens(ranks_, piece, len);
    }
  });
  return tokens;
}

const BpeEncoder* build_encoder_or_die(const char* name, PretokenizerKind kind,
                                       std::string_view rank_block, std::size_t expected_ranks) {
  RankTable ranks;
  std::string error;
  if (!RankTable::from_serialized(rank_block, expected_ranks, ranks, error)) {
    std::fprintf(stderr,
                 "fatal: the %s tokenizer failed to initialise: its built-in rank data is "
                 "defective (%s). Please report this bug.\n",
                 name, error.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return new BpeEncoder(kind, std::move(ranks));
}

const BpeEncoder* init_o200k_encoder() {
  return build_encoder_or_die("o200k_base", PretokenizerKind::O200k, embedded_o200k_base_ranks(),
                              kO200kBaseRankCount);
}

const BpeEncoder* init_cl100k_encoder() {
  return build_encoder_or_die("cl100k_base", PretokenizerKind::Cl100k, embedded_cl100k_base_ranks(),
                              kCl100kBaseRankCount);
}

// Never destroyed: detached threads may still count while the process exits.
const TokenEncoder& force_o200k_encoder() {
  static const BpeEncoder* const encoder = init_o200k_encoder();
  return *encoder;
}

const TokenEncoder& force_cl100k_encoder() {
  static const BpeEncoder* const encoder = init_cl100k_encoder();
  return *encoder;
}

}  // namespace condensa
