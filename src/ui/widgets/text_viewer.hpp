#pragma once

// A read-only viewer for large texts: the line index is built once per text, and only the rows
// in view are laid out, so a block of many megabytes scrolls at the cost of one screen. The text
// is drawn in the monospace style; with wrapping on, a line breaks every `columns` characters
// (the view's width in monospace cells), otherwise the view scrolls sideways. Window thread.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace zarovadav2::ui {

class TextViewer {
 public:
  // Draws `text` in a framed child `id` filling `size` (0: the rest of the window). The line
  // index is rebuilt when the text's memory, size or `serial` changes: a caller whose text can be
  // replaced in place by another of the same size passes a serial that changes with it.
  void draw(const char* id, std::string_view text, bool wrap, ImVec2 size = ImVec2(0, 0),
            std::uint64_t serial = 0);

  // The rows of the last layout (wrapped rows when wrapping).
  std::size_t row_count() const { return row_starts_.empty() ? 0 : row_starts_.back(); }
  std::size_t line_count() const { return line_starts_.size(); }
  // Rows drawn in the last frame.
  std::size_t rows_drawn() const { return rows_drawn_; }

 private:
  void index_lines(std::string_view text);
  void lay_out(std::string_view text, std::uint64_t serial, std::size_t columns);
  std::string_view line(std::string_view text, std::size_t index) const;

  const char* text_data_ = nullptr;
  std::size_t text_size_ = SIZE_MAX;
  std::uint64_t text_serial_ = 0;
  std::size_t columns_ = 0;
  std::vector<std::size_t> line_starts_;
  std::vector<std::size_t> line_columns_;  // characters per line
  std::vector<std::size_t> row_starts_;    // first row of each line, then the total
  std::size_t rows_drawn_ = 0;
};

}  // namespace zarovadav2::ui
