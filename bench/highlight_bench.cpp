// The syntax highlighter: building the grammar and theme sets, a grammar's first use, the first
// file of a process (its cold pass), and three 1 MiB files on one core: tokenized only (what
// vscode-textmate's tokenizeLine does), highlighted and laid out (the highlighter's layout job),
// and the preview's whole text road (the job turned into the preview layout and its line index).
// The minified line is also tokenized with the long-line guard and the per-line and text budgets
// lifted, to time the engine itself on it. The files come from PARCELON_HIGHLIGHT_CORPUS (a folder
// with code.cpp, minified.js and text.md, as bench/highlight-compare prepares them); without it
// they are made from the test samples. A fourth, nested.cpp, is always made here: 1 MiB of C++
// whose blocks and brackets open and never close, the worst case of the rule stack the
// highlighter carries from line to line, timed beside code.cpp.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "highlight/grammar_set.hpp"
#include "highlight/highlighted_layout.hpp"
#include "highlight/line_highlighter.hpp"
#include "preview/highlighted_text_layouter.hpp"

namespace {

using namespace zarovadav2::highlight;
namespace preview = zarovadav2::preview;
using zarovadav2::support::Result;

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

// Every line opens blocks, parentheses and brackets and closes none, so the rule stack grows with
// every line.
std::string unclosed_nesting() {
  const std::string line =
      "{ ( [ if (x) { do { while (y) { ( [ { switch (z) { case 1: { ( [ for (;;) {";
  return repeated(line, "\n");
}

std::string corpus_file(const char* name) {
  if (std::string_view(name) == "nested.cpp")
    return unclosed_nesting();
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
  // Warm: the grammar is compiled and the scanners the file needs are made, as for every preview
  // after the first.
  highlighted_layout(text, file, extension, "dark", builtin_grammar_set(), builtin_theme_set(),
                     dark);
  for (auto _ : state) {
    HighlightedLayout layout = highlighted_layout(text, file, extension, "dark",
                                                  builtin_grammar_set(), builtin_theme_set(), dark);
    benchmark::DoNotOptimize(layout.job.sections.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_HighlightAndLayout, cpp, "code.cpp", "cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightAndLayout, nested_cpp, "nested.cpp", "cpp")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightAndLayout, minified_js, "minified.js", "js")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightAndLayout, markdown, "text.md", "md")->Unit(benchmark::kMillisecond);

// The first file a process highlights, as the user meets it: a fresh grammar set, so every
// pattern the file needs is compiled on the way with its requirements and start filter, and the
// file highlighted and laid out once. Freeing the set afterwards is not timed.
void BM_ColdHighlightAndLayout(benchmark::State& state, const char* file, const char* extension) {
  const std::string text = corpus_file(file);
  const SystemModeQuery dark = [] { return SystemMode::Dark; };
  for (auto _ : state) {
    std::unique_ptr<GrammarSet> grammars = GrammarSet::from_blob(embedded_assets());
    HighlightedLayout layout =
        highlighted_layout(text, file, extension, "dark", *grammars, builtin_theme_set(), dark);
    benchmark::DoNotOptimize(layout.job.sections.size());
    state.PauseTiming();
    grammars.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ColdHighlightAndLayout, cpp, "code.cpp", "cpp")->Unit(benchmark::kMillisecond);

// Every line tokenized with its scope stacks, nothing styled or laid out.
void tokenize_all(const std::string& text, std::size_t grammar, const LineLimits& limits) {
  LineHighlighter highlighter(builtin_grammar_set(), grammar,
                              *builtin_theme_set().find("base16-ocean.dark"));
  highlighter.set_limits(limits);
  std::vector<Token> tokens;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    Result<void> done = highlighter.tokenize_line(line, tokens);
    benchmark::DoNotOptimize(done);
    benchmark::DoNotOptimize(tokens.data());
  }
}

void BM_Tokenize(benchmark::State& state, const char* file, const char* extension) {
  const std::string text = corpus_file(file);
  const std::size_t grammar = *builtin_grammar_set().find_by_extension(extension);
  tokenize_all(text, grammar, LineLimits{});
  for (auto _ : state)
    tokenize_all(text, grammar, LineLimits{});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Tokenize, cpp, "code.cpp", "cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tokenize, nested_cpp, "nested.cpp", "cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tokenize, markdown, "text.md", "md")->Unit(benchmark::kMillisecond);

// The engine on the overlong line, guard and budgets lifted (the product keeps them).
void BM_TokenizeUnguarded(benchmark::State& state, const char* file, const char* extension) {
  const std::string text = corpus_file(file);
  const std::size_t grammar = *builtin_grammar_set().find_by_extension(extension);
  const LineLimits unguarded{std::numeric_limits<std::size_t>::max(), std::chrono::hours(1),
                             std::chrono::hours(1), std::chrono::hours(1)};
  tokenize_all(text.substr(0, 4096), grammar, unguarded);
  for (auto _ : state)
    tokenize_all(text, grammar, unguarded);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_TokenizeUnguarded, minified_js, "minified.js", "js")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The preview job's text road as the window runs it: highlighted layout, preview layout, index.
void BM_PreviewText(benchmark::State& state, const char* file, const char* extension) {
  const std::string text = corpus_file(file);
  const preview::HighlightedTextLayouter layouter(
      std::shared_ptr<const GrammarSet>(&builtin_grammar_set(), [](const GrammarSet*) {}),
      std::shared_ptr<const ThemeSet>(&builtin_theme_set(), [](const ThemeSet*) {}),
      [] { return SystemMode::Dark; });
  const std::filesystem::path path = file;
  layouter.lay_out(preview::TextLayoutRequest{text, path, extension, "dark"});
  for (auto _ : state) {
    preview::LaidOutText laid_out =
        layouter.lay_out(preview::TextLayoutRequest{text, path, extension, "dark"});
    laid_out.layout.lines = preview::index_text_lines(laid_out.layout.text);
    benchmark::DoNotOptimize(laid_out.layout.sections.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_PreviewText, cpp, "code.cpp", "cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewText, nested_cpp, "nested.cpp", "cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewText, markdown, "text.md", "md")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
