// Single-thread throughput of the secret scan (built-in and supplemental rules) over text files.
// PARCELON_SECRET_BENCH_FILES names a file holding one path per line (bench/secret-scan-compare
// writes it); without it the benchmark scans this repository's own sources.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "secret_detection.hpp"

namespace {

struct Corpus {
  std::vector<std::string> texts;
  std::size_t bytes = 0;
};

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const Corpus& corpus() {
  static const Corpus* loaded = [] {
    auto* c = new Corpus;
    std::vector<std::filesystem::path> paths;
    if (const char* list = std::getenv("PARCELON_SECRET_BENCH_FILES")) {
      std::ifstream in(list);
      for (std::string line; std::getline(in, line);)
        paths.emplace_back(line);
    } else {
      for (const char* folder : {"src", "engine/src", "tests"}) {
        const auto root = std::filesystem::path(PARCELON_SOURCE_ROOT) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
          if (entry.is_regular_file())
            paths.push_back(entry.path());
      }
    }
    for (const auto& path : paths) {
      c->texts.push_back(read_whole(path));
      c->bytes += c->texts.back().size();
    }
    return c;
  }();
  return *loaded;
}

void BM_ScanTextForSecrets(benchmark::State& state) {
  const Corpus& texts = corpus();
  const auto detector = zarovadav2::secret_detection::load_secret_pattern_config(
      std::filesystem::temp_directory_path() / "parcelon-no-such-project");
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const std::string& text : texts.texts)
      rows += zarovadav2::secret_detection::scan_text_for_secrets(detector, text, "f", false)
                  .second.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts.bytes));
  state.counters["files"] = static_cast<double>(texts.texts.size());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScanTextForSecrets)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same scan without the returned copy of the text, as the file scan runs it.
void BM_FindSecretRows(benchmark::State& state) {
  const Corpus& texts = corpus();
  const auto detector = zarovadav2::secret_detection::load_secret_pattern_config(
      std::filesystem::temp_directory_path() / "parcelon-no-such-project");
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const std::string& text : texts.texts)
      rows += zarovadav2::secret_detection::find_secret_rows(detector, text, "f").size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts.bytes));
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FindSecretRows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
