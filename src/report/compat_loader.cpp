#include "report/compat_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "support/file_descriptor.hpp"
#include "support/named_thread.hpp"
#include "support/text_arena.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {
namespace {

enum class FileRead { Text, Binary, Unreadable };

// One request file as a worker left it.
struct LoadedFile {
  FileRead read = FileRead::Unreadable;
  std::string_view text;
  std::vector<secret_detection::SecretFindingRow> findings;
};

bool has_nul(const char* bytes, size_t size) {
  return std::memchr(bytes, '\0', size) != nullptr;
}

// Fills `buffer` from `fd` until the end of the file or until `used` reaches `capacity`.
bool read_into(int fd, char* buffer, size_t capacity, size_t& used) {
  while (used < capacity) {
    ssize_t got = ::read(fd, buffer + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (got == 0)
      break;
    used += static_cast<size_t>(got);
  }
  return true;
}

// The rest of a file that outgrew the size it reported, after the `used` bytes already in hand.
bool read_grown_rest(int fd, std::string& whole) {
  size_t used = whole.size();
  while (true) {
    whole.resize(std::max<size_t>(used * 2, 64 * 1024));
    if (!read_into(fd, whole.data(), whole.size(), used))
      return false;
    if (used < whole.size())
      break;
  }
  whole.resize(used);
  return true;
}

// Reads the file whole unless its leading bytes already mark it binary, so a large disk image
// or a sparse file is never read beyond them. A file too large to hold in memory is unreadable.
FileRead read_request_file(const std::filesystem::path& path, support::TextArena& arena,
                           std::string_view& text) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return FileRead::Unreadable;
  support::FileDescriptor closer(fd);
  char sniff[kBinarySniffBytes];
  size_t used = 0;
  if (!read_into(fd, sniff, sizeof sniff, used))
    return FileRead::Unreadable;
  if (has_nul(sniff, used))
    return FileRead::Binary;
  size_t expected = used;
  struct stat info {};
  if (used == sizeof sniff && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<uint64_t>(info.st_size) > used) {
    expected = static_cast<size_t>(info.st_size);
  }
  // One byte past the reported size lets the read that sees the end fit without growing.
  const size_t capacity = used == sizeof sniff ? expected + 1 : used;
  char* block = arena.allocate(capacity);
  std::memcpy(block, sniff, used);
  if (used == sizeof sniff && !read_into(fd, block, capacity, used)) {
    arena.shrink_newest(block, 0);
    return FileRead::Unreadable;
  }
  if (used == capacity && used == expected + 1) {
    std::string whole(block, used);
    arena.shrink_newest(block, 0);
    if (!read_grown_rest(fd, whole))
      return FileRead::Unreadable;
    text = arena.copy(whole);
    return FileRead::Text;
  }
  arena.shrink_newest(block, used);
  text = std::string_view(block, used);
  return FileRead::Text;
}

// The newest text in `arena` replaced by `changed` when they differ.
std::string_view replace_newest(support::TextArena& arena, std::string_view current,
                                std::string&& changed) {
  if (changed == current)
    return current;
  arena.shrink_newest(current.data(), 0);
  return arena.copy(changed);
}

LoadedFile load_one(const std::filesystem::path& path, std::string_view rel,
                    const secret_detection::SecretDetector* detector, bool redact,
                    support::TextArena& arena) {
  LoadedFile loaded;
  try {
    loaded.read = read_request_file(path, arena, loaded.text);
    if (loaded.read != FileRead::Text)
      return loaded;
    if (!support::is_valid_utf8(loaded.text))
      loaded.text = replace_newest(arena, loaded.text, support::to_utf8_lossy(loaded.text));
    if (detector && redact) {
      auto [scanned, rows] =
          secret_detection::scan_text_for_secrets(*detector, loaded.text, rel, true);
      loaded.text = replace_newest(arena, loaded.text, std::move(scanned));
      loaded.findings = std::move(rows);
    } else if (detector) {
      loaded.findings = secret_detection::find_secret_rows(*detector, loaded.text, rel);
    }
  } catch (const std::bad_alloc&) {
    loaded = LoadedFile{};
  }
  return loaded;
}

unsigned loading_threads(size_t files) {
  constexpr size_t kFilesPerThread = 64;
  constexpr unsigned kMaxThreads = 8;
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  return static_cast<unsigned>(std::clamp<size_t>(files / kFilesPerThread, 1, cores));
}

// Workers take the files one at a time, so one large file never holds up the others; each fills
// its own arena, and the results keep the request's order.
class LoadingJob {
 public:
  LoadingJob(const ContextRequest& request, const secret_detection::SecretDetector* detector,
             bool redact)
      : request_(request), detector_(detector), redact_(redact), loaded_(request.paths.size()) {}

  void work(support::TextArena& arena) {
    while (true) {
      const size_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= loaded_.size())
        return;
      const std::string& rel = request_.paths[index];
      loaded_[index] = load_one(request_.root / rel, rel, detector_, redact_, arena);
    }
  }

  std::vector<LoadedFile>& loaded() { return loaded_; }

 private:
  const ContextRequest& request_;
  const secret_detection::SecretDetector* detector_;
  bool redact_;
  std::vector<LoadedFile> loaded_;
  std::atomic<size_t> next_{0};
};

}  // namespace

Result<CompatInput> load_compat_files(const ContextRequest& request, const ReportOptions& options) {
  if (options.format != OutputFormat::Markdown && options.format != OutputFormat::Xml) {
    return Error("Internal compat mode only supports XML <file> and Markdown output right now.");
  }
  std::optional<secret_detection::SecretDetector> detector;
  if (options.security_check || options.redact_secrets) {
    detector = secret_detection::load_secret_pattern_config(request.root);
  }
  LoadingJob job(request, detector ? &*detector : nullptr, options.redact_secrets);
  const unsigned threads = loading_threads(request.paths.size());
  CompatInput input;
  input.storage.resize(threads);
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) {
    support::TextArena* arena = &input.storage[i];
    Result<std::thread> started =
        support::try_start_named_thread("pack_file_read", [&job, arena] { job.work(*arena); });
    if (!started.ok())
      break;  // the threads that did start, and this one, do the work
    helpers.push_back(std::move(started).value());
  }
  job.work(input.storage[0]);
  for (std::thread& helper : helpers)
    helper.join();

  input.files.reserve(request.paths.size());
  for (size_t i = 0; i < request.paths.size(); ++i) {
    LoadedFile& loaded = job.loaded()[i];
    const std::string& path = request.paths[i];
    switch (loaded.read) {
      case FileRead::Unreadable:
        input.files.push_back({path, kReadErrorPlaceholder});
        break;
      case FileRead::Binary:
        input.binary_paths.push_back(path);
        break;
      case FileRead::Text:
        input.files.push_back({path, loaded.text});
        for (auto& row : loaded.findings)
          input.findings.push_back(std::move(row));
        break;
    }
  }
  return input;
}

}  // namespace zarovadav2::report
