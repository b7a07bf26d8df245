#pragma once

#include <cstdint>
#include <string_view>

#include "condensa/tokens.hpp"
#include "tokenizer/pretokenizer.hpp"
#include "tokenizer/rank_table.hpp"

namespace condensa {

// A byte-pair encoder: one pre-tokenizer and one rank table, immutable once built, so any number
// of threads may use it at once. Special-token texts are ordinary text to it.
class BpeEncoder final : public TokenEncoder {
 public:
  BpeEncoder(PretokenizerKind kind, RankTable ranks);

  std::uint64_t count(std::string_view text) const override;
  const RankTable& ranks() const { return ranks_; }

 private:
  PretokenizerKind kind_;
  RankTable ranks_;
  std::uint64_t id_;  // names this encoder's per-thread piece caches
};

// The built-in encodings as `force_o200k_encoder` and `force_cl100k_encoder` build them.
const BpeEncoder* init_o200k_encoder();
const BpeEncoder* init_cl100k_encoder();

// Builds an encoder from rank-file text or stops the program, as the built-in ones do.
const BpeEncoder* build_encoder_or_die(const char* name, PretokenizerKind kind,
                                       std::string_view rank_block, std::size_t expected_ranks);

}  // namespace condensa
