/*
 * Checks the tree model by building small trees or path maps in memory, calling one operation on
 * them and comparing names, marks or indices. Nodes live in one vector and refer to their children
 * by index, so the tests keep indices rather than references while nodes are still being added.
 * Marks flow down through one function and are gathered up into folders by another, and the tests
 * call them in that order. The path map tests cover how different spellings of a path meet in one
 * entry and when a map's revision must change.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/tree_fixture.hpp"
#include "tree/path_map.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::TreeBuilder;

// Direct children are read in their stored order, so a test can compare the result of a sort by
// name. The index must belong to a node of the tree, as it is not checked here.
std::vector<std::string> child_names(const tree::TreeState& tree, std::size_t index) {
  std::vector<std::string> names;
  for (std::size_t child : tree.tree[index].children)
    names.push_back(tree::display_name(tree.tree[child]));
  return names;
}

TEST(PathKey, ComparesComponentByComponent) {
  // The doubled slash, the inner "." and the trailing slash all fall away, so spellings that name
  // the same entry give one key.
  EXPECT_EQ(tree::path_key("/r/a//b/./c/"), "/r/a/b/c");
  EXPECT_EQ(tree::path_key("/r/a/b"), "/r/a/b");
  // ".." is kept as it stands: behind a symbolic link, "/r/../x" need not be "/x", so folding it
  // by text alone could join two different files.
  EXPECT_EQ(tree::path_key("/r/../x"), "/r/../x");
  // A leading "./" stays, unlike the "." inside the first path above.
  EXPECT_EQ(tree::path_key("./a"), "./a");
  EXPECT_EQ(tree::path_key("//"), "/");
  EXPECT_NE(tree::path_key("/r/A"), tree::path_key("/r/a"));
  // A backslash is part of a name on this platform.
  EXPECT_EQ(tree::path_key("/r/a\\b"), "/r/a\\b");

  // Both spellings reduce to "/r/a/b", so the second insert overwrites the first: one entry, with
  // the value 2.
  tree::PathIndex index;
  index.insert_or_assign("/r/a/b", 1);
  index.insert_or_assign("/r//a/./b/", 2);
  EXPECT_EQ(index.size(), 1u);
  ASSERT_NE(index.find("/r/a/b"), nullptr);
  EXPECT_EQ(*index.find("/r/a/b"), 2u);
}

TEST(PathKey, IndexKeepsEveryPathThroughGrowthAndClearing) {
  tree::PathIndex index;
  for (std::size_t i = 0; i < 3000; ++i)
    index.insert_or_assign(fmt::format("/r/d{}/f{}", i % 7, i), i);
  // Each third path is written again with a doubled slash, so 1,000 entries change their value and
  // none is added. For i = 3 the key "/r/d3/f3" goes from 3 to 10003.
  for (std::size_t i = 0; i < 3000; i += 3)
    index.insert_or_assign(fmt::format("/r/d{}//f{}", i % 7, i), i + 10000);
  EXPECT_EQ(index.size(), 3000u);
  for (std::size_t i = 0; i < 3000; ++i) {
    const std::size_t* found = index.find(fmt::format("/r/d{}/f{}", i % 7, i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i % 3 == 0 ? i + 10000 : i);
  }
  // The loop stopped at f2999, so this name was never inserted under any folder.
  EXPECT_EQ(index.find("/r/d0/f3000"), nullptr);
  // A folder that is merely the start of stored paths is not an entry itself.
  EXPECT_EQ(index.find("/r/d0"), nullptr);
  // The path is already in key form, so the lookup by key must reach the very same slot, which
  // comparing the pointers shows.
  EXPECT_EQ(index.find_key("/r/d1/f1"), index.find("/r/d1/f1"));

  index.clear();
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.find("/r/d1/f1"), nullptr);
  // Room for a large scan, its buffers asked for in one go.
  index.reserve_more(150000, 1 << 21);
  // Reserving adds no entries, and the slots used before the clear must not show through: f1 held
  // 1 earlier and must now read 5.
  index.insert_or_assign("/r/d1/f1", 5);
  index.insert_or_assign("/r/d1/f2", 6);
  EXPECT_EQ(*index.find("/r/d1/f1"), 5u);
  EXPECT_EQ(*index.find("/r/d1/f2"), 6u);
  EXPECT_EQ(index.size(), 2u);
}

// Caches built from a map (the window's token figures) rely on the revision naming one state of
// one map's entries.
TEST(PathKey, MapRevisionChangesWithEveryChangeAndNeverRepeats) {
  tree::PathMap<int> map;
  const tree::MapRevision empty = map.revision();
  map.insert_or_assign("/r/a", 1);
  const tree::MapRevision one = map.revision();
  EXPECT_NE(one, empty);
  // The const reference selects the const lookup. Calling find on the map itself would hand out a
  // writable pointer and change the revision, even if nothing were written.
  const tree::PathMap<int>& reader = map;
  EXPECT_NE(reader.find("/r/a"), nullptr);
  EXPECT_EQ(map.revision(), one);  // reading through a const view changes nothing
  *map.find("/r/a") = 2;           // a writable pointer counts as a change
  EXPECT_NE(map.revision(), one);

  // Another map with the same history, or one moved in, never shares a revision.
  tree::PathMap<int> other;
  // The contents equal those the first map had at revision "one", so a revision made from contents
  // or from a count of changes would wrongly match here.
  other.insert_or_assign("/r/a", 1);
  EXPECT_NE(other.revision(), one);
  const tree::MapRevision before = map.revision();
  // A move replaces the entries, so the target must show neither its own earlier revision nor one
  // it had before that; a cache keyed on either would serve stale figures.
  map = std::move(other);
  EXPECT_NE(map.revision(), before);
  EXPECT_NE(map.revision(), one);
  const tree::MapRevision moved_in = map.revision();
  map.clear();
  EXPECT_NE(map.revision(), moved_in);
}

TEST(TreeModel, SortsFoldersFirstThenLowerCasedNamesKeepingArrivalOrder) {
  TreeBuilder builder("/r");
  builder.add_file("b.txt");
  builder.add_file("A.txt");
  builder.add_dir("src");
  builder.add_file("a.txt");
  builder.add_dir("Lib");
  builder.add_file("_x");
  builder.add_file("Zeta");
  builder.add_file("alpha");
  builder.add_file("9.txt");
  tree::TreeState& tree = builder.tree();
  // Sorting works on lower-cased names, which puts "_x" ahead of the letters: "_" comes before "a"
  // but after "Z". "A.txt" and "a.txt" become equal, so they stay in the order they were added.
  tree::sort_tree_children(tree.tree, tree.root_node);
  EXPECT_EQ(child_names(tree, 0), (std::vector<std::string>{"Lib", "src", "9.txt", "_x", "A.txt",
                                                            "a.txt", "alpha", "b.txt", "Zeta"}));
}

TEST(TreeModel, SortsByUnicodeLowerCaseAndRecursesIntoFolders) {
  TreeBuilder builder("/r");
  builder.add_dir("d");
  builder.add_file("d/Ωb");
  builder.add_file("d/ωa");
  builder.add_file("d/\xff");  // not UTF-8: "[Invalid Path]"
  tree::TreeState& tree = builder.tree();
  // Both omegas lower-case to the same letter, so the second letter decides and "ωa" leads; by raw
  // code points "Ωb" would. The undecodable name sorts by its marker, as the byte 0xff would have
  // put it last.
  tree::sort_tree_children(tree.tree, tree.root_node);
  EXPECT_EQ(child_names(tree, 1), (std::vector<std::string>{"[Invalid Path]", "ωa", "Ωb"}));
}

TEST(TreeModel, DisplayNameFallsBackToWholePathOrInvalidMarker) {
  EXPECT_EQ(tree::display_name(testing_support::make_node("/r/src/main.rs", false)), "main.rs");
  // The root path has no last component to show, so the whole path is used.
  EXPECT_EQ(tree::display_name(testing_support::make_node("/", true)), "/");
  EXPECT_EQ(tree::display_name(testing_support::make_node("/r/\xfe\xff", false)), "[Invalid Path]");
}

TEST(TreeModel, FolderMarksFollowTheirChildren) {
  struct Case {
    std::vector<records::CheckState> children;
    // The folder's mark before the update matters just for the two empty folders, which keep it.
    // In the other rows it differs from the expected mark, so an update that did nothing would
    // fail.
    records::CheckState before;
    records::CheckState expected;
  };
  const records::CheckState C = records::CheckState::Checked, U = records::CheckState::Unchecked,
                            P = records::CheckState::Partial;
  const std::vector<Case> cases = {
      {{C, C}, U, C}, {{U, U}, C, U}, {{C, U}, C, P}, {{P}, C, P}, {{}, C, C}, {{}, U, U},
  };
  for (const Case& test : cases) {
    TreeBuilder builder("/r");
    // An index is held, not a reference, because adding the files below may move the nodes in
    // memory.
    std::size_t folder = builder.add_dir("f");
    for (std::size_t i = 0; i < test.children.size(); ++i) {
      std::size_t child = builder.add_file(fmt::format("f/{}", i));
      builder.tree().tree[child].check = test.children[i];
    }
    builder.tree().tree[folder].check = test.before;
    tree::update_dir_check_states(builder.tree().tree, folder);
    EXPECT_EQ(builder.tree().tree[folder].check, test.expected);
  }
}

TEST(TreeModel, TriStateMarksAfterToggles) {
  TreeBuilder builder("/r");
  std::size_t src = builder.add_dir("src");
  std::size_t lib = builder.add_dir("src/lib");
  std::size_t a = builder.add_file("src/lib/a.rs");
  builder.add_file("src/lib/b.rs");
  std::size_t readme = builder.add_file("README.md");
  std::vector<tree::TreeNode>& nodes = builder.tree().tree;

  // Setting a mark reaches downwards from the given node and leaves the folders above stale until
  // they are recomputed.
  tree::set_subtree_checked(nodes, a, records::CheckState::Unchecked);
  EXPECT_EQ(nodes[lib].check, records::CheckState::Checked);  // only the file changed
  // One call at the root must settle the children before their parents: a.rs off and b.rs on make
  // lib partial, which makes src partial, and that in turn the root.
  tree::update_dir_check_states(nodes, 0);
  EXPECT_EQ(nodes[lib].check, records::CheckState::Partial);
  EXPECT_EQ(nodes[src].check, records::CheckState::Partial);
  EXPECT_EQ(nodes[0].check, records::CheckState::Partial);

  tree::set_subtree_checked(nodes, src, records::CheckState::Unchecked);
  EXPECT_EQ(nodes[lib].check, records::CheckState::Unchecked);
  // This mark is written directly, so the root again needs the update below before it agrees with
  // its children.
  nodes[readme].check = records::CheckState::Unchecked;
  tree::update_dir_check_states(nodes, 0);
  EXPECT_EQ(nodes[0].check, records::CheckState::Unchecked);

  tree::set_subtree_checked(nodes, 0, records::CheckState::Checked);
  tree::update_dir_check_states(nodes, 0);
  for (const tree::TreeNode& node : nodes)
    EXPECT_EQ(node.check, records::CheckState::Checked);
  tree::set_subtree_checked(nodes, 999, records::CheckState::Unchecked);  // outside: nothing
}

TEST(TreeModel, ExpandingTouchesFoldersOnly) {
  TreeBuilder builder("/r");
  std::size_t src = builder.add_dir("src");
  std::size_t file = builder.add_file("src/a.rs");
  std::vector<tree::TreeNode>& nodes = builder.tree().tree;
  // Asking to expand a file leaves its flag off, also when the file is the starting node itself.
  tree::set_subtree_expanded(nodes, file, true);
  EXPECT_FALSE(nodes[file].expanded);
  tree::set_subtree_expanded(nodes, 0, false);
  EXPECT_FALSE(nodes[0].expanded);
  tree::set_subtree_expanded(nodes, 0, true);
  EXPECT_TRUE(nodes[src].expanded);
  EXPECT_FALSE(nodes[file].expanded);
}

TEST(TreeModel, SelectedPathsAreSortedUniqueAndRelative) {
  TreeBuilder builder("/r");
  builder.add_dir("src");
  builder.add_file("src/main.rs");
  builder.add_file("README.md");
  builder.add_file("src/main.rs");
  std::size_t docs = builder.add_dir("docs");
  std::size_t guide = builder.add_file("docs/guide.md");
  builder.add_file("odd\\name");
  // The folder docs is marked as checked while its single file is not. Neither may appear in the
  // result, so folder marks count for nothing here and folders are not listed.
  builder.tree().tree[guide].check = records::CheckState::Unchecked;
  builder.tree().tree[docs].check = records::CheckState::Checked;
  // The file added twice is listed once. Upper-case letters sort before lower-case ones here,
  // unlike in the tree's own order, so README.md comes first.
  EXPECT_EQ(tree::collect_selected_paths(builder.tree()),
            (std::vector<std::string>{"README.md", "odd\\name", "src/main.rs"}));

  tree::TreeState closed;
  // Just the nodes are copied; the rest of the state keeps its defaults, and without an open
  // folder nothing counts as selected.
  closed.tree = builder.tree().tree;
  EXPECT_TRUE(tree::collect_selected_paths(closed).empty());
}

TEST(TreeModel, SearchListsMatchesThroughExpandedFolders) {
  TreeBuilder builder("/r");
  std::size_t src = builder.add_dir("src");
  std::size_t main_rs = builder.add_file("src/main.rs");
  builder.add_file("src/util.rs");
  std::size_t readme = builder.add_file("README.md");
  tree::TreeState& tree = builder.tree();
  auto rows = [&](std::string_view query) {
    std::vector<std::pair<std::size_t, unsigned>> found;
    // Each row found is a node index with its depth, counted from the 0 passed for the root.
    tree::search_tree(tree.tree, *tree.root_node, 0, query, found);
    return found;
  };
  using Rows = std::vector<std::pair<std::size_t, unsigned>>;
  EXPECT_EQ(rows(""), (Rows{{0, 0}, {src, 1}, {readme, 1}}));
  // The collapsed src is listed because a file inside it matches, but the file itself stays hidden
  // until src is expanded.
  EXPECT_EQ(rows("main"), (Rows{{0, 0}, {src, 1}}));
  tree.tree[src].expanded = true;
  EXPECT_EQ(rows("main"), (Rows{{0, 0}, {src, 1}, {main_rs, 2}}));
  // Matching ignores case, and src drops out although it is expanded, since nothing in it matches.
  EXPECT_EQ(rows("readme"), (Rows{{0, 0}, {readme, 1}}));
  EXPECT_TRUE(rows("nothing").empty());
  // An empty query matches even an index outside the tree, while any text fails for it, so neither
  // call may read the node.
  EXPECT_TRUE(tree::node_matches_search(tree.tree, 999, ""));
  EXPECT_FALSE(tree::node_matches_search(tree.tree, 999, "x"));
}

TEST(TreeModel, ParentLookupThroughThePathIndex) {
  TreeBuilder builder("/r");
  std::size_t src = builder.add_dir("src");
  std::size_t file = builder.add_file("src/a.rs");
  EXPECT_EQ(tree::parent_node_index(builder.tree(), file), src);
  EXPECT_EQ(tree::parent_node_index(builder.tree(), src), 0u);
  // Index 0 is a valid parent, as the line above shows, so "no parent" has to be an empty
  // optional. The root and an index past the end both give that.
  EXPECT_EQ(tree::parent_node_index(builder.tree(), 0), std::nullopt);
  EXPECT_EQ(tree::parent_node_index(builder.tree(), 99), std::nullopt);
}

TEST(TreeModel, FormatThousands) {
  EXPECT_EQ(tree::format_thousands(0), "0");
  EXPECT_EQ(tree::format_thousands(999), "999");
  EXPECT_EQ(tree::format_thousands(1000), "1,000");
  EXPECT_EQ(tree::format_thousands(1000000), "1,000,000");
  // The largest 64-bit value has 20 digits and takes six commas, which makes it the longest text
  // the function can return: 26 characters.
  EXPECT_EQ(tree::format_thousands(std::numeric_limits<std::uint64_t>::max()),
            "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace zarovadav2::app
