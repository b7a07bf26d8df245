/*
 * Draws the keyboard shortcuts window from a fixed table of entries. ShortcutsBody passes that
 * table and the window's show flag from AppState to ShortcutsWindow, which puts the grid in a
 * scroll area and keeps the Close button outside it, in reach however long the grid is. The
 * functions keep no state of their own.
 */
#include "ui/dialogs/shortcuts_window.hpp"

#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/bodies.hpp"
#include "ui/widgets/fitted_scroll_area.hpp"
#include "ui/widgets/grid.hpp"
#include "ui/widgets/items.hpp"

namespace zarovadav2::ui::dialogs {
namespace {

constexpr float kColumnSpacing = 30;
constexpr float kRowSpacing = 6;

void row(std::string_view name, std::string_view keys, bool strong) {
  widgets::grid_row();
  strong ? widgets::strong_label(name) : widgets::label(name);
  widgets::grid_cell();
  strong ? widgets::strong_label(keys) : widgets::label(keys);
}

}  // namespace

void ShortcutsBody(app::AppState& app) {
  ShortcutsWindow(app::kShortcutEntries, app.show_shortcuts);
}

// The entry count is part of the array's type, so a table of another length needs these signatures
// changed too.
void ShortcutsWindow(const std::array<app::ShortcutEntry, 11>& table, bool& show_shortcuts) {
  // The window fits its content up to the display's height; the grid scrolls beyond it.
  widgets::begin_fitted_scroll_area("##shortcuts_scroll");
  KeyboardShortcutsGrid(table);
  widgets::end_fitted_scroll_area("##shortcuts_scroll");
  widgets::separator();
  ShortcutsCloseButton(show_shortcuts);
}

void KeyboardShortcutsGrid(const std::array<app::ShortcutEntry, 11>& table) {
  widgets::space(5);
  // The grid is filled and ended only if it was begun.
  if (widgets::begin_grid("##shortcuts_grid", 2, kColumnSpacing, kRowSpacing)) {
    ShortcutRows(table);
    widgets::end_grid();
  }
  widgets::space(5);
}

void ShortcutRows(const std::array<app::ShortcutEntry, 11>& table) {
  // The header is an ordinary row in strong text, so it shares the columns of the entries below.
  row("Action", "Shortcut", true);
  for (const app::ShortcutEntry& entry : table)
    row(entry.name, app::shortcut_text(entry.keys), false);
  // Exit is not an entry of the table; its name and keys come from their own sources.
  row(app::kExitShortcutName, app::exit_shortcut_text(), false);
}

void ShortcutsCloseButton(bool& show_shortcuts) {
  widgets::space(5);
  const float width = ImGui::CalcTextSize("Close").x + 2 * ImGui::GetStyle().FramePadding.x;
  const float available = ImGui::GetContentRegionAvail().x;
  // Half the spare width goes to the left: 300 available and a button of 60 shift it by 120. With
  // no spare width the button stays at the left edge.
  if (available > width)
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) / 2);
  if (widgets::button("Close"))
    show_shortcuts = false;
  widgets::space(5);
}

}  // namespace zarovadav2::ui::dialogs
