#pragma once

// A striped grid of columns that fit their content, with the gaps between columns and rows in
// points. end_grid() follows only when begin_grid returned true.

namespace zarovadav2::ui::widgets {

bool begin_grid(const char* id, int columns, float column_spacing, float row_spacing);
void end_grid();
// Starts the next row at its first cell.
void grid_row();
// Moves to the next cell of the row.
void grid_cell();

}  // namespace zarovadav2::ui::widgets
