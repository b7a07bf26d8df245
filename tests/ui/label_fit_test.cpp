// From the window's smallest size up, at every UI size, every label, note, check box and button
// is drawn whole: it may wrap, or sit in an area that scrolls to it, but it is never cut off.

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "common/temp_dir.hpp"
#include "ui/testing/harness.hpp"

namespace zarovadav2::ui {
namespace {

using testing::Harness;
using testing_support::TempDir;

// Disabled widgets count too, since a greyed button must still show its whole caption. An empty
// label has no text to lose and is skipped.
bool is_text(const widgets::DrawnWidget& widget) {
  using widgets::WidgetKind;
  return (widget.kind == WidgetKind::Label || widget.kind == WidgetKind::Heading ||
          widget.kind == WidgetKind::CheckBox || widget.kind == WidgetKind::Button) &&
         !widget.label.empty();
}

// Cut: part of it lies past the clip along an axis the user cannot scroll, or off the display.
bool cut(const widgets::DrawnWidget& widget, ImVec2 display) {
  // Half a point of tolerance on each edge keeps rounding from counting as a cut: against a clip
  // ending at 100, a label ending at 100.4 passes and one ending at 100.6 does not.
  constexpr float kSlack = 0.5f;
  const bool across =
      widget.min.x < widget.clip_min.x - kSlack || widget.max.x > widget.clip_max.x + kSlack;
  const bool down =
      widget.min.y < widget.clip_min.y - kSlack || widget.max.y > widget.clip_max.y + kSlack;
  const bool off_display = widget.min.x < -kSlack || widget.min.y < -kSlack ||
                           widget.max.x > display.x + kSlack || widget.max.y > display.y + kSlack;
  // Scrolling excuses a clipped edge only along its own axis: a label past the right of its clip
  // in an area that scrolls only down is still cut. Lying off the display is excused by scrolling
  // along either axis.
  return (across && !widget.scrolls_x) || (down && !widget.scrolls_y) ||
         (off_display && !widget.scrolls_x && !widget.scrolls_y);
}

// The tree's rows span the tree's width and scroll across; the tree has its own test.
bool in_tree(const widgets::DrawnWidget& widget) {
  return widget.window.find("##tree_scroll") != std::string::npos;
}

// Reads the last drawn frame, so the caller must draw after changing the app's state. A cut widget
// does not stop the loop, so one run reports all of them; `open` only names the case in the
// messages.
void expect_every_label_whole(const Harness& window, ImVec2 display, std::string_view open) {
  int checked = 0;
  for (const widgets::DrawnWidget& widget : window.last().widgets) {
    if (!is_text(widget) || in_tree(widget))
      continue;
    ++checked;
    EXPECT_FALSE(cut(widget, display))
        << open << ": \"" << widget.label << "\" in " << widget.window << " at (" << widget.min.x
        << ", " << widget.min.y << ")-(" << widget.max.x << ", " << widget.max.y << "), clip ("
        << widget.clip_min.x << ", " << widget.clip_min.y << ")-(" << widget.clip_max.x << ", "
        << widget.clip_max.y << ")";
  }
  // Without a minimum count, a frame that drew next to nothing would pass with no label checked.
  EXPECT_GT(checked, 10) << open;
}

// A null `flag` stands for the main window alone, with nothing to switch on or off.
struct OpenWindow {
  const char* name;
  bool app::AppState::*flag;
};

TEST(LabelFit, EveryLabelWholeFromTheSmallestWindowUpAtEveryUiSize) {
  TempDir dir;
  for (int i = 0; i < 9; ++i)
    dir.write(fmt::format("project/file{:02}.env", i), "x\n");
  const OpenWindow windows[] = {
      {"main window", nullptr},
      {"Generate Context Options", &app::AppState::show_options_window},
      {"Preferences", &app::AppState::show_preferences},
      {"About", &app::AppState::show_about},
      {"Keyboard Shortcuts", &app::AppState::show_shortcuts},
      {"Add New Preset", &app::AppState::show_add_preset},
      {"Delete Preset", &app::AppState::show_delete_preset},
      {"Generated Context Output", &app::AppState::show_output_window},
      {"Secret Findings", &app::AppState::show_findings_window},
  };
  // Three displays by five scales give 15 combinations, each with its own harness and app, and
  // each goes through all nine entries of `windows`.
  for (ImVec2 display : {ImVec2(600, 400), ImVec2(800, 600), ImVec2(1280, 800)}) {
    for (int scale : {85, 100, 110, 125, 150}) {
      SCOPED_TRACE(fmt::format("{}x{} at {}%", display.x, display.y, scale));
      records::AppConfig config;
      config.ui_scale_percent = static_cast<std::uint16_t>(scale);
      Harness window(display);
      auto app = window.create_app(config);
      ASSERT_TRUE(window.scan(*app, dir.path() / "project"));
      // Builds the same nine paths as the files written above, file00 to file08, so the flagged
      // paths name files in the scanned folder.
      for (int i = 0; i < 9; ++i)
        app->secret_flagged_paths.insert(
            (dir.path() / fmt::format("project/file{:02}.env", i)).string());
      app->secret_findings.push_back(
          {"file00.env", "generic-api-key", "high", "ab****", "engine", 1});
      app->prompt_text = "Review this.";
      app->report_options.max_tokens = 50000;
      app->report_options.redact_secrets = true;
      app->compression_rows =
          std::vector<generate::CompressionRow>{{1234, 5000, 40, records::CompressionLevel::None}};
      app->generated_text = "line one\nline two\n";
      app->generated_token_count = 1500;
      app->generation_selection_tokens = 1000;
      for (const OpenWindow& open : windows) {
        if (open.flag)
          (*app).*(open.flag) = true;
        window.settle(*app);
        expect_every_label_whole(window, display, open.name);
        // Closed again, with frames drawn, before the next entry opens, so each window is checked
        // without the previous one.
        if (open.flag)
          (*app).*(open.flag) = false;
        window.settle(*app);
      }
    }
  }
}

}  // namespace
}  // namespace zarovadav2::ui
