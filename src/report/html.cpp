/*
 * Builds the HTML page in a single string that the helpers share and append to. render_html_report
 * calls them in page order: head and title block, statistics when there are any, the two tree
 * drawings, then one block per selected file. append_head leaves `<body>` and `<html>` open and
 * render_html_report closes them last, while the other helpers close what they open. Data text
 * goes through support::escape_html at the point where it is written, so the record itself holds
 * plain text and must not be escaped beforehand. Lists without entries are left out together with
 * their headings.
 */
#include "report/html.hpp"

#include <fmt/format.h>

#include "report/report_stats.hpp"
#include "support/escape.hpp"
#include "support/size_text.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::report {
namespace {

// In field order: base, per file, per note, statistics. These figures only steer the reservation;
// a poor guess costs a reallocation and leaves the page unchanged.
constexpr ReportRoom kHtmlReportRoom{2048, 200, 50, 1024};

// Appended as it stands and not used as a format string, so the CSS braces are single; sending it
// through fmt would require doubling them. The class names `file-header`, `file-meta`,
// `error-text` and `report-header` are written out again in the helpers below and have to change
// in both places. `pre-wrap` keeps the line feeds of trees and sources while letting long lines
// wrap.
constexpr std::string_view kStyleSheet =
    "  <style>\n"
    "    body { font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Oxygen, "
    "Ubuntu, Cantarell, 'Open Sans', 'Helvetica Neue', sans-serif; line-height: 1.5; margin: "
    "20px; color: #333; }\n"
    "    h1, h2, h3 { border-bottom: 1px solid #eee; padding-bottom: 0.3em; margin-top: 1.8em; "
    "margin-bottom: 0.8em; color: #111; }\n"
    "    h1 { font-size: 1.8em; }\n"
    "    h2 { font-size: 1.5em; }\n"
    "    h3 { font-size: 1.2em; border-bottom-style: dashed; }\n"
    "    pre { background-color: #f8f8f8; padding: 1em; border: 1px solid #ddd; border-radius: "
    "4px; white-space: pre-wrap; word-wrap: break-word; font-size: 0.9em; line-height: 1.4; }\n"
    "    code { font-family: 'SFMono-Regular', Consolas, 'Liberation Mono', Menlo, Courier, "
    "monospace; background-color: #eee; padding: 0.15em 0.4em; border-radius: 3px; font-size: "
    "0.95em; }\n"
    "    pre > code { background-color: transparent; padding: 0; border-radius: 0; font-size: "
    "1em; }\n"
    "    .file-header { margin-top: 2.5em; border-bottom: 1px solid #eee; padding-bottom: 0.5em; "
    "}\n"
    "    .file-meta { font-size: 0.9em; color: #555; margin-bottom: 0.5em; }\n"
    "    ul { padding-left: 25px; margin-top: 0.5em; }\n"
    "    li { margin-bottom: 0.4em; }\n"
    "    hr { border: 0; border-top: 1px solid #ccc; margin: 2.5em 0; }\n"
    "    .error-text { color: #c00; }\n"
    "    .report-header p { margin: 0.3em 0; color: #444; }\n"
    "    table { border-collapse: collapse; margin-top: 1em; width: auto; } \n"
    "    th, td { border: 1px solid #ddd; padding: 8px; text-align: left; } \n"
    "    th { background-color: #f2f2f2; } \n"
    "  </style>\n";

// Has to run first, since it writes the doctype and opens the body that all later sections land
// in. The encoding is declared ahead of the title, the first place where text from the data
// appears.
void append_head(std::string& out, const ReportData& data) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n";
  out += "  <meta charset=\"UTF-8\">\n";
  out += "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n";
  fmt::format_to(std::back_inserter(out), "  <title>Codebase Report: {}</title>\n",
                 support::escape_html(data.project_name));
  out += kStyleSheet;
  out += "</head>\n<body>\n";
  out += "<header class=\"report-header\">\n";
  fmt::format_to(std::back_inserter(out), "  <h1>{} - Codebase Overview</h1>\n",
                 support::escape_html(data.project_name));
  fmt::format_to(std::back_inserter(out), "  <p>Generated on: {}</p>\n",
                 support::escape_html(data.generated_at));
  fmt::format_to(std::back_inserter(out), "  <p>Root Path: <code>{}</code></p>\n",
                 support::escape_html(data.root_path));
  out += "</header>\n<hr>\n";
}

// Writes nothing without rows, which avoids a heading over an empty table.
void append_languages(std::string& out, const ReportStats& stats) {
  if (stats.languages.empty())
    return;
  out += "  <h3>Language Statistics:</h3>\n  <table>\n";
  out +=
      "    <tr><th>Language</th><th>Files</th><th>Lines</th><th>Code</th><th>Comments</th>"
      "<th>Blanks</th></tr>\n";
  // The rows are pointers into `stats.languages`, ordered for display without touching the record.
  for (const LanguageRow* row : languages_by_code(stats)) {
    // The Lines column is not stored but summed here: 80 code, 15 comment and 5 blank lines show
    // as 100. The arguments must follow the column order of the header row above.
    fmt::format_to(std::back_inserter(out),
                   "    <tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
                   "</tr>\n",
                   row->name, row->files, row->code + row->comments + row->blanks, row->code,
                   row->comments, row->blanks);
  }
  out += "  </table>\n";
}

// The three lists are independent of each other: each one appears with its heading only if it has
// entries, so a scan without errors shows no error block.
void append_statistics_lists(std::string& out, const ReportStats& stats) {
  if (!stats.extension_counts.empty()) {
    out += "  <h3>File Types (Count):</h3>\n  <ul>\n";
    // `top` holds views of the map's keys, so `stats` must stay alive and unchanged while the loop
    // runs.
    TopExtensions top = top_extensions(stats);
    for (const auto& [extension, count] : top.entries) {
      fmt::format_to(std::back_inserter(out), "    <li><code>{}</code>: {}</li>\n",
                     support::escape_html(extension), count);
    }
    // With 23 extensions the list has 20 counted items and then this one.
    if (top.more)
      out += "    <li>... and more</li>\n";
    out += "  </ul>\n";
  }
  if (!stats.largest_files.empty()) {
    out += "  <h3>Largest Files:</h3>\n  <ul>\n";
    for (const LargestFile& file : stats.largest_files) {
      fmt::format_to(std::back_inserter(out), "    <li><code>{}</code> ({})</li>\n",
                     support::escape_html(file.path), support::escape_html(file.size_text));
    }
    out += "  </ul>\n";
  }
  if (!stats.errors.empty()) {
    // `<pre>` shows white space literally, so the first error line follows the tags directly, with
    // no line feed or indentation between.
    out += "  <h3>Scan Errors:</h3>\n  <pre><code class=\"error-text\">";
    // The escape function is handed over as a plain function pointer and applied to each error
    // text; the "- " and the line feeds come from append_error_lines.
    append_error_lines(out, stats, support::escape_html);
    out += "</code></pre>\n";
  }
}

// The three totals are written even when they are zero; only the lists after them depend on having
// entries.
void append_statistics(std::string& out, const ReportStats& stats) {
  out += "<section id=\"statistics\">\n";
  out += "  <h2>Project Statistics (Full Scan)</h2>\n  <ul>\n";
  fmt::format_to(std::back_inserter(out), "    <li><strong>Total Files:</strong> {}</li>\n",
                 stats.total_files);
  fmt::format_to(std::back_inserter(out), "    <li><strong>Total Dirs:</strong> {}</li>\n",
                 stats.total_dirs);
  fmt::format_to(std::back_inserter(out), "    <li><strong>Total Size:</strong> {}</li>\n",
                 support::escape_html(support::format_size(stats.total_size)));
  out += "  </ul>\n";
  append_languages(out, stats);
  append_statistics_lists(out, stats);
  out += "</section>\n<hr>\n";
}

// `id` and `heading` are inserted as markup and must therefore be literals chosen by the caller;
// `tree` is the only argument escaped here.
void append_tree_section(std::string& out, std::string_view id, std::string_view heading,
                         std::string_view tree) {
  fmt::format_to(std::back_inserter(out), "<section id=\"{}\">\n", id);
  fmt::format_to(std::back_inserter(out), "  <h2>{}</h2>\n  <pre><code>", heading);
  out += support::escape_html(tree);
  out += "</code></pre>\n</section>\n<hr>\n";
}

// Works for files with and without contents: the path, size and time come first in either case,
// and the kind of the content decides how the block below is filled.
void append_file(std::string& out, const FileDetail& file) {
  out += "  <div class=\"file-header\">\n";
  fmt::format_to(std::back_inserter(out), "    <h3><code>{}</code></h3>\n",
                 support::escape_html(file.path));
  fmt::format_to(std::back_inserter(out),
                 "    <div class=\"file-meta\">Size: {} | Modified: {}</div>\n",
                 support::escape_html(file.size_text), support::escape_html(file.modified));
  out += "  </div>\n  <pre><code>";
  // Contents are written whole, without the trimming that the Markdown report does. A note, be it
  // an exclusion or a read error, gets the error colour, which tells it apart from a file that
  // happens to contain the same words.
  if (file.content.kind == FileContent::Kind::Text) {
    out += support::escape_html(file.content.text);
  } else {
    out += "<span class=\"error-text\">";
    out += support::escape_html(file.content.text);
    out += "</span>";
  }
  out += "</code></pre>\n";
}

}  // namespace

std::string render_html_report(const ReportData& data) {
  std::string out;
  // Escaping makes source text longer; a quarter more room spares regrowing the whole page.
  std::size_t capacity = report_capacity(data, kHtmlReportRoom);
  // Example with statistics, two trees of 100 bytes and one text file of 1000 bytes: 2048 + 200 +
  // 200 + 1000 + 1024 = 4472, and with the quarter added 5590 bytes.
  out.reserve(capacity + capacity / 4);
  append_head(out, data);
  if (data.stats)
    append_statistics(out, *data.stats);
  append_tree_section(out, "full-tree", "Full Directory Structure", data.full_tree);
  // Trimming serves this test alone, so a drawing of nothing but white space counts as empty; any
  // other drawing is written untrimmed.
  bool nothing_selected = support::trim(data.selected_tree).empty();
  // Both branches are views so that the tree is not copied; a bare literal against a std::string
  // would make the result a temporary string.
  append_tree_section(out, "selected-tree", "Selected Directory Structure",
                      nothing_selected ? std::string_view("(No items selected)")
                                       : std::string_view(data.selected_tree));
  out += "<section id=\"file-contents\">\n  <h2>Selected File Contents</h2>\n";
  if (data.files.empty()) {
    fmt::format_to(std::back_inserter(out), "  <p>{}</p>\n",
                   data.stats ? "<em>(File content inclusion disabled or no files selected)</em>"
                              : "<em>(No files selected)</em>");
  }
  for (const FileDetail& file : data.files)
    append_file(out, file);
  // Closes the section opened above, then the body and document opened by append_head.
  out += "</section>\n\n</body>\n</html>\n";
  return out;
}

}  // namespace zarovadav2::report
