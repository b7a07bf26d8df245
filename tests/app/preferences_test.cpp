// The Preferences model: the draft, dirty state, slider conversions, and the Save road in its
// order with its failure road.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/preferences.hpp"
#include "common/app_fixture.hpp"
#include "common/fake_zenity.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::LogLines;
using testing_support::new_state;

// Writes down each effect as one text instead of carrying it out, so a single vector comparison
// checks which effects ran, with which values and in which order.
class RecordedEffects : public PreferenceEffects {
 public:
  void apply_theme(std::string_view theme) override {
    calls.push_back("theme " + std::string(theme));
  }
  void apply_contrast(float factor) override {
    // std::to_string prints six decimals, so 1.2f reads "1.200000"; the expected texts are built
    // with the same call to match.
    calls.push_back("contrast " + std::to_string(factor));
  }
  void apply_ui_scale(float factor) override { calls.push_back("scale " + std::to_string(factor)); }
  void reload_preview(std::size_t node) override {
    calls.push_back("preview " + std::to_string(node));
  }
  // The call is noted before the outcome is chosen, so a failing save still leaves "save" in the
  // list.
  support::Result<void> save(const records::AppConfig&) override {
    calls.push_back("save");
    if (fail_with.empty())
      return {};
    return support::Error(fail_with);
  }

  std::vector<std::string> calls;
  // Empty lets save succeed; other text becomes the error it returns.
  std::string fail_with;
};

// A preview that is present; the preview's data type is opaque here, so the pointer only stands
// for one (it owns nothing and is never read).
std::shared_ptr<preview::PreviewData> some_preview() {
  static int stand_in = 0;
  return std::shared_ptr<preview::PreviewData>(std::shared_ptr<void>(),
                                               reinterpret_cast<preview::PreviewData*>(&stand_in));
}

// The draft is made with the settings as they are now. A test that changes state->config
// afterwards must set the same key in the draft too, or the commit would see a difference it did
// not intend.
std::unique_ptr<AppState> open_window() {
  auto state = new_state();
  state->show_preferences = true;
  EXPECT_TRUE(prepare_preferences_draft(*state));
  return state;
}

TEST(Preferences, DraftAndDirtyState) {
  auto state = new_state();
  // No draft is made while the window is closed, so show_preferences has to be set first.
  EXPECT_FALSE(prepare_preferences_draft(*state));
  state->show_preferences = true;
  ASSERT_TRUE(prepare_preferences_draft(*state));
  EXPECT_FALSE(preferences_dirty(*state));
  // The draft's fields are written directly and no edit is announced, so the dirty state has to
  // come from comparing the draft with the settings on each call.
  state->preferences_draft->ui_scale_percent = 120;
  EXPECT_TRUE(preferences_dirty(*state));
  state->preferences_draft->ui_scale_percent = state->config.ui_scale_percent;
  EXPECT_FALSE(preferences_dirty(*state)) << "back to the old value";
  state->preferences_draft->recent_projects.push_back("/x");
  EXPECT_TRUE(preferences_dirty(*state)) << "every key counts";
  cancel_preferences(*state);
  EXPECT_FALSE(state->show_preferences);
  EXPECT_FALSE(state->preferences_draft);
}

TEST(Preferences, ComboTextAndSliderConversions) {
  EXPECT_EQ(theme_combo_text("dark"), "DARK (Manual)");
  EXPECT_EQ(theme_combo_text("system"), "SYSTEM (Auto)");
  // The match is case-sensitive: just the lower-case "system" is Auto, though the name is shown in
  // capitals either way.
  EXPECT_EQ(theme_combo_text("SYSTEM"), "SYSTEM (Manual)");
  // The fraction is cut, not rounded, and results are held within 0 to 65535, the range of an
  // unsigned 16-bit number.
  EXPECT_EQ(percent_from_slider(110.9), 110);
  EXPECT_EQ(percent_from_slider(-3), 0);
  EXPECT_EQ(percent_from_slider(70000), 65535);
  EXPECT_EQ(count_from_slider(10000), 10000u);
}

TEST(Preferences, ContrastOnlyReappliesThemeThenContrast) {
  auto state = open_window();
  // Both sides get "dark", so the theme does not count as changed. It is applied again all the
  // same, ahead of the contrast, while the preview stays and no scale is applied.
  state->config.theme = "dark";
  state->preferences_draft->theme = "dark";
  state->preferences_draft->ui_contrast_percent = 120;
  state->preview_data = some_preview();
  RecordedEffects effects;
  commit_preferences(*state, effects);
  EXPECT_EQ(effects.calls,
            (std::vector<std::string>{"theme dark", "contrast " + std::to_string(1.2f), "save"}));
  EXPECT_TRUE(state->preview_data) << "the preview is untouched";
  EXPECT_EQ(state->status_text, "Preferences saved successfully.");
  EXPECT_FALSE(state->show_preferences);
  EXPECT_FALSE(state->preferences_draft);
}

TEST(Preferences, ThemeChangeDropsAndReloadsThePreviewAndClampsWhatItApplies) {
  // The old preview is dropped with the panel open or closed, but it is loaded again just when the
  // panel is open.
  for (bool panel : {true, false}) {
    auto state = open_window();
    state->config.theme = "dark";
    state->preferences_draft->theme = "light";
    // Both values lie outside what may be applied: 300 percent is held to a factor of 1.4 and 50
    // percent is raised to 0.85. The clamping touches the factors handed to the effects, not the
    // settings.
    state->preferences_draft->ui_contrast_percent = 300;
    state->preferences_draft->ui_scale_percent = 50;
    state->show_preview_panel = panel;
    state->preview_node = 4;
    state->preview_data = some_preview();
    RecordedEffects effects;
    commit_preferences(*state, effects);
    std::vector<std::string> expected = {"theme light", "contrast " + std::to_string(1.4f)};
    if (panel)
      expected.push_back("preview 4");
    // The scale follows the preview reload, and the save comes last, after the effects have been
    // applied.
    expected.push_back("scale " + std::to_string(0.85f));
    expected.push_back("save");
    EXPECT_EQ(effects.calls, expected);
    EXPECT_FALSE(state->preview_data);
    EXPECT_EQ(state->config.ui_contrast_percent, 300) << "the stored value stays as it is";
  }
}

TEST(Preferences, FailedSaveKeepsTheWindowWithAFreshDraftAndShowsTheBoxOnce) {
  testing_support::FakeZenity zenity;
  LogLines logs;
  auto state = open_window();
  // Set beforehand to show that a failed save replaces the status text but leaves its kind alone.
  state->status_kind = StatusKind::Success;
  state->preferences_draft->auto_expand_limit = 5;
  RecordedEffects effects;
  effects.fail_with = "Failed to write /ro/config.json";
  commit_preferences(*state, effects);
  EXPECT_EQ(state->status_text, "Error saving preferences: Failed to write /ro/config.json");
  EXPECT_EQ(state->status_kind, StatusKind::Success);
  EXPECT_TRUE(logs.contains(
      "error|zarovadav2::ui::dialogs|Failed to save preferences: Failed to write /ro/config.json"));
  EXPECT_TRUE(state->show_preferences);
  ASSERT_TRUE(state->preferences_draft);
  // The draft reaches the live settings before the save is tried, and a failure does not roll them
  // back. The new draft is taken from those settings, which is why it is not dirty.
  EXPECT_EQ(state->config.auto_expand_limit, 5u) << "the live settings keep the new values";
  EXPECT_FALSE(preferences_dirty(*state)) << "Save is disabled";
  const auto calls = zenity.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{
                          "--error", "--no-markup", "--title=Save Preferences Failed",
                          "--text=Could not save preferences:\nFailed to write /ro/config.json"}));
}

TEST(Preferences, UnwritableSettingsFolderTakesTheFailureRoad) {
  testing_support::FakeZenity zenity;
  testing_support::TempDir home;
  // A read-only folder stops everyone but root; a file where the folder belongs stops root too.
  if (geteuid() == 0) {
    home.write(".zarovadav2", "not a folder");
  } else {
    home.mkdir(".zarovadav2");
    chmod((home.path() / ".zarovadav2").c_str(), 0555);
  }
  // Points HOME at the temporary folder before the commit, so the real save_config meets the
  // blocked settings folder there.
  testing_support::ScopedEnv env("HOME", home.path().c_str());
  auto state = open_window();
  state->preferences_draft->auto_expand_limit = 7;
  // Replaces just the save with the real one; theme, contrast, scale and preview calls are still
  // merely recorded.
  struct RealSave : RecordedEffects {
    support::Result<void> save(const records::AppConfig& config) override {
      return records::save_config(config);
    }
  } effects;
  commit_preferences(*state, effects);
  chmod((home.path() / ".zarovadav2").c_str(), 0755);
  EXPECT_TRUE(state->status_text.starts_with("Error saving preferences: ")) << state->status_text;
  EXPECT_TRUE(state->show_preferences);
  EXPECT_EQ(zenity.calls().size(), 1u);
}

}  // namespace
}  // namespace zarovadav2::app
