#include "app/findings_report.hpp"

#include "secrets/findings_report.hpp"

namespace zarovadav2::app {

std::optional<std::filesystem::path> write_secret_findings_report(const AppState& state) {
  return helpers::write_secret_findings_report(state.config.write_secret_findings_file,
                                               state.secret_findings, state.root_folder);
}

}  // namespace zarovadav2::app
