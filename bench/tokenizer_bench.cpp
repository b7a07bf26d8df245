// Token counting: exact rates on real source, the worst single piece, and what a cache hit costs
// against one hash pass. Corpus: PARCELON_TOKEN_CORPUS (a folder), else /usr/include.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "condensa/tokens.hpp"

namespace {

// Measures token counting on texts held in memory. The corpus is read once, on the first call,
// into a static list that the whole-corpus counts, the byte total and the cut samples share. A
// folder that cannot be opened gives an empty list, and symbolic links are skipped even when they
// lead to regular files. Two groups count whole texts with a given encoder, on the corpus and on
// one generated run of letters. The others take a sample of a requested size and time
// count_tokens, text_hash or the estimate on it.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const char* folder = std::getenv("PARCELON_TOKEN_CORPUS");
    std::error_code error;
    for (auto it =
             std::filesystem::recursive_directory_iterator(folder ? folder : "/usr/include", error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error || !it->is_regular_file() || it->is_symlink())
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      out.push_back(content.str());
    }
    return out;
  }();
  return texts;
}

std::size_t corpus_bytes() {
  std::size_t bytes = 0;
  for (const std::string& text : corpus())
    bytes += text.size();
  return bytes;
}

void exact_corpus(benchmark::State& state, const condensa::TokenEncoder& encoder) {
  for (auto _ : state) {
    std::uint64_t tokens = 0;
    for (const std::string& text : corpus())
      tokens += encoder.count(text);
    benchmark::DoNotOptimize(tokens);
  }
  // The library expects the total for the whole run, so the bytes of one pass are multiplied by
  // the iterations done.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}

// The encoder is fetched as an argument, before the timed loop starts, so that call is not part of
// the rate.
void BM_ExactO200kCorpus(benchmark::State& state) {
  exact_corpus(state, condensa::force_o200k_encoder());
}
void BM_ExactCl100kCorpus(benchmark::State& state) {
  exact_corpus(state, condensa::force_cl100k_encoder());
}
BENCHMARK(BM_ExactO200kCorpus)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_ExactCl100kCorpus)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// One megabyte of letters with no split point: one piece for both encodings.
void letters_piece(benchmark::State& state, const condensa::TokenEncoder& encoder) {
  // Steps of 7 through 18 letters share no factor, so all 18 appear before the order repeats:
  // indexes 0, 7, 14, 3 give "ehfo" first.
  std::string text;
  for (std::size_t i = 0; text.size() < (1u << 20); ++i)
    text.push_back("etaoinshrdlucmfwyp"[(i * 7) % 18]);
  for (auto _ : state)
    benchmark::DoNotOptimize(encoder.count(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LettersOnly1MBO200k(benchmark::State& state) {
  letters_piece(state, condensa::force_o200k_encoder());
}
void BM_LettersOnly1MBCl100k(benchmark::State& state) {
  letters_piece(state, condensa::force_cl100k_encoder());
}
BENCHMARK(BM_LettersOnly1MBO200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LettersOnly1MBCl100k)->Unit(benchmark::kMillisecond);

std::string sample_text(std::size_t bytes) {
  std::string text;
  for (const std::string& file : corpus()) {
    text += file;
    if (text.size() >= bytes)
      break;
  }
  // The last file usually overshoots and is cut here. The minimum keeps a small corpus at its own
  // length, where a plain resize would pad it with zero bytes.
  text.resize(std::min(text.size(), bytes));
  return text;
}

void BM_CacheHit(benchmark::State& state) {
  const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
  const condensa::Tokenizer tokenizer{true, true};
  // Makes the same call once untimed, so each timed call repeats a count already made.
  condensa::count_tokens(tokenizer, text, condensa::TokenModel{5});
  for (auto _ : state)
    benchmark::DoNotOptimize(condensa::count_tokens(tokenizer, text, condensa::TokenModel{5}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_TextHash(benchmark::State& state) {
  const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(condensa::text_hash(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Uses the text and model of BM_CacheHit but the other second flag, and makes no call ahead of the
// loop.
void BM_CacheMissExact(benchmark::State& state) {
  const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
  const condensa::Tokenizer tokenizer{true, false};
  for (auto _ : state)
    benchmark::DoNotOptimize(condensa::count_tokens(tokenizer, text, condensa::TokenModel{5}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The statistics are gathered inside the loop, so their pass over the text is part of the time.
void BM_Estimate(benchmark::State& state) {
  const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        condensa::estimate_tokens(condensa::text_stats(text), condensa::TokenModel{18}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_CacheHit)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_TextHash)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_CacheMissExact)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Estimate)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
