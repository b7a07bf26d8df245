#pragma once

namespace zarovadav2::ui {

inline constexpr const char* kAboutGlyph = "\xee\x86\xbc";  // U+E1BC in the icon font

// The About window's body: glyph, name and slogan, version, description and Close, each item
// centred. Close clears `show_about`.
void AboutWindow(bool& show_about);
void AboutContent(bool& show_about);

}  // namespace zarovadav2::ui
