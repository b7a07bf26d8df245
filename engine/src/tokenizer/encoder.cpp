#include "tokenizer/encoder.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tokenizer/byte_pair.hpp"
#include "tokenizer/embedded_ranks.hpp"

namespace condensa {

std::uint64_t BpeEncoder::count(std::string_view text) const {
  std::uint64_t tokens = 0;
  for_each_piece(kind_, text, [&](const unsigned char* piece, std::size_t len) {
    tokens += count_piece_tokens(ranks_, piece, len);
  });
  return tokens;
}

const BpeEncoder* build_encoder_or_die(const char* name, PretokenizerKind kind,
                                       std::string_view rank_file, std::size_t expected_ranks) {
  RankTable ranks;
  std::string error;
  if (!RankTable::parse(rank_file, expected_ranks, ranks, error)) {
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
const BpeEncoder& force_o200k_encoder() {
  static const BpeEncoder* const encoder = init_o200k_encoder();
  return *encoder;
}

const BpeEncoder& force_cl100k_encoder() {
  static const BpeEncoder* const encoder = init_cl100k_encoder();
  return *encoder;
}

}  // namespace condensa
