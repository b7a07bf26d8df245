#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/helpers.hpp"
#include "common/app_fixture.hpp"
#include "common/temp_dir.hpp"
#include "condensa/tokens.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::new_state;
using testing_support::run_frames_until_finished;
using testing_support::start_scan;
using testing_support::TempDir;

const std::string kMain = "fn main() { let total = 1 + 2; println!(\"{}\", total); }\n";
const std::string kLib = "pub struct Point { pub x: f64, pub y: f64 }\n";

condensa::AllModelCounts counts_of(const std::string& text) {
  return condensa::count_all_models(text);
}

TEST(SelectionTokens, CountedOnceThenTakenFromTheStoredCountsPerFamily) {
  TempDir dir;
  dir.write("main.rs", kMain);
  dir.write("lib.rs", kLib);
  auto state = new_state();
  start_scan(*state, dir.path());
  ASSERT_TRUE(run_frames_until_finished(*state));
  const std::uint64_t o200k = counts_of(kMain).o200k + counts_of(kLib).o200k;
  EXPECT_EQ(state->selection_tokens, o200k);

  // New texts on disk show whether a recount read the files again.
  dir.write("main.rs", kMain + kMain);
  dir.write("lib.rs", kLib + kLib);
  state->report_options.model = records::TokenizerModel::Gpt4o;
  recount_selection_tokens(*state);
  EXPECT_EQ(state->selection_tokens, o200k);  // the scan's counts serve both GPT families

  std::filesystem::remove(dir.path() / "main.rs");
  dir.write("lib.rs", kLib);
  state->report_options.model = records::TokenizerModel::Claude;
  recount_selection_tokens(*state);
  // Claude has no stored count yet: each file is read now; the deleted one adds 0.
  EXPECT_EQ(state->selection_tokens, counts_of(kLib).claude);

  // lib.rs now holds the full record, so switching families reads nothing more; main.rs, read
  // while missing, holds the unreadable record and adds 0.
  dir.write("lib.rs", "changed");
  state->report_options.model = records::TokenizerModel::Gpt5;
  recount_selection_tokens(*state);
  EXPECT_EQ(state->selection_tokens, counts_of(kLib).o200k);
  state->report_options.model = records::TokenizerModel::Claude;
  recount_selection_tokens(*state);
  EXPECT_EQ(state->selection_tokens, counts_of(kLib).claude);
}

TEST(SelectionTokens, OnlyCheckedFilesCountAndTheDraftModelWins) {
  TempDir dir;
  dir.write("src/main.rs", kMain);
  dir.write("lib.rs", kLib);
  auto state = new_state();
  start_scan(*state, dir.path());
  ASSERT_TRUE(run_frames_until_finished(*state));
  tree::set_subtree_checked(state->tree, *state->root_node, records::CheckState::Unchecked);
  recount_selection_tokens(*state);
  EXPECT_EQ(state->selection_tokens, 0u);

  // A checked folder adds nothing by itself.
  state->tree[*state->path_index.find(dir.path() / "src")].check = records::CheckState::Checked;
  recount_selection_tokens(*state);
  EXPECT_EQ(state->selection_tokens, 0u);

  state->tree[*state->path_index.find(dir.path() / "src/main.rs")].check =
      records::CheckState::Checked;
  state->options_draft = state->report_options;
  state->options_draft->model = records::TokenizerModel::Claude;
  recount_selection_tokens(*state);
  EXPECT_EQ(state->selection_tokens, counts_of(kMain).claude);
}

TEST(SelectionTokens, EmptyAndBinaryFilesAreReadAgainAtEveryRecount) {
  TempDir dir;
  dir.write("empty.txt", "");
  std::string nul_text = "abc";
  nul_text.push_back('\0');
  nul_text += "def";
  dir.write("nul.txt", nul_text);
  dir.write("binary.raw", std::string("\xff\xfe\0\0", 4));
  auto state = new_state();
  start_scan(*state, dir.path());
  ASSERT_TRUE(run_frames_until_finished(*state));
  // The scan left nul.txt uncounted; it is valid UTF-8, so the recount counts it.
  const std::uint64_t nul_count = counts_of(nul_text).o200k;
  EXPECT_EQ(state->selection_tokens, nul_count);
  const scan::FileTokenCounts* binary = state->file_token_counts.find(dir.path() / "binary.raw");
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(*binary, (scan::FileTokenCounts{std::nullopt, std::nullopt, 0}));

  dir.write("empty.txt", kLib);
  recount_selection_tokens(*state);
  EXPECT_EQ(state->selection_tokens, nul_count + counts_of(kLib).o200k);
}

}  // namespace
}  // namespace zarovadav2::app
