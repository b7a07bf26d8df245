/*
 * Walks a folder tree on several threads and returns its files in a fixed order that does not
 * depend on thread timing. Workers first take folders from a shared queue, list them, apply ignore
 * rules and filters, and queue the sub folders, which builds a tree of `FolderJob`s. Once that
 * tree is complete, a single pass gives each run of files its place in the result. The threads
 * then build the records straight into those places. The steps must run in this order, because the
 * places depend on the file counts of all earlier folders.
 */
#include "walker/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "condensa/walk.hpp"
#include "text/path_text.hpp"
#include "walker/canonical_path.hpp"
#include "walker/git_excludes.hpp"
#include "walker/ignore_rules.hpp"
#include "walker/read_file.hpp"

namespace condensa::walker {
namespace {

// The name is an offset and length into the job's `kept_names`, since pointers would dangle when
// that string grows.
struct KeptFile {
  uint64_t size;
  uint32_t name_offset;
  uint32_t name_length;
  EntryType type;
};

// One folder to list, and, once listed, what it produced: its result files in listing order
// (kept small: the records are made only once the whole tree is known, straight into their
// place in the result) and its sub folders with the number of files listed before each.
struct FolderJob {
  std::string path;
  // For the root this equals the length of `path`, which is how `process` and `build_results`
  // recognise it.
  size_t relative_start = 0;  // where the root-relative part of `path` begins
  std::shared_ptr<const IgnoreRules> parent_rules;
  std::string kept_names;
  std::vector<KeptFile> kept;
  // The numbers never decrease, as both lists are filled in listing order; `place_runs` and
  // `build_results` depend on it.
  std::vector<std::pair<size_t, std::unique_ptr<FolderJob>>> subfolders;
  // Where each run of files between two sub folders lands in the result.
  std::vector<size_t> run_starts;

  std::string_view relative_path() const {
    return std::string_view(path).substr(std::min(relative_start, path.size()));
  }
};

struct ListedEntry {
  uint32_t name_offset;
  uint32_t name_length;
  unsigned char d_type;
};

// Each worker reuses one listing for all its folders, so the buffers keep their capacity. Pointers
// from `name` hold only until the next folder is listed.
struct Listing {
  std::string names;  // NUL-terminated names, back to back
  std::vector<ListedEntry> entries;

  const char* name(const ListedEntry& entry) const { return names.data() + entry.name_offset; }
};

bool list_folder(int fd, Listing& listing) {
  listing.names.clear();
  listing.entries.clear();
  // The records are read in place through a cast, so the buffer needs their alignment.
  alignas(8) char buffer[32768];
  while (true) {
    ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    // An error partway through keeps the entries read so far; it counts as a failure only when
    // there are none.
    if (got < 0)
      return !listing.entries.empty();
    if (got == 0)
      return true;
    for (ssize_t at = 0; at < got;) {
      const auto* record = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += record->d_reclen;
      const char* name = record->d_name;
      // "." and ".." would lead the walk back into the same folder or out of it.
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        continue;
      size_t length = std::char_traits<char>::length(name);
      listing.entries.push_back(ListedEntry{static_cast<uint32_t>(listing.names.size()),
                                            static_cast<uint32_t>(length), record->d_type});
      // Copies the terminating NUL as well, so that a name can go straight to system calls.
      listing.names.append(name, length + 1);
    }
  }
}

// The type reported by the listing saves a system call per entry. Only file systems that answer
// DT_UNKNOWN need the stat, which does not follow links, so a link to a folder is never taken for
// a folder.
EntryType type_of(int fd, const char* name, unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return EntryType::Folder;
    case DT_LNK:
      return EntryType::SymbolicLink;
    case DT_REG:
      return EntryType::File;
    case DT_UNKNOWN:
      break;
    default:
      return EntryType::Other;
  }
  struct stat info {};
  if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return EntryType::Other;
  if (S_ISDIR(info.st_mode))
    return EntryType::Folder;
  if (S_ISLNK(info.st_mode))
    return EntryType::SymbolicLink;
  if (S_ISREG(info.st_mode))
    return EntryType::File;
  return EntryType::Other;
}

// Null stands for an unreadable file as well as one without patterns, so callers have a single
// case for "no rules".
std::shared_ptr<const Gitignore> read_rules(int dir_fd, const char* name,
                                            FinalLink final_link = FinalLink::Follow) {
  std::string text;
  if (!read_whole_file(dir_fd, name, text, final_link))
    return nullptr;
  auto rules = std::make_shared<Gitignore>(Gitignore::from_text(text));
  if (rules->empty())
    return nullptr;
  return rules;
}

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

// An absolute name replaces the folder. The file-system root is passed as an empty folder, so that
// "" and "x" give "/x" and not "//x".
std::string join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/')
    return name;
  return folder + "/" + name;
}

// The folders of the repository whose ".git" entry is in the folder open as `dir_fd`: a ".git"
// folder, or a ".git" file (a linked work tree or a submodule) with its "gitdir: " line, whose
// folder may name the shared one in its "commondir". Empty git folders for anything else.
GitRepositoryFolders repository_folders(int dir_fd, const std::string& folder_path) {
  GitRepositoryFolders folders;
  folders.work_tree = folder_path.empty() ? "/" : folder_path;
  struct stat info {};
  if (::fstatat(dir_fd, ".git", &info, 0) != 0)
    return folders;
  if (S_ISDIR(info.st_mode)) {
    folders.git_dir = folder_path + "/.git";
    folders.common_dir = folders.git_dir;
    return folders;
  }
  std::string text;
  if (!S_ISREG(info.st_mode) || !read_whole_file(dir_fd, ".git", text))
    return folders;
  std::string line = first_line(text);
  if (!line.starts_with("gitdir: "))
    return folders;
  // 8 is the length of "gitdir: ". In the folder "/w", the line "gitdir: ../m/.git/worktrees/w"
  // gives "/w/../m/.git/worktrees/w"; a "commondir" of "../.." is then joined to that, which leads
  // to "/w/../m/.git".
  folders.git_dir = join(folder_path, line.substr(8));
  folders.common_dir = folders.git_dir;
  std::string commondir;
  if (read_whole_file(AT_FDCWD, (folders.git_dir + "/commondir").c_str(), commondir)) {
    std::string common = first_line(commondir);
    if (!common.empty())
      folders.common_dir = join(folders.git_dir, common);
  }
  return folders;
}

// The parsed global excludes file of each repository, by its path: most walks meet one
// repository, and a folder of many checkouts shares one file among them.
class GlobalExcludes {
 public:
  std::shared_ptr<const Gitignore> rules_for(const GitRepositoryFolders& repository) {
    std::string path = git_excludes_file(repository);
    if (path.empty())
      return nullptr;
    // The lock is held while the file is read, so threads that meet the same path at once parse it
    // once. A null result is stored too, and a missing file is not tried again.
    std::lock_guard lock(mutex_);
    auto [it, inserted] = by_path_.try_emplace(path);
    if (inserted)
      it->second = read_rules(AT_FDCWD, path.c_str());
    return it->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Gitignore>> by_path_;
};

// Reads the ignore files of the folder open as `fd`. The `has_` flags say which names its
// listing holds, so absent files cost no system call. As git does, a ".gitignore" that is a
// symbolic link is not read.
FolderIgnoreFiles read_folder_files(int fd, const std::string& folder_path,
                                    const WalkSettings& settings, bool has_dot_ignore,
                                    bool has_git_ignore, bool has_git, GlobalExcludes& global) {
  FolderIgnoreFiles files;
  if (settings.read_dot_ignore && has_dot_ignore)
    files.dot_ignore = read_rules(fd, ".ignore");
  if (!settings.read_git_ignores)
    return files;
  if (has_git_ignore)
    files.git_ignore = read_rules(fd, ".gitignore", FinalLink::Refuse);
  struct stat info {};
  // The flag alone is not enough: `rules_above` sets it without listing the folder, and a listed
  // ".git" may be a dangling link.
  if (has_git && ::fstatat(fd, ".git", &info, 0) == 0) {
    files.is_repository_top = true;
    GitRepositoryFolders repository = repository_folders(fd, folder_path);
    if (!repository.common_dir.empty())
      files.git_exclude = read_rules(AT_FDCWD, (repository.common_dir + "/info/exclude").c_str());
    files.git_global = global.rules_for(repository);
  }
  return files;
}

// Follows links, so a root that is a link to a folder is walked, unlike links found below it.
bool is_descendable_root(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Used for a single `run`. It keeps references to the settings and callbacks, which must outlive
// it, and the callbacks are called from several threads at once.
class Walker {
 public:
  Walker(const WalkSettings& settings, const EntryVisitor& visit, const ResultBuilder& build)
      : settings_(settings), visit_(visit), build_(build) {}

  std::vector<ScannedFile> run(const std::string& root);

 private:
  std::shared_ptr<const IgnoreRules> rules_above(const std::string& root);
  void process(FolderJob& job, Listing& listing);
  void worker();
  std::vector<FolderJob*> place_runs(FolderJob& root);
  void build_results(const FolderJob& job, std::vector<ScannedFile>& out) const;
  void on_threads(unsigned threads, const std::function<void()>& work);

  const WalkSettings& settings_;
  const EntryVisitor& visit_;
  const ResultBuilder& build_;
  GlobalExcludes global_;

  // Guards `queue_`, `unfinished_` and `failure_` while threads are running.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<FolderJob*> queue_;
  // Folders queued or being processed. An empty queue alone does not mean the end, since a folder
  // in progress may still add more.
  size_t unfinished_ = 0;
  std::exception_ptr failure_;  // the first exception a thread met, rethrown on the caller
  std::atomic<bool> failed_{false};
  std::atomic<size_t> file_count_{0};
};

// The rules of the folders above the root, from the file-system root down.
std::shared_ptr<const IgnoreRules> Walker::rules_above(const std::string& root) {
  if (!settings_.read_dot_ignore && !settings_.read_git_ignores)
    return nullptr;
  std::string canonical = canonical_path(root);
  if (canonical.empty())
    return nullptr;
  std::shared_ptr<const IgnoreRules> rules;
  // For "/home/u/proj" this visits "/" with `above_root` "home/u/proj", "/home" with "u/proj" and
  // "/home/u" with "proj". The root itself is left to `process`, so its files are not applied
  // twice.
  for (size_t slash = canonical.find('/');
       slash != std::string::npos && slash + 1 < canonical.size();
       slash = canonical.find('/', slash + 1)) {
    std::string folder = slash == 0 ? "/" : canonical.substr(0, slash);
    FolderPosition position{0, canonical.substr(slash + 1)};
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      continue;
    rules = extend_rules(
        rules,
        read_folder_files(fd, folder == "/" ? "" : folder, settings_, true, true, true, global_),
        position);
    ::close(fd);
  }
  return rules;
}

void Walker::process(FolderJob& job, Listing& listing) {
  bool is_root = job.relative_start >= job.path.size();
  // Below the root, a folder that was replaced by a link after its parent was listed is not
  // followed.
  int fd =
      ::open(job.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW));
  if (fd < 0)
    return;
  list_folder(fd, listing);
  bool has_dot_ignore = false, has_git_ignore = false, has_git = false;
  size_t non_folders = 0;
  for (const ListedEntry& entry : listing.entries) {
    std::string_view name(listing.name(entry), entry.name_length);
    has_dot_ignore = has_dot_ignore || name == ".ignore";
    has_git_ignore = has_git_ignore || name == ".gitignore";
    has_git = has_git || name == ".git";
    non_folders += entry.d_type != DT_DIR;
  }
  std::string_view folder_relative = job.relative_path();
  // For the folder "src" the strip is 4, the name and its '/', so its patterns see "src/a.c" as
  // "a.c". The root strips nothing.
  FolderPosition position{folder_relative.empty() ? 0 : folder_relative.size() + 1, {}};
  auto rules = extend_rules(
      job.parent_rules,
      read_folder_files(fd, job.path, settings_, has_dot_ignore, has_git_ignore, has_git, global_),
      position);

  std::string path = job.path;
  if (path.empty() || path.back() != '/')
    path += '/';
  const size_t name_start = path.size();
  // The root's children start after the separator: the root "/r" has length 2, but the relative
  // part of "/r/a" begins at 3. Deeper folders inherit that value unchanged.
  const size_t relative_start = is_root ? name_start : job.relative_start;
  job.kept.reserve(non_folders);
  std::vector<FolderJob*> found;
  for (const ListedEntry& listed : listing.entries) {
    const char* name = listing.name(listed);
    // One buffer serves all entries: it is cut back to the folder part and the next name appended.
    // The views in `entry` point into it, so they are valid only during this iteration.
    path.resize(name_start);
    path.append(name, listed.name_length);
    WalkEntry entry;
    entry.type = type_of(fd, name, listed.d_type);
    entry.path = path;
    entry.relative_path = std::string_view(path).substr(relative_start);
    entry.name = std::string_view(name, listed.name_length);
    bool is_dir = entry.type == EntryType::Folder;
    IgnoreMatch match = rules ? rules->match(entry.relative_path, is_dir) : IgnoreMatch::None;
    if (match == IgnoreMatch::Ignore)
      continue;
    // A Whitelist match keeps a hidden entry, so "!.github" in an ignore file brings that folder
    // back.
    if (match == IgnoreMatch::None && settings_.skip_hidden && name[0] == '.')
      continue;
    if (settings_.filter && !settings_.filter(entry))
      continue;
    // Links land here even when they point to folders, so the walk never descends through one and
    // can't loop. The visitor gets the open folder and the bare name, which spares it resolving
    // the full path.
    if (!is_dir) {
      if (std::optional<uint64_t> size = visit_(entry, fd, name)) {
        job.kept.push_back(KeptFile{*size, static_cast<uint32_t>(job.kept_names.size()),
                                    listed.name_length, entry.type});
        job.kept_names.append(name, listed.name_length);
      }
      continue;
    }
    // The parent job owns the child, so the tree stays alive after the walk. The queue holds plain
    // pointers, which stay valid when `subfolders` grows because each job is allocated separately.
    auto child = std::make_unique<FolderJob>();
    child->path = path;
    child->relative_start = relative_start;
    child->parent_rules = rules;
    found.push_back(child.get());
    job.subfolders.emplace_back(job.kept.size(), std::move(child));
  }
  ::close(fd);
  file_count_ += job.kept.size();
  if (found.empty())
    return;
  // The sub folders are counted before `worker` counts this folder as done, so `unfinished_` can't
  // reach zero while work remains.
  std::lock_guard lock(mutex_);
  // Reversed so that a lone worker pops them in listing order, which keeps its reads local.
  queue_.insert(queue_.end(), found.rbegin(), found.rend());
  unfinished_ += found.size();
  if (found.size() == 1)
    wake_.notify_one();
  else
    wake_.notify_all();
}

void Walker::worker() {
  Listing listing;
  while (true) {
    FolderJob* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || unfinished_ == 0; });
      // Woken with an empty queue means that `unfinished_` is zero, so no folder can follow.
      if (queue_.empty())
        return;
      job = queue_.back();
      queue_.pop_back();
    }
    // A failure (out of memory, say) must still count the folder as done, or the other threads
    // would wait for it forever.
    std::exception_ptr failure;
    try {
      // After a failure the remaining folders are still taken and counted but not read, which lets
      // all threads reach the end quickly.
      if (!failed_.load(std::memory_order_relaxed))
        process(*job, listing);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (failure && !failure_) {
      failure_ = failure;
      failed_ = true;
    }
    // Threads waiting on an empty queue have to be woken here, as no further folder will do it.
    if (--unfinished_ == 0)
      wake_.notify_all();
  }
}

// Asks for the pages of a fresh buffer in one call. Faulting them in one by one as the buffer
// is first written cost four times as long on the virtual machines we measured on.
void prefault(const void* data, size_t bytes) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounds inwards to whole pages, leaving out partly covered ones that may hold other data. With
  // 4096-byte pages, 10000 bytes at address 5000 give the range 8192 to 12288.
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
  // The result is ignored: if the call fails, the pages are faulted in on first write as usual.
  if (end > begin)
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Walks the finished tree in result order and notes where each run of files goes. Returns
// every folder.
std::vector<FolderJob*> Walker::place_runs(FolderJob& root) {
  std::vector<FolderJob*> folders;
  struct Frame {
    FolderJob* job;
    size_t next_subfolder;
  };
  size_t position = 0;
  // An explicit stack keeps very deep trees from exhausting the thread's call stack.
  std::vector<Frame> stack{{&root, 0}};
  folders.push_back(&root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    FolderJob& job = *frame.job;
    // A folder with n sub folders has n + 1 runs, some possibly empty. Take 5 files and one sub
    // folder, listed after 2 of them and holding 3 files: the folder's runs start at 0 and 5, and
    // the sub folder's at 2.
    size_t from = frame.next_subfolder == 0 ? 0 : job.subfolders[frame.next_subfolder - 1].first;
    size_t until = frame.next_subfolder < job.subfolders.size()
                       ? job.subfolders[frame.next_subfolder].first
                       : job.kept.size();
    job.run_starts.push_back(position);
    position += until - from;
    if (frame.next_subfolder < job.subfolders.size()) {
      FolderJob* child = job.subfolders[frame.next_subfolder++].second.get();
      folders.push_back(child);
      // May reallocate the stack and invalidate `frame`, which is why its counter is advanced
      // beforehand.
      stack.push_back(Frame{child, 0});
      continue;
    }
    stack.pop_back();
  }
  return folders;
}

void Walker::build_results(const FolderJob& job, std::vector<ScannedFile>& out) const {
  if (job.kept.empty())
    return;
  bool is_root = job.relative_start >= job.path.size();
  std::string path = job.path;
  if (path.empty() || path.back() != '/')
    path += '/';
  const size_t name_start = path.size();
  const size_t relative_start = is_root ? name_start : job.relative_start;
  size_t run = 0;
  size_t run_begin = 0;
  for (size_t i = 0; i < job.kept.size(); ++i) {
    // A loop, because several sub folders may sit at the same point with empty runs between them.
    while (run < job.subfolders.size() && i >= job.subfolders[run].first) {
      run_begin = job.subfolders[run].first;
      ++run;
    }
    const KeptFile& kept = job.kept[i];
    path.resize(name_start);
    path.append(job.kept_names, kept.name_offset, kept.name_length);
    WalkEntry entry;
    entry.path = path;
    entry.relative_path = std::string_view(path).substr(relative_start);
    entry.name = std::string_view(path).substr(name_start);
    entry.type = kept.type;
    // With runs starting at 0 and 5 and the sub folder after 2 files, file 3 is the second of run
    // 1 and goes to 5 + (3 - 2) = 6. No two files share a slot, so threads write to `out` without
    // a lock.
    out[job.run_starts[run] + (i - run_begin)] = build_(entry, kept.size);
  }
}

void Walker::on_threads(unsigned threads, const std::function<void()>& work) {
  // An exception that leaves a thread's function would end the process, so it is stored and
  // rethrown on the caller after all helpers have been joined.
  auto guarded = [&] {
    try {
      work();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) {
        failure_ = std::current_exception();
        failed_ = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  // Starts at 1 because the calling thread does a share of the work itself.
  for (unsigned i = 1; i < threads; ++i)
    helpers.emplace_back(guarded);
  guarded();
  for (std::thread& helper : helpers)
    helper.join();
  if (failure_)
    std::rethrow_exception(failure_);
}

std::vector<ScannedFile> Walker::run(const std::string& root) {
  FolderJob top;
  top.path = root;
  top.relative_start = root.size();
  top.parent_rules = rules_above(root);
  unsigned threads = settings_.threads == 0 ? default_walk_threads() : settings_.threads;
  // The root counts as unfinished before any worker starts; with zero they would all return at
  // once.
  unfinished_ = 1;
  queue_.push_back(&top);
  on_threads(threads, [this] { worker(); });

  std::vector<FolderJob*> folders = place_runs(top);
  std::vector<ScannedFile> out;
  // Reserving first gives `prefault` a buffer to work on, and the later `resize` fits that
  // capacity, so the prepared pages are the ones used.
  out.reserve(file_count_);
  prefault(out.data(), file_count_ * sizeof(ScannedFile));
  out.resize(file_count_);
  std::atomic<size_t> next{0};
  on_threads(threads, [&] {
    // Each increment hands a folder to exactly one thread, so large and small folders balance out.
    for (size_t i = next++; i < folders.size(); i = next++)
      build_results(*folders[i], out);
  });
  return out;
}

}  // namespace

unsigned default_walk_threads() {
  unsigned cores = std::thread::hardware_concurrency();
  // `hardware_concurrency` may return 0 when the number is unknown, which becomes one thread.
  return std::clamp(cores, 1u, 8u);
}

std::vector<ScannedFile> walk_tree(const std::filesystem::path& root, const WalkSettings& settings,
                                   const EntryVisitor& visit, const ResultBuilder& build) {
  const std::string& root_text = root.native();
  std::vector<ScannedFile> out;
  if (root_text.empty())
    return out;
  // A root that is not a folder is offered to the visitor as a single entry with an empty relative
  // path. Ignore rules and the filter are not applied to it.
  if (!is_descendable_root(root_text)) {
    struct stat info {};
    // Does not follow links, so the visitor learns that the root is one.
    if (::lstat(root_text.c_str(), &info) != 0)
      return out;
    WalkEntry entry;
    entry.path = root_text;
    entry.relative_path = {};
    entry.name = path_file_name(root_text).value_or(std::string_view());
    entry.type = S_ISLNK(info.st_mode)   ? EntryType::SymbolicLink
                 : S_ISREG(info.st_mode) ? EntryType::File
                                         : EntryType::Other;
    if (std::optional<uint64_t> size = visit(entry, AT_FDCWD, root_text.c_str()))
      out.push_back(build(entry, *size));
    return out;
  }
  Walker walker(settings, visit, build);
  return walker.run(root_text);
}

}  // namespace condensa::walker
