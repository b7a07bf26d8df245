/*
 * Draws the panel for the generated text held in AppState: a toolbar, a source line, token figures
 * and the text in a viewer. GeneratedOutputPanel runs the toolbar first, so what Clear resets is
 * already gone when the parts below test it in the same frame. The viewer is the one piece of
 * state kept here, and token_change_text is a pure function that supplies the percentage for the
 * figures.
 */
#include "ui/dialogs/output_window.hpp"

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "tree/tree.hpp"
#include "ui/bodies.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/record.hpp"
#include "ui/widgets/text_viewer.hpp"
#include "ui/widgets/wrap_row.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::dialogs {
namespace {

// The enumerator's value is the index into the names, so the two must stay in the same order and
// the value must lie from 0 to 2.
std::string_view model_text(records::TokenizerModel model) {
  static constexpr std::string_view kNames[] = {"GPT-5", "Claude", "GPT-4o"};
  return kNames[static_cast<std::size_t>(model)];
}

// Built on the first call and kept for the program's life, so the viewer's own state lasts from
// frame to frame.
ui::widgets::TextViewer& output_viewer() {
  static widgets::TextViewer viewer;
  return viewer;
}

void output_toolbar(app::AppState& app) {
  const bool has_text = !app.generated_text.empty();
  if (widgets::button("Copy", has_text)) {
    ImGui::SetClipboardText(app.generated_text.c_str());
    app.status_text = "Generated context copied to clipboard.";
  }
  widgets::hover_text("Copy the generated context output");
  ImGui::SameLine();
  const auto glyph = icon_utf8(kIconTextAlignJustify);
  // The width is set to the glyph's own, since a Selectable of width 0 would stretch across the
  // row and leave no room for Clear.
  if (ImGui::Selectable(glyph.data(), app.output_word_wrap, 0,
                        ImVec2(ImGui::CalcTextSize(glyph.data()).x, 0)))
    app.output_word_wrap = !app.output_word_wrap;
  // The item shows just an icon, so it is recorded under a readable name.
  widgets::record_last_item(widgets::WidgetKind::Button, "word wrap");
  widgets::hover_text("Toggle word wrap");
  ImGui::SameLine();
  if (widgets::button("Clear", has_text)) {
    // The path, counts and error go with the text; clearing the token count also hides the figures
    // line.
    app.generated_text.clear();
    app.last_output_path.reset();
    app.generated_token_count.reset();
    app.generation_selection_tokens.reset();
    app.clipboard_error.reset();
  }
  widgets::hover_text("Clear the current generated context output");
}

// The figures in one line while the window is wide enough; a part that would cross its edge
// starts the next line.
void token_stats(const app::AppState& app) {
  // Read without a test: the caller must have checked that the count is present.
  const std::uint64_t generated = *app.generated_token_count;
  const std::optional<std::uint64_t> estimate = app.generation_selection_tokens;
  std::vector<std::string> parts;
  if (estimate) {
    parts.push_back(fmt::format("Selected estimate: {} tokens", tree::format_thousands(*estimate)));
    parts.emplace_back("->");
  }
  parts.push_back(fmt::format("Generated output: {} tokens ({})", tree::format_thousands(generated),
                              model_text(app.report_options.model)));
  // An estimate of 0 still shows with its arrow, but gets no percentage.
  if (estimate) {
    if (std::optional<std::string> change = token_change_text(*estimate, generated))
      parts.push_back(*change);
  }
  widgets::WrapRow row(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x);
  // Pushed before the loop so that the widths handed to the row are measured in the small font.
  ImGui::PushFont(window_context().fonts.small);
  for (const std::string& part : parts) {
    row.next_item(ImGui::CalcTextSize(part.c_str()).x);
    widgets::note(part);
  }
  ImGui::PopFont();
}

}  // namespace

std::optional<std::string> token_change_text(std::uint64_t estimate, std::uint64_t generated) {
  if (estimate == 0)
    return std::nullopt;
  const bool increase = estimate < generated;
  // The smaller count is taken from the larger, as an unsigned difference would otherwise wrap.
  // From 200 to 225 the difference is 25, or 12.5%, shown as "Increase: 12%"; equal counts give
  // "Reduction: 0%".
  const std::uint64_t difference = increase ? generated - estimate : estimate - generated;
  const double percent = static_cast<double>(difference) / static_cast<double>(estimate) * 100.0;
  // nearbyint rounds in the current mode, which is to nearest with ties to even.
  return fmt::format("{}{:.0f}%", increase ? "Increase: " : "Reduction: ", std::nearbyint(percent));
}

void GeneratedOutputPanel(app::AppState& app) {
  output_toolbar(app);
  widgets::small_note(app.last_output_path
                          ? fmt::format("Source: {}", app.last_output_path->string())
                          : std::string("Source: generated output"));
  if (app.generated_token_count)
    token_stats(app);
  widgets::separator();
  if (app.generated_text.empty()) {
    widgets::label_in_middle("Generate or copy a context block to preview it here.");
    return;
  }
  output_viewer().draw("##generated_output", app.generated_text, app.output_word_wrap, ImVec2(0, 0),
                       app.generated_text_serial);
}

}  // namespace zarovadav2::ui::dialogs
