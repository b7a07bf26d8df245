/*
 * Tests how a report is gathered from a tree of nodes: first the drawn folder tree, then the file
 * details and contents. Nodes sit in one flat vector and name their children by index, and the
 * tree only refers to that vector, so the vector must be in place before the tree is used and must
 * outlive it. Collecting walks the checked files, reads each one or puts a note in place of its
 * text, and sorts the result by path. A file that cannot be read becomes a note and does not fail
 * the report.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "report/project_report.hpp"
#include "report/report_tree.hpp"
#include "support/log.hpp"

namespace zarovadav2::report {
namespace {

using testing_support::TempDir;

// The children are indexes into the vector that will hold this node, so they depend on where each
// node is placed in the list.
ReportNode folder(std::filesystem::path path, std::vector<std::size_t> children,
                  records::CheckState check = records::CheckState::Checked) {
  ReportNode node;
  node.path = std::move(path);
  node.is_dir = true;
  node.children = std::move(children);
  node.check = check;
  return node;
}

ReportNode file(std::filesystem::path path,
                records::CheckState check = records::CheckState::Checked) {
  ReportNode node;
  node.path = std::move(path);
  // A fixed size text that matches no real file; a test can tell by it that the size was taken
  // from the node and not from the disk.
  node.size_text = "1 B";
  node.check = check;
  return node;
}

// proj/{src/{lib.rs, main.rs}, docs/{a.md, b.md}, README.md} with lib.rs and both docs unchecked.
std::vector<ReportNode> sample_nodes(const std::filesystem::path& root) {
  // Positions matter: root is 0, src 1 with 2 and 3, docs 4 with 5 and 6, README.md 7. Inserting a
  // node means renumbering the children after it.
  return {
      folder(root, {1, 4, 7}, records::CheckState::Partial),
      folder(root / "src", {2, 3}, records::CheckState::Partial),
      file(root / "src" / "lib.rs", records::CheckState::Unchecked),
      file(root / "src" / "main.rs"),
      folder(root / "docs", {5, 6}, records::CheckState::Unchecked),
      file(root / "docs" / "a.md", records::CheckState::Unchecked),
      file(root / "docs" / "b.md", records::CheckState::Unchecked),
      file(root / "README.md"),
  };
}

TEST(ReportTree, DrawsConnectorsForTheWholeTreeAndTheSelection) {
  std::vector<ReportNode> nodes = sample_nodes("/home/u/proj");
  ReportTree tree{nodes, 0};
  EXPECT_EQ(render_report_tree(tree, false),
            "proj\n"
            "\u251c\u2500\u2500 src\n"
            "\u2502   \u251c\u2500\u2500 lib.rs\n"
            "\u2502   \u2514\u2500\u2500 main.rs\n"
            "\u251c\u2500\u2500 docs\n"
            "\u2502   \u251c\u2500\u2500 a.md\n"
            "\u2502   \u2514\u2500\u2500 b.md\n"
            "\u2514\u2500\u2500 README.md\n");
  // An unchecked folder disappears with its children, while a partly checked one stays and shows
  // its checked files.
  EXPECT_EQ(render_report_tree(tree, true),
            "proj\n"
            "\u251c\u2500\u2500 src\n"
            "\u2502   \u2514\u2500\u2500 main.rs\n"
            "\u2514\u2500\u2500 README.md\n");

  // A last folder indents its children with blanks; the selection's last child gets the corner
  // even when unchecked siblings follow it.
  nodes[7].check = records::CheckState::Unchecked;
  EXPECT_EQ(render_report_tree(tree, true),
            "proj\n"
            "\u2514\u2500\u2500 src\n"
            "    \u2514\u2500\u2500 main.rs\n");
}

TEST(ReportTree, PlaceholdersAndBrokenIndices) {
  std::vector<ReportNode> nodes = sample_nodes("/p/proj");
  EXPECT_EQ(render_report_tree({nodes, std::nullopt}, false), "(No directory loaded)");
  // A root index outside the list gives empty text, unlike a missing root, which gives a
  // placeholder.
  EXPECT_EQ(render_report_tree({nodes, 99}, false), "");
  nodes[0].check = records::CheckState::Unchecked;
  EXPECT_EQ(render_report_tree({nodes, 0}, true), "(Root directory not selected)");

  // A child index outside the list is logged and skipped, yet still counts as the last child.
  std::vector<std::string> logged;
  // The callback writes to the local vector, so it has to be removed before this test returns. Use
  // EXPECT and not ASSERT until then, because a failed ASSERT returns at once and would leave the
  // callback in place.
  support::log::set_capture(
      [&](support::log::Level level, std::string_view, std::string_view message) {
        if (level == support::log::Level::Error)
          logged.emplace_back(message);
      });
  std::vector<ReportNode> broken = {folder("/p", {1, 42}), file("/p/a")};
  // In the full tree, a is followed by index 42 and so gets the branch sign. In the selection 42
  // does not count, so a gets the corner. The two drawings together log a single error.
  EXPECT_EQ(render_report_tree({broken, 0}, false), "p\n\u251c\u2500\u2500 a\n");
  EXPECT_EQ(render_report_tree({broken, 0}, true), "p\n\u2514\u2500\u2500 a\n");
  support::log::set_capture(nullptr);
  EXPECT_EQ(logged,
            std::vector<std::string>{"generate_tree_string: Invalid node ID 42 encountered."});
}

class CollectReport : public ::testing::Test {
 protected:
  ReportSource source() {
    // Call this after nodes_ has been filled, because the tree refers to the vector as it is at
    // that moment.
    ReportSource source;
    source.root_folder = root_;
    source.tree = {nodes_, 0};
    return source;
  }

  // Has to be declared before root_, whose initializer calls mkdir on it; members are initialized
  // in order of declaration.
  TempDir temp_;
  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, the letter e would join 9f.
  std::filesystem::path root_ = temp_.mkdir(
      "stra\xc3\x9f"
      "e");
  std::vector<ReportNode> nodes_;
};

TEST_F(CollectReport, NoOpenedFolderIsRefused) {
  ReportSource empty;
  EXPECT_EQ(collect_report_data(empty, records::ReportOptions{}).error().message(),
            "Cannot generate report: No directory is currently open.");
}

TEST_F(CollectReport, ReadsCheckedFilesSortedByPathWithNotesForTheRest) {
  temp_.write(
      "stra\xc3\x9f"
      "e/a.txt",
      "alpha\n");
  temp_.write(
      "stra\xc3\x9f"
      "e/B.txt",
      "bravo");
  temp_.write(
      "stra\xc3\x9f"
      "e/big.txt",
      std::string(2000, 'x'));
  temp_.write(
      "stra\xc3\x9f"
      "e/bad.txt",
      "caf\xe9");
  temp_.write(
      "stra\xc3\x9f"
      "e/empty.txt",
      "");
  // gone.txt, skip.txt and x.bin are never created. x.bin is marked as binary below, and skip.txt
  // is unchecked, so only gone.txt is expected to report a missing file.
  nodes_ = {folder(root_, {1, 2, 3, 4, 5, 6, 7, 8}, records::CheckState::Partial),
            file(root_ / "a.txt"),
            file(root_ / "B.txt"),
            file(root_ / "big.txt"),
            file(root_ / "bad.txt"),
            file(root_ / "gone.txt"),
            file(root_ / "empty.txt"),
            file(root_ / "skip.txt", records::CheckState::Unchecked),
            file("/elsewhere/x.bin")};
  nodes_[8].is_binary = true;
  nodes_[1].modified = std::chrono::system_clock::now();
  ReportSource from = source();
  // The limit that counts is the one in the source: the options still hold their default of
  // 1048576, which big.txt with its 2000 bytes would pass.
  from.max_file_size_preview = 1000;
  records::ReportOptions options;
  options.include_stats = false;

  ReportData data = collect_report_data(from, options).value();
  EXPECT_EQ(data.project_name,
            "stra\xc3\x9f"
            "e");
  EXPECT_EQ(data.root_path, root_.string());
  EXPECT_FALSE(data.stats);
  ASSERT_EQ(data.files.size(), 7u);
  std::vector<std::string> paths;
  for (const FileDetail& detail : data.files)
    paths.push_back(detail.path);
  // Paths sort by byte value, so the slash comes before B and B before a. A file under the root is
  // shown relative to it, and one outside keeps its full path.
  EXPECT_EQ(paths, (std::vector<std::string>{"/elsewhere/x.bin", "B.txt", "a.txt", "bad.txt",
                                             "big.txt", "empty.txt", "gone.txt"}));
  auto content = [&](std::size_t i) { return data.files[i].content; };
  EXPECT_EQ(content(0).kind, FileContent::Kind::Note);
  EXPECT_EQ(content(0).text, "[Binary file content not shown]");
  EXPECT_EQ(content(1).text, "bravo");
  EXPECT_EQ(content(2).kind, FileContent::Kind::Text);
  EXPECT_EQ(content(2).text, "alpha\n");
  // The time varies from run to run, so only the length of its text is checked. B.txt exists on
  // disk but its node has no time, which gives N/A.
  EXPECT_EQ(data.files[2].modified.size(), 19u);
  EXPECT_EQ(data.files[1].modified, "N/A");
  // A report replaces bytes that are not UTF-8 with U+FFFD instead of refusing the file.
  EXPECT_EQ(content(3).text, "caf\xef\xbf\xbd");
  EXPECT_EQ(content(4).kind, FileContent::Kind::Note);
  EXPECT_EQ(content(4).text, "File size (2 kB) exceeds maximum preview limit (1 kB)");
  EXPECT_EQ(content(5).text, "");
  EXPECT_EQ(content(6).kind, FileContent::Kind::Note);
  EXPECT_EQ(content(6).text, "Failed to get metadata for '" + (root_ / "gone.txt").string() +
                                 "': No such file or directory");

  // A limit of -1 means no limit, so the same file is now read in full.
  from.max_file_size_preview = -1;
  data = collect_report_data(from, options).value();
  EXPECT_EQ(data.files[4].content.text, std::string(2000, 'x'));
}

TEST_F(CollectReport, ContentOptionOffOpensNothingAndStatisticsFollowTheOption) {
  nodes_ = {folder(root_, {1}), file(root_ / "missing.txt")};
  ReportStats stats;
  stats.total_files = 7;
  ReportSource from = source();
  from.scan_stats = &stats;
  records::ReportOptions options;
  options.include_contents = false;

  ReportData data = collect_report_data(from, options).value();
  ASSERT_EQ(data.files.size(), 1u);
  // The file does not exist, so a note about exclusion instead of a metadata failure shows that
  // the disk was not consulted.
  EXPECT_EQ(data.files[0].content.text, "[File content excluded by report options]");
  EXPECT_EQ(data.files[0].size_text, "1 B");
  ASSERT_TRUE(data.stats);
  EXPECT_EQ(data.stats->total_files, 7u);

  // Statistics need both the option and a scan to copy from; the two checks take away one at a
  // time.
  options.include_stats = false;
  EXPECT_FALSE(collect_report_data(from, options)->stats);
  options.include_stats = true;
  from.scan_stats = nullptr;
  EXPECT_FALSE(collect_report_data(from, options)->stats);
}

TEST_F(CollectReport, PipeIsNotReadSoTheReportCannotHang) {
  std::filesystem::path pipe = root_ / "pipe";
  // Opening a pipe for reading normally waits for a writer, and this one has none. The file's type
  // must be found out without such a wait.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  nodes_ = {folder(root_, {1}), file(pipe)};
  ReportData data = collect_report_data(source(), records::ReportOptions{}).value();
  ASSERT_EQ(data.files.size(), 1u);
  EXPECT_EQ(data.files[0].content.text,
            "Failed to read file '" + pipe.string() + "': not a regular file");
}

TEST_F(CollectReport, EmptyTreeAndDriveRootNames) {
  ReportSource from = source();
  // A tree without a root gives the placeholder for both drawings and no files, and collecting
  // still succeeds because a root folder is set.
  from.tree = {};
  ReportData data = collect_report_data(from, records::ReportOptions{}).value();
  EXPECT_EQ(data.full_tree, "(No directory loaded)");
  EXPECT_EQ(data.selected_tree, "(No directory loaded)");
  EXPECT_TRUE(data.files.empty());

  // The path "/" has no last component to take a project name from.
  from.root_folder = "/";
  EXPECT_EQ(collect_report_data(from, records::ReportOptions{})->project_name, "Unknown Project");
}

}  // namespace
}  // namespace zarovadav2::report
