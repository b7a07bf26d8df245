#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "condensa/tokens.hpp"
#include "tokenizer/pretokenizer.hpp"
#include "tokenizer/rank_table.hpp"

namespace condensa {

class MergeMemo;
class PieceCountCache;
class TokenCutFilter;

// A byte-pair encoder: one pre-tokenizer and one rank table, immutable once built, so any number
// of threads may use it at once. Special-token texts are ordinary text to it.
class BpeEncoder final : public TokenEncoder {
 public:
  // `prebuilt_cuts`, when not empty, is the ranks' cut filter made at build time
  // (TokenCutFilter::bits); otherwise the filter is built on first use.
  BpeEncoder(PretokenizerKind kind, RankTable ranks, std::string_view prebuilt_cuts = {});
  ~BpeEncoder() override;

  std::uint64_t count(std::string_view text) const override;
  const RankTable& ranks() const { return ranks_; }

  // Pieces longer than the piece caches hold merge whole while, with the piece at hand, no more
  // than this many of their bytes have been counted; from then on they are cut where no token
  // spans the cut (TokenCutFilter). Building the filter takes about as long as merging this
  // much whole, and code seldom has such pieces at all.
  static constexpr std::size_t kLongPieceBytesBeforeCuts = 64 * 1024;

  // Pieces of more than 16 bytes that the tables have not got are cut too (where the filter
  // allows), and their parts looked up: the clauses of Chinese, Japanese and Korean text are mostly
  // new on a first pass, their words and characters not. A thread does so once its tables have
  // missed this many such pieces. With no filter made at build time: building it (milliseconds)
  // costs about what the merges of that many pieces cost.
  static constexpr std::size_t kLongMissesBeforeCuts = 2048;
  // With the filter made at build time: its 1.25 MiB are read at random, so a thread whose text
  // has only a few such pieces (the comments of code) would make all of it resident for them.
  static constexpr std::size_t kLongMissesBeforePrebuiltCuts = 256;

 private:
  std::uint64_t count_long_piece(PieceCountCache& cache, MergeMemo* memo,
                                 const unsigned char* piece, std::size_t len) const;
  // A piece of more than 16 bytes that the thread's tables have not got.
  [[gnu::noinline]] std::uint64_t count_missed_piece(PieceCountCache& cache, MergeMemo* memo,
                                                     const unsigned char* piece, std::size_t len,
                                                     const unsigned char* text_end) const;
  // Built on first use, shared by every thread.
  const TokenCutFilter& cut_filter() const;

  PretokenizerKind kind_;
  RankTable ranks_;
  std::string_view prebuilt_cuts_;
  std::size_t long_misses_before_cuts_;
  std::uint64_t id_;  // names this encoder's per-thread piece caches
  mutable std::atomic<std::size_t> long_piece_bytes_{0};
  mutable std::once_flag split_filter_built_;
  mutable std::unique_ptr<TokenCutFilter> split_filter_;
};

// The built-in encodings as `force_o200k_encoder` and `force_cl100k_encoder` build them.
const BpeEncoder* init_o200k_encoder();
const BpeEncoder* init_cl100k_encoder();

// Builds an encoder from rank-file text or stops the program, as the built-in ones do.
const BpeEncoder* build_encoder_or_die(const char* name, PretokenizerKind kind,
                                       std::string_view rank_block, std::size_t expected_ranks,
                                       std::string_view prebuilt_cuts = {});

}  // namespace condensa
