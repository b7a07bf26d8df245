#pragma once

// Menu bar, menus and menu entries, each recorded for the harness with its enabled state. The
// bar is a strip of its own (a child window with ImGui's menu-bar look) at the cursor.

#include <string_view>

namespace zarovadav2::ui::widgets {

// True when the bar is drawn; end_menu_bar() follows only then.
bool begin_menu_bar(std::string_view id);
void end_menu_bar();
// A menu button (in the bar) or a submenu entry (in a menu); true while its menu is open, and
// end_menu() follows only then. A disabled one is greyed and never opens.
bool begin_menu(std::string_view text, bool enabled = true);
void end_menu();
// A normal entry; true on the frame it is clicked (the menu then closes).
bool menu_item(std::string_view text, bool enabled = true);
// An entry with a check mark bound to `value`; a click flips it and closes the menu.
bool menu_check_item(std::string_view text, bool& value);
// Closes the menu the entry being drawn belongs to.
void close_menu();

}  // namespace zarovadav2::ui::widgets
