// The left panel and the file tree on the headless harness: the rows and their enable rules,
// the row range and heights, icons, markers and highlighting, check box and name clicks, the
// context menu, presets and the preset windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/message_handling.hpp"
#include "app/text_contrast.hpp"
#include "common/temp_dir.hpp"
#include "ui/dialogs/preset_windows.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/input_queue.hpp"
#include "ui/label_colours.hpp"
#include "ui/left_panel.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tree_view.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

using testing::Harness;
using testing_support::TempDir;

std::string glyph(char32_t code_point) {
  return icon_utf8(code_point).data();
}

// Frames until the scan of `folder` is over.
void open_folder(Harness& window, app::AppState& app, const std::filesystem::path& folder) {
  ASSERT_TRUE(window.scan(app, folder));
}

std::size_t node_at(const app::AppState& app, const std::filesystem::path& path) {
  for (std::size_t i = 0; i < app.tree.size(); ++i) {
    if (app.tree[i].path == path)
      return i;
  }
  ADD_FAILURE() << path;
  return 0;
}

TEST(TreeGeometry, RowRangeAndLineHeights) {
  struct Case {
    float top, bottom, pitch;
    std::size_t count;
    RowRange expected;
  };
  const Case cases[] = {
      {2347, 2397, 24, 100, {96, 100}},  // scrolled to the end keeps its span of 4
      {0, 50, 24, 100, {0, 4}},
      {0, 500, 24, 3, {0, 3}},
      {0, 100, 24, 0, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(visible_row_range(c.top, c.bottom, c.pitch, c.count), c.expected) << c.top;
  EXPECT_NEAR(tree_line_height(22 * 1.10f), 20.812f, 1e-3);
  EXPECT_FLOAT_EQ(tree_line_height(22 * 0.85f), 18.0f);
  EXPECT_NEAR(tree_line_height(22 * 1.5f), 28.38f, 1e-3);
}

TEST(TreeGeometry, IconsByKindAndExtension) {
  tree::TreeNode folder;
  folder.is_dir = true;
  EXPECT_EQ(node_icon(folder), glyph(kIconFolder));
  folder.expanded = true;
  folder.extension = "rs";  // a folder never shows an extension icon
  EXPECT_EQ(node_icon(folder), glyph(kIconFolderOpen));
  tree::TreeNode file;
  file.extension = "pdf";
  EXPECT_EQ(node_icon(file), glyph(kIconFilePdf));
  file.extension = "webp";
  EXPECT_EQ(node_icon(file), glyph(kIconFile));
  file.extension.reset();
  EXPECT_EQ(node_icon(file), glyph(kIconFile));
  EXPECT_EQ(extension_icon("PDF"), glyph(kIconFile));  // nothing is lower-cased at lookup
  EXPECT_EQ(extension_icon("hpp"), glyph(kIconCodeSimple));
  EXPECT_EQ(extension_icon("o"), glyph(kIconGearFine));
}

TEST(Presets, SizesAppendRuleAndDrafts) {
  struct Size {
    int percent;
    float font, width;
  };
  for (const Size s : {Size{85, 12, 88}, Size{110, 14.3f, 105.6f}, Size{150, 18, 144}}) {
    const PresetButtonSize size = preset_button_size(s.percent, 22);
    EXPECT_NEAR(size.font, s.font, 1e-3) << s.percent;
    EXPECT_NEAR(size.width, s.width, 1e-3) << s.percent;
    EXPECT_FLOAT_EQ(size.height, 26);
  }
  std::string prompt = "abc";
  append_preset_text(prompt, "Can you help me debug this code?");
  append_preset_text(prompt, "  Can you help me debug this code?\n");
  EXPECT_EQ(prompt, "abc\n\nCan you help me debug this code?\n\nCan you help me debug this code?");
  std::string blanks = "   ";
  append_preset_text(blanks, "Debug");
  EXPECT_EQ(blanks, "   Debug");
  std::string line = "x\n";
  append_preset_text(line, "y");
  EXPECT_EQ(line, "x\n\n\ny");
  append_preset_text(line, " \n ");
  EXPECT_EQ(line, "x\n\n\ny");

  EXPECT_TRUE(dialogs::preset_drafts_ready(" a ", "b"));
  EXPECT_FALSE(dialogs::preset_drafts_ready("   ", "b"));
  EXPECT_FALSE(dialogs::preset_drafts_ready("a", " \n"));
  EXPECT_FLOAT_EQ(prompt_editor_height(100), 80);
  EXPECT_FLOAT_EQ(prompt_editor_height(1000), 120);
}

TEST(LeftPanel, NoFolderOpen) {
  Harness window;
  auto app = window.create_app();
  window.update(*app, 2);
  EXPECT_NE(window.find("No directory selected"), nullptr);
  for (const char* name : {"Refresh Tree", "Expand All", "Collapse All", "Select All", "Auto add",
                           "Deselect All", "Generate", "Options"}) {
    const widgets::DrawnWidget* widget = window.find(name, widgets::WidgetKind::Button);
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_FALSE(widget->enabled) << name;
  }
  EXPECT_TRUE(window.find("Open", widgets::WidgetKind::Button)->enabled);
  EXPECT_NE(window.find("Open a directory (File > Open Directory...)"), nullptr);
  EXPECT_EQ(window.find(glyph(kIconXCircle), widgets::WidgetKind::Button), nullptr);
  EXPECT_EQ(window.find("Clear Prompt"), nullptr);

  // Cancelling the folder picker queues nothing.
  window.toolkit().folder_picker = [] { return std::optional<std::filesystem::path>(); };
  ASSERT_TRUE(window.click("Open"));
  window.update(*app, 2);
  EXPECT_TRUE(app->pending_actions.empty());
  EXPECT_FALSE(app->scanning);
}

// The five tree buttons cannot share one row at the default 350 points at any UI size: they wrap
// inside the panel, in order; a panel wide enough holds them on one row.
TEST(LeftPanel, TreeToolbarWrapsInsideTheDefaultWidthAndKeepsOneRowWhenWide) {
  const char* const kButtons[] = {"Expand All", "Collapse All", "Select All", "Auto add",
                                  "Deselect All"};
  for (unsigned scale : {85u, 110u, 150u}) {
    for (std::optional<float> width : {std::optional<float>(), std::optional<float>(800)}) {
      records::AppConfig config;
      config.ui_scale_percent = static_cast<std::uint16_t>(scale);
      Harness window(ImVec2(1600, 1000));
      auto app = window.create_app(config);
      window_context().left_panel_width = width;
      window.update(*app, 3);
      const widgets::DrawnWidget* panel = window.find("##left_panel", widgets::WidgetKind::Panel);
      ASSERT_NE(panel, nullptr);
      const std::string where = fmt::format("{}% in {} points", scale, panel->max.x - panel->min.x);
      std::vector<const widgets::DrawnWidget*> seen;
      for (const char* name : kButtons) {
        const widgets::DrawnWidget* button = window.find(name, widgets::WidgetKind::Button);
        ASSERT_NE(button, nullptr) << name << ", " << where;
        EXPECT_LE(button->max.x, panel->max.x) << name << ", " << where;
        if (!seen.empty()) {
          const widgets::DrawnWidget* before = seen.back();
          const bool same_line = button->min.y == before->min.y;
          EXPECT_TRUE(same_line ? button->min.x > before->max.x : button->min.y > before->max.y)
              << name << ", " << where;
        }
        seen.push_back(button);
      }
      if (width)
        EXPECT_EQ(seen.front()->min.y, seen.back()->min.y) << "one row, " << where;
      else
        EXPECT_GT(seen.back()->min.y, seen.front()->max.y) << "wrapped, " << where;
    }
  }
}

// On Linux `\` is part of a name: a flagged file or folder whose name holds one is marked as
// written, and a name is never read with `\` as a separator.
TEST(TreeMarkers, NamesWithABackslashAreMatchedAsWritten) {
  Harness window;
  auto app = window.create_app();
  app->root_folder = std::filesystem::path("/r");
  struct Case {
    const char* node;
    std::set<std::string> flagged;
    bool marked;
  };
  const std::vector<Case> cases = {
      {"/r/a\\b.txt", {"a\\b.txt"}, true},
      {"/r/x\\y", {"x\\y", "x\\y/s.env"}, true},
      {"/r/x\\y/s.env", {"x\\y", "x\\y/s.env"}, true},
      {"/r/a\\b.txt", {"a/b.txt", "a"}, false},
      {"/r/a/b.txt", {"a\\b.txt"}, false},
  };
  for (const Case& c : cases) {
    app->secret_flagged_paths = c.flagged;
    tree::TreeNode node;
    node.path = c.node;
    EXPECT_EQ(node_flagged(*app, node), c.marked) << c.node;
  }
}

TEST(LeftPanel, ScannedFolderRowsClicksAndMenu) {
  TempDir dir;
  dir.write("project/src/config.js", "const key = 1;\n");
  dir.write("project/src/main.rs", "fn main() {}\n");
  dir.write("project/README.md", "# readme\n");
  const std::filesystem::path folder = dir.path() / "project";
  Harness window;
  auto app = window.create_app();
  std::vector<std::size_t> loads;
  set_preview_loader([&](app::AppState&, std::size_t node) { loads.push_back(node); });
  open_folder(window, *app, folder);
  ASSERT_TRUE(app->root_node);
  EXPECT_NE(window.find("project"), nullptr);
  EXPECT_TRUE(window.find("Refresh Tree")->enabled);
  EXPECT_TRUE(window.find("Generate")->enabled);

  const std::size_t src = node_at(*app, folder / "src");
  const std::size_t config = node_at(*app, folder / "src" / "config.js");
  const std::size_t readme = node_at(*app, folder / "README.md");

  // A double click on a folder name chooses it and opens it once.
  app->pending_actions.push_back(app::UiAction{app::UiAction::CollapseAllNodes{}});
  window.update(*app, 2);
  const std::string src_name = glyph(kIconFolder) + " src";
  ASSERT_NE(window.find(src_name), nullptr);
  ASSERT_TRUE(window.click(src_name));
  window.update(*app, 2);
  ASSERT_TRUE(window.click(src_name));
  window.update(*app, 3);
  EXPECT_EQ(app->preview_node, src);
  EXPECT_TRUE(app->tree[src].expanded);
  EXPECT_EQ(loads, std::vector<std::size_t>{src});

  // A partial folder draws the filled square; its click unticks the folder and its subtree.
  app->pending_actions.push_back(app::UiAction{app::UiAction::SelectAllNodes{}});
  app->pending_actions.push_back(app::UiAction{app::UiAction::ToggleCheckState{config}});
  window.update(*app, 2);
  EXPECT_EQ(app->tree[src].check, records::CheckState::Partial);
  EXPECT_NE(window.find("partial:src"), nullptr);
  ASSERT_TRUE(window.click("check:src"));
  window.update(*app, 3);
  EXPECT_EQ(app->tree[src].check, records::CheckState::Unchecked);
  EXPECT_EQ(window.find("partial:src"), nullptr);

  // Flagged paths carry the key; a search highlights the names that contain it.
  app->secret_flagged_paths = {"src/config.js"};
  app->search_text = "READ";
  window.update(*app);
  const std::string readme_name = glyph(kIconFileMd) + " README.md";
  const widgets::DrawnWidget* hit = window.find(readme_name);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->kind, widgets::WidgetKind::Heading);
  EXPECT_EQ(window.find(src_name), nullptr);  // filtered out
  app->search_text.clear();
  window.update(*app);
  EXPECT_EQ(window.find(readme_name)->kind, widgets::WidgetKind::Button);
  EXPECT_NE(window.find(glyph(kIconFileJs) + " config.js  " + glyph(kIconKey)), nullptr);

  // The context menu of a file offers Preview File, which chooses it.
  const widgets::DrawnWidget* readme_row = window.find(readme_name);
  window.move_mouse(readme_row->centre());
  window.update(*app);
  input_queue().push(InputEvent::mouse_button(1, true));
  window.update(*app);
  input_queue().push(InputEvent::mouse_button(1, false));
  window.update(*app, 2);
  ASSERT_NE(window.find("Preview File"), nullptr);
  EXPECT_EQ(window.find("Expand Node"), nullptr);
  ASSERT_TRUE(window.click("Preview File"));
  window.update(*app, 3);
  EXPECT_EQ(app->preview_node, readme);
  EXPECT_EQ(window.find("Preview File"), nullptr);
  EXPECT_EQ(loads.back(), readme);
  set_preview_loader(nullptr);
}

// A name that matches the search keeps the theme's link colour on a plain row (moved as far as it
// must be to read there, as every label's colour is), and reads at 4.5:1 or better on a
// highlighted one (selected, hovered, pressed), in both themes at every contrast.
TEST(TreeView, SearchMatchReadsOnEveryRowHighlight) {
  set_preview_loader([](app::AppState&, std::size_t) {});
  for (const char* theme : {"light", "dark"}) {
    for (int contrast : {80, 90, 100, 115, 140}) {
      const std::string where = fmt::format("{} at {}%", theme, contrast);
      SCOPED_TRACE(where);
      records::AppConfig config;
      config.theme = theme;
      config.ui_contrast_percent = static_cast<std::uint16_t>(contrast);
      Harness window;
      auto app = window.create_app(config);
      const std::filesystem::path root = "/p";
      app->root_folder = root;
      for (const char* name : {"", "readme.md", "thread.c"}) {
        tree::TreeNode node;
        node.path = *name ? root / name : root;
        node.is_dir = !*name;
        node.expanded = !*name;
        if (*name)
          node.extension = node.path.extension().string().substr(1);
        app::insert_scan_node(*app, std::move(node));
      }
      app->root_node = 0;
      app->preview_node = 1;
      app->search_text = "READ";
      window.update(*app, 2);
      const std::string chosen = glyph(kIconFileMd) + " readme.md";
      const std::string other = glyph(kIconFileC) + " thread.c";
      ASSERT_NE(window.find(chosen), nullptr);
      ASSERT_NE(window.find(other), nullptr);

      // What a row shows under its name: the highlight over the tree's fill over the panel's.
      const ImGuiStyle& style = ImGui::GetStyle();
      const app::Colour base = app::over(colour_of(style.Colors[ImGuiCol_ChildBg]),
                                         colour_of(window_context().colours.panel_fill));
      auto ratio_on = [&](const std::string& row, ImGuiCol highlight) {
        const widgets::DrawnWidget* widget = window.find(row);
        EXPECT_NE(widget, nullptr) << row;
        if (!widget)
          return 0.0;
        EXPECT_EQ(widget->kind, widgets::WidgetKind::Heading) << row;
        return app::contrast_ratio(colour_of(widget->text_colour),
                                   app::over(colour_of(style.Colors[highlight]), base));
      };
      const ImVec4 link = label_colour(window_context().colours.hyperlink);
      const ImVec4 plain = window.find(other)->text_colour;
      EXPECT_TRUE(plain.x == link.x && plain.y == link.y && plain.z == link.z && plain.w == link.w)
          << "a plain row keeps the link colour, as every label shows it";
      EXPECT_GE(app::contrast_ratio(colour_of(plain), base), contrast >= 100 ? 4.5 : 3.0)
          << "plain";
      EXPECT_GE(ratio_on(chosen, ImGuiCol_Header), app::kBodyTextContrast) << "selected";

      window.move_mouse(window.find(chosen)->centre());
      window.update(*app, 2);
      EXPECT_GE(ratio_on(chosen, ImGuiCol_HeaderHovered), app::kBodyTextContrast) << "hovered";
      window.press_mouse();
      window.update(*app, 2);
      EXPECT_GE(ratio_on(chosen, ImGuiCol_HeaderActive), app::kBodyTextContrast) << "pressed";
      window.release_mouse();
      window.move_mouse(window.find(other)->centre());
      window.update(*app, 2);
      EXPECT_EQ(app->preview_node, 1u);
      EXPECT_GE(ratio_on(other, ImGuiCol_HeaderHovered), app::kBodyTextContrast)
          << "hovered, not selected";
    }
  }
  set_preview_loader(nullptr);
}

bool in_window(const widgets::DrawnWidget& widget, std::string_view window) {
  return widget.window.find(window) != std::string::npos;
}

// At the smallest window and at 1200 x 800, at UI sizes up to 150 %: the tree keeps at least five
// rows in view; the controls above it scroll inside the panel, so the last of them can be
// reached; no label or button of the panel is cut at its right edge (the panel's width grows
// with the UI size); the status message stops where the figures begin.
TEST(LeftPanel, EverySizeKeepsFiveTreeRowsAndEveryControlReachable) {
  TempDir dir;
  for (int i = 0; i < 12; ++i)
    dir.write(fmt::format("project/file{:02}.txt", i), "x\n");
  const std::string status =
      "Scan complete: a status message long enough to reach the figures at the right edge of "
      "the window, and then a good deal further than that.";
  for (ImVec2 display : {ImVec2(600, 400), ImVec2(1200, 800)}) {
    for (int scale : {100, 125, 150}) {
      const std::string where = fmt::format("{}x{} at {}%", display.x, display.y, scale);
      SCOPED_TRACE(where);
      records::AppConfig config;
      config.ui_scale_percent = static_cast<std::uint16_t>(scale);
      Harness window(display);
      auto app = window.create_app(config);
      open_folder(window, *app, dir.path() / "project");
      app->prompt_text = "Review this.";
      app->status_text = status;
      window.settle(*app);

      const float panel_width = window.find("##left_panel")->max.x;
      EXPECT_FLOAT_EQ(panel_width, std::min(display.x, 350.0f * static_cast<float>(scale) / 100));
      int rows = 0;
      for (const widgets::DrawnWidget& widget : window.last().widgets) {
        // A row's name spans the row, past the clip at the right: its height must be in view.
        if (in_window(widget, "##tree_scroll") && widget.kind == widgets::WidgetKind::Button &&
            widget.label.rfind("check:", 0) != 0 && widget.label.rfind("toggle:", 0) != 0 &&
            widget.min.y >= widget.clip_min.y - 0.5f && widget.max.y <= widget.clip_max.y + 0.5f)
          ++rows;
        if (in_window(widget, "##left_panel") && !in_window(widget, "##tree_scroll") &&
            (widget.kind == widgets::WidgetKind::Label ||
             widget.kind == widgets::WidgetKind::Button)) {
          EXPECT_LE(widget.max.x, widget.clip_max.x + 0.5f) << widget.label;
        }
      }
      EXPECT_GE(rows, 5);

      const widgets::DrawnWidget* message = window.find(status);
      ASSERT_NE(message, nullptr);
      float figures = display.x;
      float figures_top = display.y;
      for (const widgets::DrawnWidget& widget : window.last().widgets) {
        if (widget.window == "##bottom_panel" && widget.kind != widgets::WidgetKind::Panel &&
            &widget != message) {
          figures = std::min(figures, widget.min.x);
          figures_top = std::min(figures_top, widget.min.y);
        }
      }
      EXPECT_LT(figures, display.x);
      // The message ends before the figures begin, or lies on rows above them.
      EXPECT_TRUE(std::min(message->max.x, message->clip_max.x) <= figures ||
                  message->max.y <= figures_top)
          << message->max.x << " " << figures << " " << message->max.y << " " << figures_top;

      // Scrolled to the end, the controls show the Generate row whole.
      const widgets::DrawnWidget* controls = window.find("##controls");
      ASSERT_NE(controls, nullptr);
      window.move_mouse(controls->centre());
      for (int i = 0; i < 10; ++i) {
        InputEvent wheel;
        wheel.kind = InputEvent::Kind::Scroll;
        wheel.dy = -5;
        input_queue().push(wheel);
        window.update(*app);
      }
      window.settle(*app);
      const widgets::DrawnWidget* generate = window.find("Generate", widgets::WidgetKind::Button);
      ASSERT_NE(generate, nullptr);
      EXPECT_TRUE(generate->fully_visible());
    }
  }
}

TEST(LeftPanel, HostileNamesAndDeepTreesDraw) {
  Harness window;
  auto app = window.create_app();
  const std::filesystem::path root = "/hostile";
  app->root_folder = root;
  auto add = [&](const std::filesystem::path& path, bool dir) {
    tree::TreeNode node;
    node.path = path;
    node.is_dir = dir;
    node.expanded = dir;
    app::insert_scan_node(*app, std::move(node));
  };
  add(root, true);
  add(root / "bad\xff\xfe.txt", false);
  add(root / "ctl\x01\nname\t.txt", false);
  add(root / (std::string(4000, 'n') + ".md"), false);
  std::filesystem::path deep = root;
  for (int i = 0; i < 300; ++i) {
    deep /= "d";
    add(deep, true);
  }
  app->root_node = 0;
  window.update(*app, 3);
  bool lossy = false;
  for (const widgets::DrawnWidget& widget : window.last().widgets)
    lossy = lossy || widget.label.find("bad\xEF\xBF\xBD") != std::string::npos ||
            widget.label.find("[Invalid Path]") != std::string::npos;
  EXPECT_TRUE(lossy) << "the non-UTF-8 name is drawn as lossy text";
  // The panel keeps its width however long a name is.
  const widgets::DrawnWidget* panel = window.find("##left_panel", widgets::WidgetKind::Panel);
  ASSERT_NE(panel, nullptr);
  EXPECT_LE(panel->max.x - panel->min.x, 800);
}

TEST(LeftPanel, PresetsAndTheAddWindow) {
  Harness window;
  auto app = window.create_app();
  window.update(*app, 2);
  ASSERT_TRUE(window.click("Debug"));
  window.update(*app, 2);
  EXPECT_EQ(app->prompt_text, "Can you help me debug this code?");
  EXPECT_NE(window.find("Clear Prompt"), nullptr);

  app->show_add_preset = true;
  app->new_preset_label = "  Mine ";
  app->new_preset_text = "   ";
  window.update(*app, 2);
  EXPECT_FALSE(window.find("Add", widgets::WidgetKind::Button)->enabled);
  app->new_preset_text = "\n my text \n";
  window.update(*app);
  ASSERT_TRUE(window.find("Add", widgets::WidgetKind::Button)->enabled);
  ASSERT_TRUE(window.click("Add"));
  window.update(*app, 2);
  EXPECT_FALSE(app->show_add_preset);
  ASSERT_EQ(app->presets.size(), 6u);
  EXPECT_EQ(app->presets.back(), (app::Preset{"Mine", "my text"}));
  EXPECT_TRUE(app->new_preset_label.empty());

  app->show_delete_preset = true;
  app->delete_preset_choice = 2;
  window.update(*app, 2);
  ASSERT_TRUE(window.click("Delete"));
  window.update(*app, 2);
  ASSERT_EQ(app->presets.size(), 5u);
  EXPECT_EQ(app->presets[2].label, "Please review for");
  EXPECT_FALSE(app->delete_preset_choice);
}

// The presets area shows at most 80 points of rows: a preset added past them is scrolled into
// view, inside the area and, where the controls above the tree scroll too, inside them.
TEST(LeftPanel, ANewPresetIsScrolledIntoView) {
  for (ImVec2 display : {ImVec2(1200, 800), ImVec2(600, 400)}) {
    for (int scale : {100, 150}) {
      SCOPED_TRACE(fmt::format("{}x{} at {}%", display.x, display.y, scale));
      records::AppConfig config;
      config.ui_scale_percent = static_cast<std::uint16_t>(scale);
      Harness window(display);
      auto app = window.create_app(config);
      window.settle(*app);
      for (int i = 1; i <= 6; ++i) {
        const std::string label = fmt::format("Mine {}", i);
        app->show_add_preset = true;
        app->new_preset_label = label;
        app->new_preset_text = "my text";
        window.settle(*app);
        ASSERT_TRUE(window.click("Add"));
        window.update(*app, 2);
        window.settle(*app);
        const widgets::DrawnWidget* added = window.find(label, widgets::WidgetKind::Button);
        ASSERT_NE(added, nullptr) << label;
        // Within a point: the clip is whole points, the button's height need not be.
        EXPECT_GE(added->min.y, added->clip_min.y - 1) << label;
        EXPECT_LE(added->max.y, added->clip_max.y + 1) << label;
      }
    }
  }
}

}  // namespace
}  // namespace zarovadav2::ui
