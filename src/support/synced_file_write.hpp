#pragma once

// Writing the whole of a new file that is synced right after, so that the sync finds little left
// to do. Used by the atomic writes of support/atomic_file.hpp.

#include <cstddef>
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

// Writes the front of a text that is still being made to a new file while the rest is made: the
// text's settled bytes, a whole 4 KiB block at a time, go straight to the disk (O_DIRECT) from a
// thread of its own named "file_write", with an 8 MiB buffer. Where direct writes can't be had,
// or one fails, it stops writing and `stop` says nothing was written: the caller then writes the
// whole text. Thread rules: `offer`, `wait` and `stop` from one thread, the one making the text.
class GrowingFileWriter {
 public:
  // `fd`: a new, empty regular file open for writing, kept open by the caller until `stop`.
  explicit GrowingFileWriter(int fd);
  ~GrowingFileWriter();
  GrowingFileWriter(const GrowingFileWriter&) = delete;
  GrowingFileWriter& operator=(const GrowingFileWriter&) = delete;

  // The text's first `settled` bytes at `text` are final and stay in place until the next call
  // of `offer`, `wait` or `stop`: those not yet written are written in the background.
  void offer(const char* text, std::size_t settled);
  // Returns once every write offered is done: the text may then move.
  void wait();
  // Waits, leaves the file as it was opened and returns how many of the text's first bytes are in
  // it (a multiple of 4 KiB; 0 where a write failed).
  std::size_t stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarovadav2::support
