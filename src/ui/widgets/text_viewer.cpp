/*
 * Draws large texts by mapping visible rows to lines and lines to byte ranges. draw() and
 * draw_layout() push a font, take the text over in use_text() and pass it to draw_visible_rows(),
 * which has lay_out() count the rows and then draws those the clipper asks for. use_text() must
 * come first, since the later steps read the line index it sets. The index and the row table are
 * kept between calls and rebuilt when the text or the column count changes. The viewer holds
 * pointers, not copies, so a layout's line index must outlive its use here.
 */
#include "ui/widgets/text_viewer.hpp"

#include <algorithm>
#include <cfloat>

#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::widgets {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; skipping them keeps a cut from falling inside a
// character.
bool continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// The byte offset of character `characters` of `text` (its end when shorter).
std::size_t byte_offset(std::string_view text, std::size_t characters) {
  // Each step takes one byte and the continuation bytes after it: in "aéb", which has 4 bytes, two
  // characters give offset 3.
  std::size_t offset = 0;
  while (offset < text.size() && characters > 0) {
    ++offset;
    while (offset < text.size() && continuation_byte(text[offset]))
      ++offset;
    --characters;
  }
  return offset;
}

ImU32 section_colour(const preview::TextFormat& format, ImU32 text_colour) {
  if (!format.colour)
    return text_colour;
  const preview::TextColour& c = *format.colour;
  return IM_COL32(c.red, c.green, c.blue, c.alpha);
}

// One row, [row_begin, row_end) of `text`, drawn section by section from the cursor; what lies
// past the window's right edge is not drawn.
void draw_section_row(std::string_view text, std::size_t row_begin, std::size_t row_end,
                      std::span<const preview::TextSection> sections, const TextFaces& faces,
                      float cell) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float size = ImGui::GetFontSize();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float right = list->GetClipRectMax().x;
  const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
  float x = origin.x;
  // A binary search for the first section that ends after the row's start, which relies on the
  // sections being in order.
  auto section =
      std::partition_point(sections.begin(), sections.end(),
                           [&](const preview::TextSection& each) { return each.end <= row_begin; });
  for (; section != sections.end() && section->begin < row_end && x < right; ++section) {
    // A section may begin before this row or run past it, so it is cut to the row and to the end
    // of the text.
    const std::size_t begin = std::max(section->begin, row_begin);
    const std::size_t end = std::min({section->end, row_end, text.size()});
    if (begin >= end)
      continue;
    // With 100 points left and cells 8 wide, at most 12 + 2 characters are kept; the extra ones
    // cover the cell the edge cuts through. The loop condition keeps right - x above zero, so the
    // cast to an unsigned type holds.
    std::string_view piece = text.substr(begin, end - begin);
    // Monospace: the cells left before the edge bound what is worth measuring and drawing.
    if (cell > 0)
      piece = piece.substr(0, byte_offset(piece, static_cast<std::size_t>((right - x) / cell) + 2));
    ImFont* font = section->format.italic ? faces.italic : faces.regular;
    const float width =
        font->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
    const ImU32 colour = section_colour(section->format, text_colour);
    list->AddText(font, size, ImVec2(x, origin.y), colour, piece.data(),
                  piece.data() + piece.size());
    if (section->format.underline)
      list->AddLine(ImVec2(x, origin.y + size - 0.5f), ImVec2(x + width, origin.y + size - 0.5f),
                    colour, 1.0f);
    x += width;
  }
  // Drawing into the list does not move the cursor, so this item claims the row: it moves the
  // layout down and gives record_last_item() a rectangle. An empty row still gets a width of 1.
  ImGui::Dummy(ImVec2(std::max(1.0f, std::min(x, right) - origin.x), ImGui::GetTextLineHeight()));
}

}  // namespace

void TextViewer::use_text(std::string_view text, const preview::TextLineIndex* given,
                          std::uint64_t serial) {
  // The index pointer is part of the comparison, so changing between a given index and the
  // viewer's own also counts as a new text.
  const preview::TextLineIndex* wanted = given ? given : &own_lines_;
  if (text.data() == text_data_ && text.size() == text_size_ && lines_ == wanted &&
      serial == text_serial_)
    return;
  text_serial_ = serial;
  if (!given)
    own_lines_ = preview::index_text_lines(text);
  lines_ = wanted;
  text_data_ = text.data();
  text_size_ = text.size();
  // A new text needs its rows counted again, whatever the width.
  columns_ = 0;
  // The empty table is what makes lay_out() run again, because 0 is also the column count without
  // wrapping.
  row_starts_.clear();
}

void TextViewer::lay_out(std::size_t columns) {
  if (columns == columns_ && !row_starts_.empty())
    return;
  columns_ = columns;
  const std::vector<std::size_t>& characters = lines_->characters;
  // One entry more than there are lines: the last is the total, so line i always covers the rows
  // from entry i up to entry i + 1.
  row_starts_.resize(characters.size() + 1);
  std::size_t row = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    row_starts_[i] = row;
    // Rounds up: 25 characters at 10 columns take 3 rows. An empty line still takes one.
    row += columns == 0 ? 1 : std::max<std::size_t>(1, (characters[i] + columns - 1) / columns);
  }
  row_starts_.back() = row;
}

std::string_view TextViewer::line(std::string_view text, std::size_t index) const {
  const std::vector<std::size_t>& starts = lines_->starts;
  // The line stops one byte before the next line's start, which leaves out the line break. Both
  // ends are clamped to the text, and the length cannot go below zero.
  const std::size_t start = std::min(starts[index], text.size());
  const std::size_t stop =
      index + 1 < starts.size() ? std::min(starts[index + 1] - 1, text.size()) : text.size();
  return text.substr(start, std::max(start, stop) - start);
}

void TextViewer::draw(const char* id, std::string_view text, bool wrap, ImVec2 size,
                      std::uint64_t serial) {
  ImFont* font = window_context().fonts.monospace;
  ImGui::BeginChild(id, size, true, wrap ? 0 : ImGuiWindowFlags_HorizontalScrollbar);
  if (font)
    ImGui::PushFont(font);
  use_text(text, nullptr, serial);
  draw_visible_rows(text, {}, wrap, TextFaces{font, font});
  if (font)
    ImGui::PopFont();
  ImGui::EndChild();
  // After EndChild() the child itself is the last item, so the whole frame is recorded and not its
  // last row.
  record_last_item(WidgetKind::TextField, id);
}

void TextViewer::draw_layout(const preview::TextLayout& layout, bool wrap, const TextFaces& faces) {
  ImFont* font = faces.regular ? faces.regular : ImGui::GetFont();
  ImGui::PushFont(font);
  // A layout without lines gets an index built by the viewer itself.
  use_text(layout.text, layout.lines.empty() ? nullptr : &layout.lines, 0);
  draw_visible_rows(layout.text, layout.sections, wrap,
                    TextFaces{font, faces.italic ? faces.italic : font});
  ImGui::PopFont();
}

void TextViewer::draw_visible_rows(std::string_view text,
                                   std::span<const preview::TextSection> sections, bool wrap,
                                   const TextFaces& faces) {
  const float cell = ImGui::CalcTextSize("M").x;
  const float width = ImGui::GetContentRegionAvail().x;
  // A view 805 wide with cells of 8 gives 100 columns. At least 1 is kept, as lay_out() takes 0 to
  // mean no wrapping.
  const std::size_t columns =
      wrap && cell > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(width / cell)) : 0;
  lay_out(columns);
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
        // With 10 columns, the third row of a line has segment 2: it skips 20 characters and keeps
        // up to 10.
        const std::size_t segment = row - row_starts_[line_index];
        const std::size_t begin = byte_offset(piece, segment * columns);
        piece = piece.substr(begin);
        piece = piece.substr(0, byte_offset(piece, columns));
      }
      if (sections.empty()) {
        ImGui::TextUnformatted(piece.data(), piece.data() + piece.size());
      } else {
        // The piece is a view into the text, so the distance between the pointers is the byte
        // offset that sections are counted in.
        const auto begin = static_cast<std::size_t>(piece.data() - text.data());
        draw_section_row(text, begin, begin + piece.size(), sections, faces, cell);
        if (recording())
          record_last_item(WidgetKind::Label, piece);
      }
      ++rows_drawn_;
    }
  }
  ImGui::PopStyleVar();
}

}  // namespace zarovadav2::ui::widgets
