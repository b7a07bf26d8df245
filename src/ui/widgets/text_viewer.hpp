#pragma once

// A read-only viewer for large texts: the line index is built once per text, and only the rows
// in view are laid out, so a block of many megabytes scrolls at the cost of one screen. The text
// is drawn in a monospace font; with wrapping on, a line breaks every `columns` characters (the
// view's width in monospace cells, anywhere in the line), otherwise the view scrolls sideways
// (`draw`) or long lines are cut at the right edge (`draw_rows`). Window thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace zarovadav2::ui {

// A run of the text, [begin, end) in bytes, in its own colour and face.
struct TextRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  ImU32 colour = 0;
  bool text_colour = false;  // the style's text colour in place of `colour`
  bool italic = false;
  bool underline = false;  // a 1-point stroke in the run's colour
};

// The faces `draw_rows` uses; `italic` may equal `regular`.
struct TextFaces {
  ImFont* regular = nullptr;
  ImFont* italic = nullptr;
};

class TextViewer {
 public:
  // Draws `text` in a framed child `id` filling `size` (0: the rest of the window).
  void draw(const char* id, std::string_view text, bool wrap, ImVec2 size = ImVec2(0, 0));

  // Draws the rows of `text` in the current window from the cursor down, only those in view,
  // in `faces`. `runs` are in order and do not overlap; bytes no run covers are not drawn
  // (empty `runs`: the whole text in the text colour). The text is recorded as one label.
  void draw_rows(std::string_view text, std::span<const TextRun> runs, bool wrap,
                 const TextFaces& faces);

  // The rows of the last layout (wrapped rows when wrapping).
  std::size_t row_count() const { return row_starts_.empty() ? 0 : row_starts_.back(); }
  std::size_t line_count() const { return line_starts_.size(); }
  // Rows drawn in the last frame.
  std::size_t rows_drawn() const { return rows_drawn_; }

 private:
  void index_lines(std::string_view text);
  void lay_out(std::string_view text, std::size_t columns);
  std::string_view line(std::string_view text, std::size_t index) const;
  void draw_visible_rows(std::string_view text, std::span<const TextRun> runs, bool wrap,
                         const TextFaces& faces);

  const char* text_data_ = nullptr;
  std::size_t text_size_ = SIZE_MAX;
  std::size_t columns_ = 0;
  std::vector<std::size_t> line_starts_;
  std::vector<std::size_t> line_columns_;  // characters per line
  std::vector<std::size_t> row_starts_;    // first row of each line, then the total
  std::size_t rows_drawn_ = 0;
};

}  // namespace zarovadav2::ui
