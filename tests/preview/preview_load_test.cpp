/*
 * Checks how a preview load is started: it is refused for a bad index or a folder, answered from a
 * stored preview, or posted as a background job. The fixture owns the nodes, the settings and a
 * channel, and inputs() bundles them for start_preview_load. Posted jobs answer through the
 * channel, so the tests wait on the receiving end with a time limit, and the captured log shows
 * which way was taken.
 */
#include "preview/preview_load.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::preview {
namespace {

using testing_support::TempDir;

class PreviewLoadTest : public ::testing::Test {
 protected:
  // Node 0 is the folder and node 1 the text file, so 2 is the first invalid index.
  PreviewLoadTest() {
    tree::TreeNode folder;
    folder.path = temp_.path();
    folder.is_dir = true;
    tree::TreeNode file;
    file.path = temp_.write("a.txt", "hello\n");
    nodes_ = {folder, file};
    config_.theme = "dark";
  }

  // The result points at the fixture's config_ and sender_ and at the caller's stored preview, so
  // it must not outlive them.
  PreviewLoadInputs inputs(std::size_t index, const PreviewData* stored = nullptr) {
    PreviewLoadInputs in;
    in.nodes = nodes_;
    in.node_index = index;
    in.stored = stored;
    in.config = &config_;
    in.sender = &sender_;
    in.layouter = layouter_;
    in.tree_generation = 5;
    return in;
  }

  // Matches a whole line, with level, target and message joined by bars.
  bool logged(const std::string& line) const {
    return std::find(log_.lines.begin(), log_.lines.end(), line) != log_.lines.end();
  }

  TempDir temp_;
  std::vector<tree::TreeNode> nodes_;
  records::AppConfig config_;
  std::shared_ptr<const TextLayouter> layouter_ = std::make_shared<PlainTextLayouter>();
  std::pair<support::Sender<PreviewResult>, support::Receiver<PreviewResult>> channel_ =
      support::make_channel<PreviewResult>();
  // Refers into channel_, which therefore has to be declared before it.
  support::Sender<PreviewResult>& sender_ = channel_.first;
  records_testing::LogCapture log_;
};

TEST_F(PreviewLoadTest, InvalidNodesAndFoldersStartNothing) {
  EXPECT_EQ(start_preview_load(inputs(2)), PreviewLoadOutcome::InvalidNode);
  EXPECT_TRUE(
      logged("warn|zarovadav2::app::helpers|Attempted to load preview for invalid node "
             "ID: 2"));
  log_.lines.clear();
  EXPECT_EQ(start_preview_load(inputs(0)), PreviewLoadOutcome::Directory);
  EXPECT_TRUE(log_.lines.empty());
  // Waits briefly, so a job started by mistake would have time to send something.
  EXPECT_EQ(channel_.second.receive_for(std::chrono::milliseconds(50)).status,
            support::ReceiveStatus::Empty);
}

TEST_F(PreviewLoadTest, StoredPreviewIsReusedByKindNodeAndTheme) {
  auto make = [](std::size_t node, PreviewContent content, std::optional<std::string> theme) {
    PreviewData data;
    data.node_index = node;
    data.content = std::move(content);
    data.theme_name = std::move(theme);
    return data;
  };
  struct Case {
    PreviewData stored;
    bool reused;
  };
  // Only text depends on the theme: a text preview with another theme or none is rejected, while
  // images, errors and unsupported notices are reused under any theme. The last case fails on its
  // node index alone.
  const Case cases[] = {
      {make(1, {PreviewContent::Text{}}, "base16-ocean.dark"), true},
      {make(1, {PreviewContent::Text{}}, "base16-ocean.light"), false},
      {make(1, {PreviewContent::Text{}}, std::nullopt), false},
      {make(1, {PreviewContent::Image{}}, std::nullopt), true},
      {make(1, {PreviewContent::Error{"File size (5 B) exceeds ..."}}, "base16-ocean.light"), true},
      {make(1, {PreviewContent::Unsupported{"PDF preview not yet implemented"}}, std::nullopt),
       true},
      {make(0, {PreviewContent::Image{}}, std::nullopt), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stored_preview_serves(c.stored, 1, "base16-ocean.dark"), c.reused);
  }
  log_.lines.clear();
  // The setting "dark" corresponds to the stored name base16-ocean.dark, so the first case is a
  // hit and nothing is posted.
  EXPECT_EQ(start_preview_load(inputs(1, &cases[0].stored)), PreviewLoadOutcome::Reused);
  EXPECT_TRUE(logged("trace|zarovadav2::app::helpers|Preview cache hit for node 1"));
}

// The stored preview has the right node but the light theme, so it cannot serve and a job is
// posted.
TEST_F(PreviewLoadTest, PostedJobSendsItsResultFromThePool) {
  PreviewData other_theme;
  other_theme.node_index = 1;
  other_theme.theme_name = "base16-ocean.light";
  EXPECT_EQ(start_preview_load(inputs(1, &other_theme)), PreviewLoadOutcome::Posted);
  EXPECT_TRUE(logged("trace|zarovadav2::app::helpers|Initiating preview load for node 1"));
  config_.theme = "light";  // a later change does not reach the running job
  auto result = channel_.second.receive_for(std::chrono::seconds(10));
  ASSERT_EQ(result.status, support::ReceiveStatus::Received);
  EXPECT_EQ(result.value->node_index, 1u);
  EXPECT_EQ(result.value->tree_generation, 5u);
  EXPECT_EQ(result.value->data->theme_name, "base16-ocean.dark");
  // A result counts as current only if both the selected node and the tree generation match. The
  // three calls after this change one of them at a time, including having no selection.
  EXPECT_TRUE(preview_result_is_current(*result.value, 1, 5));
  EXPECT_FALSE(preview_result_is_current(*result.value, 0, 5));
  EXPECT_FALSE(preview_result_is_current(*result.value, std::nullopt, 5));
  EXPECT_FALSE(preview_result_is_current(*result.value, 1, 6));
  EXPECT_EQ(selected_node_text(std::nullopt), "None");
  EXPECT_EQ(selected_node_text(4), "Some(4)");
}

// All twenty jobs are posted before the first receive, so their results have to queue in the
// channel. Every job loads the same node, so the test counts arrivals and not their order.
TEST_F(PreviewLoadTest, ManyJobsAtOnceEachSendTheirOwnResult) {
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(start_preview_load(inputs(1)), PreviewLoadOutcome::Posted);
  for (int i = 0; i < 20; ++i) {
    auto result = channel_.second.receive_for(std::chrono::seconds(10));
    ASSERT_EQ(result.status, support::ReceiveStatus::Received) << i;
  }
}

}  // namespace
}  // namespace zarovadav2::preview
