#pragma once

// The secret findings report: its text, and the file `.prcl/secret_findings.md` it is written to.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "secrets/detection.hpp"

namespace zarovadav2::secrets {

// The report's text: a summary, the flagged files in byte order of their paths, then each file's
// findings in their stored order. Every line ends with a line feed.
std::string format_secret_findings_report(const std::string& workspace,
                                          const std::vector<secrets::SecretFindingRow>& findings);

// Writes `<folder>/.prcl/secret_findings.md` and returns its path; nothing (and no file touched)
// when the switch is off, there are no findings or no folder is open. A failed write is logged.
// The application state's overload passes its settings switch, findings and open folder here.
std::optional<std::filesystem::path> write_secret_findings_report(
    bool write_secret_findings_file, const std::vector<secrets::SecretFindingRow>& findings,
    const std::optional<std::filesystem::path>& folder);

}  // namespace zarovadav2::secrets
