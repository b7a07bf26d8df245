// Reading and writing the stored records: the settings file and a project state of many files,
// beside nlohmann's own parser on the same text for scale.
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "records/config.hpp"
#include "records/project_state.hpp"
#include "support/json.hpp"

namespace {

using namespace zarovadav2;

// The result depends only on `files`, so benchmarks given the same count work on equal states.
records::ProjectState large_state(int files) {
  records::ProjectState state;
  state.app_version = "2.0.1";
  state.saved_at = "2025-03-07T14:05:09.500+01:00";
  state.root_path = "/home/user/projects/linux";
  // The running number keeps each path unique while the folders repeat after 97: i = 100 gives
  // vendor3/file_100.c.
  for (int i = 0; i < files; ++i)
    state.selected_files.push_back(
        fmt::format("drivers/net/ethernet/vendor{}/file_{}.c", i % 97, i));
  state.prompt_text = "Explain the driver model.";
  return state;
}

void BM_ParseProjectState(benchmark::State& bench) {
  // The text is serialized before the loop, so only parsing is timed.
  std::string text =
      *records::serialize_project_state(large_state(static_cast<int>(bench.range(0))));
  for (auto _ : bench)
    benchmark::DoNotOptimize(records::parse_project_state(text));
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
}
// Two sizes a hundredfold apart show whether the time grows in step with the number of files.
BENCHMARK(BM_ParseProjectState)->Arg(100)->Arg(10000);

// Builds its text as BM_ParseProjectState does, so the two can be compared at 10000 files; here
// the result is a generic JSON tree, with no ProjectState filled from it.
void BM_NlohmannParseSameText(benchmark::State& bench) {
  std::string text =
      *records::serialize_project_state(large_state(static_cast<int>(bench.range(0))));
  for (auto _ : bench)
    benchmark::DoNotOptimize(nlohmann::json::parse(text));
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseSameText)->Arg(10000);

void BM_SerializeProjectState(benchmark::State& bench) {
  // Built once outside the loop, so formatting the paths does not count as serializing.
  records::ProjectState state = large_state(static_cast<int>(bench.range(0)));
  for (auto _ : bench)
    benchmark::DoNotOptimize(records::serialize_project_state(state));
}
BENCHMARK(BM_SerializeProjectState)->Arg(10000);

void BM_ParseFactorySettings(benchmark::State& bench) {
  // A default-constructed AppConfig supplies the text, so the input follows the defaults when they
  // change.
  std::string text = *records::serialize_app_config(records::AppConfig{});
  for (auto _ : bench)
    benchmark::DoNotOptimize(records::parse_app_config(text, support::json::Source::Stream));
}
BENCHMARK(BM_ParseFactorySettings);

}  // namespace

BENCHMARK_MAIN();
