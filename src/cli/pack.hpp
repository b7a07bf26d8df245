#pragma once

// The pack command: the files chosen for a run (a file list, a saved selection or project state,
// the smart default or a scan of the folder), the run that writes the block, and its summary.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/pack_arguments.hpp"
#include "generate/compression_comparison.hpp"
#include "records/config.hpp"
#include "support/error.hpp"

namespace zarovadav2::cli {

using records::AppConfig;

struct PackOutcome {
  std::vector<generate::CompressionRow> rows;
  std::filesystem::path output_path;
  uint64_t file_count = 0;
  uint64_t output_bytes = 0;
  uint32_t token_count = 0;
  bool copied = false;
};

// The files chosen for a run, with what the source supplies besides them.
struct PackFiles {
  std::vector<std::string> paths;
  // The walked files' own bytes where a name is not UTF-8 (see ContextRequest::file_names).
  std::vector<std::string> file_names = {};
  std::optional<records::ReportOptions> replacement_options;  // the project-state source
  std::optional<std::string> prompt;                          // used only when the run has none
};

std::filesystem::path default_output_path(const std::filesystem::path& root);

support::Result<PackFiles> choose_pack_files(const std::filesystem::path& root,
                                             const cli::PackOptions& pack_options,
                                             const records::ReportOptions& working_options);
support::Result<PackFiles> build_pack_scan(const std::filesystem::path& root,
                                           const records::ReportOptions& options);
// Where listed entries come from: a file list normalises every entry (`\` read as `/`); a saved
// project state is tried as written first, so a Linux name holding `\` is found again.
enum class ListedEntries { FileList, SavedState };

// The listed files that exist as regular files inside `root`, sorted and unique. A missing entry
// fails with "File list entry does not exist or is not a file: {entry}" unless `vanished` is
// given, which then collects it instead.
support::Result<std::vector<std::string>> validate_file_list(
    const std::filesystem::path& root, std::vector<std::string> entries,
    ListedEntries source = ListedEntries::FileList, std::vector<std::string>* vanished = nullptr);

// Runs one pack. Before the block is written to an -o path, the temporary files that killed
// runs left in its folder are removed. A prompt taken from the saved project state (the run was
// given none) is logged at info: "Using the prompt saved in .prcl/project_state.json ({count}
// characters)", the count in code points; an empty saved prompt is not.
support::Result<PackOutcome> run_pack(cli::PackOptions pack_options);

void print_pack_summary(const PackOutcome& outcome);

}  // namespace zarovadav2::cli

namespace zarovadav2::cli {
using records::AppConfig;
// The entry's pack road: usage events around the run, the summary, a short final flush.
support::Result<void> run_pack_command(cli::PackOptions pack_options, const AppConfig& settings);
}  // namespace zarovadav2::cli
