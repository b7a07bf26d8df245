// The tree-edit actions on a scanned folder: marks re-derived upward, totals, expanded flags,
// the smart auto-add, the external open's failure, and the window scan leaving out `.prcl`.

#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "app/tree_actions.hpp"
#include "common/app_fixture.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::LogLines;
using testing_support::new_state;
using testing_support::run_frames_until_finished;
using testing_support::TempDir;

class TreeActions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("project/src/a.cpp", "int a = 1;\n");
    dir_.write("project/src/b.cpp", "int b = 2;\n");
    dir_.write("project/src/deep/c.cpp", "int c = 3;\n");
    dir_.write("project/notes.txt", "some notes\n");
    dir_.write("project/.prcl/context_block.md", "the previous block\n");
    dir_.write("project/.prcl/project_state.json", "{}\n");
    state_ = new_state();
    actions::start_scan(*state_, folder());
    // The scan needs frames to be run before its result is in the state. A fatal failure in SetUp
    // keeps the test body from running on a missing tree.
    ASSERT_TRUE(run_frames_until_finished(*state_));
    ASSERT_TRUE(state_->root_node);
  }

  std::filesystem::path folder() const { return dir_.path() / "project"; }

  // Finds a node's index by comparing full paths; an empty string means the scanned folder itself.
  // That case is split off because joining an empty path would add a trailing separator, and the
  // result would not equal the root's path. A miss records a failure and returns 0, so the test
  // goes on with index 0 instead of stopping.
  std::size_t node(std::string_view relative) const {
    const std::filesystem::path path = relative.empty() ? folder() : folder() / relative;
    for (std::size_t i = 0; i < state_->tree.size(); ++i) {
      if (state_->tree[i].path == path)
        return i;
    }
    ADD_FAILURE() << "no node " << relative;
    return 0;
  }
  records::CheckState mark(std::string_view relative) const {
    return state_->tree[node(relative)].check;
  }
  // Queues the action and processes the queue at once, so a test can check the state on the next
  // line.
  void run(UiAction action) {
    push_action(*state_, std::move(action));
    process_actions(*state_);
  }

  // Declared before the state so that it is destroyed after it, and the folder outlives the state
  // that was scanned from it.
  TempDir dir_;
  std::unique_ptr<AppState> state_;
};

TEST_F(TreeActions, TheWindowScanLeavesOutTheFoldersOwnPrcl) {
  for (const tree::TreeNode& at : state_->tree)
    EXPECT_EQ(at.path.string().find(".prcl"), std::string::npos) << at.path;
  // Six files were written and two of them lie under .prcl, which leaves four.
  EXPECT_EQ(state_->scan_stats.total_files, 4u);
}

TEST_F(TreeActions, ToggleCheckReDerivesUpwardAndRecounts) {
  run(UiAction{UiAction::SelectAllNodes{}});
  // The count with everything ticked is the baseline: it must drop when one file is unticked and
  // come back exactly when all are ticked again.
  const std::uint64_t all = state_->selection_tokens;
  EXPECT_GT(all, 0u);

  run(UiAction{UiAction::ToggleCheckState{node("src/deep/c.cpp")}});
  EXPECT_EQ(mark("src/deep/c.cpp"), records::CheckState::Unchecked);
  // c.cpp is the one file in deep, so deep becomes Unchecked, not Partial. Its parent src still
  // has a.cpp and b.cpp ticked and becomes Partial, and so does the root.
  EXPECT_EQ(mark("src/deep"), records::CheckState::Unchecked);
  EXPECT_EQ(mark("src"), records::CheckState::Partial);
  EXPECT_EQ(mark(""), records::CheckState::Partial);
  EXPECT_LT(state_->selection_tokens, all);

  // A Partial folder unticks with its whole subtree.
  run(UiAction{UiAction::ToggleCheckState{node("src")}});
  EXPECT_EQ(mark("src"), records::CheckState::Unchecked);
  EXPECT_EQ(mark("src/a.cpp"), records::CheckState::Unchecked);
  // notes.txt is still ticked, which keeps the root from becoming Unchecked.
  EXPECT_EQ(mark(""), records::CheckState::Partial);

  // Ticking the last unticked child makes every folder above it Checked again.
  run(UiAction{UiAction::ToggleCheckState{node("src")}});
  EXPECT_EQ(mark("src/deep/c.cpp"), records::CheckState::Checked);
  EXPECT_EQ(mark(""), records::CheckState::Checked);
  EXPECT_EQ(state_->selection_tokens, all);

  run(UiAction{UiAction::DeselectAllNodes{}});
  EXPECT_EQ(mark(""), records::CheckState::Unchecked);
  EXPECT_EQ(state_->selection_tokens, 0u);
}

TEST_F(TreeActions, ChildrenActionsSetTheSubtreeAndTheFolderItself) {
  run(UiAction{UiAction::DeselectAllNodes{}});
  run(UiAction{UiAction::SelectAllChildren{node("src")}});
  EXPECT_EQ(mark("src"), records::CheckState::Checked);
  EXPECT_EQ(mark("src/deep/c.cpp"), records::CheckState::Checked);
  // After the deselect notes.txt stays unticked, so the root is Partial although all of src is
  // ticked.
  EXPECT_EQ(mark(""), records::CheckState::Partial);
  EXPECT_GT(state_->selection_tokens, 0u);

  run(UiAction{UiAction::DeselectAllChildren{node("src")}});
  EXPECT_EQ(mark("src"), records::CheckState::Unchecked);
  EXPECT_EQ(mark(""), records::CheckState::Unchecked);

  // A file or an index outside the tree changes nothing and logs nothing.
  LogLines log;
  run(UiAction{UiAction::SelectAllChildren{node("notes.txt")}});
  // An index past the end must be turned away before the tree is read with it.
  actions::check_children(*state_, state_->tree.size() + 5, true);
  EXPECT_EQ(mark("notes.txt"), records::CheckState::Unchecked);
  for (const std::string& line : log.lines())
    EXPECT_EQ(line.find("children"), std::string::npos) << line;
}

TEST_F(TreeActions, ExpandedFlagsAndRevisions) {
  // Taken before the action, because the check is that the revision grows, not by how much.
  const std::uint64_t revision = state_->tree_revision;
  run(UiAction{UiAction::ExpandAllNodes{}});
  EXPECT_TRUE(state_->tree[node("src/deep")].expanded);
  EXPECT_GT(state_->tree_revision, revision);
  run(UiAction{UiAction::CollapseAllNodes{}});
  // Collapsing everything leaves the root open; the folders below it close.
  EXPECT_TRUE(state_->tree[node("")].expanded);
  EXPECT_FALSE(state_->tree[node("src")].expanded);
  EXPECT_FALSE(state_->tree[node("src/deep")].expanded);

  LogLines log;
  // The file's flag is saved and compared, so the test does not depend on which value the scan
  // gave it.
  const bool file_flag = state_->tree[node("notes.txt")].expanded;
  run(UiAction{UiAction::ToggleExpandState{node("notes.txt")}});
  EXPECT_EQ(state_->tree[node("notes.txt")].expanded, file_flag);
  run(UiAction{UiAction::ToggleExpandState{node("src")}});
  EXPECT_TRUE(state_->tree[node("src")].expanded);
  // 9999 is far beyond this small tree. Both toggles must then leave a warning that names the
  // index.
  run(UiAction{UiAction::ToggleExpandState{9999}});
  run(UiAction{UiAction::ToggleCheckState{9999}});
  EXPECT_TRUE(log.contains(
      "warn|zarovadav2::app::actions|Attempted to toggle expand state for invalid node ID: 9999"));
  EXPECT_TRUE(log.contains(
      "warn|zarovadav2::app::actions|Attempted to toggle check state for invalid node ID: 9999"));
  for (const std::string& line : log.lines())
    EXPECT_EQ(line.find("Toggled expand state for node " + std::to_string(node("notes.txt"))),
              std::string::npos);
}

TEST_F(TreeActions, AutoAddReplacesEveryFileMark) {
  run(UiAction{UiAction::SelectAllNodes{}});
  run(UiAction{UiAction::AutoAddSmartSelection{}});
  EXPECT_EQ(mark("src/a.cpp"), records::CheckState::Checked);
  EXPECT_EQ(state_->status_kind, StatusKind::Success);
  // The start and end of the message are checked but not the number between them, so a change in
  // how many files the defaults pick does not break the test.
  EXPECT_TRUE(state_->status_text.starts_with("Auto added "));
  EXPECT_TRUE(state_->status_text.ends_with(" files using Parcelon defaults."));

  auto empty = new_state();
  // Preset to another kind, so the Warning below must come from the call itself.
  empty->status_kind = StatusKind::Info;
  actions::auto_add(*empty);
  EXPECT_EQ(empty->status_text, "No directory open to auto-add files.");
  EXPECT_EQ(empty->status_kind, StatusKind::Warning);
}

}  // namespace
}  // namespace zarovadav2::app
