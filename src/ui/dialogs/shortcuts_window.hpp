#pragma once

// The Keyboard Shortcuts window's body: a striped two-column grid (header, the eleven shortcut
// rows, "Exit Application" last) in a vertical scroll area, a separator and a centred "Close".
// The texts come from the same rule as the menu labels. Close clears `show_shortcuts`.

#include <array>

#include "app/shortcut_text.hpp"

namespace zarovadav2::ui::dialogs {

void ShortcutsWindow(const std::array<app::ShortcutEntry, 11>& table, bool& show_shortcuts);
void KeyboardShortcutsGrid(const std::array<app::ShortcutEntry, 11>& table);
void ShortcutRows(const std::array<app::ShortcutEntry, 11>& table);
void ShortcutsCloseButton(bool& show_shortcuts);

}  // namespace zarovadav2::ui::dialogs
