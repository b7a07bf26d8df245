/*
 * Builds the Markdown report by appending to one string: title block, optional statistics, both
 * tree drawings, then a heading and a fenced block per selected file. The helpers end their parts
 * with blank lines of their own and need not look at what comes next. Two passes over the finished
 * string then shorten long runs of line feeds and settle the end of the text. They see the whole
 * string, so runs of empty lines inside fenced blocks are shortened too.
 */
#include "report/markdown.hpp"

#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "report/report_stats.hpp"
#include "support/size_text.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::report {
namespace {

constexpr std::string_view kFence = "```";

// Built on the first call and deliberately not deleted, so the views handed out stay valid even
// while the program shuts down. Keys are written without the full stop and in lower case, since
// the lookup is exact.
const std::unordered_map<std::string_view, std::string_view>& extension_languages() {
  static const auto* table = new std::unordered_map<std::string_view, std::string_view>{
      {"rs", "rust"},
      {"toml", "toml"},
      {"lock", "toml"},
      {"md", "markdown"},
      {"html", "html"},
      {"css", "css"},
      {"js", "javascript"},
      {"ts", "typescript"},
      {"py", "python"},
      {"java", "java"},
      {"c", "c"},
      {"h", "c"},
      {"cpp", "cpp"},
      {"hpp", "cpp"},
      {"cs", "csharp"},
      {"go", "go"},
      {"rb", "ruby"},
      {"php", "php"},
      {"swift", "swift"},
      {"kt", "kotlin"},
      {"sql", "sql"},
      {"sh", "bash"},
      {"json", "json"},
      {"yaml", "yaml"},
      {"yml", "yaml"},
      {"xml", "xml"},
      {"gitignore", "gitignore"},
      {"dockerfile", "dockerfile"},
      {"conf", "plaintext"},
      {"cfg", "plaintext"},
      {"ini", "ini"},
      {"log", "log"},
      {"diff", "diff"},
      {"patch", "diff"},
      {"txt", "text"},
  };
  return *table;
}

// Letter case kept, unlike the scan's lower-cased extension: the fence table matches exactly, so
// "README.MD" takes no language. A name without a full stop, with its only full stop first
// (".gitignore"), or ".." has none.
std::optional<std::string_view> extension_as_written(std::string_view path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  // ".." needs its own test because its last full stop is at index 1, which the test for 0 does
  // not catch.
  if (dot == std::string_view::npos || dot == 0 || name == "..")
    return std::nullopt;
  // Only the last part counts: "a.tar.gz" gives "gz". A name ending in a full stop gives an empty
  // extension, which the table does not contain.
  return name.substr(dot + 1);
}

// Each heading starts with a line feed to set it apart from the list before it, as Markdown would
// otherwise run it into the last item.
void append_statistics_lists(std::string& out, const ReportStats& stats) {
  if (!stats.languages.empty()) {
    out += "\n**Language Statistics:**\n\n";
    out += "| Language | Files | Lines | Code | Comments | Blanks |\n";
    // The colons right-align the five number columns; this row must have as many cells as the
    // header and the rows below.
    out += "|---|---:|---:|---:|---:|---:|\n";
    for (const LanguageRow* row : languages_by_code(stats)) {
      fmt::format_to(std::back_inserter(out), "| {} | {} | {} | {} | {} | {} |\n", row->name,
                     row->files, row->code + row->comments + row->blanks, row->code, row->comments,
                     row->blanks);
    }
  }
  if (!stats.extension_counts.empty()) {
    out += "\n**File Types (Count):**\n\n";
    TopExtensions top = top_extensions(stats);
    for (const auto& [extension, count] : top.entries)
      fmt::format_to(std::back_inserter(out), "- `{}`: {}\n", extension, count);
    if (top.more)
      out += "- ... and more\n";
  }
  if (!stats.largest_files.empty()) {
    out += "\n**Largest Files:**\n\n";
    for (const LargestFile& file : stats.largest_files)
      fmt::format_to(std::back_inserter(out), "- `{}` ({})\n", file.path, file.size_text);
  }
  if (!stats.errors.empty()) {
    out += "\n**Scan Errors:**\n\n";
    out += kFence;
    out += "log\n";
    // Called without an escape function, so the texts go out as they are. Each line ends in a line
    // feed, which puts the closing fence at the start of a line.
    append_error_lines(out, stats);
    out += kFence;
    out += "\n\n";
  }
}

void append_statistics(std::string& out, const ReportStats& stats) {
  out += "## Project Statistics (Full Scan)\n\n";
  fmt::format_to(std::back_inserter(out), "- **Total Files:** {}\n", stats.total_files);
  fmt::format_to(std::back_inserter(out), "- **Total Dirs:** {}\n", stats.total_dirs);
  fmt::format_to(std::back_inserter(out), "- **Total Size:** {}\n",
                 support::format_size(stats.total_size));
  append_statistics_lists(out, stats);
  out += "---\n\n";
}

// `heading` must bring its own "## " and the blank line after it; only the fences, the tree and
// the closing rule are added here.
void append_tree_block(std::string& out, std::string_view heading, std::string_view tree) {
  out += heading;
  out += kFence;
  out += "text\n";
  out += tree;
  // The tree need not end in a line feed; without this one the closing fence could end up behind
  // the last entry and not close the block.
  out += '\n';
  out += kFence;
  out += "\n\n---\n\n";
}

void append_file(std::string& out, const FileDetail& file) {
  fmt::format_to(std::back_inserter(out), "### `{}`\n\n", file.path);
  fmt::format_to(std::back_inserter(out), "*Size: {} | Modified: {}*\n\n", file.size_text,
                 file.modified);
  out += kFence;
  out += fence_language(file.path);
  out += '\n';
  // Contents are trimmed so that they sit directly between the fences; a note is already a
  // finished text and is written as is.
  if (file.content.kind == FileContent::Kind::Text)
    out += support::trim(file.content.text);
  else
    out += file.content.text;
  out += '\n';
  out += kFence;
  out += "\n\n";
}

}  // namespace

// "src/app.hpp" gives "cpp", while "Makefile" (no extension) and "a.zip" (not in the table) both
// give "text". The result views a literal and not `path`, so it may outlive the argument.
std::string_view fence_language(std::string_view path) {
  std::optional<std::string_view> extension = extension_as_written(path);
  if (!extension)
    return "text";
  const auto& table = extension_languages();
  auto found = table.find(*extension);
  return found == table.end() ? "text" : found->second;
}

std::string render_markdown_report(const ReportData& data) {
  std::string out;
  out.reserve(report_capacity(data, kTextReportRoom));
  fmt::format_to(std::back_inserter(out), "# {} - Codebase Overview\n\n", data.project_name);
  fmt::format_to(std::back_inserter(out), "Generated on: {}\n", data.generated_at);
  fmt::format_to(std::back_inserter(out), "Root Path: `{}`\n\n", data.root_path);
  out += "---\n\n";
  if (data.stats)
    append_statistics(out, *data.stats);
  append_tree_block(out, "## Full Directory Structure\n\n", data.full_tree);
  bool nothing_selected = support::trim(data.selected_tree).empty();
  // As views, neither the placeholder nor the tree is copied into a temporary string.
  append_tree_block(out, "## Selected Directory Structure\n\n",
                    nothing_selected ? std::string_view("(No items selected)")
                                     : std::string_view(data.selected_tree));
  out += "## Selected File Contents\n\n";
  if (data.files.empty()) {
    out += data.stats ? "_(File content inclusion disabled or no files selected)_\n\n"
                      : "_(No files selected)_\n\n";
  }
  for (const FileDetail& file : data.files)
    append_file(out, file);
  // Runs after the last append, because runs of three or more line feeds can also form where two
  // parts meet.
  collapse_blank_lines(out);
  // Every file block ends in an empty line; this cuts the one after the last block down to a
  // single line feed.
  end_with_one_line_feed(out);
  return out;
}

}  // namespace zarovadav2::report
