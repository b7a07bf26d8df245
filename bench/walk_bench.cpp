// The repository walk on real trees.
//   walk_bench [google benchmark flags]      PARCELON_WALK_ROOTS=dir:dir... (default /usr/include)
//   walk_bench --list ROOT [--threads N] [--hidden] [--no-vcs]
//                                           prints the walk's relative paths, one a line, for a
//                                           whole-process comparison with `rg --files`
//   walk_bench --memory ROOT [--threads N]  heap peak during the walk against the result's size
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "condensa/walk.hpp"

namespace {

// Heap accounting for --memory: every allocation of the process goes through these.
bool counting_heap = false;
std::atomic<ptrdiff_t> heap_now{0};
std::atomic<size_t> heap_peak{0};

void note_allocation(size_t size) {
  size_t now = static_cast<size_t>(heap_now.fetch_add(static_cast<ptrdiff_t>(size))) + size;
  size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}

struct Flags {
  const char* root = nullptr;
  unsigned threads = 0;
  condensa::WalkOptions options;
};

Flags parse_flags(int argc, char** argv) {
  Flags flags;
  flags.root = argv[2];
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      flags.threads = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--hidden"))
      flags.options.include_hidden = true;
    else if (!std::strcmp(argv[i], "--no-vcs"))
      flags.options.respect_gitignore = false;
  }
  // rg has no size cap; keep the sets comparable.
  flags.options.max_file_size = UINT64_MAX;
  return flags;
}

int list_files(const Flags& flags) {
  auto result = condensa::scan_repository_on_threads(flags.root, flags.options, flags.threads);
  std::string out;
  for (const condensa::ScannedFile& file : result) {
    out += file.relative_path;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // The caller of a walk keeps its result; freeing it is no part of what is compared.
  std::_Exit(0);
}

// What a string holds on the heap, as the allocator counts it.
size_t string_heap(const std::string& text) {
  return text.capacity() > 15 ? malloc_usable_size(const_cast<char*>(text.data())) : 0;
}

int measure_memory(const Flags& flags) {
  counting_heap = true;
  auto result = condensa::scan_repository_on_threads(flags.root, flags.options, flags.threads);
  counting_heap = false;
  const auto& files = result;
  size_t peak = heap_peak.load();
  size_t held = static_cast<size_t>(heap_now.load());
  size_t result_bytes =
      files.empty() ? 0 : malloc_usable_size(const_cast<condensa::ScannedFile*>(files.data()));
  for (const condensa::ScannedFile& file : files) {
    result_bytes += string_heap(file.path) + string_heap(file.relative_path);
    if (file.language)
      result_bytes += string_heap(*file.language);
  }
  std::printf(
      "files %zu  result %zu bytes (heap held after the walk %zu)  walk peak %zu bytes  "
      "peak/result %.2f\n",
      files.size(), result_bytes, held, peak,
      static_cast<double>(peak) / static_cast<double>(result_bytes));
  return 0;
}

std::vector<std::string> bench_roots() {
  const char* env = std::getenv("PARCELON_WALK_ROOTS");
  std::string text = env ? env : "/usr/include";
  std::vector<std::string> roots;
  size_t start = 0;
  while (start <= text.size()) {
    size_t colon = text.find(':', start);
    if (colon == std::string::npos)
      colon = text.size();
    if (colon > start)
      roots.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  return roots;
}

void walk(benchmark::State& state, std::string root, unsigned threads) {
  condensa::WalkOptions options;
  size_t files = 0;
  for (auto _ : state) {
    auto result = condensa::scan_repository_on_threads(root, options, threads);
    files = result.size();
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = static_cast<double>(files);
}

}  // namespace

// Counting is switched on only for --memory, so the timed modes run on the plain allocator.
// These replace the global operators, so malloc and free are the matching pair here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr)
    throw std::bad_alloc();
  if (counting_heap)
    note_allocation(malloc_usable_size(block));
  return block;
}

void operator delete(void* pointer) noexcept {
  if (pointer != nullptr && counting_heap)
    heap_now.fetch_sub(malloc_usable_size(pointer));
  std::free(pointer);
}

void operator delete(void* pointer, size_t) noexcept {
  operator delete(pointer);
}

int main(int argc, char** argv) {
  if (argc >= 3 && !std::strcmp(argv[1], "--list"))
    return list_files(parse_flags(argc, argv));
  if (argc >= 3 && !std::strcmp(argv[1], "--memory"))
    return measure_memory(parse_flags(argc, argv));
  for (const std::string& root : bench_roots()) {
    benchmark::RegisterBenchmark(("walk/1thread/" + root).c_str(), walk, root, 1u)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("walk/default/" + root).c_str(), walk, root, 0u)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
