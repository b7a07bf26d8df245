// The queue file is rewritten on every recorded event, holding the client's lock; these measure
// that cost with a full queue of 1000 events.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "metrics/state_file.hpp"
#include "records/version.hpp"

namespace {

using namespace zarovadav2::metrics;

// Input for the three benchmarks below. Only `event_id` is drawn anew for each event; the user and
// session ids both reuse the state's `install_id`, and the rest is constant.
MetricsState full_queue() {
  MetricsState state = new_metrics_state();
  for (int i = 0; i < 1000; ++i) {
    MetricEvent event;
    event.event_id = new_random_uuid();
    event.user_id = state.install_id;
    event.event_type = "context_generated";
    event.local_time = "2026-12-16T02:41:13.123456789+00:00";
    event.client_name = kEventClientName;
    event.ui_mode = "desktop";
    event.platform = kEventPlatform;
    event.arch = kEventArch;
    event.session_id = state.install_id;
    event.plan_status = kEventPlanStatus;
    event.ui_language = kEventUiLanguage;
    event.app_version = zarovadav2::records::kAppVersion;
    event.token_count = 123456;
    // The details mix numbers, strings, booleans and nulls, so serializing and parsing meet each
    // of these kinds in every event.
    event.details = {{"duration_ms", 1234},
                     {"selected_file_count", 42},
                     {"backend", "Condensa"},
                     {"execution_mode", "Internal"},
                     {"format", "markdown"},
                     {"compression", "none"},
                     {"model", "gpt4o"},
                     {"token_cap", nullptr},
                     {"security_check", true},
                     {"redact_secrets", false},
                     {"clipboard_requested", true},
                     {"clipboard_succeeded", true},
                     {"error_category", nullptr}};
    // Moved because the event is built afresh on each pass; a copy would duplicate its strings and
    // details.
    state.events.push_back(std::move(event));
  }
  return state;
}

void BM_SerializeFullQueue(benchmark::State& bench) {
  MetricsState state = full_queue();
  for (auto _ : bench)
    benchmark::DoNotOptimize(serialize_metrics_state(state));
  // Serialized once more after the timed loop, just for its length: 10 iterations over a
  // 500,000-byte text would count as 5,000,000 bytes.
  bench.SetBytesProcessed(bench.iterations() *
                          static_cast<int64_t>(serialize_metrics_state(state).size()));
}
BENCHMARK(BM_SerializeFullQueue)->Unit(benchmark::kMillisecond);

void BM_ParseFullQueue(benchmark::State& bench) {
  // Made before the loop, so the timing covers parsing alone and each iteration reads the same
  // text.
  std::string text = serialize_metrics_state(full_queue());
  for (auto _ : bench)
    benchmark::DoNotOptimize(parse_metrics_state(text));
  bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseFullQueue)->Unit(benchmark::kMillisecond);

void BM_PersistFullQueue(benchmark::State& bench) {
  MetricsState state = full_queue();
  // `mkdtemp` overwrites the six X's in place, so the string must be mutable, and `path` can be
  // built only after the call has succeeded.
  std::string folder = (std::filesystem::temp_directory_path() / "metrics-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    bench.SkipWithError("no temporary folder");
    return;
  }
  std::filesystem::path path = std::filesystem::path(folder) / "metrics-state.json";
  // Each iteration writes to the same path, so after the first successful write the file already
  // exists.
  for (auto _ : bench) {
    if (!persist_metrics_state(path, state))
      bench.SkipWithError("write failed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PersistFullQueue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
