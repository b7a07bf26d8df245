// The syntax highlighter: building the grammar and theme sets, a grammar's first use, and
// highlighting with layout of three 1 MiB files on one core. The files come from
// PARCELON_HIGHLIGHT_CORPUS (a folder with code.cpp, minified.js and text.md, as
// bench/highlight-compare prepares them); without it they are made from the test samples.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "highlight/grammar_set.hpp"
#include "highlight/highlighted_layout.hpp"
#include "highlight/line_highlighter.hpp"

namespace {

using namespace zarovadav2::highlight;

constexpr std::size_t kMebibyte = 1 << 20;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `sample` repeated to 1 MiB, joined with `separator`.
std::string repeated(const std::string& sample, const std::string& separator) {
  std::string out;
  while (out.size() < kMebibyte)
    out += sample + separator;
  return out;
}

std::string corpus_file(const char* name) {
  if (const char* folder = std::getenv("PARCELON_HIGHLIGHT_CORPUS"))
    return read(std::filesystem::path(folder) / name);
  std::filesystem::path samples =
      std::filesystem::path(PARCELON_SOURCE_ROOT) / "tests/highlight/samples";
  std::string file = name;
  if (file == "code.cpp")
    return repeated(read(samples / "sample.cpp"), "\n");
  if (file == "text.md")
    return repeated(read(samples / "sample.md"), "\n");
  std::string js = read(samples / "sample.js");
  std::string line;
  for (char c : js)
    line.push_back(c == '\n' ? ' ' : c);
  return repeated(line, ";");
}

void BM_BuildSets(benchmark::State& state) {
  for (auto _ : state) {
    auto grammars = GrammarSet::from_blob(embedded_assets());
    auto themes = ThemeSet::from_blob(embedded_assets());
    benchmark::DoNotOptimize(grammars);
    benchmark::DoNotOptimize(themes);
  }
}
BENCHMARK(BM_BuildSets)->Unit(benchmark::kMillisecond);

// What the first preview of a kind pays once per run: parsing the grammar's JSON, compiling its
// rules and those of the grammars it includes.
void BM_FirstUse(benchmark::State& state, const char* extension) {
  for (auto _ : state) {
    auto grammars = GrammarSet::from_blob(embedded_assets());
    std::size_t index = *grammars->find_by_extension(extension);
    benchmark::DoNotOptimize(grammars->compiled(index).rule_count());
  }
}
BENCHMARK_CAPTURE(BM_FirstUse, cpp, "cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstUse, md, "md")->Unit(benchmark::kMillisecond);

void BM_HighlightAndLayout(benchmark::State& state, const char* file, const char* extension) {
  const std::string text = corpus_file(file);
  const SystemModeQuery dark = [] { return SystemMode::Dark; };
  // Warm: the grammar is compiled and its scanners made, as for every preview after the first.
  highlighted_layout(text.substr(0, 4096), file, extension, "dark", builtin_grammar_set(),
                     builtin_theme_set(), dark);
  for (auto _ : state) {
    HighlightedLayout layout = highlighted_layout(text, file, extension, "dark",
                                                  builtin_grammar_set(), builtin_theme_set(), dark);
    benchmark::DoNotOptimize(layout.job.sections.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_HighlightAndLayout, cpp, "code.cpp", "cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightAndLayout, minified_js, "minified.js", "js")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightAndLayout, markdown, "text.md", "md")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
