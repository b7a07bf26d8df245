// The selection totals kept between changes (each node's token figure, the status bar's file
// counts, folder marks re-derived only upward) against the same totals worked out from scratch,
// over random edits of a random tree whose files are on disk.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/helpers.hpp"
#include "app/message_handling.hpp"
#include "app/tree_actions.hpp"
#include "common/app_fixture.hpp"
#include "common/temp_dir.hpp"
#include "condensa/tokens.hpp"
#include "support/atomic_file.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::new_state;
using testing_support::TempDir;

using Random = std::mt19937;

std::size_t pick(Random& random, std::size_t count) {
  return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

// Empty files and files that are not UTF-8 have no usable count and are read at every recount.
std::string random_text(Random& random) {
  switch (pick(random, 8)) {
    case 0:
      return "";
    case 1:
      return std::string("\xff\xfe binary \x80", 11);
    default:
      break;
  }
  static const char* const kWords[] = {"fn", "main",   "let", "x",      "=",       "{",
                                       "}",  "return", "42",  "struct", "// note", "\n"};
  std::string text;
  for (std::size_t words = 1 + pick(random, 40); words > 0; --words) {
    text += kWords[pick(random, std::size(kWords))];
    text += ' ';
  }
  return text;
}

// A stored record as a scan or an earlier recount may leave it, usable or not.
scan::FileTokenCounts random_record(Random& random) {
  auto count = [&]() -> std::optional<std::uint32_t> {
    if (pick(random, 4) == 0)
      return std::nullopt;
    return static_cast<std::uint32_t>(pick(random, 5) == 0 ? 0 : pick(random, 900));
  };
  return scan::FileTokenCounts{count(), count(), count()};
}

struct RandomTree {
  std::vector<std::size_t> folders;
  std::vector<std::size_t> files;
};

void add_node(AppState& state, const std::filesystem::path& path, bool is_dir, RandomTree& made) {
  (is_dir ? made.folders : made.files).push_back(state.tree.size());
  tree::TreeNode node;
  node.path = path;
  node.is_dir = is_dir;
  insert_scan_node(state, std::move(node));
}

void add_random_file(AppState& state, const TempDir& dir, Random& random, RandomTree& made) {
  const std::size_t folder = made.folders[pick(random, made.folders.size())];
  static const char* const kNames[] = {"main.rs", "lib.py", "notes.md", "data.bin",
                                       "app.ts",  "README", "build.log"};
  const std::filesystem::path path =
      state.tree[folder].path / fmt::format("{}_{}", made.files.size(), kNames[pick(random, 7)]);
  dir.write(std::filesystem::relative(path, dir.path()).string(), random_text(random));
  if (pick(random, 3) != 0)
    state.file_token_counts.insert_or_assign(path, random_record(random));
  add_node(state, path, false, made);
}

RandomTree build_random_tree(AppState& state, const TempDir& dir, Random& random) {
  RandomTree made;
  state.root_folder = dir.path();
  add_node(state, dir.path(), true, made);
  for (int i = 0; i < 40; ++i) {
    const std::size_t parent = made.folders[pick(random, made.folders.size())];
    const std::filesystem::path path = state.tree[parent].path / fmt::format("d{}", i);
    std::filesystem::create_directories(path);
    add_node(state, path, true, made);
  }
  for (int i = 0; i < 300; ++i)
    add_random_file(state, dir, random, made);
  tree::sort_tree_children(state.tree, state.root_node);
  return made;
}

// The total as a recount without anything kept would give it: every checked file looked up, and
// read when its record gives no usable figure.
std::uint64_t full_total(const AppState& state) {
  const records::TokenizerModel model =
      state.options_draft ? state.options_draft->model : state.report_options.model;
  std::uint64_t total = 0;
  for (const tree::TreeNode& node : state.tree) {
    if (node.is_dir || node.check != records::CheckState::Checked)
      continue;
    const scan::FileTokenMap& stored_counts = state.file_token_counts;
    if (const scan::FileTokenCounts* stored = stored_counts.find(node.path)) {
      if (std::optional<std::uint32_t> figure = stored_token_figure(*stored, model)) {
        total += *figure;
        continue;
      }
    }
    support::Result<std::string> text = support::read_file_utf8(node.path);
    if (!text.ok())
      continue;
    const condensa::AllModelCounts counts = condensa::count_all_models(*text);
    total += model == records::TokenizerModel::Claude ? counts.claude : counts.o200k;
  }
  return total;
}

tree::SelectionCounts walked_counts(const tree::TreeState& state) {
  tree::SelectionCounts counts;
  for (const tree::TreeNode& node : state.tree) {
    if (!node.is_dir) {
      ++counts.files;
      counts.checked_files += node.check == records::CheckState::Checked ? 1 : 0;
    }
  }
  return counts;
}

std::vector<records::CheckState> marks(const std::vector<tree::TreeNode>& nodes) {
  std::vector<records::CheckState> out;
  for (const tree::TreeNode& node : nodes)
    out.push_back(node.check);
  return out;
}

std::vector<records::CheckState> rederived_from_the_root(const AppState& state) {
  std::vector<tree::TreeNode> copy = state.tree;
  tree::update_dir_check_states(copy, *state.root_node);
  return marks(copy);
}

// One random edit; returns what it did, for the failure message.
std::string random_edit(AppState& state, const TempDir& dir, Random& random, RandomTree& made) {
  const std::size_t node = pick(random, state.tree.size());
  switch (pick(random, 10)) {
    case 0:
    case 1:
    case 2:
      actions::toggle_check(state, node);
      return fmt::format("toggle {}", node);
    case 3: {
      const bool checked = pick(random, 2) == 0;
      actions::check_children(state, node, checked);
      return fmt::format("check children {} {}", node, checked);
    }
    case 4: {
      const bool checked = pick(random, 2) == 0;
      actions::check_all(state, checked);
      return fmt::format("check all {}", checked);
    }
    case 5:
      actions::auto_add(state);
      return "auto add";
    case 6: {
      // The options window's draft picks the family while it is open.
      const auto model = static_cast<records::TokenizerModel>(pick(random, 3));
      if (pick(random, 2) == 0) {
        state.options_draft = state.report_options;
        state.options_draft->model = model;
      } else {
        state.options_draft.reset();
        state.report_options.model = model;
      }
      recount_selection_tokens(state);
      return fmt::format("model {}", static_cast<int>(model));
    }
    case 7: {
      // A record replaced, as a scan's late counts replace one.
      const std::size_t file = made.files[pick(random, made.files.size())];
      state.file_token_counts.insert_or_assign(state.tree[file].path, random_record(random));
      recount_selection_tokens(state);
      return fmt::format("record of {}", file);
    }
    case 8: {
      // A file without a usable figure is read again at every recount, so a new text shows.
      const std::size_t file = made.files[pick(random, made.files.size())];
      dir.write(std::filesystem::relative(state.tree[file].path, dir.path()).string(),
                random_text(random));
      recount_selection_tokens(state);
      return fmt::format("rewrite {}", file);
    }
    default: {
      // Nodes arriving later come Checked; the marks above them are derived again.
      for (std::size_t added = 1 + pick(random, 5); added > 0; --added)
        add_random_file(state, dir, random, made);
      tree::update_dir_check_states(state.tree, *state.root_node);
      recount_selection_tokens(state);
      return "new files";
    }
  }
}

TEST(SelectionTotals, RandomEditsMatchAFullRecount) {
  for (unsigned seed : {1u, 2u, 3u}) {
    TempDir dir;
    Random random(seed);
    auto state = new_state();
    RandomTree made = build_random_tree(*state, dir, random);
    ASSERT_TRUE(state->root_node);
    recount_selection_tokens(*state);
    for (int step = 0; step < 300; ++step) {
      const std::string edit = random_edit(*state, dir, random, made);
      const std::string where = fmt::format("seed {}, step {}: {}", seed, step, edit);
      ASSERT_EQ(state->selection_tokens, full_total(*state)) << where;
      ASSERT_EQ(tree::selection_counts(*state), walked_counts(*state)) << where;
      ASSERT_EQ(marks(state->tree), rederived_from_the_root(*state)) << where;
    }
  }
}

// The status bar's counts follow a toggle, a node list replaced by one of the same size, and a
// node arriving from a scan.
TEST(SelectionTotals, CountsFollowEveryWayTheMarksChange) {
  TempDir dir;
  Random random(7);
  auto state = new_state();
  RandomTree made = build_random_tree(*state, dir, random);
  const std::size_t files = made.files.size();
  EXPECT_EQ(tree::selection_counts(*state), (tree::SelectionCounts{files, files}));

  const std::size_t file = made.files.front();
  actions::toggle_check(*state, file);
  EXPECT_EQ(tree::selection_counts(*state), (tree::SelectionCounts{files, files - 1}));

  // The same number of nodes in fresh storage, all of them unchecked.
  std::vector<tree::TreeNode> replaced = state->tree;
  for (tree::TreeNode& node : replaced)
    node.check = records::CheckState::Unchecked;
  state->tree = std::move(replaced);
  EXPECT_EQ(tree::selection_counts(*state), (tree::SelectionCounts{files, 0}));

  add_random_file(*state, dir, random, made);
  EXPECT_EQ(tree::selection_counts(*state), (tree::SelectionCounts{files + 1, 1}));
}

}  // namespace
}  // namespace zarovadav2::app
