#pragma once

// A read-only viewer for large texts: the line index is built once per text (or comes with a
// preview's layout, built on the pool), and only the rows in view are laid out, so a block of
// many megabytes scrolls at the cost of one screen. The text is drawn in a monospace font; with
// wrapping on, a line breaks every `columns` characters (the view's width in monospace cells,
// anywhere in the line), otherwise the view scrolls sideways (`draw`) or long lines are cut at
// the right edge (`draw_layout`). Rows sit one line height apart. Window thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "preview/text_layout.hpp"

namespace zarovadav2::ui::widgets {

// The faces `draw_layout` uses; `italic` may equal `regular`.
struct TextFaces {
  ImFont* regular = nullptr;
  ImFont* italic = nullptr;
};

class TextViewer {
 public:
  // Draws `text` in a framed child `id` filling `size` (0: the rest of the window). The line
  // index is rebuilt when the text's memory, size or `serial` changes: a caller whose text can be
  // replaced in place by another of the same size passes a serial that changes with it.
  void draw(const char* id, std::string_view text, bool wrap, ImVec2 size = ImVec2(0, 0),
            std::uint64_t serial = 0);

  // Draws the rows of a laid-out text in the current window from the cursor down, only those in
  // view, each section in its colour (the text colour when it has none), italic face and
  // underline. Every drawn row is recorded as a label holding its text.
  void draw_layout(const preview::TextLayout& layout, bool wrap, const TextFaces& faces);

  // The rows of the last layout (wrapped rows when wrapping).
  std::size_t row_count() const { return row_starts_.empty() ? 0 : row_starts_.back(); }
  std::size_t line_count() const { return lines_ ? lines_->starts.size() : 0; }
  // Rows drawn in the last frame.
  std::size_t rows_drawn() const { return rows_drawn_; }

 private:
  void use_text(std::string_view text, const preview::TextLineIndex* given, std::uint64_t serial);
  void lay_out(std::size_t columns);
  std::string_view line(std::string_view text, std::size_t index) const;
  void draw_visible_rows(std::string_view text, std::span<const preview::TextSection> sections,
                         bool wrap, const TextFaces& faces);

  const char* text_data_ = nullptr;
  std::size_t text_size_ = SIZE_MAX;
  std::uint64_t text_serial_ = 0;
  const preview::TextLineIndex* lines_ = nullptr;  // `own_lines_` or the layout's
  preview::TextLineIndex own_lines_;
  std::size_t columns_ = 0;
  std::vector<std::size_t> row_starts_;  // first row of each line, then the total
  std::size_t rows_drawn_ = 0;
};

}  // namespace zarovadav2::ui::widgets
