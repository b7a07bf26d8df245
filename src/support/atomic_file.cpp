#include "support/atomic_file.hpp"

#include "support/file_descriptor.hpp"
#include "support/huge_pages.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "support/paths.hpp"
#include "support/synced_file_write.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::support {
namespace {

Error write_error(const std::filesystem::path& path, std::string cause) {
  return Error(std::move(cause))
      .context(fmt::format("Failed to write {}", path_to_text_lossy(path)));
}

Error write_errno(const std::filesystem::path& path, int errno_value) {
  return write_error(path, system_error_text(errno_value));
}

Error create_error(const std::filesystem::path& folder, std::string cause) {
  return Error(std::move(cause))
      .context(fmt::format("Failed to create {}", path_to_text_lossy(folder)));
}

constexpr const char* kSymbolicLinkRefusal = "Refusing to write through a symbolic link";

Error read_errno(const std::filesystem::path& path, int errno_value) {
  return Error(system_error_text(errno_value))
      .context(fmt::format("Failed to read {}", path_to_text_lossy(path)));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::uint64_t temp_name_salt() {
  static const std::uint64_t salt = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<std::uint64_t> counter{0};
  return salt + counter.fetch_add(1, std::memory_order_relaxed);
}

// A hidden sibling of the target, so the rename never crosses a file system. The target's name is
// shortened so that a name near the system's 255-byte limit still leaves room for the suffix.
std::string temp_name_for(std::string_view target_name) {
  constexpr std::size_t kKeptNameBytes = 200;
  std::string name = ".";
  name.append(target_name.substr(0, kKeptNameBytes));
  name += fmt::format(".{}.{:016x}.tmp", ::getpid(), temp_name_salt());
  return name;
}

// The writer's pid in a name `temp_name_for` made (".{name}.{pid}.{16 hex digits}.tmp").
std::optional<pid_t> temp_file_writer(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kSaltDigits = 16;
  if (!name.starts_with('.') || !name.ends_with(kSuffix))
    return std::nullopt;
  name.remove_suffix(kSuffix.size());
  if (name.size() < kSaltDigits + 1 || name[name.size() - kSaltDigits - 1] != '.')
    return std::nullopt;
  const std::string_view salt = name.substr(name.size() - kSaltDigits);
  if (salt.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return std::nullopt;
  name.remove_suffix(kSaltDigits + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
    return std::nullopt;
  const std::string_view digits = name.substr(dot + 1);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  pid_t pid = 0;
  for (char c : digits)
    pid = pid * 10 + (c - '0');
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// A writer in another pid namespace (a container sharing the folder) looks dead from here: only
// a temporary file that has also not been written for this long is taken as left by a killed run.
constexpr std::chrono::seconds kStaleTempAge = std::chrono::hours(1);

bool untouched_for_stale_age(const struct stat& info) {
  const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
  return std::chrono::system_clock::now() - modified >= kStaleTempAge;
}

// The folder a write goes through, as a descriptor that serves only as the base of the *at
// calls: it needs no read permission on the folder, as writing by path needs none.
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The folder that `path` names a file in, a link at any step followed, and that file's name in
// it. A path whose last step names no file ("", ".", "..") is a folder.
struct FileInFolder {
  FileDescriptor folder;
  std::string name;
};

Result<FileInFolder> open_folder_of(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..")
    return write_errno(path, EISDIR);
  const std::filesystem::path folder = path.parent_path();
  int fd;
  do {
    fd = ::open(folder.empty() ? "." : folder.c_str(), kFolderOpenFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return write_errno(path, errno);
  return FileInFolder{FileDescriptor(fd), std::move(name)};
}

// A descriptor of the same folder for a staged file that outlives the caller's.
Result<FileDescriptor> same_folder(const WriteFolder& folder, const std::filesystem::path& target) {
  int fd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return write_errno(target, errno);
  return FileDescriptor(fd);
}

Result<int> create_temp_file(int folder, const std::filesystem::path& target, std::string_view name,
                             std::string& temp_name) {
  constexpr int kAttempts = 16;
  int last_errno = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temp_name = temp_name_for(name);
    int fd = ::openat(folder, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
      return fd;
    last_errno = errno;
    if (last_errno != EEXIST)
      break;
  }
  temp_name.clear();
  return write_errno(target, last_errno);
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the write.
void sync_folder(int folder) {
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

// Gives the written file the old one's mode, syncs it and closes it.
Result<void> seal(FileDescriptor fd, const std::filesystem::path& target,
                  const struct stat* old_file) {
  if (old_file != nullptr && ::fchmod(fd.get(), old_file->st_mode & 07777) != 0)
    return write_errno(target, errno);
  if (::fsync(fd.get()) != 0)
    return write_errno(target, errno);
  if (::close(fd.release()) != 0)
    return write_errno(target, errno);
  return {};
}

// Writes `bytes` past the `written` already in the file, then seals it.
Result<void> fill(FileDescriptor fd, const std::filesystem::path& target, std::string_view bytes,
                  std::size_t written, const struct stat* old_file) {
  if (!write_new_file_for_sync(fd.get(), bytes, written))
    return write_errno(target, errno);
  return seal(std::move(fd), target, old_file);
}

}  // namespace

WriteFolder::WriteFolder(std::filesystem::path path, FileDescriptor fd)
    : path_(std::move(path)), fd_(std::move(fd)) {}

StagedFile::StagedFile(FileDescriptor folder, std::filesystem::path target, std::string temp_name)
    : folder_(std::move(folder)), target_(std::move(target)), temp_name_(std::move(temp_name)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      target_(std::move(other.target_)),
      temp_name_(std::exchange(other.temp_name_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    target_ = std::move(other.target_);
    temp_name_ = std::exchange(other.temp_name_, {});
  }
  return *this;
}

StagedFile::~StagedFile() {
  discard();
}

void StagedFile::discard() {
  if (!temp_name_.empty())
    ::unlinkat(folder_.get(), temp_name_.c_str(), 0);
  temp_name_.clear();
}

Result<void> StagedFile::commit() {
  if (temp_name_.empty())
    return write_errno(target_, EINVAL);
  const std::string name = target_.filename().native();
  if (::renameat(folder_.get(), temp_name_.c_str(), folder_.get(), name.c_str()) != 0) {
    const int failure = errno;
    discard();
    return write_errno(target_, failure);
  }
  temp_name_.clear();
  sync_folder(folder_.get());
  return {};
}

namespace {

// The target checked (no link, no folder) and its temporary sibling made, open for writing.
struct PreparedFile {
  StagedFile staged;
  FileDescriptor fd;
  std::optional<struct stat> old_file;
};

// `target` names the file `name` in `folder` in errors.
Result<PreparedFile> prepare(FileDescriptor folder, const std::filesystem::path& target,
                             std::string_view name) {
  const std::string name_text(name);
  struct stat old_file {};
  bool has_old_file = false;
  if (::fstatat(folder.get(), name_text.c_str(), &old_file, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(old_file.st_mode))
      return write_error(target, kSymbolicLinkRefusal);
    if (S_ISDIR(old_file.st_mode))
      return write_errno(target, EISDIR);
    has_old_file = true;
  } else if (errno != ENOENT) {
    return write_errno(target, errno);
  }
  std::string temp_name;
  Result<int> temp = create_temp_file(folder.get(), target, name, temp_name);
  if (!temp.ok())
    return std::move(temp).error();
  PreparedFile prepared{StagedFile(std::move(folder), target, std::move(temp_name)),
                        FileDescriptor(*temp), std::nullopt};
  if (has_old_file)
    prepared.old_file = old_file;
  return prepared;
}

Result<PreparedFile> prepare(const std::filesystem::path& path) {
  Result<FileInFolder> file = open_folder_of(path);
  if (!file.ok())
    return std::move(file).error();
  return prepare(std::move(file->folder), path, file->name);
}

Result<PreparedFile> prepare(const WriteFolder& folder, std::string_view name) {
  const std::filesystem::path target = folder.path() / name;
  Result<FileDescriptor> same = same_folder(folder, target);
  if (!same.ok())
    return std::move(same).error();
  return prepare(std::move(same).value(), target, name);
}

Result<StagedFile> stage(Result<PreparedFile> prepared, std::string_view bytes,
                         AtomicWriteStep& failed_step) {
  failed_step = AtomicWriteStep::Create;
  if (!prepared.ok())
    return std::move(prepared).error();
  const struct stat* old_file = prepared->old_file ? &*prepared->old_file : nullptr;
  Result<void> filled =
      fill(std::move(prepared->fd), prepared->staged.target(), bytes, 0, old_file);
  if (!filled.ok()) {
    failed_step = AtomicWriteStep::Write;
    return std::move(filled).error();
  }
  return std::move(prepared->staged);
}

Result<void> commit_staged(Result<StagedFile> staged, AtomicWriteStep& failed_step) {
  if (!staged.ok())
    return std::move(staged).error();
  Result<void> committed = staged->commit();
  if (!committed.ok())
    failed_step = AtomicWriteStep::Write;
  return committed;
}

}  // namespace

Result<StagedFile> stage_file_atomically(const std::filesystem::path& path,
                                         std::string_view bytes) {
  AtomicWriteStep failed_step = AtomicWriteStep::Create;
  return stage(prepare(path), bytes, failed_step);
}

Result<StagedFile> stage_file_atomically(const WriteFolder& folder, std::string_view name,
                                         std::string_view bytes) {
  AtomicWriteStep failed_step = AtomicWriteStep::Create;
  return stage(prepare(folder, name), bytes, failed_step);
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  AtomicWriteStep failed_step = AtomicWriteStep::Create;
  return write_file_atomically(path, bytes, failed_step);
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   AtomicWriteStep& failed_step) {
  return commit_staged(stage(prepare(path), bytes, failed_step), failed_step);
}

Result<void> write_file_atomically(const WriteFolder& folder, std::string_view name,
                                   std::string_view bytes) {
  AtomicWriteStep failed_step = AtomicWriteStep::Create;
  return write_file_atomically(folder, name, bytes, failed_step);
}

Result<void> write_file_atomically(const WriteFolder& folder, std::string_view name,
                                   std::string_view bytes, AtomicWriteStep& failed_step) {
  return commit_staged(stage(prepare(folder, name), bytes, failed_step), failed_step);
}

struct OpenStagedFile::Prepared : PreparedFile {};

OpenStagedFile::OpenStagedFile(std::unique_ptr<Prepared> prepared)
    : prepared_(std::move(prepared)) {}
OpenStagedFile::OpenStagedFile(OpenStagedFile&&) noexcept = default;
OpenStagedFile& OpenStagedFile::operator=(OpenStagedFile&&) noexcept = default;
OpenStagedFile::~OpenStagedFile() = default;

Result<OpenStagedFile> OpenStagedFile::open(const std::filesystem::path& path) {
  Result<PreparedFile> prepared = prepare(path);
  if (!prepared.ok())
    return std::move(prepared).error();
  return OpenStagedFile(std::make_unique<Prepared>(Prepared{std::move(prepared).value()}));
}

Result<OpenStagedFile> OpenStagedFile::open(const WriteFolder& folder, std::string_view name) {
  Result<PreparedFile> prepared = prepare(folder, name);
  if (!prepared.ok())
    return std::move(prepared).error();
  return OpenStagedFile(std::make_unique<Prepared>(Prepared{std::move(prepared).value()}));
}

int OpenStagedFile::fd() const {
  return prepared_ ? prepared_->fd.get() : -1;
}

Result<void> OpenStagedFile::finish(std::string_view bytes, std::size_t written) {
  if (!prepared_ || !prepared_->fd.is_open())
    return write_errno(prepared_ ? prepared_->staged.target() : std::filesystem::path(), EINVAL);
  const std::filesystem::path target = prepared_->staged.target();
  const struct stat* old_file = prepared_->old_file ? &*prepared_->old_file : nullptr;
  Result<void> filled = fill(std::move(prepared_->fd), target, bytes, written, old_file);
  if (!filled.ok())
    return filled;
  return prepared_->staged.commit();
}

Result<void> OpenStagedFile::finish_written() {
  if (!prepared_ || !prepared_->fd.is_open())
    return write_errno(prepared_ ? prepared_->staged.target() : std::filesystem::path(), EINVAL);
  const struct stat* old_file = prepared_->old_file ? &*prepared_->old_file : nullptr;
  Result<void> sealed = seal(std::move(prepared_->fd), prepared_->staged.target(), old_file);
  if (!sealed.ok())
    return sealed;
  return prepared_->staged.commit();
}

namespace {

// `write_output_file` for the file `name` in the folder open as `folder`, named `target` in
// errors; `replace` is the atomic write of that file.
template <typename Replace>
Result<void> write_output_in(int folder, const std::filesystem::path& target, std::string_view name,
                             std::string_view bytes, Replace replace) {
  const std::string name_text(name);
  struct stat info {};
  if (::fstatat(folder, name_text.c_str(), &info, 0) != 0 || S_ISREG(info.st_mode) ||
      S_ISDIR(info.st_mode))
    return replace();
  if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))
    return write_error(target, "Not a regular file, character device or FIFO");
  int raw_fd;
  do {
    raw_fd = ::openat(folder, name_text.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (raw_fd < 0 && errno == EINTR);
  if (raw_fd < 0)
    return write_errno(target, errno);
  FileDescriptor fd(raw_fd);
  if (!write_all(fd.get(), bytes))
    return write_errno(target, errno);
  if (::close(fd.release()) != 0)
    return write_errno(target, errno);
  return {};
}

// The sweep of `remove_stale_temp_files` in the folder open as `folder`.
void remove_stale_temp_files_in(int folder) {
  int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0)
    return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const struct dirent* entry = ::readdir(entries)) {
    const std::optional<pid_t> writer = temp_file_writer(entry->d_name);
    if (!writer || *writer == ::getpid())
      continue;
    struct stat info {};
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      continue;
    if (::kill(*writer, 0) == 0 || errno != ESRCH)
      continue;
    if (!untouched_for_stale_age(info))
      continue;
    ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(entries);
}

}  // namespace

Result<void> write_output_file(const std::filesystem::path& path, std::string_view bytes) {
  Result<FileInFolder> file = open_folder_of(path);
  if (!file.ok())
    return std::move(file).error();
  return write_output_in(file->folder.get(), path, file->name, bytes, [&] {
    AtomicWriteStep failed_step = AtomicWriteStep::Create;
    return commit_staged(
        stage(prepare(std::move(file->folder), path, file->name), bytes, failed_step), failed_step);
  });
}

Result<void> write_output_file(const WriteFolder& folder, std::string_view name,
                               std::string_view bytes) {
  return write_output_in(folder.fd(), folder.path() / name, name, bytes,
                         [&] { return write_file_atomically(folder, name, bytes); });
}

void remove_stale_temp_files(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), kFolderOpenFlags);
  if (fd < 0)
    return;
  remove_stale_temp_files_in(fd);
  ::close(fd);
}

void remove_stale_temp_files(const WriteFolder& folder) {
  remove_stale_temp_files_in(folder.fd());
}

void remove_stale_temp_files_beside(const std::filesystem::path& file) {
  remove_stale_temp_files(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
}

namespace {

// Closed, with errno set, when `folder` is missing or no folder, or (with `Refuse`) a symbolic
// link.
FileDescriptor open_folder(const std::filesystem::path& folder, FolderLink link) {
  const int flags = kFolderOpenFlags | (link == FolderLink::Refuse ? O_NOFOLLOW : 0);
  int fd;
  do {
    fd = ::open(folder.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

bool is_symbolic_link(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

Result<WriteFolder> create_folder_for_writing(const std::filesystem::path& folder,
                                              FolderLink link) {
  const bool refuse_link = link == FolderLink::Refuse;
  if (refuse_link && is_symbolic_link(folder))
    return create_error(folder, kSymbolicLinkRefusal);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return create_error(folder, system_error_text(error.value()));
  // A link swapped in since the check is refused here; once open, the folder is the one written.
  FileDescriptor fd = open_folder(folder, link);
  if (!fd.is_open()) {
    const int failure = errno;
    if (refuse_link && is_symbolic_link(folder))
      return create_error(folder, kSymbolicLinkRefusal);
    return create_error(folder, system_error_text(failure));
  }
  return WriteFolder(folder, std::move(fd));
}

std::optional<WriteFolder> open_folder_for_writing(const std::filesystem::path& folder,
                                                   FolderLink link) {
  FileDescriptor fd = open_folder(folder, link);
  if (!fd.is_open())
    return std::nullopt;
  return WriteFolder(folder, std::move(fd));
}

Result<void> read_file_bytes_into(const std::filesystem::path& path, std::string& content) {
  int raw_fd;
  do {
    raw_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw_fd < 0 && errno == EINTR);
  if (raw_fd < 0) {
    content.clear();
    return read_errno(path, errno);
  }
  return read_open_file_into(FileDescriptor(raw_fd), path, content);
}

Result<void> read_open_file_into(const FileDescriptor& fd, const std::filesystem::path& path,
                                 std::string& content) {
  // One byte past the reported size lets the read that sees the end fit without growing.
  constexpr std::size_t kFirstChunk = 64 * 1024;
  std::size_t capacity = kFirstChunk;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode))
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  // A file larger than memory can hold is reported like any other read failure, not a crash.
  try {
    // The old contents are read over, not cleared first: only room the buffer never held is
    // zero-filled.
    if (content.capacity() < capacity) {
      // The old contents are not kept: new room is taken, not copied into, and at least doubled
      // so that a run of ever larger files grows it only a few times.
      std::string room;
      support::reserve_huge(room, std::max(capacity, 2 * content.capacity()));
      content.swap(room);
    }
    if (content.size() < capacity)
      content.resize(capacity);
    std::size_t used = 0;
    while (true) {
      if (used == content.size())
        content.resize(content.size() * 2);
      ssize_t got = ::read(fd.get(), content.data() + used, content.size() - used);
      if (got < 0) {
        if (errno == EINTR)
          continue;
        content.clear();
        return read_errno(path, errno);
      }
      if (got == 0)
        break;
      used += static_cast<std::size_t>(got);
    }
    content.resize(used);
    return {};
  } catch (const std::bad_alloc&) {
    content.clear();
    return read_errno(path, ENOMEM);
  }
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  std::string content;
  auto read = read_file_bytes_into(path, content);
  if (!read.ok())
    return std::move(read).error();
  return content;
}

namespace {

Error utf8_error(const std::filesystem::path& path) {
  return Error("stream did not contain valid UTF-8")
      .context(fmt::format("Failed to read {}", path_to_text_lossy(path)));
}

Error read_refusal(const std::filesystem::path& path, std::string cause) {
  return Error(std::move(cause))
      .context(fmt::format("Failed to read {}", path_to_text_lossy(path)));
}

constexpr const char* kTooLargeRecord = "File is larger than 64 MiB";
constexpr const char* kFifoWithoutWriter = "No process writes to the FIFO";

}  // namespace

Result<std::string> read_file_utf8(const std::filesystem::path& path) {
  Result<std::string> bytes = read_file_bytes(path);
  if (bytes.ok() && !is_valid_utf8(*bytes))
    return utf8_error(path);
  return bytes;
}

namespace {

// Reads `fd` to its end into `content`, whose first `used` bytes are already read, taking at
// most one byte past the cap: that byte tells an input larger than the cap (or a file that grew
// beyond it since its size was read).
Result<std::string> read_to_end_within_cap(const FileDescriptor& fd,
                                           const std::filesystem::path& path, std::string content,
                                           std::size_t used) {
  try {
    while (used <= kStoredRecordCap) {
      if (used == content.size())
        content.resize(
            std::min(std::max<std::size_t>(content.size() * 2, 4096), kStoredRecordCap + 1));
      ssize_t got = ::read(fd.get(), content.data() + used, content.size() - used);
      if (got < 0) {
        if (errno == EINTR)
          continue;
        return read_errno(path, errno);
      }
      if (got == 0)
        break;
      used += static_cast<std::size_t>(got);
    }
  } catch (const std::bad_alloc&) {
    return read_errno(path, ENOMEM);
  }
  if (used > kStoredRecordCap)
    return read_refusal(path, kTooLargeRecord);
  content.resize(used);
  return content;
}

// A FIFO opened without blocking. With no process holding it open for writing a read finds its
// end at once; with one, a read finds bytes or would block. So the first reads wait, a little,
// for a writer; after that the reads block and the writer decides when the input ends.
Result<std::string> read_fifo_within_cap(const FileDescriptor& fd,
                                         const std::filesystem::path& path) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kNamedFifoWriterWaitMs);
  std::string content;
  std::size_t used = 0;
  try {
    content.resize(64 * 1024);
  } catch (const std::bad_alloc&) {
    return read_errno(path, ENOMEM);
  }
  while (true) {
    ssize_t got = ::read(fd.get(), content.data(), content.size());
    if (got > 0) {
      used = static_cast<std::size_t>(got);
      break;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    if (got < 0)
      return read_errno(path, errno);
    if (std::chrono::steady_clock::now() >= deadline)
      return read_refusal(path, kFifoWithoutWriter);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return read_errno(path, errno);
  return read_to_end_within_cap(fd, path, std::move(content), used);
}

enum class Fifo : std::uint8_t { Refused, Read };

// Opened without blocking, so neither a FIFO nor a device in the file's place can hang the open.
Result<std::string> read_within_cap(const std::filesystem::path& path, Fifo fifo) {
  int raw_fd;
  do {
    raw_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (raw_fd < 0 && errno == EINTR);
  if (raw_fd < 0)
    return read_errno(path, errno);
  FileDescriptor fd(raw_fd);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return read_errno(path, errno);
  if (S_ISDIR(info.st_mode))
    return read_errno(path, EISDIR);
  if (S_ISFIFO(info.st_mode) && fifo == Fifo::Read)
    return read_fifo_within_cap(fd, path);
  if (!S_ISREG(info.st_mode))
    return read_refusal(path, "Not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > kStoredRecordCap)
    return read_refusal(path, kTooLargeRecord);
  std::string content;
  try {
    content.resize(static_cast<std::size_t>(info.st_size) + 1);
  } catch (const std::bad_alloc&) {
    return read_errno(path, ENOMEM);
  }
  return read_to_end_within_cap(fd, path, std::move(content), 0);
}

Result<std::string> checked_utf8(const std::filesystem::path& path, Result<std::string> bytes) {
  if (bytes.ok() && !is_valid_utf8(*bytes))
    return utf8_error(path);
  return bytes;
}

}  // namespace

Result<std::string> read_stored_record(const std::filesystem::path& path) {
  return read_within_cap(path, Fifo::Refused);
}

Result<std::string> read_stored_record_utf8(const std::filesystem::path& path) {
  return checked_utf8(path, read_stored_record(path));
}

Result<std::string> read_named_input(const std::filesystem::path& path) {
  return read_within_cap(path, Fifo::Read);
}

Result<std::string> read_named_input_utf8(const std::filesystem::path& path) {
  return checked_utf8(path, read_named_input(path));
}

}  // namespace zarovadav2::support
