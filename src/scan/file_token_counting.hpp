#pragma once

// The scan's token counting: one file of the opened folder counted, and every scanned file counted
// on up to eight threads.

#include <functional>
#include <optional>
#include <vector>

#include "condensa/walk.hpp"
#include "scan/condensa_scan.hpp"
#include "support/folder_file.hpp"

namespace zarovadav2::scan {

inline constexpr unsigned kMaxCountingThreads = 8;

// The scan's counts of one file of the opener's folder: read whole; a file that cannot be opened
// as a regular file inside the folder (a FIFO or a link out swapped in since the walk: refused
// without blocking), a read failure or a NUL byte among the first 8,192 bytes leaves every count
// absent; otherwise `primary` is the o200k_base count of the text with invalid UTF-8 replaced.
FileTokenCounts count_scanned_file(const support::FolderFileOpener& opener,
                                   const std::string& path);

// The counts of every file of the folder `root`, in the files' order, made on up to eight threads.
// Absent when `cancel` was seen set before some file was counted. `beside`, when given, runs on the
// calling thread while the helper threads count, before that thread joins the counting.
std::optional<std::vector<FileTokenCounts>> count_scanned_files(
    const std::filesystem::path& root, const std::vector<const condensa::ScannedFile*>& files,
    const CancelFlag& cancel, const std::function<void()>& beside = nullptr);

}  // namespace zarovadav2::scan
