#pragma once

// Reading and writing files: the atomic replacement of a file (also staged in two steps), the
// output file of a run, folders made for writing, and whole-file and stored-record reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"
#include "support/file_descriptor.hpp"

namespace zarovadav2::support {

// A folder opened once for the files written in it (`create_folder_for_writing` opens one): the
// check of a target, its temporary file, the rename over it and the sweep of stale temporary
// files all go through this one descriptor, so a symbolic link swapped in at the folder's path
// afterwards cannot send a write elsewhere. The writes that take a path open the folder they
// write in the same way, once per write, following links on the way. Movable, not copied; any
// thread.
class WriteFolder {
 public:
  // `fd` is the open folder (O_PATH | O_DIRECTORY at least); `path` names it in errors.
  WriteFolder(std::filesystem::path path, FileDescriptor fd);

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }

 private:
  std::filesystem::path path_;
  FileDescriptor fd_;
};

// Replaces the file at `path` with `bytes` so that readers see either the old or the new content
// in full: the bytes go to a uniquely named temporary file in the same folder, are synced, and the
// temporary file is renamed over the target. The new file keeps the old file's mode; a new file is
// created with 0644 (less the umask). A symbolic link at `path` is refused, a failure leaves the
// old file untouched and no temporary file behind.
// Error: "Failed to write {path}" with the system's error text as cause.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The step of `write_file_atomically` that failed: creating the new file (the target checked,
// the temporary file made) or writing it (filled, synced and renamed over the target).
enum class AtomicWriteStep : std::uint8_t { Create, Write };
// The same, naming in `failed_step` the step that failed, for callers that report the two apart.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   AtomicWriteStep& failed_step);
// The same for the file `name` in `folder`, every step inside it; errors name `folder / name`.
Result<void> write_file_atomically(const WriteFolder& folder, std::string_view name,
                                   std::string_view bytes);
Result<void> write_file_atomically(const WriteFolder& folder, std::string_view name,
                                   std::string_view bytes, AtomicWriteStep& failed_step);

// The same write in two steps: the temporary file is written and synced first, while the target
// stays as it was; `commit` renames it into place. A file dropped without a commit, or whose
// commit fails, removes its temporary file. Lets a caller finish other work on the bytes before
// the new file appears. Errors as `write_file_atomically`.
class StagedFile {
 public:
  // The temporary file `temp_name` in the open `folder`, to be renamed over `target`'s name there.
  StagedFile(FileDescriptor folder, std::filesystem::path target, std::string temp_name);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  const std::filesystem::path& target() const { return target_; }
  // Once only; a second call fails.
  Result<void> commit();

 private:
  void discard();

  FileDescriptor folder_;
  std::filesystem::path target_;
  std::string temp_name_;  // empty once committed or discarded
};
Result<StagedFile> stage_file_atomically(const std::filesystem::path& path, std::string_view bytes);
Result<StagedFile> stage_file_atomically(const WriteFolder& folder, std::string_view name,
                                         std::string_view bytes);

// The same replacement opened before its bytes are all known, so that a writer can put the first
// of them in the new file while the rest are made: the checks and the temporary file of
// `write_file_atomically`, then `finish` writes what is not yet there, syncs and renames. Dropped
// unfinished, it removes its temporary file. Errors as `write_file_atomically`.
class OpenStagedFile {
 public:
  static Result<OpenStagedFile> open(const std::filesystem::path& path);
  static Result<OpenStagedFile> open(const WriteFolder& folder, std::string_view name);
  OpenStagedFile(OpenStagedFile&&) noexcept;
  OpenStagedFile& operator=(OpenStagedFile&&) noexcept;
  ~OpenStagedFile();

  // The temporary file, open for writing, until `finish`.
  int fd() const;
  // `bytes` is the whole new content, of which the first `written` (a multiple of 4 KiB) are
  // already in the file. Once only.
  Result<void> finish(std::string_view bytes, std::size_t written);
  // The same for a file already written whole through `fd`. Once only, in place of `finish`.
  Result<void> finish_written();

 private:
  struct Prepared;
  explicit OpenStagedFile(std::unique_ptr<Prepared> prepared);
  std::unique_ptr<Prepared> prepared_;
};

// Writes a run's output to `path`: an existing character device or FIFO (a terminal, /dev/null, a
// pipe a reader waits on) is written as a stream and left in place; any other node that is not a
// regular file (a socket, a block device) is refused; everything else goes through
// `write_file_atomically`. Error: "Failed to write {path}" with the system's error text or
// "Not a regular file, character device or FIFO" as cause.
Result<void> write_output_file(const std::filesystem::path& path, std::string_view bytes);
Result<void> write_output_file(const WriteFolder& folder, std::string_view name,
                               std::string_view bytes);

// Removes from `folder` the temporary files `write_file_atomically` left there in runs that were
// killed before the rename: regular files named like its temporary files whose writer's pid no
// longer runs and that have not been modified for an hour (a writer in another pid namespace
// looks dead from here while it writes). Files of a live writer and every other file stay.
// Failures are ignored.
void remove_stale_temp_files(const std::filesystem::path& folder);
void remove_stale_temp_files(const WriteFolder& folder);
// The same for the folder `file` is written in (the working folder for a bare name), so a save
// that was killed there before leaves nothing behind once the next one runs.
void remove_stale_temp_files_beside(const std::filesystem::path& file);

// Whether a symbolic link at the written folder itself is refused or followed. A folder that
// comes with a project (`.prcl`) refuses one; the user's own folders (the settings folder, the
// metrics folder) follow one, since a settings folder linked from a dotfiles checkout is the
// user's choice. Either way the folder is opened once and every write stays inside it.
enum class FolderLink : std::uint8_t { Refuse, Follow };

// Creates `folder` and its missing ancestors and opens it for the writes in it
// (O_DIRECTORY, with O_NOFOLLOW for `FolderLink::Refuse`). With `Refuse`, a symbolic link at
// `folder` itself is refused, also one swapped in while the folder is made, so a `.prcl` link
// cannot send writes elsewhere.
// Error: "Failed to create {folder}" with "Refusing to write through a symbolic link" or the
// system's error text as cause.
Result<WriteFolder> create_folder_for_writing(const std::filesystem::path& folder,
                                              FolderLink link = FolderLink::Refuse);
// The same for a folder that is already there, making nothing: none when `folder` is missing or
// is no folder, or (with `Refuse`) is a symbolic link.
std::optional<WriteFolder> open_folder_for_writing(const std::filesystem::path& folder,
                                                   FolderLink link = FolderLink::Refuse);

// Reads the whole file. Error: "Failed to read {path}" with the system's error text as cause
// (a folder gives "Is a directory").
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// The same into `content`, whose memory is reused: a caller reading many files one after another
// keeps one buffer instead of touching fresh memory for each. `content` is empty on failure.
Result<void> read_file_bytes_into(const std::filesystem::path& path, std::string& content);
// The same from a file already opened (by `FolderFileOpener`, say); `path` only names it in the
// error.
Result<void> read_open_file_into(const FileDescriptor& fd, const std::filesystem::path& path,
                                 std::string& content);

// Reads the whole file and checks that it is UTF-8. Error: "Failed to read {path}" with the
// system's error text, or "stream did not contain valid UTF-8", as cause.
Result<std::string> read_file_utf8(const std::filesystem::path& path);

// The largest record the program reads back from its own files (64 MiB).
inline constexpr std::size_t kStoredRecordCap = std::size_t{64} << 20;

// Reads a record the program stores itself (project state, settings, pattern files, the metrics
// queue): only a regular file, opened without blocking, so a FIFO or a device in its place neither
// hangs nor floods the run, and at most `kStoredRecordCap` bytes. Error: "Failed to read {path}"
// with the system's error text, "Not a regular file" or "File is larger than 64 MiB" as cause.
Result<std::string> read_stored_record(const std::filesystem::path& path);
// The same, checked to be UTF-8 as `read_file_utf8` checks it.
Result<std::string> read_stored_record_utf8(const std::filesystem::path& path);

// How long a FIFO named as an input may wait for a process to open it for writing.
inline constexpr int kNamedFifoWriterWaitMs = 500;

// Reads a file a user or an agent names for one run (a prompt file, a file list, a saved
// selection) with the same checks and cap as `read_stored_record`, so that /dev/zero, a link to
// it or a huge file cannot hang the run or fill memory. A FIFO is read as well (a shell's
// `<(...)`, a pipe on standard input), up to the same cap, once a process holds it open for
// writing; one that no process opens for writing within `kNamedFifoWriterWaitMs` is refused.
// Error: "Failed to read {path}" with the system's error text, "Not a regular file",
// "No process writes to the FIFO" or "File is larger than 64 MiB" as cause.
Result<std::string> read_named_input(const std::filesystem::path& path);
// The same, checked to be UTF-8 as `read_file_utf8` checks it.
Result<std::string> read_named_input_utf8(const std::filesystem::path& path);

}  // namespace zarovadav2::support
