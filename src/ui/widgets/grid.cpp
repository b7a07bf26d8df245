#include "ui/widgets/grid.hpp"

#include <imgui.h>

namespace zarovadav2::ui::widgets {

bool begin_grid(const char* id, int columns, float column_spacing, float row_spacing) {
  // The cell padding holds half of each gap on either side of a cell.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(column_spacing / 2, row_spacing / 2));
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
  const bool shown = ImGui::BeginTable(id, columns, kFlags);
  ImGui::PopStyleVar();
  return shown;
}

void end_grid() {
  ImGui::EndTable();
}

void grid_row() {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
}

void grid_cell() {
  ImGui::TableNextColumn();
}

}  // namespace zarovadav2::ui::widgets
