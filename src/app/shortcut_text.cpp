/*
 * Turns key combinations into the texts users read. The table holds patterns rather than finished
 * texts, and both overloads of `shortcut_text` end in the one taking flags, so the modifier order
 * is decided in a single place.
 */
#include "app/shortcut_text.hpp"

namespace zarovadav2::app {
namespace {

// The initialisers here and in the table are positional and so depend on the member order of
// `KeyPattern`.
constexpr KeyPattern ctrl(ShortcutKey key) {
  return {key, true, false, false};
}

}  // namespace

// The row count is part of the type declared in the header, so adding a row means changing both.
const std::array<ShortcutEntry, 11> kShortcutEntries = {{
    {"Open Directory", ctrl(ShortcutKey::O)},
    {"Save Selection", ctrl(ShortcutKey::S)},
    {"Load Selection", ctrl(ShortcutKey::L)},
    {"Generate Report", ctrl(ShortcutKey::G)},
    {"Select All (Tree)", ctrl(ShortcutKey::A)},
    {"Deselect All (Tree)", {ShortcutKey::A, true, true, false}},
    {"Find in Tree", ctrl(ShortcutKey::F)},
    {"Expand All", ctrl(ShortcutKey::OpenBracket)},
    {"Collapse All", ctrl(ShortcutKey::CloseBracket)},
    {"Toggle Preview Panel", {ShortcutKey::F9, false, false, false}},
    {"Preferences", ctrl(ShortcutKey::Comma)},
}};

std::string_view key_name(ShortcutKey key) {
  switch (key) {
    case ShortcutKey::O:
      return "O";
    case ShortcutKey::S:
      return "S";
    case ShortcutKey::L:
      return "L";
    case ShortcutKey::G:
      return "G";
    case ShortcutKey::A:
      return "A";
    case ShortcutKey::F:
      return "F";
    case ShortcutKey::OpenBracket:
      return "OpenBracket";
    case ShortcutKey::CloseBracket:
      return "CloseBracket";
    case ShortcutKey::F9:
      return "F9";
    case ShortcutKey::Comma:
      return "Comma";
    case ShortcutKey::Q:
      return "Q";
  }
  // Reached only by a value outside the enumerators; the text would then end after its last "+".
  return "";
}

std::string shortcut_text(bool ctrl, bool alt, bool shift, std::string_view key) {
  std::string text;
  if (ctrl)
    text += "Ctrl+";
  if (alt)
    text += "Alt+";
  if (shift)
    text += "Shift+";
  text += key;
  return text;
}

std::string shortcut_text(const KeyPattern& keys) {
  return shortcut_text(keys.ctrl, keys.alt, keys.shift, key_name(keys.key));
}

// F4 is passed as text because `key_name` has no entry for it.
std::string exit_shortcut_text() {
  return shortcut_text(false, true, false, "F4") + " / " + quit_shortcut_text();
}

std::string quit_shortcut_text() {
  return shortcut_text(kQuitKeys);
}

}  // namespace zarovadav2::app
