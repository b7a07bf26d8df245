#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tokenizer/block_split.hpp"
#include "tokenizer/char_class.hpp"
#include "tokenizer/cl100k_fast_path.hpp"

namespace condensa {

// The two pre-tokenizers, each a hand-written form of its encoding's published split pattern as
// the reference tokenizer, tiktoken, runs it (Rust regular expressions: \s is White_Space).
enum class PretokenizerKind { O200k, Cl100k };

// The end of the piece that starts at `pos` (pos < end). Every position starts a piece.
std::size_t next_piece_o200k(const unsigned char* text, std::size_t pos, std::size_t end);
std::size_t next_piece_cl100k(const unsigned char* text, std::size_t pos, std::size_t end);

// Both encodings split 64 bytes at a time while the text is ASCII, and one piece at a time where
// a block cannot decide (before an apostrophe or a non-ASCII byte, in its last 64 bytes, or inside
// a run longer than a block). `next_piece_end` gives the end of the one piece at a position.
template <typename BlockStartsAt, typename NextPieceEnd, typename OnPiece>
[[gnu::always_inline]] inline void split_in_blocks(std::string_view text, BlockStartsAt starts_at,
                                                   NextPieceEnd next_piece_end, OnPiece& on_piece) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t end = text.size();
  std::size_t one_at_a_time_until = 0;
  for (std::size_t pos = 0; pos < end;) {
    if (block_split::kAvailable && pos >= one_at_a_time_until &&
        end - pos >= block_split::kBlockBytes) {
      const block_split::BlockStarts block = starts_at(bytes + pos);
      if (block.usable < block_split::kBlockBytes)
        one_at_a_time_until = pos + block.usable + 1;
      std::size_t from = pos;
      for (std::uint64_t rest = block.starts & (block.starts - 1); rest != 0; rest &= rest - 1) {
        const std::size_t to = pos + static_cast<std::size_t>(std::countr_zero(rest));
        on_piece(bytes + from, to - from);
        from = to;
      }
      if (from != pos) {
        pos = from;
        continue;
      }
      one_at_a_time_until = std::max(one_at_a_time_until, pos + 1);
    }
    const std::size_t piece_end = next_piece_end(bytes, pos, end);
    on_piece(bytes + pos, piece_end - pos);
    pos = piece_end;
  }
}

// Each encoding's loop is a function of its own, so that cl100k's inline code does not change
// how the compiler lays out o200k's loop.
template <typename OnPiece>
[[gnu::noinline]] void for_each_piece_o200k(std::string_view text, OnPiece& on_piece) {
  split_in_blocks(text, block_split::piece_starts_o200k, next_piece_o200k, on_piece);
}

// cl100k finds the commonest ASCII pieces inline before it asks the full splitter.
template <typename OnPiece>
[[gnu::noinline]] void for_each_piece_cl100k(std::string_view text, OnPiece& on_piece) {
  split_in_blocks(
      text, block_split::piece_starts_cl100k,
      [](const unsigned char* bytes, std::size_t pos, std::size_t end) {
        const std::size_t piece_end = cl100k_fast_path::piece_end(bytes, pos, end);
        return piece_end != 0 ? piece_end : next_piece_cl100k(bytes, pos, end);
      },
      on_piece);
}

template <typename OnPiece>
void for_each_piece(PretokenizerKind kind, std::string_view text, OnPiece&& on_piece) {
  if (kind == PretokenizerKind::O200k)
    for_each_piece_o200k(text, on_piece);
  else
    for_each_piece_cl100k(text, on_piece);
}

std::vector<std::string_view> split_pieces(PretokenizerKind kind, std::string_view text);

}  // namespace condensa
