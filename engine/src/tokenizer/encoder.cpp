#include "tokenizer/encoder.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "tokenizer/byte_pair.hpp"
#include "tokenizer/embedded_ranks.hpp"
#include "tokenizer/pretoken_count_cache.hpp"
#include "tokenizer/token_cut_filter.hpp"

namespace condensa {
namespace {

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

// One piece's count through the per-thread tables: pieces that text repeats are merged once.
// `count_missed` counts a piece longer than the short ones that the tables have not got.
template <typename CountMissed>
[[gnu::always_inline]] inline std::uint64_t count_through_cache(
    const RankTable& ranks, PieceCountCache& cache, MergeMemo* memo, const unsigned char* piece,
    std::size_t len, const unsigned char* text_end, CountMissed count_missed) {
  auto merge = [&] { return count_piece_tokens(ranks, piece, len, memo); };
  // One-byte pieces (a sixth of code's) look up their count too: their few entries stay in the
  // processor's cache, where a branch of their own was mispredicted every few pieces.
  if (len <= PieceCountCache::kLongestShortPiece)
    return cache.count_short(piece, len, text_end, merge);
  if (is_one_byte_run(piece, len))
    return cache.count_run(piece[0], len, merge);
  if (len <= PieceCountCache::kLongestCachedPiece)
    return cache.count_long(piece, len, [&] { return count_missed(piece, len); });
  return merge();
}

// The same, a piece that the tables have not got merged whole.
[[gnu::always_inline]] inline std::uint64_t count_through_cache(
    const RankTable& ranks, PieceCountCache& cache, MergeMemo* memo, const unsigned char* piece,
    std::size_t len, const unsigned char* text_end) {
  return count_through_cache(ranks, cache, memo, piece, len, text_end,
                             [&](const unsigned char* missed, std::size_t missed_len) {
                               return count_piece_tokens(ranks, missed, missed_len, memo);
                             });
}

// A piece cut where no token spans the cut and each part counted through the tables (a piece the
// tables have not got, or one longer than they hold): the clauses of Chinese, Japanese and Korean
// text are mostly new on a first pass, but the words and characters they are made of come back
// within a page, and a part found saves its merge. A piece without a cut merges whole. Cuts are
// looked for only before the first byte of a character: the pairs of bytes inside a character are
// nearly all tokens, so a cut there is rare, and looking for it took a fifth of the instructions
// of a cold count of 1 MB of Chinese, Japanese and Korean text (cl100k; o200k a seventh). Fewer
// cuts leave the count exact.
std::uint64_t count_in_parts(const RankTable& ranks, const TokenCutFilter& cuts,
                             PieceCountCache& cache, MergeMemo* memo, const unsigned char* piece,
                             std::size_t len, const unsigned char* text_end) {
  std::uint64_t tokens = 0;
  std::size_t from = 0;
  for (std::size_t p = 2; p + 2 <= len; ++p) {
    const bool starts_a_character = (piece[p] & 0xC0) != 0x80;
    if (starts_a_character && cuts.may_cut_before(piece, p)) {
      tokens += count_through_cache(ranks, cache, memo, piece + from, p - from, text_end);
      from = p;
    }
  }
  if (from == 0)
    return count_piece_tokens(ranks, piece, len, memo);
  return tokens + count_through_cache(ranks, cache, memo, piece + from, len - from, text_end);
}

}  // namespace

BpeEncoder::BpeEncoder(PretokenizerKind kind, RankTable ranks, std::string_view prebuilt_cuts)
    : kind_(kind),
      ranks_(std::move(ranks)),
      prebuilt_cuts_(prebuilt_cuts),
      long_misses_before_cuts_(prebuilt_cuts.empty() ? kLongMissesBeforeCuts
                                                     : kLongMissesBeforePrebuiltCuts),
      id_(next_encoder_id.fetch_add(1)) {}

BpeEncoder::~BpeEncoder() = default;

std::uint64_t BpeEncoder::count(std::string_view text) const {
  PieceCountCache& cache = piece_cache_for(id_);
  cache.note_text(text.size());
  MergeMemo* memo = ranks_.size() <= MergeMemo::kMostRanks ? &cache.merges() : nullptr;
  std::uint64_t tokens = 0;
  const auto* text_end = reinterpret_cast<const unsigned char*>(text.data() + text.size());
  auto count_missed = [&](const unsigned char* piece, std::size_t len) {
    return count_missed_piece(cache, memo, piece, len, text_end);
  };
  // Inlined at each of cl100k's two call sites (the block path and the one-piece path) too.
  for_each_piece(
      kind_, text, [&](const unsigned char* piece, std::size_t len) __attribute__((always_inline)) {
        if (len <= PieceCountCache::kLongestCachedPiece || is_one_byte_run(piece, len))
          tokens += count_through_cache(ranks_, cache, memo, piece, len, text_end, count_missed);
        else
          tokens += count_long_piece(cache, memo, piece, len);
      });
  return tokens;
}

// Only pieces that end in a character of more than one byte are cut: code's longer pieces (names,
// words run together) merge faster whole than cut, and cutting them made a first pass over
// /usr/include a sixth slower.
std::uint64_t BpeEncoder::count_missed_piece(PieceCountCache& cache, MergeMemo* memo,
                                             const unsigned char* piece, std::size_t len,
                                             const unsigned char* text_end) const {
  if (piece[len - 1] < 0x80)
    return count_piece_tokens(ranks_, piece, len, memo);
  if (cache.long_misses() < long_misses_before_cuts_) {
    cache.note_long_miss();
    return count_piece_tokens(ranks_, piece, len, memo);
  }
  return count_in_parts(ranks_, cut_filter(), cache, memo, piece, len, text_end);
}

// A piece longer than the tables' pieces is cut wherever no token spans the cut, and each part
// counted alone: the parts are short, merge fast and are found again in the tables when the text
// repeats them, where the whole piece would not be. A piece without a cut merges whole.
std::uint64_t BpeEncoder::count_long_piece(PieceCountCache& cache, MergeMemo* memo,
                                           const unsigned char* piece, std::size_t len) const {
  const unsigned char* piece_end = piece + len;
  if (long_piece_bytes_.fetch_add(len, std::memory_order_relaxed) + len <=
      kLongPieceBytesBeforeCuts)
    return count_through_cache(ranks_, cache, memo, piece, len, piece_end);
  return count_in_parts(ranks_, cut_filter(), cache, memo, piece, len, piece_end);
}

const TokenCutFilter& BpeEncoder::cut_filter() const {
  std::call_once(split_filter_built_, [this] {
    split_filter_ = prebuilt_cuts_.empty()
                        ? std::make_unique<TokenCutFilter>(ranks_)
                        : std::make_unique<TokenCutFilter>(ranks_, prebuilt_cuts_);
  });
  return *split_filter_;
}

const BpeEncoder* build_encoder_or_die(const char* name, PretokenizerKind kind,
                                       std::string_view rank_block, std::size_t expected_ranks,
                                       std::string_view prebuilt_cuts) {
  RankTable ranks;
  std::string error;
  bool sound = RankTable::from_serialized(rank_block, expected_ranks, ranks, error);
  if (sound && !prebuilt_cuts.empty() && prebuilt_cuts.size() != TokenCutFilter::kBytes) {
    error = "its cut filter has " + std::to_string(prebuilt_cuts.size()) + " bytes";
    sound = false;
  }
  if (!sound) {
    std::fprintf(stderr,
                 "fatal: the %s tokenizer failed to initialise: its built-in rank data is "
                 "defective (%s). Please report this bug.\n",
                 name, error.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return new BpeEncoder(kind, std::move(ranks), prebuilt_cuts);
}

const BpeEncoder* init_o200k_encoder() {
  return build_encoder_or_die("o200k_base", PretokenizerKind::O200k, embedded_o200k_base_ranks(),
                              kO200kBaseRankCount, embedded_o200k_base_cuts());
}

const BpeEncoder* init_cl100k_encoder() {
  return build_encoder_or_die("cl100k_base", PretokenizerKind::Cl100k, embedded_cl100k_base_ranks(),
                              kCl100kBaseRankCount, embedded_cl100k_base_cuts());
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
