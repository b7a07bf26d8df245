/*
 * Builds tree states for tests from paths relative to a root, one node per call, and hands back
 * each node's index so that a test can refer to it later.
 */
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/message_handling.hpp"
#include "tree/tree.hpp"

namespace testing_support {

inline zarovadav2::tree::TreeNode make_node(const std::filesystem::path& path, bool is_dir,
                                            std::uint64_t size = 0) {
  zarovadav2::tree::TreeNode node;
  node.path = path;
  node.is_dir = is_dir;
  node.size = size;
  return node;
}

// A tree rooted at `root`, grown through the scan's own insertion.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::filesystem::path root) : root_(std::move(root)) {
    tree_.root_folder = root_;
    // The root goes in first, so it takes index 0 and is there before any entry below it.
    add_dir("");
  }
  std::size_t add_dir(std::string_view relative) { return add(relative, true, 0); }
  std::size_t add_file(std::string_view relative, std::uint64_t size = 1) {
    return add(relative, false, size);
  }
  std::size_t add(std::string_view relative, bool is_dir, std::uint64_t size) {
    // Taken before the insertion: the index is right as long as the new node is appended at the
    // end.
    const std::size_t index = tree_.tree.size();
    // Joining with an empty name would add a trailing slash, "/r" becoming "/r/", so the root is
    // used as it is.
    std::filesystem::path path = relative.empty() ? root_ : root_ / std::string(relative);
    zarovadav2::app::insert_scan_node(tree_, make_node(path, is_dir, size));
    return index;
  }
  zarovadav2::tree::TreeState& tree() { return tree_; }

 private:
  std::filesystem::path root_;
  zarovadav2::tree::TreeState tree_;
};

}  // namespace testing_support
