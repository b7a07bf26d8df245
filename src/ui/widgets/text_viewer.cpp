#include "ui/widgets/text_viewer.hpp"

#include <algorithm>
#include <cfloat>

#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

bool continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

std::size_t character_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !continuation_byte(c); }));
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

// One row, [row_begin, row_end) of `text`, drawn run by run from the cursor; what lies past the
// window's right edge is not drawn.
void draw_run_row(std::string_view text, std::size_t row_begin, std::size_t row_end,
                  std::span<const TextRun> runs, const TextFaces& faces, float cell) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float size = ImGui::GetFontSize();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float right = list->GetClipRectMax().x;
  const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
  float x = origin.x;
  auto run = std::partition_point(runs.begin(), runs.end(),
                                  [&](const TextRun& each) { return each.end <= row_begin; });
  for (; run != runs.end() && run->begin < row_end && x < right; ++run) {
    std::string_view piece =
        text.substr(std::max(run->begin, row_begin),
                    std::min(run->end, row_end) - std::max(run->begin, row_begin));
    // Monospace: the cells left before the edge bound what is worth measuring and drawing.
    if (cell > 0)
      piece = piece.substr(0, byte_offset(piece, static_cast<std::size_t>((right - x) / cell) + 2));
    ImFont* font = run->italic ? faces.italic : faces.regular;
    const float width =
        font->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
    const ImU32 colour = run->text_colour ? text_colour : run->colour;
    list->AddText(font, size, ImVec2(x, origin.y), colour, piece.data(),
                  piece.data() + piece.size());
    if (run->underline)
      list->AddLine(ImVec2(x, origin.y + size - 0.5f), ImVec2(x + width, origin.y + size - 0.5f),
                    colour, 1.0f);
    x += width;
  }
  ImGui::Dummy(ImVec2(std::max(1.0f, std::min(x, right) - origin.x), ImGui::GetTextLineHeight()));
}

}  // namespace

void TextViewer::index_lines(std::string_view text) {
  line_starts_.clear();
  line_columns_.clear();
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
  // A new text needs its rows counted again, whatever the width.
  columns_ = 0;
  row_starts_.clear();
}

void TextViewer::lay_out(std::string_view text, std::size_t columns) {
  if (text.data() != text_data_ || text.size() != text_size_)
    index_lines(text);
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

void TextViewer::draw(const char* id, std::string_view text, bool wrap, ImVec2 size) {
  ImFont* font = window_context().fonts.monospace;
  ImGui::BeginChild(id, size, true, wrap ? 0 : ImGuiWindowFlags_HorizontalScrollbar);
  if (font)
    ImGui::PushFont(font);
  draw_visible_rows(text, {}, wrap, TextFaces{font, font});
  if (font)
    ImGui::PopFont();
  ImGui::EndChild();
  record_last_item(WidgetKind::TextField, id);
}

void TextViewer::draw_rows(std::string_view text, std::span<const TextRun> runs, bool wrap,
                           const TextFaces& faces) {
  ImFont* font = faces.regular ? faces.regular : ImGui::GetFont();
  ImGui::PushFont(font);
  draw_visible_rows(text, runs, wrap, TextFaces{font, faces.italic ? faces.italic : font});
  ImGui::PopFont();
}

void TextViewer::draw_visible_rows(std::string_view text, std::span<const TextRun> runs, bool wrap,
                                   const TextFaces& faces) {
  const float cell = ImGui::CalcTextSize("M").x;
  const float width = ImGui::GetContentRegionAvail().x;
  const std::size_t columns =
      wrap && cell > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(width / cell)) : 0;
  lay_out(text, columns);
  rows_drawn_ = 0;
  // Rows sit one line height apart, the pitch the clipper counts with.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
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
      if (runs.empty()) {
        ImGui::TextUnformatted(piece.data(), piece.data() + piece.size());
      } else {
        const auto begin = static_cast<std::size_t>(piece.data() - text.data());
        draw_run_row(text, begin, begin + piece.size(), runs, faces, cell);
        if (recording())
          record_last_item(WidgetKind::Label, piece);
      }
      ++rows_drawn_;
    }
  }
  ImGui::PopStyleVar();
}

}  // namespace zarovadav2::ui
