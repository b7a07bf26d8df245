#include "tokenizer/encoder.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tokenizer/byte_pair.hpp"
#include "tokenizer/embedded_ranks.hpp"
#include "tokenizer/pretoken_count_cache.hpp"

namespace condensa {
namespace {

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
  MergeMemo* memo = ranks_.size() <= MergeMemo::kMostRanks ? &cache.merges() : nullptr;
  std::uint64_t tokens = 0;
  const auto* text_end = reinterpret_cast<const unsigned char*>(text.data() + text.size());
  // Inlined at each of cl100k's two call sites (the block path and the one-piece path) too.
  for_each_piece(
      kind_, text, [&](const unsigned char* piece, std::size_t len) __attribute__((always_inline)) {
        if (len == 1) {
          tokens += 1;
        } else if (len <= PieceCountCache::kLongestShortPiece) {
          tokens += cache.count_short(piece, len, text_end,
                                      [&] { return count_piece_tokens(ranks_, piece, len, memo); });
        } else if (is_one_byte_run(piece, len)) {
          tokens += cache.count_run(piece[0], len,
                                    [&] { return count_piece_tokens(ranks_, piece, len, memo); });
        } else if (len <= PieceCountCache::kLongestCachedPiece) {
          tokens += cache.count_long(piece, len,
                                     [&] { return count_piece_tokens(ranks_, piece, len, memo); });
        } else {
          tokens += count_piece_tokens(ranks_, piece, len, memo);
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
