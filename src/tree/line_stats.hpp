#pragma once

// The line counts of a file and of a language (blank, code and comment lines) that the tree's
// nodes and the scan statistics carry.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zarovadav2::tree {

// Blank, code and comment line counts of one file, as a per-language line counter reports them.
struct LineReport {
  std::string name;
  std::uint64_t blanks = 0;
  std::uint64_t code = 0;
  std::uint64_t comments = 0;

  bool operator==(const LineReport&) const = default;
};

// The line statistics of one language: its totals, its per-file reports, the reports of the
// languages embedded in it (by language name) and the counter's inaccuracy flag.
struct LanguageLines {
  std::uint64_t blanks = 0;
  std::uint64_t code = 0;
  std::uint64_t comments = 0;
  std::vector<LineReport> reports;
  std::map<std::string, std::vector<LineReport>> children;
  bool inaccurate = false;

  bool operator==(const LanguageLines&) const = default;
};

}  // namespace zarovadav2::tree
