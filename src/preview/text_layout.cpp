#include "preview/text_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "support/huge_pages.hpp"

namespace zarovadav2::preview {

void TextLayout::append(std::string_view piece, const TextFormat& format) {
  if (piece.empty())
    return;
  std::size_t begin = text.size();
  text.append(piece);
  sections.push_back({begin, text.size(), format});
}

namespace {

bool continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// Most lines are ASCII: one OR per eight bytes finds them, and only the others are counted byte
// by byte.
std::size_t character_count(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + sizeof seen <= text.size(); i += sizeof seen) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    seen |= word;
  }
  for (; i < text.size(); ++i)
    seen |= static_cast<unsigned char>(text[i]);
  if ((seen & kHighBits) == 0)
    return text.size();
  // Byte-wide counters over runs of at most 255 bytes let the compiler count 16 bytes at a time.
  std::size_t continuations = 0;
  for (std::size_t start = 0; start < text.size(); start += 255) {
    const std::size_t stop = std::min(text.size(), start + 255);
    std::uint8_t run = 0;
    for (std::size_t k = start; k < stop; ++k)
      run = static_cast<std::uint8_t>(run + continuation_byte(text[k]));
    continuations += run;
  }
  return text.size() - continuations;
}

// Room for `count` entries; fresh room for a large index is advised for huge pages, since its
// first touch dominates where page faults are dear.
void reserve_index(std::vector<std::size_t>& entries, std::size_t count) {
  entries.reserve(count);
  support::advise_huge_pages(entries.data(), count * sizeof(std::size_t));
}

}  // namespace

TextLineIndex index_text_lines(std::string_view text) {
  TextLineIndex index;
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  reserve_index(index.starts, lines);
  reserve_index(index.characters, lines);
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
    index.starts.push_back(start);
    index.characters.push_back(character_count(text.substr(start, stop - start)));
    if (feed == std::string_view::npos)
      return index;
    start = feed + 1;
  }
}

std::vector<std::string_view> split_preview_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::size_t gutter_width(std::size_t line_count) {
  std::size_t digits = 1;
  for (std::size_t rest = line_count; rest >= 10; rest /= 10)
    ++digits;
  return digits;
}

std::string gutter_text(std::size_t line_number, std::size_t width) {
  return fmt::format("{:<{}}{}", line_number, width, kGutterBar);
}

TextLayout plain_text_layout(std::string_view text) {
  std::vector<std::string_view> lines = split_preview_lines(text);
  TextLayout layout;
  layout.line_count = lines.size();
  std::size_t width = gutter_width(lines.size());
  // Gutter and line of every line: two sections a line, and the gutter's few bytes on top.
  layout.text.reserve(text.size() + lines.size() * (width + kGutterBar.size()));
  layout.sections.reserve(lines.size() * 2);
  const TextFormat gutter{12.0f, kGutterColour};
  const TextFormat line_format{};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    layout.append(gutter_text(i + 1, width), gutter);
    layout.append(lines[i], line_format);
  }
  return layout;
}

std::string PlainTextLayouter::theme_name(std::string_view theme) const {
  return theme == "dark" ? "base16-ocean.dark" : "base16-ocean.light";
}

LaidOutText PlainTextLayouter::lay_out(const TextLayoutRequest& request) const {
  return {plain_text_layout(request.text), theme_name(request.theme)};
}

}  // namespace zarovadav2::preview
