#pragma once

// A row that wraps: each item goes on the current line when it fits before `right_edge`, else it
// starts the next line.

#include <string_view>

namespace zarovadav2::ui::widgets {

class WrapRow {
 public:
  explicit WrapRow(float right_edge);

  // Places the cursor for an item `width` points wide, `gap` points after the previous one on the
  // same line (negative: the style's item spacing).
  void next_item(float width, float gap = -1);
  // A button of at least `min_width` (0: its text's width); true when clicked.
  bool button(std::string_view text, float min_width = 0, float height = 0);

 private:
  float right_edge_;
  bool first_ = true;
};

}  // namespace zarovadav2::ui::widgets
