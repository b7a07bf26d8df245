// Single-thread throughput of the secret scan (built-in and supplemental rules) over text files.
// PARCELON_SECRET_BENCH_FILES names a file holding one path per line (bench/secret-scan-compare
// writes it); without it the benchmark scans this repository's own sources.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "condensa/secrets.hpp"
#include "condensa/text.hpp"
#include "secrets/detection.hpp"
#include "secrets/redaction.hpp"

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
  const auto detector = zarovadav2::secrets::load_secret_pattern_config(
      std::filesystem::temp_directory_path() / "parcelon-no-such-project");
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const std::string& text : texts.texts)
      rows += zarovadav2::secrets::scan_text_for_secrets(detector, text, "f", false).second.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts.bytes));
  state.counters["files"] = static_cast<double>(texts.texts.size());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScanTextForSecrets)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same scan without the returned copy of the text, as the file scan runs it.
void BM_FindSecretRows(benchmark::State& state) {
  const Corpus& texts = corpus();
  const auto detector = zarovadav2::secrets::load_secret_pattern_config(
      std::filesystem::temp_directory_path() / "parcelon-no-such-project");
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const std::string& text : texts.texts)
      rows += zarovadav2::secrets::find_secret_rows(detector, text, "f").size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts.bytes));
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FindSecretRows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A pattern file's worth of custom token formats: a letter prefix each, in three shapes.
std::vector<std::string> generated_patterns(std::size_t count) {
  std::vector<std::string> patterns;
  for (std::size_t i = 0; i < count; ++i) {
    std::string prefix;
    for (std::size_t n = i + 26 * 26; n > 0; n /= 26)
      prefix.push_back(static_cast<char>('a' + n % 26));
    switch (i % 3) {
      case 0:
        patterns.push_back(prefix + "_[A-Za-z0-9]{32}");
        break;
      case 1:
        patterns.push_back("(?i)" + prefix + "[_-]key\\s*[:=]\\s*[A-Za-z0-9]{16,}");
        break;
      default:
        patterns.push_back(prefix + "-[0-9]{4}-[A-Z]{4}");
        break;
    }
  }
  return patterns;
}

// The rows of the corpus with generated custom patterns, each put after `start`.
void find_rows_with_patterns(benchmark::State& state, const std::string& start) {
  const Corpus& texts = corpus();
  zarovadav2::secrets::SecretDetector detector;
  for (const std::string& pattern : generated_patterns(static_cast<std::size_t>(state.range(0))))
    detector.scanner.add_custom_pattern(start + pattern);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const std::string& text : texts.texts)
      rows += zarovadav2::secrets::find_secret_rows(detector, text, "f").size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts.bytes));
  state.counters["rows"] = static_cast<double>(rows);
}

// The rows with a number of custom patterns, as from a project's pattern file.
void BM_FindSecretRowsWithCustomPatterns(benchmark::State& state) {
  find_rows_with_patterns(state, "");
}
BENCHMARK(BM_FindSecretRowsWithCustomPatterns)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// A pattern file whose patterns all start with one common word: each line holding it would run
// every pattern, unless they are searched together.
void BM_FindSecretRowsWithSharedLiteral(benchmark::State& state) {
  find_rows_with_patterns(state, "(?i)the[0-9]+");
}
BENCHMARK(BM_FindSecretRowsWithSharedLiteral)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// The redacted text and the rows, as a generation with redaction on asks for them.
void BM_ScanTextRedacting(benchmark::State& state) {
  const Corpus& texts = corpus();
  const auto detector = zarovadav2::secrets::load_secret_pattern_config(
      std::filesystem::temp_directory_path() / "parcelon-no-such-project");
  for (auto _ : state) {
    for (const std::string& text : texts.texts)
      benchmark::DoNotOptimize(
          zarovadav2::secrets::scan_text_for_secrets(detector, text, "f", true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts.bytes));
}
BENCHMARK(BM_ScanTextRedacting)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Writes `count` generated patterns to the folder's .prcl/secret_patterns.json (none: no file).
std::filesystem::path write_pattern_file(const std::filesystem::path& root, std::int64_t count) {
  const std::filesystem::path file = root / ".prcl" / "secret_patterns.json";
  std::filesystem::remove(file);
  if (count <= 0)
    return file;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file);
  out << "{\"custom_patterns\": [";
  const auto patterns = generated_patterns(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    std::string escaped;
    for (const char c : patterns[i]) {
      if (c == '\\' || c == '"')
        escaped.push_back('\\');
      escaped.push_back(c);
    }
    out << (i ? ",\"" : "\"") << escaped << "\"";
  }
  out << "]}";
  return file;
}

// Reading a pattern file and compiling its patterns, then the first scan of one short text
// (which builds the combined search of the user rules).
void BM_LoadSecretPatternConfig(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "parcelon-secret-bench-load";
  const std::filesystem::path file = write_pattern_file(root, state.range(0));
  for (auto _ : state) {
    const auto detector = zarovadav2::secrets::load_secret_pattern_config(root);
    benchmark::DoNotOptimize(zarovadav2::secrets::find_secret_rows(detector, "let x = 1;\n", "f"));
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadSecretPatternConfig)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole folder scan (reading the files, as the tree indicator scan runs it), without and with a
// pattern file of custom patterns in the folder's .prcl. PARCELON_SECRET_BENCH_ROOT names the
// folder (its files listed by PARCELON_SECRET_BENCH_FILES, relative or absolute below it).
void BM_ScanFolder(benchmark::State& state) {
  const char* root_text = std::getenv("PARCELON_SECRET_BENCH_ROOT");
  if (root_text == nullptr) {
    state.SkipWithError("PARCELON_SECRET_BENCH_ROOT is not set");
    return;
  }
  const std::filesystem::path root(root_text);
  const Corpus& texts = corpus();
  std::vector<std::string> paths;
  if (const char* list = std::getenv("PARCELON_SECRET_BENCH_FILES")) {
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);)
      paths.push_back(std::filesystem::path(line).lexically_relative(root).generic_string());
  }
  const std::filesystem::path file = write_pattern_file(root, state.range(0));
  std::size_t findings = 0;
  for (auto _ : state) {
    findings = zarovadav2::secrets::scan_files_for_secrets(root, paths, std::nullopt, nullptr)
                   .findings.size();
  }
  std::filesystem::remove(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texts.bytes));
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_ScanFolder)
    ->Arg(0)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// Every rule and supplemental pattern on every line, no anchors: what the prefilters must equal.
std::vector<zarovadav2::secrets::SecretFindingRow> every_line_rows(std::string_view text) {
  using zarovadav2::secrets::SecretFindingRow;
  std::vector<SecretFindingRow> engine_rows;
  std::vector<SecretFindingRow> supplemental_rows;
  std::set<std::string> keys;
  const auto offer = [&](std::vector<SecretFindingRow>& rows, SecretFindingRow row) {
    if (keys.insert(row.rule + '\0' + std::to_string(row.line) + '\0' + row.masked_preview).second)
      rows.push_back(std::move(row));
  };
  std::uint32_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t feed = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, feed - start);
    if (feed < text.size() && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    start = feed + 1;
    ++number;
    const std::string_view trimmed = condensa::unicode_text::trim_white_space(line);
    if (!condensa::is_comment_line(trimmed) && !condensa::is_example_or_placeholder_line(trimmed)) {
      for (const condensa::SecretRule& rule : condensa::builtin_rules())
        rule.pattern->get().for_each_match(line, [&](condensa::MatchSpan m) {
          offer(engine_rows,
                {"f", std::string(condensa::secret_kind_display_name(rule.kind)),
                 std::string(condensa::severity_name(rule.severity)),
                 condensa::mask_secret(line.substr(m.start, m.length())), "engine", number});
        });
    }
    for (const auto& pattern : zarovadav2::secrets::builtin_secret_patterns())
      pattern.pattern->get().for_each_match(line, [&](condensa::MatchSpan m) {
        offer(supplemental_rows,
              {"f", pattern.name, pattern.severity,
               zarovadav2::secrets::mask_secret_value(line.substr(m.start, m.length())),
               "supplemental", number});
      });
  }
  engine_rows.insert(engine_rows.end(), supplemental_rows.begin(), supplemental_rows.end());
  return engine_rows;
}

// Not a timing: checks on the corpus that the prefiltered scan gives exactly the every-line rows.
void BM_SameRowsAsEveryLineWalk(benchmark::State& state) {
  const auto detector = zarovadav2::secrets::load_secret_pattern_config(
      std::filesystem::temp_directory_path() / "parcelon-no-such-project");
  std::size_t mismatched = 0;
  for (auto _ : state) {
    for (const std::string& text : corpus().texts) {
      if (zarovadav2::secrets::find_secret_rows(detector, text, "f") != every_line_rows(text))
        ++mismatched;
    }
  }
  state.counters["mismatched_files"] = static_cast<double>(mismatched);
  if (mismatched != 0)
    state.SkipWithError("the prefiltered scan differs from the every-line walk");
}
BENCHMARK(BM_SameRowsAsEveryLineWalk)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
