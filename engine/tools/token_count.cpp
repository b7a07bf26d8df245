// Counts the tokens of files with the engine's exact encoders: the corpus check and the speed
// comparison scripts drive it.
//
//   condensa_token_count [--encoding o200k|cl100k|both] [--threads N] [--repeat N] [--per-file]
//                        [--lossy] [--rss] (--files-from LIST | FILE...)
//
// Files are read into memory first, so the timing covers counting only. --lossy replaces each
// maximal invalid UTF-8 subpart by U+FFFD first, as a UTF-8 text decoder does. --per-file prints
// "o200k<TAB>cl100k<TAB>path" lines (a count of an encoding not asked for is "-").
//
// On several threads, a file longer than twice its share of the text is cut at count cut points
// into parts of about that share, each counted on its own (the sum is the file's exact count), so
// that a few large files keep every thread busy; a share is half a thread's part of the whole, at
// least 32 KiB. At most one thread is started for each 64 KiB of text, and none without a part to
// take: each thread's piece tables start empty, cost page faults to make and learn again the
// pieces that the other threads have already merged.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "condensa/tokens.hpp"

namespace {

struct Options {
  bool o200k = true;
  bool cl100k = false;
  unsigned threads = 1;
  int repeat = 1;
  bool per_file = false;
  bool lossy = false;
  bool rss = false;
  std::vector<std::string> paths;
};

bool in(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

std::string to_lossy_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (in(b, 0xC2, 0xDF))
      need = 1;
    else if (b == 0xE0)
      need = 2, lo = 0xA0;
    else if (in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF))
      need = 2;
    else if (b == 0xED)
      need = 2, hi = 0x9F;
    else if (b == 0xF0)
      need = 3, lo = 0x90;
    else if (in(b, 0xF1, 0xF3))
      need = 3;
    else if (b == 0xF4)
      need = 3, hi = 0x8F;
    std::size_t j = i + 1;
    int have = 0;
    while (have < need && j < n && in(p[j], have == 0 ? lo : 0x80, have == 0 ? hi : 0xBF)) {
      ++j;
      ++have;
    }
    if (need > 0 && have == need) {
      out.append(bytes, i, j - i);
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i = j;
  }
  return out;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// A stretch of one file counted on its own.
struct Part {
  std::size_t file;
  std::string_view text;
};

// A file of more than twice this share of the text is cut into parts: two parts a thread let a
// thread that finished early take a part of a file another thread is still counting, where more
// and smaller parts spread the text of one file over more threads' tables. Below 32 KiB a part of
// Chinese, Japanese or Korean text costs less than starting its thread.
constexpr std::size_t kPartsPerThread = 2;
constexpr std::size_t kMinPartBytes = std::size_t{32} << 10;
// 256 KB of Japanese text took 8 ms on 8 threads, 6 ms on 3 (one for each 64 KiB), 9 ms on one.
constexpr std::uint64_t kBytesPerThread = std::uint64_t{64} << 10;

// The threads worth starting for `bytes` of text, at most `asked`.
unsigned threads_for(std::uint64_t bytes, unsigned asked) {
  return static_cast<unsigned>(std::clamp<std::uint64_t>(bytes / kBytesPerThread, 1, asked));
}

// The files cut into parts, and their parts in file order; a file left whole has none, so that a
// folder of small files costs no plan.
struct Plan {
  std::size_t share = 0;
  std::vector<Part> parts;

  bool cuts(std::string_view text) const { return share != 0 && text.size() >= 2 * share; }
};

Plan plan_parts(const std::vector<std::string>& texts, std::uint64_t bytes, unsigned threads) {
  Plan plan;
  if (threads > 1) {
    plan.share = std::max<std::size_t>(
        kMinPartBytes, static_cast<std::size_t>(bytes / (threads * kPartsPerThread)));
  }
  for (std::size_t file = 0; file < texts.size(); ++file) {
    if (!plan.cuts(texts[file]))
      continue;
    for (std::string_view part : condensa::split_for_counting(texts[file], plan.share))
      plan.parts.push_back({file, part});
  }
  return plan;
}

// One part's exact count, or that the encoder failed on it.
struct PartCount {
  std::uint64_t tokens = 0;
  bool failed = false;
};

PartCount count_part(const condensa::TokenEncoder& encoder, std::string_view text) {
  try {
    return {encoder.count(text), false};
  } catch (...) {
    return {0, true};
  }
}

// Each cut file's count: the sum of its parts' counts (saturated as count_exact_guarded does),
// or, when the encoder failed on a part, the guarded count of the whole file (its estimate).
void add_up(const condensa::TokenEncoder& encoder, condensa::TokenModel model,
            const std::vector<std::string>& texts, const std::vector<Part>& parts,
            const std::vector<PartCount>& part_counts, std::vector<std::uint32_t>& counts) {
  for (std::size_t first = 0; first < parts.size();) {
    const std::size_t file = parts[first].file;
    std::uint64_t sum = 0;
    bool failed = false;
    std::size_t last = first;
    for (; last < parts.size() && parts[last].file == file; ++last) {
      sum += part_counts[last].tokens;
      failed = failed || part_counts[last].failed;
    }
    counts[file] = failed ? condensa::count_exact_guarded(encoder, texts[file], model)
                          : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                sum, std::numeric_limits<std::uint32_t>::max()));
    first = last;
  }
}

bool parse_args(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--encoding") {
      const std::string v = value();
      options.o200k = v == "o200k" || v == "both";
      options.cl100k = v == "cl100k" || v == "both";
      if (!options.o200k && !options.cl100k)
        return false;
    } else if (arg == "--threads") {
      options.threads = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
    } else if (arg == "--repeat") {
      options.repeat = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--per-file") {
      options.per_file = true;
    } else if (arg == "--lossy") {
      options.lossy = true;
    } else if (arg == "--rss") {
      options.rss = true;
    } else if (arg == "--files-from") {
      const std::string list = value();
      std::ifstream file_list(list == "-" ? "/dev/stdin" : list);
      if (!file_list)
        return false;
      std::string line;
      while (std::getline(file_list, line))
        if (!line.empty())
          options.paths.push_back(line);
    } else if (!arg.empty() && arg[0] == '-') {
      return false;
    } else {
      options.paths.push_back(arg);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_args(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: condensa_token_count [--encoding o200k|cl100k|both] [--threads N] "
                 "[--repeat N] [--per-file] [--lossy] [--rss] (--files-from LIST | FILE...)\n");
    return 2;
  }

  std::vector<std::string> texts;
  texts.reserve(options.paths.size());
  std::uint64_t bytes = 0;
  for (const std::string& path : options.paths) {
    std::ifstream in_file(path, std::ios::binary);
    std::ostringstream content;
    content << in_file.rdbuf();
    texts.push_back(options.lossy ? to_lossy_utf8(content.str()) : content.str());
    bytes += texts.back().size();
  }

  const long rss_before = rss_kib();
  const condensa::TokenEncoder* o200k = options.o200k ? &condensa::force_o200k_encoder() : nullptr;
  const condensa::TokenEncoder* cl100k =
      options.cl100k ? &condensa::force_cl100k_encoder() : nullptr;
  // Touch what first use builds besides the tables (character classes, piece caches).
  if (o200k)
    o200k->count("caf\xC3\xA9 \xE4\xB8\xAD int x;");
  if (cl100k)
    cl100k->count("caf\xC3\xA9 \xE4\xB8\xAD int x;");
  const long rss_after = rss_kib();

  std::vector<std::uint32_t> o200k_counts(texts.size()), cl100k_counts(texts.size());
  std::vector<double> run_seconds;
  unsigned threads = 1;
  const double cpu_before = cpu_seconds();
  for (int run = 0; run < options.repeat; ++run) {
    // The plan is part of the count: it is timed.
    const auto start = std::chrono::steady_clock::now();
    const Plan plan = plan_parts(texts, bytes, threads_for(bytes, options.threads));
    const std::vector<Part>& parts = plan.parts;
    std::vector<PartCount> o200k_parts(parts.size()), cl100k_parts(parts.size());
    // The work: every file left whole, then every part of the others.
    const std::size_t items = texts.size() + parts.size();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads_for(bytes, options.threads),
                                                          std::max<std::size_t>(items, 1)));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < items;) {
        if (i >= texts.size()) {
          const std::size_t part = i - texts.size();
          if (o200k)
            o200k_parts[part] = count_part(*o200k, parts[part].text);
          if (cl100k)
            cl100k_parts[part] = count_part(*cl100k, parts[part].text);
          continue;
        }
        if (plan.cuts(texts[i]))
          continue;
        if (o200k)
          o200k_counts[i] = condensa::count_exact_guarded(*o200k, texts[i], condensa::kModelGpt4o);
        if (cl100k)
          cl100k_counts[i] =
              condensa::count_exact_guarded(*cl100k, texts[i], condensa::kModelCl100k);
      }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
      workers.emplace_back(work);
    work();
    for (auto& worker : workers)
      worker.join();
    if (o200k)
      add_up(*o200k, condensa::kModelGpt4o, texts, parts, o200k_parts, o200k_counts);
    if (cl100k)
      add_up(*cl100k, condensa::kModelCl100k, texts, parts, cl100k_parts, cl100k_counts);
    run_seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }

  // Cores the machine actually gave the counting, on average: on a shared machine it can be far
  // below the thread count.
  double wall_total = 0;
  for (double seconds : run_seconds)
    wall_total += seconds;
  const double cores_used = wall_total > 0 ? (cpu_seconds() - cpu_before) / wall_total : 0.0;

  std::uint64_t o200k_total = 0, cl100k_total = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    o200k_total += o200k_counts[i];
    cl100k_total += cl100k_counts[i];
    if (options.per_file) {
      std::cout << (o200k ? std::to_string(o200k_counts[i]) : "-") << '\t'
                << (cl100k ? std::to_string(cl100k_counts[i]) : "-") << '\t' << options.paths[i]
                << '\n';
    }
  }
  std::sort(run_seconds.begin(), run_seconds.end());
  const double median = run_seconds[run_seconds.size() / 2];
  std::fprintf(
      stderr,
      "files %zu bytes %llu o200k_tokens %llu cl100k_tokens %llu threads %u "
      "median_seconds %.4f mb_per_s %.1f best_mb_per_s %.1f cores_used %.2f threads_started %u",
      texts.size(), static_cast<unsigned long long>(bytes),
      static_cast<unsigned long long>(o200k_total), static_cast<unsigned long long>(cl100k_total),
      options.threads, median, median > 0 ? static_cast<double>(bytes) / 1e6 / median : 0.0,
      run_seconds[0] > 0 ? static_cast<double>(bytes) / 1e6 / run_seconds[0] : 0.0, cores_used,
      threads);
  if (options.rss)
    std::fprintf(stderr, " encoder_rss_kib %ld", rss_after - rss_before);
  std::fprintf(stderr, "\n");
  return 0;
}
