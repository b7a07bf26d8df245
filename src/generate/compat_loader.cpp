#include "generate/compat_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "condensa/walk.hpp"
#include "support/file_descriptor.hpp"
#include "support/folder_file.hpp"
#include "support/parallel_for.hpp"
#include "support/text_arena.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {
namespace {

enum class FileRead { Text, Binary, Unreadable };

// Fewer files than this per thread are read faster than threads start.
constexpr size_t kFilesPerLoadingThread = 64;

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
FileRead read_request_file(const support::FolderFileOpener& opener,
                           const std::filesystem::path& path, support::TextArena& arena,
                           std::string_view& text) {
  support::FileDescriptor closer = opener.open(path);
  if (!closer.is_open())
    return FileRead::Unreadable;
  const int fd = closer.get();
  char sniff[condensa::kBinarySniffLength];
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

LoadedFile load_one(const support::FolderFileOpener& opener, const std::filesystem::path& path,
                    std::string_view rel, const secret_detection::SecretDetector* detector,
                    bool redact, support::TextArena& arena) {
  LoadedFile loaded;
  try {
    loaded.read = read_request_file(opener, path, arena, loaded.text);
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

}  // namespace

Result<CompatInput> load_compat_files(const ContextRequest& request, const ReportOptions& options) {
  if (options.format != OutputFormat::Markdown && options.format != OutputFormat::Xml) {
    return Error("Internal compat mode only supports XML <file> and Markdown output right now.");
  }
  std::optional<secret_detection::SecretDetector> detector;
  if (options.security_check || options.redact_secrets) {
    detector = secret_detection::load_secret_pattern_config(request.root);
  }
  const secret_detection::SecretDetector* scanner = detector ? &*detector : nullptr;
  const support::FolderFileOpener opener(request.root);
  std::vector<LoadedFile> loaded(request.paths.size());
  CompatInput input;
  // Each worker fills its own arena, and the results keep the request's order.
  input.storage.resize(support::worker_threads(request.paths.size(), kFilesPerLoadingThread));
  support::parallel_for_each_index(
      request.paths.size(), static_cast<unsigned>(input.storage.size()), "pack_file_read",
      [&](size_t index, unsigned worker) {
        const std::string& rel = request.paths[index];
        const std::string& name = request.file_names.empty() ? rel : request.file_names[index];
        loaded[index] = load_one(opener, request.root / name, rel, scanner, options.redact_secrets,
                                 input.storage[worker]);
      });

  input.files.reserve(request.paths.size());
  for (size_t i = 0; i < request.paths.size(); ++i) {
    LoadedFile& file = loaded[i];
    const std::string& path = request.paths[i];
    switch (file.read) {
      case FileRead::Unreadable:
        input.files.push_back({path, kReadErrorPlaceholder});
        break;
      case FileRead::Binary:
        input.binary_paths.push_back(path);
        break;
      case FileRead::Text:
        input.files.push_back({path, file.text});
        for (auto& row : file.findings)
          input.findings.push_back(std::move(row));
        break;
    }
  }
  return input;
}

}  // namespace zarovadav2::report
