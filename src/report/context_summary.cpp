/*
 * Builds the plain-text header that precedes a generated report: root name, file count, chosen
 * options and a one-level listing of the selection. The listing comes from the request's path
 * strings alone, grouped by their first component, without touching the disk. The finished header
 * is then joined to the report text.
 */
#include "report/context_summary.hpp"

#include <cstdint>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "report/report_tree.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {
namespace {

std::string_view format_label(const ReportOptions& options) {
  switch (options.format) {
    case OutputFormat::Markdown:
      return "Markdown (.md)";
    case OutputFormat::Html:
      return "HTML (.html)";
    case OutputFormat::Text:
      return "Text (.txt)";
    case OutputFormat::Xml:
      return "XML (.xml)";
    case OutputFormat::Toon:
      return "TOON (.toon)";
    case OutputFormat::Json:
      // Leaves the switch because JSON is the one format whose label depends on a second option.
      break;
  }
  return options.convert_json_to_toon ? "TOON (.toon)" : "JSON (.json)";
}

std::string folder_name(const std::filesystem::path& root) {
  std::optional<std::string> name = last_path_component(root);
  // A root without a last component, or with a name that is not UTF-8, is shown as "workspace",
  // which keeps invalid bytes out of the summary.
  if (name && support::is_valid_utf8(*name))
    return *name;
  return "workspace";
}

// Top-level entry name ("src/" for a folder) -> number of files below it.
std::map<std::string, std::uint64_t> top_level_counts(const std::vector<std::string>& paths) {
  // The ordered map lists entries by byte value, whatever the order of the request's paths.
  std::map<std::string, std::uint64_t> counts;
  for (const std::string& path : paths) {
    std::string text = support::backslashes_to_slashes(path);
    // A view into `text`, which therefore has to outlive it until the key is built. For
    // "src//a.cpp" it becomes "src", the empty piece is skipped, and "a.cpp" sets `deeper`, so the
    // path counts under "src/".
    std::optional<std::string_view> first;
    bool deeper = false;
    std::string_view rest = text;
    while (!rest.empty()) {
      std::size_t slash = rest.find('/');
      std::string_view piece = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (piece.empty())
        continue;
      if (first) {
        deeper = true;
        break;
      }
      first = piece;
    }
    // An empty path or one made of slashes alone adds no entry here, though "Selected files" still
    // counts it.
    if (first)
      ++counts[std::string(*first) + (deeper ? "/" : "")];
  }
  return counts;
}

}  // namespace

std::string add_context_summary(const ContextRequest& request, const ReportOptions& options,
                                std::string text) {
  if (!options.include_stats)
    return text;
  std::string name = folder_name(request.root);
  std::string summary = "Context Summary\n===============\n";
  auto out = std::back_inserter(summary);
  fmt::format_to(out, "Root: {}\n", name);
  fmt::format_to(out, "Selected files: {}\n", request.paths.size());
  fmt::format_to(out, "Compression: {}\n", variant_name(options.compression));
  fmt::format_to(out, "Format: {}\n", format_label(options));
  // Tests for presence, not value: a budget of 0 is still printed as a cap.
  if (options.max_tokens)
    fmt::format_to(out, "Token budget: {} tokens hard cap\n", *options.max_tokens);
  else
    summary += "Token budget: none\n";
  if (options.security_check || options.redact_secrets) {
    fmt::format_to(out, "Security: check {}, redaction {}\n", options.security_check ? "on" : "off",
                   options.redact_secrets ? "on" : "off");
  }
  fmt::format_to(out, "Top level:\n{}\n", name);
  std::map<std::string, std::uint64_t> counts = top_level_counts(request.paths);
  std::size_t index = 0;
  for (const auto& [entry, count] : counts) {
    // The index is raised before the comparison, so only the last entry gets the closing branch.
    summary += ++index == counts.size() ? "`-- " : "|-- ";
    summary += entry;
    if (entry.ends_with('/'))
      fmt::format_to(out, " ({} files)", count);
    summary += '\n';
  }
  // Drops the line feed left by the last entry, so that exactly one blank line separates the
  // summary from the text.
  summary.resize(support::trim_end(summary).size());
  summary += "\n\n";
  summary += text;
  return summary;
}

}  // namespace zarovadav2::report
