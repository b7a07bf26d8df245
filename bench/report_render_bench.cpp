// Rendering speed of the three project reports for a large selection: 2,000 files of about 8 KiB
// each (16 MB of text) with runs of blank lines for the Markdown collapse to shrink.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "report/html.hpp"
#include "report/markdown.hpp"
#include "report/text.hpp"
#include "support/escape.hpp"

namespace {

using namespace zarovadav2::report;

ReportData large_report() {
  std::string text;
  while (text.size() < 8192)
    text += "    if (a < b && c) { value = compute(item); }\n\n\n\n";
  ReportData data;
  data.project_name = "project";
  data.generated_at = "2025-03-07 14:05:09";
  data.root_path = "/home/user/project";
  for (int i = 0; i < 2000; ++i) {
    data.full_tree += fmt::format("\u251c\u2500\u2500 file_{}.rs\n", i);
    data.files.push_back(
        {fmt::format("src/file_{}.rs", i), "8.19 kB", "N/A", FileContent::contents(text)});
  }
  data.selected_tree = data.full_tree;
  return data;
}

template <std::string (*Render)(const ReportData&)>
void BM_Render(benchmark::State& state) {
  const ReportData data = large_report();
  std::size_t bytes = 0;
  for (const FileDetail& file : data.files)
    bytes += file.content.text.size();
  for (auto _ : state)
    benchmark::DoNotOptimize(Render(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Render<render_text_report>)->Name("BM_TextReport")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render<render_markdown_report>)
    ->Name("BM_MarkdownReport")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render<render_html_report>)->Name("BM_HtmlReport")->Unit(benchmark::kMillisecond);

// The escape alone on 1 MiB of source text: with three characters to escape every 50 bytes
// (argument 1) or none (argument 0).
void BM_EscapeHtml(benchmark::State& state) {
  const char* line = state.range(0) != 0 ? "    if (a < b && c) { value = compute(item); }\n"
                                         : "    if (a + b || c) { value = compute(item); }\n";
  std::string text;
  while (text.size() < (1 << 20))
    text += line;
  for (auto _ : state)
    benchmark::DoNotOptimize(zarovadav2::support::escape_html(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EscapeHtml)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
