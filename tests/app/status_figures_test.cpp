// The status bar's figures from the state: which appear, their texts and the file colour.

#include <gtest/gtest.h>

#include "app/status_figures.hpp"
#include "common/app_fixture.hpp"
#include "common/tree_fixture.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::new_state;

// Builds a tree with the root /p, one folder and `files` files in it, the first `checked` of them
// ticked. With 10 and 3, files f0 to f2 are Checked and f3 to f9 Unchecked. Just the files' marks
// are set here; the folder's own mark stays as the builder leaves it.
void set_tree(AppState& state, int files, int checked) {
  testing_support::TreeBuilder builder("/p");
  builder.add_dir("dir");
  for (int i = 0; i < files; ++i) {
    const std::size_t node = builder.add_file("dir/f" + std::to_string(i));
    builder.tree().tree[node].check =
        i < checked ? records::CheckState::Checked : records::CheckState::Unchecked;
  }
  // The cast picks out the TreeState part of the state, so the move replaces that part and leaves
  // the rest alone. Tree values set before this call are lost, and the builder's tree is moved
  // from, so this must stay the last use of it.
  static_cast<tree::TreeState&>(state) = std::move(builder.tree());
}

TEST(StatusFigures, NothingOpenShowsOnlyGreyZeroFiles) {
  auto state = new_state();
  const StatusFigures figures = status_figures(*state);
  EXPECT_EQ(figures.activity, StatusActivity::Idle);
  // Figures with nothing to show are absent, not zero; the file count is the one that stays.
  EXPECT_FALSE(figures.tokens);
  EXPECT_FALSE(figures.prompt_length);
  EXPECT_EQ(figures.files.text, "📁 0 / 0");
  EXPECT_EQ(figures.files.hover, "Selected Files / Total Files");
  EXPECT_EQ(figures.files_shade, SelectionShade::None);
  EXPECT_FALSE(figures.size);
  EXPECT_FALSE(figures.directories);
}

TEST(StatusFigures, PromptLengthCountsBytes) {
  auto state = new_state();
  // Each é takes two bytes in UTF-8, so five letters give the 10 that the text calls chars.
  state->prompt_text = "ééééé";
  const StatusFigures figures = status_figures(*state);
  // The ASSERT stops the test before an absent figure is dereferenced. A prompt alone is enough to
  // bring up the token figure, here at 0.
  ASSERT_TRUE(figures.tokens);
  EXPECT_EQ(figures.tokens->text, "📊 0 tokens");
  ASSERT_TRUE(figures.prompt_length);
  EXPECT_EQ(figures.prompt_length->text, "📝 10 chars");
}

TEST(StatusFigures, SelectionColourAndCounts) {
  struct Case {
    int checked;
    SelectionShade shade;
    const char* text;
  };
  for (const Case& c :
       {Case{0, SelectionShade::None, "📁 0 / 10"}, Case{3, SelectionShade::Some, "📁 3 / 10"},
        Case{10, SelectionShade::All, "📁 10 / 10"}}) {
    auto state = new_state();
    set_tree(*state, 10, c.checked);
    const StatusFigures figures = status_figures(*state);
    EXPECT_EQ(figures.files.text, c.text);
    EXPECT_EQ(figures.files_shade, c.shade);
  }
  const StatusColour blue = selection_colour(SelectionShade::Some);
  EXPECT_EQ((std::array{blue.red, blue.green, blue.blue}),
            (std::array<std::uint8_t, 3>{0, 100, 200}));
}

TEST(StatusFigures, ScanningBeforeTheFirstCountAndAfterIt) {
  auto state = new_state();
  set_tree(*state, 2, 2);
  state->scanning = true;
  state->scan_stats.total_dirs = 2;
  // Sizes use decimal units: 1500 / 1000 gives 1.50, where 1024 would give 1.46.
  state->scan_stats.total_bytes = 1500;
  StatusFigures figures = status_figures(*state);
  EXPECT_EQ(figures.activity, StatusActivity::Scanning);
  EXPECT_EQ(figures.tokens->text, "📊 Counting exact source tokens...");
  EXPECT_EQ(figures.size->text, "1.50 kB");
  EXPECT_EQ(figures.directories->text, "📂 2 Dirs");
  // A non-zero count replaces the waiting text even though `scanning` is still set, and the digits
  // are not grouped.
  state->selection_tokens = 1234567;
  figures = status_figures(*state);
  EXPECT_EQ(figures.tokens->text, "📊 1234567 tokens");
  // Scanning is cleared before `busy` is set, so the check does not settle which of them wins when
  // both are on.
  state->scanning = false;
  state->busy = true;
  EXPECT_EQ(status_figures(*state).activity, StatusActivity::Generating);
}

TEST(StatusFigures, EmojiSplitKeepsTheRest) {
  EXPECT_EQ(split_status_emoji("📂 3 Dirs").emoji, "📂");
  EXPECT_EQ(split_status_emoji("📂 3 Dirs").rest, "3 Dirs");
  // Text without a leading emoji gives an empty emoji part. When there is one, the space after it
  // belongs to neither part.
  EXPECT_TRUE(split_status_emoji("1.50 kB").emoji.empty());
}

}  // namespace
}  // namespace zarovadav2::app
