/*
 * Produces a report in two separate steps. collect_report_data draws the trees, reads the checked
 * files and copies the statistics into a ReportData that no longer refers to the source.
 * render_report then works from that record alone and picks the renderer by format. A file that
 * cannot be shown becomes a note in the record, so among the conditions checked here only a
 * missing root folder makes the collection fail.
 */
#include "report/project_report.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "preview/text_reading.hpp"
#include "report/html.hpp"
#include "report/markdown.hpp"
#include "report/text.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "support/time.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {
namespace {

constexpr support::log::Logger kLog("zarovadav2::report::generator");

// The path's components without empty and "." ones, the root ("/") first when there is one.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const std::filesystem::path& element : path) {
    // A trailing slash produces an empty last element. Dropping it and "." makes "/a/b/" and
    // "/a/./b" both come out as "/", "a", "b", so they compare equal; ".." is kept and not
    // resolved.
    if (element.empty() || element == ".")
      continue;
    parts.push_back(element);
  }
  return parts;
}

// The node's path below the root (whole components only), else the whole path.
std::string path_below_root(const std::filesystem::path& node_path,
                            const std::vector<std::filesystem::path>& root_parts) {
  std::vector<std::filesystem::path> node_parts = components(node_path);
  // The size test must come first: this form of std::equal takes no end for the second range and
  // would read past a shorter node path. With the root "/work/app", "/work/app/src/a.c" becomes
  // "src/a.c", whereas "/work/app2/a.c" is not below it and stays whole.
  bool below = node_parts.size() >= root_parts.size() &&
               std::equal(root_parts.begin(), root_parts.end(), node_parts.begin());
  if (!below)
    return support::path_to_text_lossy(node_path);
  std::filesystem::path relative;
  for (std::size_t i = root_parts.size(); i < node_parts.size(); ++i)
    relative /= node_parts[i];
  return support::path_to_text_lossy(relative);
}

// Chooses between contents and note. The two cheap tests come first, so with contents switched
// off, or for a binary file, nothing is read from disk.
FileContent file_content(const ReportNode& node, const ReportSource& source,
                         const records::ReportOptions& options) {
  if (!options.include_contents)
    return FileContent::note("[File content excluded by report options]");
  if (node.is_binary)
    return FileContent::note("[Binary file content not shown]");
  // A failed read is turned into a note with the reader's message, which lets the other files
  // still reach the report.
  support::Result<std::string> text =
      preview::read_preview_text(node.path, source.max_file_size_preview);
  if (!text)
    return FileContent::note(text.error().message());
  return FileContent::contents(std::move(text).value());
}

// Gathers the checked files in tree order and sorts them at the end. `source.root_folder` must be
// set, since it is dereferenced without a test; collect_report_data checks it before calling.
std::vector<FileDetail> collect_files(const ReportSource& source,
                                      const records::ReportOptions& options) {
  // Split once here, as the same root parts are compared with every node.
  std::vector<std::filesystem::path> root_parts = components(*source.root_folder);
  std::vector<FileDetail> files;
  for (const ReportNode& node : source.tree.nodes) {
    // Directories are skipped even when checked; the files below them count through their own
    // nodes. Any check state other than Checked leaves a file out.
    if (node.is_dir || node.check != records::CheckState::Checked)
      continue;
    FileDetail detail;
    detail.path = path_below_root(node.path, root_parts);
    detail.size_text = node.size_text;
    detail.modified = node.modified ? support::format_local_date_time(*node.modified) : "N/A";
    detail.content = file_content(node, source, options);
    files.push_back(std::move(detail));
  }
  // Compares the displayed paths byte by byte, so "B.txt" comes before "a.txt". Files with equal
  // paths stay in tree order.
  std::stable_sort(files.begin(), files.end(),
                   [](const FileDetail& a, const FileDetail& b) { return a.path < b.path; });
  return files;
}

}  // namespace

support::Result<ReportData> collect_report_data(const ReportSource& source,
                                                const records::ReportOptions& options) {
  kLog.debug("Collecting report data...");
  // Must stay ahead of everything else: both the root path below and collect_files dereference the
  // folder.
  if (!source.root_folder)
    return support::Error("Cannot generate report: No directory is currently open.");
  const std::filesystem::path& root = *source.root_folder;

  ReportData data;
  // `name` views the characters of `root`, which `source` keeps alive; the next line makes the
  // copy that the record owns.
  std::optional<std::string_view> name = support::last_named_component(root.native());
  data.project_name = name ? support::to_utf8_lossy(*name) : "Unknown Project";
  data.generated_at = support::format_local_date_time(std::chrono::system_clock::now());
  kLog.debug("Generating full tree structure string...");
  // The flag restricts the drawing to the selection: false draws the full tree, true the selected
  // one.
  data.full_tree = render_report_tree(source.tree, false);
  kLog.debug("Generating selected tree structure string...");
  data.selected_tree = render_report_tree(source.tree, true);
  kLog.debug("{}", options.include_contents ? "Collecting file details (including content)..."
                                            : "Collecting file details (excluding content)...");
  // Runs whatever the content option says: with contents off, the files are still listed with
  // path, size and time, each carrying a note.
  data.files = collect_files(source, options);
  kLog.debug("Collected details for {} selected files.", data.files.size());
  if (options.include_stats) {
    kLog.debug("Including scan statistics.");
    // Copies the statistics, so the record does not depend on the pointer later. If they are
    // wanted but no scan has delivered any, `stats` stays empty and the renderers omit the
    // section.
    if (source.scan_stats)
      data.stats = *source.scan_stats;
  } else {
    kLog.debug("Excluding scan statistics.");
  }
  data.root_path = support::path_to_text_lossy(root);
  return data;
}

support::Result<std::string> render_report(const ReportData& data,
                                           const records::ReportOptions& options) {
  kLog.debug("Formatting report content as {}", options.format);
  switch (options.format) {
    case records::OutputFormat::Markdown:
      return render_markdown_report(data);
    case records::OutputFormat::Html:
      return render_html_report(data);
    case records::OutputFormat::Text:
      return render_text_report(data);
    case records::OutputFormat::Xml:
      return support::Error("XML report format is not yet implemented");
    // These formats leave the switch for the error below. There is no default case, so compilers
    // can warn when a new format is not handled.
    case records::OutputFormat::Toon:
    case records::OutputFormat::Json:
      break;
  }
  return support::Error("This format is only available through the Condensa backend");
}

}  // namespace zarovadav2::report
