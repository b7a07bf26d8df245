/*
 * Keeps a generation's findings in the application state and writes their report from there. The
 * findings must be stored before the writer is called, because it reads them from the state.
 */
#include "app/findings_report.hpp"

#include "secrets/findings_report.hpp"

namespace zarovadav2::app {

std::optional<std::filesystem::path> write_secret_findings_report(const AppState& state) {
  return secrets::write_secret_findings_report(state.config.write_secret_findings_file,
                                               state.secret_findings, state.root_folder);
}

void store_findings(AppState& state, std::vector<SecretFindingRow> findings) {
  state.secret_findings = std::move(findings);
  state.show_findings_window =
      !state.secret_findings.empty() && state.config.show_secret_findings_window;
  // Cleared before writing, so an earlier report's path cannot remain beside the new findings if
  // the writer throws.
  state.findings_report_path.reset();
  state.findings_report_path = write_secret_findings_report(state);
}

}  // namespace zarovadav2::app
