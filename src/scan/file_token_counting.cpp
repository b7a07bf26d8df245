#include "scan/file_token_counting.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "condensa/tokens.hpp"
#include "support/atomic_file.hpp"
#include "support/folder_file.hpp"
#include "support/named_thread.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::scan {
namespace {

bool looks_binary(std::string_view bytes) {
  const std::size_t probe = std::min(bytes.size(), condensa::kBinarySniffLength);
  return std::memchr(bytes.data(), '\0', probe) != nullptr;
}

unsigned counting_threads(std::size_t files) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::min<std::size_t>({files, static_cast<std::size_t>(cores), kMaxCountingThreads}));
}

// Files are handed out one at a time, so a thread never waits behind another's large file, and
// every thread tests the cancel flag before each file as a single scan would.
class CountingJob {
 public:
  CountingJob(const support::FolderFileOpener& opener,
              const std::vector<const condensa::ScannedFile*>& files, const CancelFlag& cancel)
      : opener_(opener), files_(files), cancel_(cancel), counts_(files.size()) {}

  void work() {
    while (true) {
      const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= files_.size() || cancelled_.load(std::memory_order_relaxed))
        return;
      if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
        cancelled_.store(true, std::memory_order_relaxed);
        return;
      }
      counts_[index] = count_scanned_file(opener_, files_[index]->path);
    }
  }

  bool cancelled() const { return cancelled_.load(); }
  std::vector<FileTokenCounts> take() { return std::move(counts_); }

 private:
  const support::FolderFileOpener& opener_;
  const std::vector<const condensa::ScannedFile*>& files_;
  const CancelFlag& cancel_;
  std::vector<FileTokenCounts> counts_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> cancelled_{false};
};

}  // namespace

FileTokenCounts count_scanned_file(const support::FolderFileOpener& opener,
                                   const std::string& path) {
  // Each counting thread reads file after file into the same memory; a rare large file's room
  // is given back once it is counted.
  constexpr std::size_t kKeptBufferBytes = 16 << 20;
  thread_local std::string bytes;
  struct GiveBackLargeRoom {
    ~GiveBackLargeRoom() {
      if (bytes.capacity() > kKeptBufferBytes)
        std::string().swap(bytes);
    }
  } give_back;
  const support::FileDescriptor file = opener.open(path);
  if (!file.is_open() || !support::read_open_file_into(file, path, bytes).ok() ||
      looks_binary(bytes))
    return {};
  std::string repaired;
  std::string_view text = bytes;
  if (!support::is_valid_utf8(text)) {
    repaired = support::to_utf8_lossy(text);
    text = repaired;
  }
  FileTokenCounts counts;
  // A large file is counted on several threads, as its size, not the file count, is the work.
  counts.primary =
      condensa::count_tokens_split(condensa::shared_tokenizer(), text, condensa::kModelGpt5);
  return counts;
}

std::optional<std::vector<FileTokenCounts>> count_scanned_files(
    const std::filesystem::path& root, const std::vector<const condensa::ScannedFile*>& files,
    const CancelFlag& cancel, const std::function<void()>& beside) {
  const support::FolderFileOpener opener(root);
  CountingJob job(opener, files, cancel);
  std::vector<std::thread> helpers;
  const unsigned threads = counting_threads(files.size());
  for (unsigned i = 1; i < threads; ++i) {
    support::Result<std::thread> started =
        support::try_start_named_thread("scan_token_count", [&job] { job.work(); });
    if (!started.ok())
      break;  // the threads that did start, and this one, do the work
    helpers.push_back(std::move(started).value());
  }
  if (beside)
    beside();
  job.work();
  for (std::thread& helper : helpers)
    helper.join();
  if (job.cancelled())
    return std::nullopt;
  return job.take();
}

}  // namespace zarovadav2::scan
