#include "generate/context_summary.hpp"

#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "support/escape.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::generate {
namespace {

std::string folder_name(const std::filesystem::path& root) {
  std::filesystem::path trimmed = root;
  // A trailing separator or "." leaves the last real component as the name; ".." names none.
  while (trimmed.has_relative_path() && (trimmed.filename().empty() || trimmed.filename() == ".")) {
    trimmed = trimmed.parent_path();
  }
  std::string name = trimmed.has_relative_path() ? trimmed.filename().string() : std::string();
  if (name.empty() || name == ".." || !support::is_valid_utf8(name))
    return "workspace";
  return name;
}

// Top-level entries: a folder name with "/" appended, or a file directly in the folder.
std::map<std::string, uint64_t> top_level_counts(const std::vector<std::string>& paths) {
  std::map<std::string, uint64_t> counts;
  // The paths come sorted, a folder's files one after another: the key is made in one reused
  // string and looked up only when it changes (a large folder's summary looked every path up).
  std::string key;
  auto last = counts.end();
  for (const std::string& path : paths) {
    // On Linux `\` is part of a name, not a separator.
    std::string_view rest = path;
    std::string_view first;
    bool has_later = false;
    while (!rest.empty()) {
      size_t slash = rest.find('/');
      std::string_view piece = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (piece.empty())
        continue;
      if (first.empty()) {
        first = piece;
      } else {
        has_later = true;
        break;
      }
    }
    if (first.empty())
      continue;
    key.assign(first);
    if (has_later)
      key += '/';
    if (last == counts.end() || last->first != key)
      last = counts.try_emplace(key, 0).first;
    ++last->second;
  }
  return counts;
}

}  // namespace

const char* compression_label(records::CompressionLevel level) {
  switch (level) {
    case records::CompressionLevel::None:
      return "None";
    case records::CompressionLevel::Minimal:
      return "Minimal";
    case records::CompressionLevel::Balanced:
      return "Balanced";
    case records::CompressionLevel::Aggressive:
      return "Aggressive";
    case records::CompressionLevel::Extreme:
      return "Extreme";
    case records::CompressionLevel::Focused:
      return "Focused";
    case records::CompressionLevel::Semantic:
      return "Semantic";
  }
  return "";
}

const char* format_label(records::OutputFormat format, bool convert_json_to_toon) {
  switch (format) {
    case records::OutputFormat::Markdown:
      return "Markdown (.md)";
    case records::OutputFormat::Html:
      return "HTML (.html)";
    case records::OutputFormat::Text:
      return "Text (.txt)";
    case records::OutputFormat::Xml:
      return "XML (.xml)";
    case records::OutputFormat::Toon:
      return "TOON (.toon)";
    case records::OutputFormat::Json:
      return convert_json_to_toon ? "TOON (.toon)" : "JSON (.json)";
  }
  return "";
}

std::string token_budget_label(std::optional<std::uint32_t> max_tokens) {
  return max_tokens ? fmt::format("{} tokens hard cap", *max_tokens) : "none";
}

std::string context_summary(const ContextRequest& request, const records::ReportOptions& options) {
  if (!options.include_stats)
    return {};
  std::string name = folder_name(request.root);
  std::string summary = "Context Summary\n===============\n";
  summary += fmt::format("Root: {}\n", name);
  summary += fmt::format("Selected files: {}\n", request.paths.size());
  summary += fmt::format("Compression: {}\n", compression_label(options.compression));
  summary +=
      fmt::format("Format: {}\n", format_label(options.format, options.convert_json_to_toon));
  summary += fmt::format("Token budget: {}\n", token_budget_label(options.max_tokens));
  if (options.security_check || options.redact_secrets) {
    summary +=
        fmt::format("Security: check {}, redaction {}\n", options.security_check ? "on" : "off",
                    options.redact_secrets ? "on" : "off");
  }
  summary += "Top level:\n";
  summary += name;
  summary += '\n';
  auto counts = top_level_counts(request.paths);
  size_t index = 0;
  for (const auto& [raw_entry, count] : counts) {
    const char* connector = (++index == counts.size()) ? "`-- " : "|-- ";
    // The tree is plain text in every format: a line break in a name would start a line of its own.
    const std::string entry = support::markdown_line_name(raw_entry);
    if (!entry.empty() && entry.back() == '/') {
      summary += fmt::format("{}{} ({} files)\n", connector, entry, count);
    } else {
      summary += fmt::format("{}{}\n", connector, entry);
    }
  }
  summary.resize(support::trim_end(summary).size());
  summary += "\n\n";
  return summary;
}

std::string add_context_summary(const ContextRequest& request,
                                const records::ReportOptions& options, std::string text) {
  // Every byte of `text` moves: the in-process formatter writes the summary first instead.
  text.insert(0, context_summary(request, options));
  return text;
}

}  // namespace zarovadav2::generate
