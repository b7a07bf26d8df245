// Every label and note of the window reads on its background, in both themes at every contrast.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/text_contrast.hpp"
#include "common/temp_dir.hpp"
#include "ui/label_colours.hpp"
#include "ui/testing/harness.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

using testing::Harness;

// The ratio a label must reach: 4.5:1 from contrast 100 % up, 3:1 at 80 %, and at 90 % what the
// line between them gives.
double required(int contrast) {
  if (contrast >= 100)
    return 4.5;
  return 3.0 + 1.5 * (contrast - 80) / 20.0;
}

// What a label can sit on: the panels' fill; the extra windows' fill over the panels; in a grid,
// its striped rows over either.
std::vector<app::Colour> backgrounds_of(const widgets::DrawnWidget& widget) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const app::Colour panel = colour_of(window_context().colours.panel_fill);
  const bool in_panel = widget.window.rfind("##", 0) == 0;
  const app::Colour base =
      in_panel ? panel : app::over(colour_of(style.Colors[ImGuiCol_WindowBg]), panel);
  return {base, app::over(colour_of(style.Colors[ImGuiCol_TableRowBgAlt]), base)};
}

bool is_text(const widgets::DrawnWidget& widget) {
  return (widget.kind == widgets::WidgetKind::Label ||
          widget.kind == widgets::WidgetKind::Heading ||
          widget.kind == widgets::WidgetKind::CheckBox) &&
         widget.enabled && !widget.label.empty();
}

// Checks every enabled label, note and check box caption of the last frame; returns how many.
int check_every_label(const Harness& window, double minimum) {
  int checked = 0;
  for (const widgets::DrawnWidget& widget : window.last().widgets) {
    if (!is_text(widget))
      continue;
    ++checked;
    for (const app::Colour& background : backgrounds_of(widget)) {
      EXPECT_GE(app::contrast_ratio(colour_of(widget.text_colour), background), minimum)
          << widget.label << " in " << widget.window;
    }
  }
  return checked;
}

// The options window with its notes, the budget's note and "Busy..."; the left panel with the
// marker count and the findings button; the status line in each of its colours; the
// Preferences window's notes.
TEST(LabelContrast, EveryLabelAndNoteReadsInBothThemesAtEveryContrast) {
  testing_support::TempDir dir;
  dir.write("readme.md", "# Read me\n");
  dir.write("key.env", "KEY=1\n");
  for (const char* theme : {"light", "dark"}) {
    for (int contrast : {80, 90, 100, 115, 140}) {
      SCOPED_TRACE(fmt::format("{} at {}%", theme, contrast));
      records::AppConfig config;
      config.theme = theme;
      config.ui_contrast_percent = static_cast<std::uint16_t>(contrast);
      Harness window;
      auto app = window.create_app(config);
      ASSERT_TRUE(window.scan(*app, dir.path()));
      app->secret_flagged_paths = {(dir.path() / "key.env").string()};
      app->prompt_text = "Review this.";
      app->report_options.max_tokens = 50000;
      app->report_options.redact_secrets = true;
      app->busy = true;
      app->compression_rows =
          std::vector<generate::CompressionRow>{{1234, 5000, 40, records::CompressionLevel::None}};
      app->show_options_window = true;
      window.update(*app, 4);
      ASSERT_NE(window.find("Busy..."), nullptr);
      ASSERT_NE(window.find("Redaction also runs the secret scanner. Separate security-summary "
                            "output is hidden for now."),
                nullptr);
      EXPECT_GT(check_every_label(window, required(contrast)), 30);

      app->show_options_window = false;
      app->show_preferences = true;
      for (app::StatusKind kind : {app::StatusKind::Info, app::StatusKind::Success,
                                   app::StatusKind::Warning, app::StatusKind::Error}) {
        app->status_kind = kind;
        app->status_text = "Status " + std::to_string(static_cast<int>(kind));
        window.update(*app, 2);
        ASSERT_NE(window.find(app->status_text), nullptr);
        EXPECT_GT(check_every_label(window, required(contrast)), 10);
      }
    }
  }
}

}  // namespace
}  // namespace zarovadav2::ui
