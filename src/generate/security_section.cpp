/*
 * Renders secret findings as a plain-text section: a heading, a line of totals, then one line for
 * each finding in the order given. Severities are quoted and escaped on the way.
 */
#include "generate/security_section.hpp"

#include <fmt/format.h>

#include "support/ascii.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::generate {

std::string quoted_debug_text(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string write_security_checks(const std::vector<secrets::SecretFindingRow>& findings) {
  size_t critical = 0;
  size_t high = 0;
  // Other severities count in the total only: rows of "Critical", "high" and "low" give 3
  // potential secrets, 1 critical and 1 high.
  for (const auto& row : findings) {
    if (support::equals_ignoring_ascii_case(row.severity, "critical"))
      ++critical;
    if (support::equals_ignoring_ascii_case(row.severity, "high"))
      ++high;
  }
  std::string out = "Security Check\n==============\n";
  out += fmt::format("Found {} potential secrets ({} critical, {} high severity)", findings.size(),
                     critical, high);
  if (!findings.empty()) {
    out += "\n\nFindings:\n";
    for (const auto& row : findings) {
      out += fmt::format("- {} {} in {}:{} ({})\n", row.rule, quoted_debug_text(row.severity),
                         row.path, row.line, row.masked_preview);
    }
  }
  // Drops the line feed that the last finding leaves, so the section ends without one.
  out.resize(support::trim_end(out).size());
  return out;
}

}  // namespace zarovadav2::generate
