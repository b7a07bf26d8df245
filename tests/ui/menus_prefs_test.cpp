// The menu bar, the Recent Projects submenu, the status bar, the Keyboard Shortcuts window and
// the Preferences window on the headless harness.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/shortcut_text.hpp"
#include "common/app_fixture.hpp"
#include "common/fake_zenity.hpp"
#include "common/temp_dir.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/status_bar.hpp"
#include "ui/testing/harness.hpp"

namespace zarovadav2::ui {
namespace {

using testing::Harness;

// Runs frames of a headless window, clicks widgets by label, then checks the drawn widgets, the
// app state, the log and the recorded dialog calls. The tests build a harness, create the app
// state from it and often set fields directly, so no real scan or settings file is needed to reach
// a state. A click takes effect only in the frames run after it, which is why an update stands
// between a click and its checks. Widgets found in a frame belong to that frame's record, so the
// tests look them up again after drawing.
void open_menu(Harness& window, app::AppState& app, std::string_view menu) {
  window.update(app, 2);
  ASSERT_TRUE(window.click(menu)) << menu;
  window.update(app, 3);
}

// The drawn state of one menu line. The label includes the shortcut text, so a changed shortcut
// fails the comparison just as a changed name does.
struct Entry {
  std::string label;
  bool enabled;
};

// Collects the lines of the open menu in drawing order. Check boxes count because toggles are
// drawn as such, and of the Menu widgets only Recent Projects is taken, which keeps other menu
// titles out of the list.
std::vector<Entry> menu_entries(const Harness& window) {
  std::vector<Entry> entries;
  for (const widgets::DrawnWidget& widget : window.last().widgets)
    if (widget.kind == widgets::WidgetKind::MenuItem ||
        widget.kind == widgets::WidgetKind::CheckBox ||
        (widget.kind == widgets::WidgetKind::Menu && widget.label == "Recent Projects"))
      entries.push_back({widget.label, widget.enabled});
  return entries;
}

// Compares position by position, so order matters as well as content. The size assertion returns
// from this helper on a mismatch, which keeps the loop from indexing past the shorter list.
void expect_entries(const std::vector<Entry>& seen, const std::vector<Entry>& expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].label, expected[i].label);
    EXPECT_EQ(seen[i].enabled, expected[i].enabled) << seen[i].label;
  }
}

TEST(MenuBar, EveryLabelShortcutAndEnableState) {
  // Two passes over four menus give eight fresh windows, so a menu left open in one pass can't add
  // its entries to the next.
  for (bool open_folder : {false, true}) {
    const bool on = open_folder;
    for (std::string_view menu : {"File", "Edit", "View", "Help"}) {
      Harness window;
      auto app = window.create_app();
      if (open_folder) {
        app->root_folder = "/p";
        app->root_node = 0;
        app->tree.emplace_back();
        // With a folder open, a running task still has to keep Generate disabled. That is why its
        // expected state is false in both passes, first for want of a folder and then because of
        // this flag.
        app->busy = true;
      }
      open_menu(window, *app, menu);
      const std::vector<Entry> seen = menu_entries(window);
      // Recent Projects is expected disabled because nothing was put in the recent list; it
      // doesn't depend on the open folder.
      if (menu == "File")
        expect_entries(seen, {{"Open Directory... (Ctrl+O)", true},
                              {"Recent Projects", false},
                              {"Save Selection... (Ctrl+S)", on},
                              {"Load Selection... (Ctrl+L)", on},
                              {"Generate Context Block... (Ctrl+G)", false},
                              {"Install Right-Click Menu", true},
                              {"Remove Right-Click Menu", true},
                              {"Exit (Ctrl+Q)", true}});
      if (menu == "Edit")
        expect_entries(seen, {{"Select All (Ctrl+A)", on},
                              {"Deselect All (Ctrl+Shift+A)", on},
                              {"Auto add", on},
                              {"Find... (Ctrl+F)", on},
                              {"Preferences... (Ctrl+Comma)", true}});
      if (menu == "View")
        expect_entries(seen, {{"Expand All (Ctrl+OpenBracket)", on},
                              {"Collapse All (Ctrl+CloseBracket)", on},
                              {"Show Preview Panel (F9)", true},
                              {"Show Generated Context Output", true}});
      if (menu == "Help")
        expect_entries(
            seen,
            {{"Documentation / Source Code", true}, {"Keyboard Shortcuts", true}, {"About", true}});
    }
  }
}

// The counterpart of the busy case above: a root folder alone, without tree nodes or a root node,
// is enough to enable Generate, and the click only has to raise the options window's flag.
TEST(MenuBar, GenerateIsEnabledWithAFolderAndNoTask) {
  Harness window;
  auto app = window.create_app();
  app->root_folder = "/p";
  open_menu(window, *app, "File");
  ASSERT_TRUE(window.find("Generate Context Block... (Ctrl+G)"));
  EXPECT_TRUE(window.find("Generate Context Block... (Ctrl+G)")->enabled);
  ASSERT_TRUE(window.click("Generate Context Block... (Ctrl+G)"));
  window.update(*app, 2);
  EXPECT_TRUE(app->show_options_window);
}

// File > Open Directory asks the frame's toolkit for the folder, as the left panel's Open does,
// so a scripted picker answers it and the platform's dialog never shows; File > Exit asks the
// toolkit to close the window.
TEST(MenuBar, OpenDirectoryUsesTheToolkitPickerAndExitClosesTheWindow) {
  testing_support::FakeZenity zenity;
  // Static storage puts this object's destruction at program exit, after the app and window of
  // this test are gone.
  static testing_support::TempDir project;
  Harness window;
  auto app = window.create_app();
  // An empty optional stands for a cancelled dialog. The picker is replaced between the two
  // clicks, so the same menu entry is tried with both answers.
  window.toolkit().folder_picker = [] { return std::optional<std::filesystem::path>(); };
  open_menu(window, *app, "File");
  ASSERT_TRUE(window.click("Open Directory... (Ctrl+O)"));
  window.update(*app, 2);
  EXPECT_FALSE(app->root_folder) << "a cancelled picker queues nothing";

  window.toolkit().folder_picker = [] { return std::optional(project.path()); };
  open_menu(window, *app, "File");
  ASSERT_TRUE(window.click("Open Directory... (Ctrl+O)"));
  window.update(*app, 2);
  EXPECT_EQ(app->root_folder, project.path());
  EXPECT_TRUE(zenity.calls().empty()) << "the platform's picker was not used";
  // Waits at most 2000 x 5 ms, about 10 s, for the scan to end. The updates inside the loop matter
  // as much as the sleep, since the app takes in scan results while it draws frames.
  for (int i = 0; i < 2000 && app->scanning; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    window.update(*app);
  }

  // Checked before the click, so that the true result below can only come from Exit.
  EXPECT_FALSE(window.toolkit().take_close_request());
  open_menu(window, *app, "File");
  ASSERT_TRUE(window.click("Exit (Ctrl+Q)"));
  window.update(*app, 2);
  EXPECT_TRUE(window.toolkit().take_close_request());
}

TEST(MenuBar, EntriesQueueTheirActionsAndFlipFlags) {
  Harness window;
  auto app = window.create_app();
  open_menu(window, *app, "View");
  ASSERT_TRUE(window.click("Show Generated Context Output"));
  window.update(*app, 2);
  EXPECT_TRUE(app->show_output_window);
  open_menu(window, *app, "Help");
  ASSERT_TRUE(window.click("Keyboard Shortcuts"));
  window.update(*app, 2);
  window.settle(*app);
  EXPECT_TRUE(app->show_shortcuts);
  std::vector<std::string> rows = window.labels_in("Keyboard Shortcuts");
  // The expected rows are built from the same table the app exports, so a new shortcut needs no
  // edit here. Only the two headings, the exit row and the Close button are written out.
  std::vector<std::string> expected = {"Action", "Shortcut"};
  for (const app::ShortcutEntry& entry : app::kShortcutEntries) {
    expected.emplace_back(entry.name);
    expected.push_back(app::shortcut_text(entry.keys));
  }
  expected.insert(expected.end(), {"Exit Application", "Alt+F4 / Ctrl+Q", "Close"});
  // Widgets without a label are removed first, because the vector comparison would otherwise fail
  // on their empty strings.
  rows.erase(std::remove(rows.begin(), rows.end(), ""), rows.end());
  EXPECT_EQ(rows, expected);
  ASSERT_TRUE(window.click("Close"));
  window.update(*app, 2);
  EXPECT_FALSE(app->show_shortcuts);
}

TEST(MenuBar, DocumentationFailureGoesToStatusLogAndBox) {
  testing_support::FakeZenity zenity;
  // PATH is narrowed to the fake's own bin folder, so the dialog program is still found while the
  // URL opener is not. Being declared after the fake, this object is destroyed before it.
  testing_support::ScopedEnv path("PATH", (zenity.folder() / "bin").c_str());  // no xdg-open
  Harness window;
  auto app = window.create_app();
  open_menu(window, *app, "Help");
  ASSERT_TRUE(window.click("Documentation / Source Code"));
  window.update(*app, 2);
  EXPECT_TRUE(app->status_text.starts_with("Error opening URL: ")) << app->status_text;
  const auto calls = zenity.calls();
  // Exactly one dialog is expected, and the assertion also guards the indexing below. The
  // arguments are read with at(), which throws on a short list instead of reading past its end.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at(2), "--title=Open URL Error");
  EXPECT_TRUE(calls[0].at(3).starts_with("--text=Could not open the documentation URL:\n"));
}

// Eleven projects, p0 to p10, are one more than the submenu shows. The numbering runs 1 to 9 and
// then 0 for the tenth entry, and p10 must not appear.
TEST(RecentProjects, TenNumberedEntriesThenClear) {
  Harness window;
  auto app = window.create_app();
  for (int i = 0; i < 11; ++i)
    app->config.recent_projects.push_back("/projects/p" + std::to_string(i));
  open_menu(window, *app, "File");
  const widgets::DrawnWidget* entry = window.find("Recent Projects", widgets::WidgetKind::Menu);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->enabled);
  // The submenu opens by hovering, not by a click, and needs a few frames to appear. The entry
  // pointer is used before the next update replaces the frame it came from.
  window.move_mouse(entry->centre());
  window.update(*app, 4);
  std::vector<std::string> labels;
  for (const widgets::DrawnWidget& widget : window.last().widgets)
    if (widget.kind == widgets::WidgetKind::MenuItem &&
        widget.label.find(". p") != std::string::npos)
      labels.push_back(widget.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1. p0", "2. p1", "3. p2", "4. p3", "5. p4", "6. p5",
                                              "7. p6", "8. p7", "9. p8", "0. p9"}));
  // Capture starts only now, so the line checked below comes from the click. It also shows that
  // the action carries the full path although the label has only the last part.
  testing_support::LogLines logs;
  ASSERT_TRUE(window.click("3. p2"));
  window.update(*app, 2);
  EXPECT_TRUE(logs.contains(
      "debug|zarovadav2::app::actions|Processing action: StartScan(\"/projects/p2\")"));
}

TEST(RecentProjects, ClearFailureShowsTheSaveError) {
  testing_support::TempDir home;
  // A plain file occupies the name of the settings folder, so the folder can't be created and
  // saving has to fail.
  home.write(".zarovadav2", "a file where the settings folder belongs");
  testing_support::ScopedEnv env("HOME", home.path().c_str());
  Harness window;
  auto app = window.create_app();
  app->config.recent_projects = {"/projects/a"};
  // Set beforehand to show that the failed save replaces the status text but leaves the status
  // kind as it was.
  app->status_kind = app::StatusKind::Success;
  open_menu(window, *app, "File");
  window.move_mouse(window.find("Recent Projects", widgets::WidgetKind::Menu)->centre());
  window.update(*app, 4);
  ASSERT_TRUE(window.click("Clear Recent Projects"));
  window.update(*app, 2);
  // The list in memory is emptied even though writing it to disk failed.
  EXPECT_TRUE(app->config.recent_projects.empty());
  EXPECT_TRUE(app->status_text.starts_with("Error saving config: ")) << app->status_text;
  EXPECT_EQ(app->status_kind, app::StatusKind::Success);
}

TEST(StatusBar, FiguresRightToLeftWithGlyphs) {
  Harness window;
  auto app = window.create_app();
  app->prompt_text = "hello";
  // Raising the flag without a real scan is enough to bring up the cancel button and the token
  // counting text, and the figures stay at 0 / 0.
  app->scanning = true;
  window.update(*app, 2);
  const widgets::DrawnWidget* cancel = window.find("Cancel Scan", widgets::WidgetKind::Button);
  const widgets::DrawnWidget* tokens =
      window.find(status_display_text("📊 Counting exact source tokens..."));
  const widgets::DrawnWidget* prompt = window.find(status_display_text("📝 5 chars"));
  const widgets::DrawnWidget* files = window.find(status_display_text("📁 0 / 0"));
  ASSERT_TRUE(cancel && tokens && prompt && files);
  // Each item's left edge must lie beyond the right edge of the next one, which proves both the
  // order and that they don't overlap. The pointers share one frame, so these checks come before
  // the click.
  EXPECT_GT(cancel->min.x, tokens->max.x);
  EXPECT_GT(tokens->min.x, prompt->max.x);
  EXPECT_GT(prompt->min.x, files->max.x);
  EXPECT_EQ(status_display_text("📁 0 / 0"), std::string(icon_utf8(kIconFolder).data()) + " 0 / 0");
  const widgets::DrawnWidget* status = window.find(app->status_text);
  ASSERT_TRUE(status);
  EXPECT_LT(status->max.x, files->min.x);
  testing_support::LogLines logs;
  ASSERT_TRUE(window.click("Cancel Scan"));
  window.update(*app, 2);
  EXPECT_TRUE(logs.contains("debug|zarovadav2::app::actions|Processing action: CancelScan"));
}

TEST(PreferencesWindow, SaveFollowsTheDraftAndResetRestoresTheDefault) {
  Harness window;
  auto app = window.create_app();
  app->show_preferences = true;
  window.settle(*app);
  ASSERT_TRUE(app->preferences_draft);
  ASSERT_TRUE(window.find("Save", widgets::WidgetKind::Button));
  // Save is enabled only while the draft differs from the stored settings; a freshly opened window
  // has an equal draft.
  EXPECT_FALSE(window.find("Save", widgets::WidgetKind::Button)->enabled);
  EXPECT_TRUE(window.find("SYSTEM (Auto)", widgets::WidgetKind::Combo));
  app->preferences_draft->ui_scale_percent = 90;
  window.update(*app);
  EXPECT_TRUE(window.find("Save", widgets::WidgetKind::Button)->enabled);
  ASSERT_TRUE(window.click("Reset"));
  window.update(*app, 3);  // press, release (the click), then a frame that sees the new draft
  // Reset changes the draft from 90 back to the default 110. The stored value is 110 too, so the
  // two are equal again and Save goes back to disabled.
  EXPECT_EQ(app->preferences_draft->ui_scale_percent, 110);
  EXPECT_FALSE(window.find("Save", widgets::WidgetKind::Button)->enabled);
  EXPECT_EQ(app->config.ui_scale_percent, 110) << "nothing changes before Save";
  app->preferences_draft->auto_expand_limit = 42;
  window.update(*app);
  ASSERT_TRUE(window.click("Save"));
  window.update(*app, 2);
  EXPECT_EQ(app->config.auto_expand_limit, 42u);
  EXPECT_EQ(app->status_text, "Preferences saved successfully.");
  // A successful save closes the window and drops the draft, so no edited copy is left behind.
  EXPECT_FALSE(app->show_preferences);
  EXPECT_FALSE(app->preferences_draft);
}

TEST(PreferencesWindow, CancelDiscardsTheDraft) {
  Harness window;
  auto app = window.create_app();
  app->show_preferences = true;
  window.update(*app, 2);
  // The edit reaches only the draft. After Cancel the stored theme must still be the default,
  // which shows that drawing the window never copied the draft over.
  app->preferences_draft->theme = "dark";
  window.update(*app);
  ASSERT_TRUE(window.click("Cancel"));
  window.update(*app, 2);
  EXPECT_FALSE(app->show_preferences);
  EXPECT_EQ(app->config.theme, "system");
}

}  // namespace
}  // namespace zarovadav2::ui
