#pragma once

// Reading a request's files for the in-process formatter: their texts (redacted when asked), the
// binary paths and the secret findings, and the placeholder of a file that could not be read.

#include <cstddef>
#include <memory>
#include <optional>

#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::generate {

// The placeholder content of a file that could not be read.
inline constexpr const char* kReadErrorPlaceholder = ".. contents skipped (read error) ..";

// Reads the request's files for the in-process formatter: texts (lossy UTF-8, redacted when
// asked), binary paths, and the secret findings. With a token budget, or with `count_entries`
// (for a caller that lays the files out uncompressed more than once), the thread that reads a
// file also counts its entry as the uncompressed layout writes it (`CompatInput::file_tokens`).
support::Result<CompatInput> load_compat_files(const ContextRequest& request,
                                               const records::ReportOptions& options,
                                               bool count_entries = false);

// Reads a request's files a window at a time, each window into the memory of the one before, for
// a caller that is done with a window before it asks for the next: a large folder is then held a
// window at a time, and read into pages already resident rather than
// fresh ones. Each window is what `load_compat_files` gives for its files, with no counts and its
// texts held here (its `storage` is empty). Errors as `load_compat_files`'s. Thread rules: one
// thread calls `next`.
class CompatWindowReader {
 public:
  // A window ends where its text reaches `window_text_bytes`, or at 16,384 files.
  static support::Result<CompatWindowReader> open(const ContextRequest& request,
                                                  const records::ReportOptions& options,
                                                  size_t window_text_bytes = size_t{32} << 20);
  CompatWindowReader(CompatWindowReader&&) noexcept;
  CompatWindowReader& operator=(CompatWindowReader&&) noexcept;
  ~CompatWindowReader();

  // The next window's files in the request's order, read on `pool`'s threads; none once every
  // file is read. The texts of the window before are gone: they must not be read again. The
  // request must outlive the reader.
  std::optional<CompatInput> next(support::WorkerPool& pool);
  // Where the last window's texts are held, for a caller that gives its large texts back as it
  // is done with them (see `TextArena::give_back`).
  const std::vector<support::TextArena>& storage() const;
  // About how much text the request's files hold, from the files read so far.
  size_t expected_text_bytes() const;

 private:
  CompatWindowReader();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarovadav2::generate
