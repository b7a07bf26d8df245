/*
 * Shortens a text by trying methods in turn and stopping at the first that applies. Texts of at
 * least 200 bytes are tested for a repeated prefix and then for a repeated line; each fold returns
 * nothing when it doesn't fit, which lets control move on. What is left is split into chunks, and
 * some of them are kept, or the text is cut near its middle. Sizes and offsets are in bytes, so
 * cuts have to respect character boundaries.
 */
#include "compress/semantic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "text/text_lines.hpp"
#include "tokenizer/truncate.hpp"

// The shares, counts and limits below are computed in single precision, as the notes they produce
// must match byte for byte; this file is compiled without floating-point contraction.

namespace condensa {

namespace {

using text_lines::floor_char_boundary;
using text_lines::is_char_boundary;
using text_lines::is_white_space_only;
using text_lines::trim_white_space;
using text_lines::trim_white_space_end;

constexpr std::size_t kShortestFoldedText = 200;
constexpr std::size_t kLongestPrefix = 100;
constexpr std::size_t kFewestPrefixRepetitions = 3;
constexpr float kPrefixCoverage = 0.8f;
constexpr std::size_t kMostPrefixCopiesShown = 5;
constexpr std::size_t kFewestLinesForFolding = 3;
constexpr std::size_t kFewestFoldedLineOccurrences = 3;
constexpr float kFoldedLineShare = 0.5f;
constexpr std::size_t kShortestChunk = 100;
constexpr std::size_t kLongestChunk = 2000;
constexpr std::size_t kSliceSize = 2000;
// One more than kSliceSize, so that slicing yields at least two slices to choose from.
constexpr std::size_t kShortestSlicedText = 2001;
constexpr std::size_t kShortestTruncatedText = 10;

// Truncation towards zero; negative values and NaN give 0.
std::size_t float_to_count(float value) {
  if (!(value > 0.0f))
    return 0;
  // Converting a float that doesn't fit the integer type is undefined, so large values are caught
  // before the cast.
  if (value >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(value);
}

float share(std::size_t part, std::size_t whole) {
  return static_cast<float>(part) / static_cast<float>(whole);
}

std::string whole_number(float value) {
  // Large enough for any finite float: the largest has 39 digits before the point.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(value));
  return buffer;
}

// Gives nothing when no cut lies strictly inside the piece; a piece of one byte, for example, has
// a limit of 0. The note reports the cut position before trailing white space is trimmed, so the
// text shown can be shorter than the number says.
std::optional<std::string> truncate_near_half(std::string_view piece) {
  const std::size_t limit = float_to_count(static_cast<float>(piece.size()) / 2.0f);
  if (limit == 0 || limit >= piece.size())
    return std::nullopt;
  const std::size_t cut = find_cut_point(piece, limit);
  if (cut == 0 || cut >= piece.size())
    return std::nullopt;
  std::string out(trim_white_space_end(piece.substr(0, cut)));
  out += "\n/* ... truncated to 50% (" + std::to_string(cut) + " of " +
         std::to_string(piece.size()) + " chars) ... */";
  return out;
}

// Counts back-to-back copies from the start and stops at the first mismatch: "ababab!" with length
// 2 gives 3. The first copy is counted unseen, so `length` must lie between 1 and the text size;
// with 0 the loop would not end.
std::size_t count_repetitions(std::string_view text, std::size_t length) {
  const std::string_view prefix = text.substr(0, length);
  std::size_t count = 1;
  std::size_t end = length;
  while (end + length <= text.size() && is_char_boundary(text, end + length) &&
         text.compare(end, length, prefix) == 0) {
    ++count;
    end += length;
  }
  return count;
}

std::string fold_prefix(std::string_view text, std::size_t length, std::size_t count) {
  const std::size_t half_rounded_up = float_to_count(std::ceil(static_cast<float>(count) / 2.0f));
  // Half of the copies, rounded up, but at most five: 3 copies show 2, 7 show 4 and 20 show 5.
  const std::size_t shown = std::clamp<std::size_t>(half_rounded_up, 1, kMostPrefixCopiesShown);
  std::string block;
  for (std::size_t i = 0; i < shown; ++i)
    block += text.substr(0, length);
  block.resize(trim_white_space_end(block).size());
  std::string out = block + "\n/* ... pattern repeated " + std::to_string(count) +
                    " times (showing " + std::to_string(shown) + ") ... */";
  const std::size_t repeated_end = count * length;
  if (repeated_end < text.size()) {
    out += '\n';
    out += trim_white_space(text.substr(repeated_end));
  }
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  text_lines::LineSplitter splitter(text);
  std::string_view line;
  while (splitter.next(line))
    lines.push_back(line);
  return lines;
}

// The line with the highest count among lines that are not white space only; on a tie the one
// that occurs first.
std::optional<std::string_view> most_repeated_line(
    const std::vector<std::string_view>& lines,
    const std::unordered_map<std::string_view, std::size_t>& counts, std::size_t& best_count) {
  std::optional<std::string_view> best;
  best_count = 0;
  for (std::string_view line : lines) {
    const std::size_t count = counts.at(line);
    if (count <= best_count || is_white_space_only(line))
      continue;
    best = line;
    best_count = count;
  }
  return best;
}

// Writes the first line of each run of `target` and only counts the others. For the lines x x x y
// x the result is x, a note saying 3 times, y, and x without a note, because a run of one loses
// nothing.
std::string fold_line_runs(const std::vector<std::string_view>& lines, std::string_view target) {
  std::string folded;
  std::size_t run = 0;
  const auto write = [&](std::string_view line) {
    if (!folded.empty())
      folded += '\n';
    folded += line;
  };
  const auto close_run = [&] {
    if (run >= 2)
      folded += "\n/* ... above line repeated " + std::to_string(run) + " times ... */";
    run = 0;
  };
  for (std::string_view line : lines) {
    if (line == target) {
      if (run == 0)
        write(line);
      ++run;
      continue;
    }
    close_run();
    write(line);
  }
  // A run that reaches the end of the text has no following line to close it.
  close_run();
  return folded;
}

// Chunks end at each separator once they are long enough; `end_offset` is how much of the
// separator the chunk keeps.
std::vector<ContentChunk> split_at_separator(std::string_view text, std::string_view separator,
                                             std::size_t end_offset) {
  std::vector<ContentChunk> chunks;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, at + separator.size())) {
    // `start` stays where it is, so a short piece joins the next one. With paragraphs of 60 and 70
    // bytes, the first separator at 60 is passed over, and one at 132 closes a chunk holding both.
    if (at - start < kShortestChunk)
      continue;
    // With ". " and an offset of 1 the chunk keeps the period and loses the space; with an offset
    // of 0 it loses the whole separator.
    const std::size_t end = at + end_offset;
    if (end - start <= kLongestChunk)
      chunks.push_back({std::string(text.substr(start, end - start)), start, end});
    start = at + separator.size();
  }
  if (text.size() - start >= kShortestChunk)
    chunks.push_back({std::string(text.substr(start)), start, text.size()});
  return chunks;
}

std::vector<ContentChunk> split_into_slices(std::string_view text) {
  std::vector<ContentChunk> chunks;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(start + kSliceSize, text.size());
    const std::size_t boundary = floor_char_boundary(text, end);
    // A boundary at `start` would give an empty slice and an endless loop, so the unadjusted end
    // is used then.
    if (boundary > start)
      end = boundary;
    chunks.push_back({std::string(text.substr(start, end - start)), start, end});
    start = end;
  }
  return chunks;
}

}  // namespace

std::optional<std::string> fold_repeated_prefix(std::string_view text) {
  // Three copies must fit, so a prefix can't exceed a third of the text: 240 bytes allow 80, and
  // from 300 bytes on the fixed limit of 100 applies.
  const std::size_t longest = std::min(kLongestPrefix, text.size() / 3);
  // The shortest fitting prefix wins, so repeated "ab" is reported as "ab" and not as "abab" with
  // half the count.
  for (std::size_t length = 1; length <= longest; ++length) {
    if (!is_char_boundary(text, length) || is_white_space_only(text.substr(0, length)))
      continue;
    const std::size_t count = count_repetitions(text, length);
    // For example, 9 copies of 20 bytes in a text of 200 cover 0.9 of it and pass, while 7 copies
    // cover 0.7 and don't.
    if (count < kFewestPrefixRepetitions || share(count * length, text.size()) < kPrefixCoverage)
      continue;
    return fold_prefix(text, length, count);
  }
  return std::nullopt;
}

std::optional<std::string> fold_repeated_lines(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < kFewestLinesForFolding)
    return std::nullopt;
  // The keys are views into `text`, so the map must not outlive it.
  std::unordered_map<std::string_view, std::size_t> counts;
  counts.reserve(lines.size());
  for (std::string_view line : lines)
    ++counts[line];
  std::size_t count = 0;
  const std::optional<std::string_view> target = most_repeated_line(lines, counts, count);
  if (!target || count < kFewestFoldedLineOccurrences ||
      share(count, lines.size()) < kFoldedLineShare) {
    return std::nullopt;
  }
  std::string folded = fold_line_runs(lines, *target);
  // Many short runs each bring a note and can eat up the gain, so the result must be below half:
  // for 301 bytes, at most 149.
  if (folded.size() >= text.size() / 2)
    return std::nullopt;
  return folded;
}

// Each finer split runs only when the ones before it gave no chunk at all. A text under 100 bytes
// gives none, which select_chunks takes as a request to work on the whole text.
std::vector<ContentChunk> split_into_chunks(std::string_view text) {
  std::vector<ContentChunk> chunks = split_at_separator(text, "\n\n", 0);
  if (chunks.empty() && text.size() >= kShortestChunk)
    chunks = split_at_separator(text, "\n", 0);
  if (chunks.empty() && text.size() >= kShortestChunk)
    chunks = split_at_separator(text, ". ", 1);
  if (chunks.empty() && text.size() >= kShortestSlicedText)
    chunks = split_into_slices(text);
  return chunks;
}

std::string select_chunks(std::string_view text, const std::vector<ContentChunk>& chunks) {
  if (chunks.empty()) {
    if (text.size() < kShortestTruncatedText)
      return std::string(text);
    return truncate_near_half(text).value_or(std::string(text));
  }
  if (chunks.size() == 1) {
    // A single chunk that can't be cut falls through to the loop below, which returns it whole and
    // without a note.
    if (std::optional<std::string> truncated = truncate_near_half(chunks.front().text))
      return *truncated;
  }
  const std::size_t total = chunks.size();
  const std::size_t keep =
      std::max<std::size_t>(1, float_to_count(std::ceil(static_cast<float>(total) / 2.0f)));
  // With 6 chunks, `keep` is 3 and `step` is 2, so chunks 0, 2 and 4 stay.
  const std::size_t step = std::max<std::size_t>(1, total / keep);
  std::string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < total && kept < keep; ++i) {
    if (i % step != 0)
      continue;
    if (kept > 0)
      out += "\n\n";
    out += chunks[i].text;
    ++kept;
  }
  if (kept < total) {
    // The percentage compares numbers of chunks, not bytes: 3 kept out of 6 gives 50.
    out += "\n\n/* ... " + std::to_string(total - kept) + " chunks compressed (" +
           whole_number(share(kept, total) * 100.0f) + "% of original) ... */";
  }
  return out;
}

std::string semantic_compress(std::string_view text) {
  if (text.size() >= kShortestFoldedText) {
    if (std::optional<std::string> folded = fold_repeated_prefix(text))
      return *folded;
    if (std::optional<std::string> folded = fold_repeated_lines(text))
      return *folded;
  }
  return select_chunks(text, split_into_chunks(text));
}

}  // namespace condensa
