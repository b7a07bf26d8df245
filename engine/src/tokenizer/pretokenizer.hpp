#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tokenizer/char_class.hpp"
#include "tokenizer/cl100k_fast_path.hpp"

namespace condensa {

// The two pre-tokenizers, each a hand-written form of its encoding's published split pattern
// (JavaScript regular-expression semantics, \s as in JavaScript).
enum class PretokenizerKind { O200k, Cl100k };

// The end of the piece that starts at `pos` (pos < end). Every position starts a piece.
std::size_t next_piece_o200k(const unsigned char* text, std::size_t pos, std::size_t end);
std::size_t next_piece_cl100k(const unsigned char* text, std::size_t pos, std::size_t end);

// Each encoding's loop is a function of its own, so that cl100k's inline code does not change
// how the compiler lays out o200k's loop.
template <typename OnPiece>
[[gnu::noinline]] void for_each_piece_o200k(std::string_view text, OnPiece& on_piece) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t end = text.size();
  for (std::size_t pos = 0; pos < end;) {
    const std::size_t piece_end = next_piece_o200k(bytes, pos, end);
    on_piece(bytes + pos, piece_end - pos);
    pos = piece_end;
  }
}

template <typename OnPiece>
[[gnu::noinline]] void for_each_piece_cl100k(std::string_view text, OnPiece& on_piece) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t end = text.size();
  for (std::size_t pos = 0; pos < end;) {
    std::size_t piece_end = cl100k_fast_path::piece_end(bytes, pos, end);
    if (piece_end == 0)
      piece_end = next_piece_cl100k(bytes, pos, end);
    on_piece(bytes + pos, piece_end - pos);
    pos = piece_end;
  }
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
