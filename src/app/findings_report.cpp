#include "app/findings_report.hpp"

#include <map>

#include <fmt/format.h>

#include "records/prcl_folder.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::app {
namespace {

const log::Logger kLog("zarovadav2::app::helpers");

// std::string compares by bytes, which is the order the report promises.
using FindingGroups = std::map<std::string, std::vector<const SecretFindingRow*>>;

FindingGroups group_by_path(const std::vector<SecretFindingRow>& findings) {
  FindingGroups groups;
  for (const SecretFindingRow& finding : findings)
    groups[finding.path].push_back(&finding);
  return groups;
}

}  // namespace

std::string secret_findings_report_text(const std::filesystem::path& folder,
                                        const std::vector<SecretFindingRow>& findings) {
  const FindingGroups groups = group_by_path(findings);
  std::string out = "Secret Findings\n===============\n";
  out += fmt::format("Workspace: {}\n", support::path_to_text_lossy(folder));
  out += fmt::format("Flagged files: {}\n", groups.size());
  out += fmt::format("Findings: {}\n\nFiles\n-----\n", findings.size());
  for (const auto& [path, rows] : groups)
    out += fmt::format("- {} ({} finding(s))\n", path, rows.size());
  out += "\nDetails\n-------\n";
  for (const auto& [path, rows] : groups) {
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

std::optional<std::filesystem::path> write_secret_findings_report(const AppState& state) {
  if (!state.config.write_secret_findings_file || state.secret_findings.empty() ||
      !state.root_folder)
    return std::nullopt;
  const std::filesystem::path& folder = *state.root_folder;
  Result<std::filesystem::path> prcl = ensure_prcl_folder(folder);
  if (!prcl.ok()) {
    kLog.warn("Failed to write secret findings report: {}", prcl.error().message());
    return std::nullopt;
  }
  std::filesystem::path report = *prcl / "secret_findings.md";
  Result<void> written = support::write_file_atomically(
      report, secret_findings_report_text(folder, state.secret_findings));
  if (!written.ok()) {
    kLog.warn("Failed to write secret findings report: {}", written.error().message());
    return std::nullopt;
  }
  return report;
}

}  // namespace zarovadav2::app
