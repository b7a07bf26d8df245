#include "ui/status_bar.hpp"

#include <algorithm>
#include <optional>

#include "app/actions.hpp"
#include "app/status_figures.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/right_to_left_row.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

ImVec4 to_imvec(app::StatusColour colour) {
  return ImVec4(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 1.0f);
}

char32_t glyph_for(std::string_view emoji) {
  if (emoji == "📊")
    return kIconChartBar;
  if (emoji == "📝")
    return kIconNotePencil;
  if (emoji == "📁")
    return kIconFolder;
  return kIconFolderOpen;
}

void figure(widgets::RightToLeftRow& row, const app::StatusFigure& item, const ImVec4& colour) {
  row.label(status_display_text(item.text), colour);
  widgets::hover_text(item.hover);
  row.separator();
}

void optional_figure(widgets::RightToLeftRow& row, const std::optional<app::StatusFigure>& item,
                     const ImVec4& colour) {
  if (item)
    figure(row, *item, colour);
}

}  // namespace

std::string status_display_text(std::string_view text) {
  const app::EmojiSplit split = app::split_status_emoji(text);
  if (split.emoji.empty())
    return std::string(text);
  std::string shown = icon_utf8(glyph_for(split.emoji)).data();
  shown += ' ';
  shown += split.rest;
  return shown;
}

void StatusMessage(app::AppState& app) {
  // The figures first, so the message knows where they begin: a long message is cut before them
  // (its hover text still shows it whole) instead of running under them.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float figures_left = StatusBar(app);
  ImGui::SetCursorScreenPos(start);
  const float message_right = std::max(start.x, figures_left - ImGui::GetStyle().ItemSpacing.x);
  ImGui::PushClipRect(ImVec2(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y),
                      ImVec2(message_right, ImGui::GetWindowPos().y + ImGui::GetWindowSize().y),
                      true);
  ImGui::AlignTextToFramePadding();
  widgets::coloured_label(app.status_text, to_imvec(app::status_colour(app.status_kind)));
  widgets::hover_text(app.status_text);
  ImGui::PopClipRect();
}

float StatusBar(app::AppState& app) {
  const app::StatusFigures figures = app::status_figures(app);
  const ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  widgets::RightToLeftRow row(right, ImGui::GetFrameHeight());
  switch (figures.activity) {
    case app::StatusActivity::Scanning:
      if (row.button(app::kCancelScanLabel))
        app::push_action(app, app::UiAction{app::UiAction::CancelScan{}});
      break;
    case app::StatusActivity::Generating:
      row.weak_small_label(app::kGeneratingLabel);
      break;
    case app::StatusActivity::Idle:
      break;
  }
  if (figures.activity != app::StatusActivity::Idle) {
    row.spinner();
    row.separator();
  }
  optional_figure(row, figures.tokens, text);
  optional_figure(row, figures.prompt_length, text);
  figure(row, figures.files, to_imvec(app::selection_colour(figures.files_shade)));
  optional_figure(row, figures.size, text);
  optional_figure(row, figures.directories, text);
  return row.left_edge();
}

}  // namespace zarovadav2::ui
