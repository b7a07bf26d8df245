#include "ui/widgets/text_viewer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/huge_pages.hpp"
#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

bool continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// Most lines of a generated block are ASCII: one OR per eight bytes finds them, and only the
// others are counted byte by byte.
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
      run += static_cast<std::uint8_t>(continuation_byte(text[k]));
    continuations += run;
  }
  return text.size() - continuations;
}

// The byte offset of character `characters` of `text` (its end when shorter).
std::size_t byte_offset(std::string_view text, std::size_t characters) {
  std::size_t offset = 0;
  while (offset < text.size() && characters > 0) {
    ++offset;
    while (offset < text.size() && continuation_byte(text[offset]))
      ++offset;
    --characters;
  }
  return offset;
}

// Room for `count` entries; fresh room for a large index is advised for huge pages, since its
// first touch dominates the first frame where page faults are dear.
template <typename T>
void reserve_index(std::vector<T>& entries, std::size_t count) {
  entries.clear();
  if (entries.capacity() >= count)
    return;
  std::vector<T>().swap(entries);
  entries.reserve(count);
  support::advise_huge_pages(entries.data(), count * sizeof(T));
}

}  // namespace

void TextViewer::index_lines(std::string_view text) {
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  reserve_index(line_starts_, lines);
  reserve_index(line_columns_, lines);
  reserve_index(row_starts_, lines + 1);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    line_starts_.push_back(start);
    line_columns_.push_back(character_count(text.substr(start, stop - start)));
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  text_data_ = text.data();
  text_size_ = text.size();
  columns_ = 0;
}

void TextViewer::lay_out(std::string_view text, std::uint64_t serial, std::size_t columns) {
  if (text.data() != text_data_ || text.size() != text_size_ || serial != text_serial_) {
    index_lines(text);
    text_serial_ = serial;
  }
  if (columns == columns_ && !row_starts_.empty())
    return;
  columns_ = columns;
  row_starts_.resize(line_starts_.size() + 1);
  std::size_t row = 0;
  for (std::size_t i = 0; i < line_starts_.size(); ++i) {
    row_starts_[i] = row;
    row += columns == 0 ? 1 : std::max<std::size_t>(1, (line_columns_[i] + columns - 1) / columns);
  }
  row_starts_.back() = row;
}

std::string_view TextViewer::line(std::string_view text, std::size_t index) const {
  const std::size_t start = line_starts_[index];
  const std::size_t stop =
      index + 1 < line_starts_.size() ? line_starts_[index + 1] - 1 : text.size();
  return text.substr(start, stop - start);
}

void TextViewer::draw(const char* id, std::string_view text, bool wrap, ImVec2 size,
                      std::uint64_t serial) {
  ImFont* font = window_context().fonts.monospace;
  ImGui::BeginChild(id, size, true, wrap ? 0 : ImGuiWindowFlags_HorizontalScrollbar);
  if (font)
    ImGui::PushFont(font);
  const float cell = ImGui::CalcTextSize("M").x;
  const float width = ImGui::GetContentRegionAvail().x;
  const std::size_t columns =
      wrap && cell > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(width / cell)) : 0;
  lay_out(text, serial, columns);
  rows_drawn_ = 0;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(row_count()), ImGui::GetTextLineHeight());
  while (clipper.Step()) {
    auto first = static_cast<std::size_t>(clipper.DisplayStart);
    std::size_t line_index = static_cast<std::size_t>(
        std::upper_bound(row_starts_.begin(), row_starts_.end() - 1, first) - row_starts_.begin() -
        1);
    for (std::size_t row = first; row < static_cast<std::size_t>(clipper.DisplayEnd); ++row) {
      while (row >= row_starts_[line_index + 1])
        ++line_index;
      std::string_view piece = line(text, line_index);
      if (columns > 0) {
        const std::size_t segment = row - row_starts_[line_index];
        const std::size_t begin = byte_offset(piece, segment * columns);
        piece = piece.substr(begin);
        piece = piece.substr(0, byte_offset(piece, columns));
      }
      ImGui::TextUnformatted(piece.data(), piece.data() + piece.size());
      ++rows_drawn_;
    }
  }
  if (font)
    ImGui::PopFont();
  ImGui::EndChild();
  record_last_item(WidgetKind::TextField, id);
}

}  // namespace zarovadav2::ui
