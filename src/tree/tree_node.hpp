#pragma once

// One node of the tree: a file or folder of the opened folder, with its size, marks and children.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/enumerations.hpp"
#include "tree/line_stats.hpp"

namespace zarovadav2::tree {

// One file or folder of the opened folder, addressed by its index in the node list.
struct TreeNode {
  std::filesystem::path path;  // absolute
  std::string size_text;
  std::optional<std::string> extension;  // lower-cased, without the dot; absent for folders
  // Held apart: no scan fills it yet, and held inline it would make every node a third larger.
  std::shared_ptr<const tree::LanguageLines> line_stats;
  std::uint64_t size = 0;
  std::optional<std::chrono::system_clock::time_point> modified;
  bool is_dir = false;
  bool is_binary = false;
  std::vector<std::size_t> children;  // arrival order until sorted
  bool expanded = false;
  records::CheckState check = records::CheckState::Checked;
};

}  // namespace zarovadav2::tree
