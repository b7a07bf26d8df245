#pragma once

// The one rule for shortcut texts, shared by the menus and the Keyboard Shortcuts window: the
// modifiers in the order Ctrl, Alt, Shift, each followed by "+", then the key's name (letters in
// upper case, "F9", "Comma", "OpenBracket", "CloseBracket"): "Ctrl+Shift+A".

#include <array>
#include <string>
#include <string_view>

#include "app/update.hpp"

namespace zarovadav2::app {

std::string_view key_name(ShortcutKey key);
std::string shortcut_text(const KeyPattern& keys);
// The same rule for a key the controller does not handle itself (Alt+F4).
std::string shortcut_text(bool ctrl, bool alt, bool shift, std::string_view key);

// A row of the Keyboard Shortcuts window.
struct ShortcutEntry {
  std::string_view name;
  KeyPattern keys;
};
extern const std::array<ShortcutEntry, 11> kShortcutEntries;

// The Keyboard Shortcuts window's last row: "Exit Application", "Alt+F4 / Ctrl+Q".
inline constexpr std::string_view kExitShortcutName = "Exit Application";
std::string exit_shortcut_text();
// The File menu's Exit entry shows Ctrl+Q.
std::string quit_shortcut_text();

}  // namespace zarovadav2::app
