/*
 * Turns finding rows into a plain-text report and stores it under the folder's `.prcl`. The whole
 * text is built in memory before the disk is touched. A failed write is logged and comes back as
 * an empty result, so a caller can't tell it from a skipped report by the value alone.
 */
#include "secrets/findings_report.hpp"

#include <map>

#include <fmt/format.h>

#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::secrets {
namespace {

using secrets::SecretFindingRow;

constexpr support::log::Logger kLog("zarovadav2::app::helpers");

// Appends the causes in order: message "a" with causes "b" and "c" gives "a: b: c".
std::string error_text(const support::Error& error) {
  std::string text = error.message();
  for (const std::string& cause : error.causes())
    text += ": " + cause;
  return text;
}

}  // namespace

std::string format_secret_findings_report(const std::string& workspace,
                                          const std::vector<SecretFindingRow>& findings) {
  // The pointers refer into `findings`, which outlives the map. Paths come out sorted, while the
  // rows of one path keep their incoming order.
  std::map<std::string, std::vector<const SecretFindingRow*>> by_path;
  for (const SecretFindingRow& finding : findings)
    by_path[finding.path].push_back(&finding);

  std::string out;
  out += "Secret Findings\n";
  out += "===============\n";
  out += fmt::format("Workspace: {}\n", workspace);
  // Counts distinct paths: three rows in two files give 2 here and 3 below.
  out += fmt::format("Flagged files: {}\n", by_path.size());
  out += fmt::format("Findings: {}\n", findings.size());
  out += "\nFiles\n-----\n";
  for (const auto& [path, rows] : by_path)
    out += fmt::format("- {} ({} finding(s))\n", path, rows.size());
  out += "\nDetails\n-------\n";
  for (const auto& [path, rows] : by_path) {
    out += path;
    out += '\n';
    for (const SecretFindingRow* row : rows) {
      out += fmt::format("  - line {} | {} | {} | {}\n", row->line, row->severity, row->rule,
                         row->masked_preview);
    }
    out += '\n';
  }
  return out;
}

std::optional<std::filesystem::path> write_secret_findings_report(
    bool write_secret_findings_file, const std::vector<SecretFindingRow>& findings,
    const std::optional<std::filesystem::path>& folder) {
  // With no findings, a report already on disk stays as it was.
  if (!write_secret_findings_file || findings.empty() || !folder)
    return std::nullopt;
  const std::string text =
      format_secret_findings_report(support::path_to_text_lossy(*folder), findings);
  constexpr std::string_view kName = "secret_findings.md";
  const std::filesystem::path prcl = *folder / ".prcl";
  const std::filesystem::path report = prcl / kName;
  support::Result<support::WriteFolder> opened = support::create_folder_for_writing(prcl);
  // A folder that could not be opened passes its error on, so the one check below covers both
  // steps.
  support::Result<void> written = opened.ok() ? support::write_file_atomically(*opened, kName, text)
                                              : support::Result<void>(std::move(opened).error());
  if (!written.ok()) {
    kLog.warn("Failed to write secret findings report: {}", error_text(written.error()));
    return std::nullopt;
  }
  return report;
}

}  // namespace zarovadav2::secrets
