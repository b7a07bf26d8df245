#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

struct BinaryRun {
  int status = -1;
  std::string out;
  std::string err;
  long max_rss_kib = 0;    // the program's own peak resident memory (0 when killed)
  bool timed_out = false;  // killed at the deadline of `run_parcelon_within`
};

// Runs the built program with `arguments` in `cwd` (environment additions as NAME=VALUE), with
// stdin closed, and collects its outputs.
BinaryRun run_parcelon(const std::vector<std::string>& arguments, const std::string& cwd = ".",
                       const std::vector<std::string>& env = {});

// The same, killing the program when it has not ended by `deadline`: a hang becomes a failure
// instead of a stuck test.
BinaryRun run_parcelon_within(std::chrono::seconds deadline,
                              const std::vector<std::string>& arguments,
                              const std::string& cwd = ".",
                              const std::vector<std::string>& env = {});

// Standard output without log lines (those carry the UTC stamp and a level).
std::string without_log_lines(const std::string& out);

}  // namespace testing_support
