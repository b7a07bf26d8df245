#pragma once

// A row laid out from its right edge leftwards: the first item added is the rightmost one on
// screen. ImGui lays out left to right only, so each item is measured before it is placed.

#include <string_view>

#include <imgui.h>

namespace zarovadav2::ui::widgets {

class RightToLeftRow {
 public:
  // The row from the cursor's line to `right_edge` (screen x), `height` high (items centred).
  RightToLeftRow(float right_edge, float height);

  void label(std::string_view text, const ImVec4& colour);
  void weak_small_label(std::string_view text);
  void small_label(std::string_view text, const ImVec4& colour);
  bool button(std::string_view text);
  void separator();
  void spinner();
  // The x where the next item would end: everything left of it is free.
  float left_edge() const { return right_; }

 private:
  // Moves the cursor so an item `width` wide and `height` high ends at the current right edge.
  void place(float width, float height);
  void advance(float width);

  float right_;
  float top_;
  float height_;
};

}  // namespace zarovadav2::ui::widgets
