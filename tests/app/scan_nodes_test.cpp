/*
 * Checks how scanned nodes enter the tree and how the scan totals are gathered, capped and merged.
 * The insertion tests feed nodes in different orders, through a builder or straight into a tree
 * state, then compare child lists, the path index, parked nodes and totals, all of which live in
 * that one state. Nodes are named by their position in the node list, so the expected numbers
 * depend on insertion order. The statistics tests fill totals through insertion or by hand.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/message_handling.hpp"
#include "common/tree_fixture.hpp"
#include "tree/scan_stats.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::make_node;
using testing_support::TreeBuilder;

TEST(InsertScanNode, ScanOrderLinksEveryNodeOnArrival) {
  TreeBuilder builder("/r");
  std::size_t src = builder.add_dir("src");
  std::size_t file = builder.add_file("src/a.rs", 10);
  tree::TreeState& tree = builder.tree();
  EXPECT_EQ(tree.root_node, 0u);
  EXPECT_TRUE(tree.tree[0].expanded);
  EXPECT_EQ(tree.tree[0].children, std::vector<std::size_t>{src});
  EXPECT_EQ(tree.tree[src].children, std::vector<std::size_t>{file});
  EXPECT_TRUE(tree.orphan_nodes.empty());
  // The builder's root is node 0 and counts as a folder, so a single add_dir gives two.
  EXPECT_EQ(tree.scan_stats.total_dirs, 2u);
  EXPECT_EQ(tree.scan_stats.total_files, 1u);
  EXPECT_EQ(tree.scan_stats.total_bytes, 10u);
}

TEST(InsertScanNode, EarlyFileIsParkedUntilItsFolderArrives) {
  TreeBuilder builder("/r");
  std::size_t file = builder.add_file("src/a.rs");
  tree::TreeState& tree = builder.tree();
  ASSERT_EQ(tree.orphan_nodes.size(), 1u);
  // The key is the path of the folder being waited for, not that of the parked file.
  EXPECT_TRUE(tree.orphan_nodes.contains("/r/src"));
  std::size_t src = builder.add_dir("src");
  EXPECT_TRUE(tree.orphan_nodes.empty());
  EXPECT_EQ(tree.tree[0].children, std::vector<std::size_t>{src});
  EXPECT_EQ(tree.tree[src].children, std::vector<std::size_t>{file});
}

TEST(InsertScanNode, RepeatedPathsKeepBothNodesAndIndexTheNewer) {
  TreeBuilder builder("/r");
  std::size_t first = builder.add_file("a.txt");
  std::size_t second = builder.add_file("a.txt");
  // An empty relative path gives a second node for /r itself. The index moves to it, while
  // root_node stays at 0.
  std::size_t root_again = builder.add_dir("");
  tree::TreeState& tree = builder.tree();
  // The extra parentheses stop the macro from splitting the braced list at its comma.
  EXPECT_EQ(tree.tree[0].children, (std::vector<std::size_t>{first, second}));
  EXPECT_EQ(*tree.path_index.find("/r/a.txt"), second);
  EXPECT_EQ(*tree.path_index.find("/r"), root_again);
  EXPECT_EQ(tree.root_node, 0u);
  EXPECT_EQ(tree.scan_stats.total_files, 2u);
}

TEST(InsertScanNode, WithoutAnOpenFolderNodesAreLinkedButNotCounted) {
  // No root_folder is set here, so inserting /r does not make it the root.
  tree::TreeState tree;
  insert_scan_node(tree, make_node("/r", true));
  insert_scan_node(tree, make_node("/r/a", false, 5));
  EXPECT_FALSE(tree.root_node);
  EXPECT_EQ(tree.tree[0].children, std::vector<std::size_t>{1});
  EXPECT_EQ(tree.scan_stats.total_files, 0u);
  EXPECT_EQ(tree.scan_stats.total_dirs, 0u);
}

// Keeps the stored order, so one comparison checks both the ranking and the length of the list.
std::vector<std::uint64_t> largest_sizes(const tree::ScanStats& stats) {
  std::vector<std::uint64_t> sizes;
  for (const tree::LargestFileEntry& entry : stats.largest_files)
    sizes.push_back(entry.size);
  return sizes;
}

TEST(ScanStats, LargestFilesKeepTenLargestEarlierFirst) {
  TreeBuilder builder("/r");
  builder.add_file("five", 5);
  builder.add_file("seven1", 7);
  builder.add_file("seven2", 7);
  builder.add_file("three", 3);
  builder.add_file("empty", 0);
  const tree::ScanStats& stats = builder.tree().scan_stats;
  // The empty file is left out, and the two sevens keep their order of arrival.
  EXPECT_EQ(largest_sizes(stats), (std::vector<std::uint64_t>{7, 7, 5, 3}));
  EXPECT_EQ(stats.largest_files[0].path, "seven1");

  TreeBuilder full("/r");
  for (int i = 0; i < 10; ++i)
    full.add_file(fmt::format("f{}", i), 100);
  // Ten files of 100 already fill the list, so an equal eleventh finds no place. The 101 then goes
  // to the front and pushes out f9, which leaves f8 last.
  full.add_file("same", 100);
  full.add_file("bigger", 101);
  const tree::ScanStats& capped = full.tree().scan_stats;
  ASSERT_EQ(capped.largest_files.size(), 10u);
  EXPECT_EQ(capped.largest_files[0].path, "bigger");
  EXPECT_EQ(capped.largest_files[9].path, "f8");
}

TEST(ScanStats, ExtensionCounts) {
  tree::TreeState tree;
  tree.root_folder = "/r";
  auto file = [](std::string path, std::optional<std::string> extension) {
    tree::TreeNode node = make_node(path, false, 1);
    // Set by hand to tell a missing extension from an empty one, which are counted under different
    // keys.
    node.extension = std::move(extension);
    return node;
  };
  insert_scan_node(tree, make_node("/r", true));
  insert_scan_node(tree, file("/r/Makefile", std::nullopt));
  insert_scan_node(tree, file("/r/notes.", ""));
  insert_scan_node(tree, file("/r/a.rs", "rs"));
  insert_scan_node(tree, file("/r/b.rs", "rs"));
  EXPECT_EQ(tree.scan_stats.extension_counts.at("(no extension)"), 1u);
  EXPECT_EQ(tree.scan_stats.extension_counts.at("."), 1u);
  EXPECT_EQ(tree.scan_stats.extension_counts.at(".rs"), 2u);
}

TEST(ScanStats, ErrorsAreCappedWithAMarker) {
  tree::ScanStats added;
  for (int i = 0; i < 150; ++i)
    added.add_error(fmt::format("e{}", i));
  // Entries e0 to e99 fill the first hundred places, the marker takes the next, and later errors
  // are dropped.
  ASSERT_EQ(added.errors.size(), 101u);
  EXPECT_EQ(added.errors[99], "e99");
  EXPECT_EQ(added.errors[100], "... more errors truncated ...");

  tree::ScanStats merged;
  tree::ScanStats delta;
  for (int i = 0; i < 150; ++i)
    delta.errors.push_back(fmt::format("e{}", i));
  merged.merge(delta);
  // The list was filled directly, so it reaches merge with 150 entries and no marker. Merging
  // keeps e0 to e100 and then adds the marker, one entry more than add_error leaves.
  ASSERT_EQ(merged.errors.size(), 102u);
  EXPECT_EQ(merged.errors[100], "e100");
  EXPECT_EQ(merged.errors[101], "... more errors truncated ...");
}

TEST(ScanStats, MergeAddsCountsAndDeduplicatesLargestFiles) {
  tree::ScanStats stats;
  stats.total_files = 1;
  stats.extension_counts[".rs"] = 1;
  stats.largest_files = {{"a", "5 B", 5}};
  stats.languages["Rust"].code = 3;
  tree::ScanStats delta;
  delta.total_files = 2;
  delta.total_dirs = 1;
  delta.total_bytes = 9;
  delta.extension_counts[".rs"] = 2;
  delta.largest_files = {{"b", "9 B", 9}, {"a", "5 B", 5}};
  delta.languages["Rust"].code = 7;
  stats.merge(delta);
  EXPECT_EQ(stats.total_files, 3u);
  EXPECT_EQ(stats.total_dirs, 1u);
  EXPECT_EQ(stats.total_bytes, 9u);
  EXPECT_EQ(stats.extension_counts[".rs"], 3u);
  // Both sides list a, which is kept once, and the larger b moves ahead of it.
  EXPECT_EQ(largest_sizes(stats), (std::vector<std::uint64_t>{9, 5}));
  EXPECT_EQ(stats.languages["Rust"].code, 7u);  // replaced, not summed
}

}  // namespace
}  // namespace zarovadav2::app
