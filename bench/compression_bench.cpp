// Per-file compression on one long minified line. A comment marker inside a string literal must
// not make the comment removal rescan the line from its start: Balanced on a 1 MB line stays far
// below a second, and the time grows linearly with the line (see the complexity rows).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "condensa/compress.hpp"

namespace {

using condensa::CompressionLevel;

// URLs in double and single quotes and escaped quotes: every statement holds three "//" inside
// strings, and the only real line comment is the one at the very end.
constexpr std::string_view kStringsStatement =
    "var u=\"https://cdn.example.com/a//b\",v='//x\\'//y';f(u,v);";
// The same with a block comment in each statement, which takes the block-comment road.
constexpr std::string_view kBlockStatement =
    "var u=\"https://cdn.example.com/a//b\",v='//x';/*k*/f(u,v);";

std::string minified_line(std::string_view statement, std::size_t bytes) {
  std::string line;
  line.reserve(bytes + statement.size() + 8);
  while (line.size() < bytes)
    line += statement;
  line += "//end";
  return line;
}

void run_level(benchmark::State& state, std::string_view statement, CompressionLevel level) {
  const std::string text = minified_line(statement, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out =
        condensa::compress_content_for_language(text, std::string_view("javascript"), level);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

void BM_BalancedStringsLine(benchmark::State& state) {
  run_level(state, kStringsStatement, CompressionLevel::Balanced);
}
void BM_BalancedBlockCommentLine(benchmark::State& state) {
  run_level(state, kBlockStatement, CompressionLevel::Balanced);
}
void BM_MinimalLine(benchmark::State& state) {
  run_level(state, kStringsStatement, CompressionLevel::Minimal);
}
void BM_AggressiveLine(benchmark::State& state) {
  run_level(state, kStringsStatement, CompressionLevel::Aggressive);
}
void BM_SemanticLine(benchmark::State& state) {
  run_level(state, kStringsStatement, CompressionLevel::Semantic);
}

constexpr int64_t kOneMegabyte = 1 << 20;

struct SourceFile {
  std::string name;
  std::string text;
};

// The top-level C headers of the system include folder: ordinary source files, each compressed
// on its own as a generation does.
const std::vector<SourceFile>& system_headers() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/include", error)) {
      if (!entry.is_regular_file(error) || entry.path().extension() != ".h")
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      found.push_back({entry.path().filename().string(), text.str()});
    }
    return found;
  }();
  return files;
}

void BM_SystemHeaders(benchmark::State& state) {
  const auto level = static_cast<CompressionLevel>(state.range(0));
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const SourceFile& file : system_headers()) {
      std::string out =
          condensa::compress_content_for_language(file.text, std::string_view("c"), level);
      benchmark::DoNotOptimize(out);
      bytes += static_cast<int64_t>(file.text.size());
    }
  }
  state.SetBytesProcessed(bytes);
  state.SetLabel(std::to_string(system_headers().size()) + " files");
}

}  // namespace

BENCHMARK(BM_BalancedStringsLine)
    ->RangeMultiplier(4)
    ->Range(kOneMegabyte / 4, kOneMegabyte * 4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BalancedBlockCommentLine)
    ->RangeMultiplier(4)
    ->Range(kOneMegabyte / 4, kOneMegabyte * 4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_MinimalLine)->Arg(kOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AggressiveLine)->Arg(kOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SemanticLine)->Arg(kOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemHeaders)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
