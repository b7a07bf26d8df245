// Throughput of the process runner: output drained from a child, and input fed to a child that
// echoes it back while it is still being written.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/process.hpp"

namespace {

using zarovadav2::platform::ProcessRequest;
using zarovadav2::platform::run_process;

// Runs the child once and checks only the length of its output, so the check adds no pass over the
// bytes to the timed work. The result is tested before stdout_bytes is read.
void run_or_fail(benchmark::State& state, const ProcessRequest& request, size_t expected) {
  auto output = run_process(request);
  if (!output || output->stdout_bytes.size() != expected)
    state.SkipWithError("the child did not give the expected output");
}

void BM_DrainStdout(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  ProcessRequest request;
  request.program = "head";
  // /dev/zero never ends, so the -c count is what makes the child exit.
  request.arguments = {"-c", std::to_string(bytes), "/dev/zero"};
  for (auto _ : state)
    run_or_fail(state, request, bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DrainStdout)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

void BM_FeedAndDrain(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  ProcessRequest request;
  request.program = "cat";
  // Far more than a pipe holds: a parent that wrote all of it before reading would block, with cat
  // stuck on its own full output.
  request.stdin_bytes = std::string(bytes, 'x');
  for (auto _ : state)
    run_or_fail(state, request, bytes);
  // Each byte counts once, though it crosses both the input and the output pipe.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FeedAndDrain)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

// The child prints nothing, so zero bytes are expected and the time is that of starting and ending
// a process.
void BM_StartAndReap(benchmark::State& state) {
  ProcessRequest request;
  request.program = "true";
  for (auto _ : state)
    run_or_fail(state, request, 0);
}
BENCHMARK(BM_StartAndReap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
