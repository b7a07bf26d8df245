#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "condensa/walk.hpp"
#include "secrets/detection.hpp"
#include "support/file_descriptor.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::secrets {
namespace {

// The scanned folder with its links resolved, found once per call. A file opened below it is
// checked through the descriptor's own path: one lookup per file instead of one per component.
class FolderBoundary {
 public:
  explicit FolderBoundary(std::filesystem::path root) : root_(std::move(root)) {
    if (char* resolved = ::realpath(root_.c_str(), nullptr)) {
      resolved_root_ = resolved;
      std::free(resolved);
    }
  }

  bool holds(int fd, const std::filesystem::path& path) const {
    if (resolved_root_.empty())
      return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link, target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
      return support::is_within(root_, path);
    target.resize(static_cast<std::size_t>(length));
    if (resolved_root_ == "/")
      return true;
    return target.size() > resolved_root_.size() &&
           target.compare(0, resolved_root_.size(), resolved_root_) == 0 &&
           target[resolved_root_.size()] == '/';
  }

 private:
  std::filesystem::path root_;
  std::string resolved_root_;
};

// The file's bytes when it is a regular file inside the folder of at most `limit` bytes.
std::optional<std::string> read_limited(const std::filesystem::path& path, std::uint64_t limit,
                                        const FolderBoundary& boundary) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > limit)
    return std::nullopt;
  // Only regular files: opening a FIFO or a device could block or never end.
  if (!S_ISREG(info.st_mode))
    return std::nullopt;
  support::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // A symbolic link on the way that resolves outside the folder is not read.
  if (file.get() < 0 || !boundary.holds(file.get(), path))
    return std::nullopt;
  const std::uint64_t wanted =
      limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size) + 1, wanted)));
  std::size_t used = 0;
  while (used < wanted) {
    if (used == bytes.size())
      bytes.resize(
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() * 2 + 4096, wanted)));
    const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::nullopt;
    }
    if (got == 0)
      break;
    used += static_cast<std::size_t>(got);
  }
  if (used > limit)
    return std::nullopt;
  bytes.resize(used);
  return bytes;
}

bool looks_binary(std::string_view bytes) {
  const std::size_t probe = std::min(bytes.size(), condensa::kBinarySniffLength);
  return std::memchr(bytes.data(), '\0', probe) != nullptr;
}

void flag_with_parents(const std::string& display_path, std::set<std::string>& flagged) {
  flagged.insert(display_path);
  std::string_view parent(display_path);
  while (true) {
    const std::size_t slash = parent.rfind('/');
    if (slash == std::string_view::npos)
      return;
    parent = parent.substr(0, slash);
    if (parent.empty() || parent == ".")
      return;
    flagged.insert(std::string(parent));
  }
}

bool row_before(const SecretFindingRow& a, const SecretFindingRow& b) {
  if (a.path != b.path)
    return a.path < b.path;
  if (a.line != b.line)
    return a.line < b.line;
  if (a.rule != b.rule)
    return a.rule < b.rule;
  return a.masked_preview < b.masked_preview;
}

}  // namespace

SecretScanResult scan_files_for_secrets(const std::filesystem::path& root,
                                        const std::vector<std::string>& paths,
                                        std::optional<std::uint64_t> limit,
                                        const std::shared_ptr<std::atomic<bool>>& cancel) {
  const SecretDetector detector = load_secret_pattern_config(root);
  const std::uint64_t size_limit = limit.value_or(kDefaultSecretScanLimit);
  const FolderBoundary boundary(root);
  SecretScanResult result;
  for (const std::string& path : paths) {
    if (cancel && cancel->load())
      break;
    // On Linux `\` is part of a file name: a path naming a file as written is read so. File
    // lists can come from other systems, so a path naming nothing reads `\` as `/`. A path
    // that leaves the folder is left out like an unreadable file.
    std::string display_path = path;
    std::optional<std::filesystem::path> full_path = support::join_relative_path(root, path);
    struct stat named {};
    if (!full_path || ::lstat(full_path->c_str(), &named) != 0) {
      display_path = support::backslashes_to_slashes(path);
      full_path = support::join_relative_path(root, display_path, support::Backslash::Separator);
    }
    if (!full_path)
      continue;
    const std::optional<std::string> bytes = read_limited(*full_path, size_limit, boundary);
    if (!bytes || looks_binary(*bytes))
      continue;
    const std::string text = support::to_utf8_lossy(*bytes);
    std::vector<SecretFindingRow> rows = find_secret_rows(detector, text, display_path);
    ++result.files_scanned;
    if (rows.empty())
      continue;
    flag_with_parents(display_path, result.flagged_paths);
    for (SecretFindingRow& row : rows)
      result.findings.push_back(std::move(row));
  }
  std::stable_sort(result.findings.begin(), result.findings.end(), row_before);
  return result;
}

}  // namespace zarovadav2::secrets
