#pragma once

// Writing the whole of a new file that is synced right after, so that the sync finds little left
// to do. Used by the atomic writes of support/atomic_file.hpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zarovadav2::support {

// Writes all of `bytes` to `fd`, a new, empty regular file open for writing at offset 0, leaving
// the file offset where it was. A text of 128 MiB or more goes straight from memory to the disk
// (O_DIRECT, through two helper threads named "file_write", each with an 8 MiB buffer of its
// own) where the file system takes that, and otherwise through the page cache in steps whose
// write-back starts at once. Returns false with errno set when a write fails; the file's contents
// are then unspecified. Safe to call from several threads on different files.
bool write_new_file_for_sync(int fd, std::string_view bytes);
// The same for a file whose first `written` bytes (a multiple of 4 KiB, at most the text's size)
// already hold the text's: only the rest is written.
bool write_new_file_for_sync(int fd, std::string_view bytes, std::size_t written);

// Writes a new file front to back from two buffers of its own, lent in turn to whoever makes the
// text, so that a text of any size is written without being held whole and its buffers' pages are
// new memory only once. While one buffer is filled, the other's whole 4 KiB blocks go to the file
// from a thread of its own named "file_write": straight to the disk (O_DIRECT) where the file
// system takes that, else through the page cache, with write-back started at once. A buffer's last
// partial block moves to the front of the next one. After the first failed write nothing more is
// written and `finish` reports it. Thread rules: every call from one thread.
class FileAppender {
 public:
  // `fd`: a new, empty regular file open for writing, kept open by the caller until `finish`.
  explicit FileAppender(int fd);
  ~FileAppender();
  FileAppender(const FileAppender&) = delete;
  FileAppender& operator=(const FileAppender&) = delete;

  // Room for the text's next `size` bytes, the caller's to fill until `take`. Throws
  // std::bad_alloc when there is no memory for it.
  char* room(std::size_t size);
  // The room's first `size` bytes are the text's next ones.
  void take(std::size_t size);
  // Bytes taken so far.
  std::uint64_t size() const { return taken_; }
  // Writes what is left, waits for every write and leaves the descriptor as it was opened (its
  // offset unspecified). False with errno set when a write failed. Once only.
  bool finish();

 private:
  struct Writer;
  struct Buffer {
    char* data = nullptr;
    std::size_t capacity = 0;
  };
  void reserve(Buffer& buffer, std::size_t size, std::size_t keep);
  Buffer buffers_[2];
  unsigned filling_ = 0;
  std::size_t carried_ = 0;    // bytes at the front of the buffer being filled, not yet written
  std::uint64_t written_ = 0;  // bytes handed to the writer: whole blocks, in order
  std::uint64_t taken_ = 0;
  std::unique_ptr<Writer> writer_;
};

}  // namespace zarovadav2::support
