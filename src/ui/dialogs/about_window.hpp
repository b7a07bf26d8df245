#pragma once

// The About window and its glyph.

namespace zarovadav2::ui::dialogs {

// U+E1BC (ph-code, icon_glyphs.hpp kIconCode) in UTF-8.
inline constexpr const char* kAboutGlyph = "\xee\x86\xbc";

// The About window's body: glyph, name and slogan, version, description and Close, each item
// centred. Close clears `show_about`.
void AboutWindow(bool& show_about);
void AboutContent(bool& show_about);

}  // namespace zarovadav2::ui::dialogs
