#pragma once

// The strongest compression level: folds text that repeats itself, else keeps about half of its
// chunks, else cuts it near half its length. Each shortening leaves a note in the text as a block
// comment.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace condensa {

struct ContentChunk {
  std::string text;
  std::size_t start = 0;  // byte range in the chunked text
  std::size_t end = 0;
};

std::string semantic_compress(std::string_view text);

// A short pattern repeated back to back over most of the text, shown a few times with a note.
std::optional<std::string> fold_repeated_prefix(std::string_view text);

// A line that makes up half of all lines, shown once per run with a note; nothing when folding
// would not halve the text.
std::optional<std::string> fold_repeated_lines(std::string_view text);

// Paragraphs, else lines, else sentences, else fixed slices.
std::vector<ContentChunk> split_into_chunks(std::string_view text);

// About half of the chunks, evenly spaced; a single chunk or the whole text is cut near half its
// length instead.
std::string select_chunks(std::string_view text, const std::vector<ContentChunk>& chunks);

}  // namespace condensa
