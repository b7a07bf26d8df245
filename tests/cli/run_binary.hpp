#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct BinaryRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built program with `arguments` in `cwd` (environment additions as NAME=VALUE), with
// stdin closed, and collects its outputs.
BinaryRun run_parcelon(const std::vector<std::string>& arguments, const std::string& cwd = ".",
                       const std::vector<std::string>& env = {});

// Standard output without log lines (those carry the UTC stamp and a level).
std::string without_log_lines(const std::string& out);

}  // namespace testing_support
