// Throughput of the UTF-8 checks that run on every file the tools read.
#include <benchmark/benchmark.h>

#include <string>

#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace {

using namespace zarovadav2::support;

// About 1 MiB of source-like text: all ASCII, or with a multi-byte character every ~10 bytes.
std::string sample_text(bool non_ascii) {
  const std::string ascii_line = "    let value = compute(item, &mut state); // keep going\n";
  // 40 bytes holding 32 code points: three sequences of two bytes, one of three and one of four.
  const std::string mixed_line =
      "    let v\xC3\xA9 = \xE2\x82\xAC(item); // gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80\n";
  const std::string& line = non_ascii ? mixed_line : ascii_line;
  // Whole lines only, so no sequence is cut at the end: 18397 ASCII lines make 1048629 bytes,
  // 26215 mixed ones 1048600.
  std::string text;
  while (text.size() < (1 << 20))
    text += line;
  return text;
}

void BM_IsValidUtf8(benchmark::State& state) {
  const std::string text = sample_text(state.range(0) != 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(is_valid_utf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IsValidUtf8)->Arg(0)->Arg(1);

void BM_CountCodePoints(benchmark::State& state) {
  const std::string text = sample_text(state.range(0) != 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(count_code_points(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountCodePoints)->Arg(0)->Arg(1);

void BM_LossyWithOneBadByte(benchmark::State& state) {
  std::string text = sample_text(state.range(0) != 0);
  // 0xFF never occurs in valid UTF-8. In the mixed text the middle is byte 20 of a line, an ASCII
  // letter, so the sequences around it stay whole.
  text[text.size() / 2] = '\xFF';
  for (auto _ : state)
    benchmark::DoNotOptimize(to_utf8_lossy(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LossyWithOneBadByte)->Arg(0)->Arg(1);

void BM_ToLowerFileNames(benchmark::State& state) {
  // The literal is split because a hex escape takes every hex digit that follows, and the "e"
  // would join \x9F.
  const std::string name = state.range(0) != 0 ? "Gr\xC3\xBC\xC3\x9F"
                                                 "eFile.RS"
                                               : "MainWindow.cpp";
  for (auto _ : state)
    benchmark::DoNotOptimize(to_lower(name));
}
BENCHMARK(BM_ToLowerFileNames)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
