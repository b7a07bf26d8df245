#include "report/compat_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "support/file_descriptor.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {
namespace {

enum class FileRead { Text, Binary, Unreadable };

bool has_nul(std::string_view bytes) {
  return std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
}

// Fills `bytes` from `fd` until the end of the file, or until the first `stop_at` bytes are in.
bool read_until(int fd, std::string& bytes, size_t& used, size_t stop_at) {
  while (used < stop_at) {
    if (used == bytes.size())
      bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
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

// Reads the file whole unless its leading bytes already mark it binary, so a large disk image
// or a sparse file is never read beyond them. A file too large to hold in memory is unreadable.
FileRead read_request_file(const std::filesystem::path& path, std::string& bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return FileRead::Unreadable;
  support::FileDescriptor closer(fd);
  try {
    bytes.assign(kBinarySniffBytes, '\0');
    size_t used = 0;
    if (!read_until(fd, bytes, used, kBinarySniffBytes))
      return FileRead::Unreadable;
    if (has_nul(std::string_view(bytes.data(), used)))
      return FileRead::Binary;
    if (used == kBinarySniffBytes) {
      struct stat info {};
      // One byte past the reported size lets the read that sees the end fit without growing.
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
          static_cast<uint64_t>(info.st_size) >= used) {
        bytes.resize(static_cast<size_t>(info.st_size) + 1);
      }
      if (!read_until(fd, bytes, used, SIZE_MAX))
        return FileRead::Unreadable;
    }
    bytes.resize(used);
  } catch (const std::bad_alloc&) {
    bytes = std::string();
    return FileRead::Unreadable;
  }
  return FileRead::Text;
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
  CompatInput input;
  input.files.reserve(request.paths.size());
  for (const std::string& path : request.paths) {
    std::string bytes;
    FileRead read = read_request_file(request.root / path, bytes);
    if (read == FileRead::Unreadable) {
      input.files.push_back({path, kReadErrorPlaceholder});
      continue;
    }
    if (read == FileRead::Binary) {
      input.binary_paths.push_back(path);
      continue;
    }
    std::string text =
        support::is_valid_utf8(bytes) ? std::move(bytes) : support::to_utf8_lossy(bytes);
    if (detector) {
      auto [scanned, rows] =
          secret_detection::scan_text_for_secrets(*detector, text, path, options.redact_secrets);
      text = std::move(scanned);
      for (auto& row : rows)
        input.findings.push_back(std::move(row));
    }
    input.files.push_back({path, std::move(text)});
  }
  return input;
}

}  // namespace zarovadav2::report
