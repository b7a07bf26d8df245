// The window's tree model under load: applying a scan's node batch, finishing a scan, recounting
// a selection whose counts are stored, and (with PARCELON_SCAN_ROOT set, see bench/tree-scan-linux)
// a whole folder scan to a finished tree with every text file's o200k count.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/helpers.hpp"
#include "app/message_handling.hpp"
#include "app/state.hpp"
#include "condensa/walk.hpp"
#include "scan/condensa_scan.hpp"
#include "scan/path_filters.hpp"
#include "support/size_text.hpp"

namespace {

namespace app = zarovadav2::app;
namespace scan = zarovadav2::scan;
namespace tree = zarovadav2::tree;

// Times the tree model at three depths: handling prepared scan messages, recounting a selection,
// and running a real scan from thread start to finished tree. The synthetic cases build nodes
// under this root, which fresh_state() also sets as the state's root, and queue them on a channel
// that handle_scan_messages drains. The real cases need the folder from scan_root() and skip
// themselves without it. Where setup must stay out of the figure, a benchmark uses manual time and
// reports only the span it measured itself.
const std::filesystem::path kRoot = "/nonexistent/bench-root";

tree::TreeNode node(std::filesystem::path path, bool is_dir, std::uint64_t size) {
  tree::TreeNode made;
  made.path = std::move(path);
  made.is_dir = is_dir;
  made.size = size;
  made.size_text = zarovadav2::support::format_size(size);
  // Only files get an extension, matching the ".c" names that scan_nodes gives them; folders keep
  // it unset.
  if (!is_dir)
    made.extension.emplace(1, 'c');
  return made;
}

// The scan's order: root, folders (each after its parent), files; `count` nodes in all.
std::vector<tree::TreeNode> scan_nodes(std::size_t count) {
  std::vector<tree::TreeNode> nodes;
  nodes.reserve(count);
  nodes.push_back(node(kRoot, true, 0));
  // For a count of 100000 this gives 2000 sub folders and 200 dir folders, which with the root
  // leaves 97799 files. The count must be at least 50, since the file loop takes a remainder by
  // this number.
  const std::size_t folders = count / 50;
  for (std::size_t i = 0; i < folders; ++i)
    nodes.push_back(
        node(kRoot / (fmt::format("dir{}", i / 10)) / (fmt::format("sub{}", i)), true, 0));
  for (std::size_t i = 0; i < folders / 10; ++i)
    nodes.push_back(node(kRoot / (fmt::format("dir{}", i)), true, 0));
  // Files go round the sub folders in turn, and the parent is worked out with the same division by
  // 10 as above, so each path lies in a folder of the list. With 2000 folders, file 2015 lands in
  // dir1/sub15 with size 3015.
  for (std::size_t i = 0; nodes.size() < count; ++i)
    nodes.push_back(node(kRoot / (fmt::format("dir{}", (i % folders) / 10)) /
                             (fmt::format("sub{}", i % folders)) / (fmt::format("file{}.c", i)),
                         false, 1000 + i));
  return nodes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives the state a scan in progress, with the same three settings that BM_ScanToFinishedTree
// makes for a real folder.
std::unique_ptr<app::AppState> fresh_state() {
  auto state = app::create_app_state({});
  state->root_folder = kRoot;
  state->scanning = true;
  state->config.auto_expand_limit = 0;
  return state;
}

void BM_ApplyNodeBatch(benchmark::State& bench) {
  const std::vector<tree::TreeNode> nodes = scan_nodes(static_cast<std::size_t>(bench.range(0)));
  for (auto _ : bench) {
    // Handling the batch changes the tree, so each iteration needs a new state. Building it and
    // copying the nodes into the message happen before the clock starts.
    auto state = fresh_state();
    auto [sender, receiver] = zarovadav2::support::make_channel<scan::ScanMessage>();
    sender.send({scan::ScanMessage::NodeBatch{nodes}});
    state->scan_receiver = std::move(receiver);
    const auto start = std::chrono::steady_clock::now();
    app::handle_scan_messages(*state);
    benchmark::DoNotOptimize(state->tree.data());
    bench.SetIterationTime(seconds_since(start));
  }
  // scan_nodes returns exactly the requested number of nodes, so the argument is also the items
  // per iteration.
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_ApplyNodeBatch)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

// Counts, nodes and Finished, as one scan sends them: the tree sorted and the total summed.
void BM_ApplyWholeScan(benchmark::State& bench) {
  const std::vector<tree::TreeNode> nodes = scan_nodes(static_cast<std::size_t>(bench.range(0)));
  // Only files get an entry. At 100000 nodes that is 97799 files of 250 tokens, 24449750 in all.
  scan::FileTokenMap counts;
  for (const tree::TreeNode& made : nodes) {
    if (!made.is_dir)
      counts.insert_or_assign(made.path, scan::FileTokenCounts{250, std::nullopt, std::nullopt});
  }
  for (auto _ : bench) {
    auto state = fresh_state();
    auto [sender, receiver] = zarovadav2::support::make_channel<scan::ScanMessage>();
    // The queue order matters: the counts go ahead of the nodes they belong to, and Finished comes
    // last.
    sender.send({scan::ScanMessage::FileTokens{counts}});
    sender.send({scan::ScanMessage::NodeBatch{nodes}});
    sender.send({scan::ScanMessage::Finished{}});
    state->scan_receiver = std::move(receiver);
    const auto start = std::chrono::steady_clock::now();
    app::handle_scan_messages(*state);
    benchmark::DoNotOptimize(state->selection_tokens);
    bench.SetIterationTime(seconds_since(start));
  }
}
BENCHMARK(BM_ApplyWholeScan)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RecountStoredSelection(benchmark::State& bench) {
  auto state = fresh_state();
  for (tree::TreeNode& made : scan_nodes(static_cast<std::size_t>(bench.range(0))))
    app::insert_scan_node(*state, std::move(made));
  // Counts are stored under the paths the tree itself holds, one for each file, so the recount
  // finds every file's number. This setup runs once, outside the timed loop.
  for (const tree::TreeNode& made : state->tree) {
    if (!made.is_dir)
      state->file_token_counts.insert_or_assign(
          made.path, scan::FileTokenCounts{250, std::nullopt, std::nullopt});
  }
  for (auto _ : bench) {
    app::recount_selection_tokens(*state);
    benchmark::DoNotOptimize(state->selection_tokens);
  }
}
BENCHMARK(BM_RecountStoredSelection)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Linux reports this in KiB. It is the highest value since the process started and never falls, so
// benchmarks run earlier in the same process count too.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Null when the variable is unset; callers test for that before making a path from it.
const char* scan_root() {
  return std::getenv("PARCELON_SCAN_ROOT");
}

// The walk alone, with the scan's options; the lower bound of a scan.
void BM_WalkOnly(benchmark::State& bench) {
  if (!scan_root())
    return bench.SkipWithError("PARCELON_SCAN_ROOT is not set");
  condensa::WalkOptions options;
  options.excludes = zarovadav2::scan::default_scan_excludes();
  options.include_hidden = true;
  for (auto _ : bench) {
    auto files = condensa::scan_repository(scan_root(), options);
    benchmark::DoNotOptimize(files.size());
  }
}
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The files the scan counted, one path a line, for the counting comparison.
void write_counted_files(const app::AppState& state, const char* list) {
  std::ofstream out(list);
  for (const tree::TreeNode& made : state.tree) {
    const scan::FileTokenCounts* counts = state.file_token_counts.find(made.path);
    if (!made.is_dir && counts && counts->primary)
      out << made.path.native() << '\n';
  }
}

// StartScan to a finished tree, frames every 2 ms as the window would run them. The clock stops
// at the finished tree: the state built before it and destroyed after it are not the scan's.
void BM_ScanToFinishedTree(benchmark::State& bench) {
  if (!scan_root())
    return bench.SkipWithError("PARCELON_SCAN_ROOT is not set");
  // Kept outside the loop because each state is destroyed at the end of its iteration, before the
  // counters are set.
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  for (auto _ : bench) {
    auto state = app::create_app_state({});
    state->config.auto_expand_limit = 0;
    state->root_folder = scan_root();
    const auto start = std::chrono::steady_clock::now();
    state->scanning = true;
    state->scan_started_at = start;
    auto [sender, receiver] = zarovadav2::support::make_channel<scan::ScanMessage>();
    state->scan_receiver = std::move(receiver);
    scan::ScanRequest request;
    // The scan thread takes over the sending end, while the state holds the receiving one.
    request.sender = std::move(sender);
    request.root = scan_root();
    request.cancel = std::make_shared<std::atomic<bool>>(false);
    request.include_hidden = state->report_options.include_hidden;
    request.use_default_ignores = state->report_options.use_default_ignores;
    state->running_task = app::BackgroundTask{app::BackgroundTask::Scan{
        app::ReleasedThread(scan::start_scan_thread(std::move(request))), nullptr}};
    // Nothing here clears the flag except the message handling. A finish that arrives just after a
    // frame is noticed at the next one, so the result can be about 2 ms long.
    while (state->scanning) {
      app::handle_scan_messages(*state);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Taken before the list is written, so that file output is not timed.
    bench.SetIterationTime(seconds_since(start));
    if (const char* list = std::getenv("PARCELON_SCAN_LIST_OUT"))
      write_counted_files(*state, list);
    files = state->scan_stats.total_files;
    bytes = state->scan_stats.total_bytes;
    benchmark::DoNotOptimize(state->selection_tokens);
  }
  bench.counters["files"] = static_cast<double>(files);
  // Decimal megabytes here, but binary MiB for the memory below: 2500000 bytes show as 2.5, and
  // 204800 KiB as 200.
  bench.counters["MB"] = static_cast<double>(bytes) / 1e6;
  bench.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}
BENCHMARK(BM_ScanToFinishedTree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
