#include "preview/text_layout.hpp"

#include <fmt/format.h>

namespace zarovadav2::preview {

void TextLayout::append(std::string_view piece, const TextFormat& format) {
  if (piece.empty())
    return;
  std::size_t begin = text.size();
  text.append(piece);
  sections.push_back({begin, text.size(), format});
}

TextLineIndex index_text_lines(std::string_view text) {
  TextLineIndex index;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
    std::size_t characters = 0;
    for (std::size_t i = start; i < stop; ++i)
      characters += (static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u;
    index.starts.push_back(start);
    index.characters.push_back(characters);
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
