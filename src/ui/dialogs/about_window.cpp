/*
 * Draws the About window's body from top to bottom, measuring each text in the font it is drawn
 * with so that it can be centred, and clears the caller's flag when Close is clicked.
 */
#include "ui/dialogs/about_window.hpp"

#include <string_view>

#include <imgui.h>

#include "ui/widgets/items.hpp"
#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::dialogs {
namespace {

// Centres the next item of `width` in the window's content width. An auto-sized window learns
// its width on the first frame, so items settle on the second (the frame is drawn twice).
void centre_next(float width) {
  const float available = ImGui::GetContentRegionAvail().x;
  const float window_width =
      ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
  const float span = std::max(available, window_width);
  // An item wider than the span stays at the line's start instead of being pushed off to the left.
  // With a span of 400, an item of 100 moves right by 150.
  if (span > width)
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (span - width) / 2);
}

float text_width(std::string_view text, ImFont* font) {
  // CalcTextSize measures with the current font, so the font is pushed just for the measurement.
  ImGui::PushFont(font);
  const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  ImGui::PopFont();
  return width;
}

void centred_label(std::string_view text) {
  centre_next(text_width(text, ImGui::GetFont()));
  widgets::label(text);
}

}  // namespace

void AboutWindow(bool& show_about) {
  AboutContent(show_about);
}

void AboutContent(bool& show_about) {
  const TextFonts& fonts = window_context().fonts;
  widgets::space(10);
  centre_next(text_width(kAboutGlyph, fonts.icon_large));
  widgets::glyph_label(kAboutGlyph, fonts.icon_large);
  widgets::space(5);
  constexpr std::string_view kTitle =
      "zarovadav2 : Instant Context, because you can't even buy Time!";
  centre_next(text_width(kTitle, fonts.heading));
  widgets::push_display_wrap();
  widgets::heading(kTitle);
  ImGui::PopTextWrapPos();
  centred_label("Version: 2.0.1");
  widgets::space(10);
  centred_label("A blazing-fast context packer for AI agents.");
  centred_label("Designed for speed and low ram usage.");
  widgets::space(10);
  widgets::separator();
  widgets::space(25);
  // A button is its caption plus the frame padding on both sides, so the padding counts twice in
  // the width to centre.
  centre_next(text_width("Close", ImGui::GetFont()) + 2 * ImGui::GetStyle().FramePadding.x);
  if (widgets::button("Close"))
    show_about = false;
  widgets::space(10);
}

}  // namespace zarovadav2::ui::dialogs
