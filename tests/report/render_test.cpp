/*
 * Pins the exact output of the text, Markdown and HTML report renderers. The tests feed shared
 * fixture data, one report with its sections filled and one nearly empty, to a renderer and
 * compare the result with a hand-built string, so a changed space or newline fails them. Small
 * helpers build the repeated pieces of those strings: rules, extension lines, error lines and the
 * HTML head. Further tests cover the limits on long lists, the fence languages, HTML escaping and
 * the choice of renderer by format.
 */
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "report/html.hpp"
#include "report/markdown.hpp"
#include "report/project_report.hpp"
#include "report/report_stats.hpp"
#include "report/text.hpp"
#include "report_fixture.hpp"
#include "support/escape.hpp"

namespace zarovadav2::report {
namespace {

using report_testing::empty_report;
using report_testing::full_report;

// The rules are 70 characters wide whatever the length of the title or path between them.
const std::string kHeavy(70, '=');
const std::string kLight(70, '-');
// Both drawings are written into every report unchanged.
const std::string kFullTree = full_report().full_tree;
// Both drawings end in a newline of their own, so the "\n" that the expected text and Markdown add
// after them leaves an empty line before the closing rule or fence. The HTML form adds none.
const std::string kSelectedTree = full_report().selected_tree;

// The 18 single-file extensions that make the cut at 20, in key order.
std::string extension_lines(std::string_view form) {
  std::string lines;
  // The fixture counts 21 extensions: .rs with 5, .md with 3 and .x01 to .x19 with 1 each. The two
  // larger ones take the first places, 18 remain, and .x19 falls off. The form arrives as a
  // parameter, so it needs fmt::runtime to pass the compile-time format check.
  for (int i = 1; i <= 18; ++i)
    lines += fmt::format(fmt::runtime(form), fmt::format(".x{:02}", i));
  return lines;
}

// Ten of the fixture's eleven errors are shown, then the truncation line stands for the last. The
// third error is a parameter because it holds <, > and &, which HTML escapes and the other two
// forms print as they are.
std::string error_lines(std::string_view third) {
  std::string lines;
  for (int i = 1; i <= 10; ++i)
    lines += i == 3 ? fmt::format("- {}\n", third) : fmt::format("- error {}\n", i);
  return lines + "- ... and more errors truncated\n";
}

// The title is upper-cased by full Unicode rules, so the single letter ß grows into SS, while the
// root path keeps its spelling. Languages come out with Rust first although the fixture lists
// Markdown first, and the line total is the sum of the three parts: 10 + 1 + 1 = 12 for Rust. A
// size of 1500 prints as 1.50 kB, so the unit is 1000 bytes.
TEST(TextReport, FullReportMatchesTheHandWrittenForm) {
  // File text keeps its leading newline and its inner run of blank lines but loses trailing
  // whitespace: "End  \n\n" ends as "End" plus one newline. Two empty lines then separate it from
  // the next file header, while the last file is followed directly by the heavy rule.
  std::string expected = kHeavy + "\nSTRASSE - CODEBASE OVERVIEW\n" + kHeavy +
                         "\n"
                         "Generated on: 2025-03-07 14:05:09\n"
                         "Root Path:    /home/u/stra\xc3\x9f"
                         "e\n" +
                         kHeavy + "\n\nPROJECT STATISTICS (FULL SCAN)\n" + kLight +
                         "\n"
                         "Total Files:    3\n"
                         "Total Dirs:     2\n"
                         "Total Size:     1.50 kB\n"
                         "\n"
                         "Language Statistics:\n"
                         "  - Rust            | Files: 2     | Lines: 12      (Code: 10, "
                         "Comments: 1, Blanks: 1)\n"
                         "  - Markdown        | Files: 1     | Lines: 5       (Code: 3, "
                         "Comments: 0, Blanks: 2)\n"
                         "\n"
                         "File Types (Count):\n"
                         "  .rs            : 5\n"
                         "  .md            : 3\n" +
                         extension_lines("  {:<15}: 1\n") +
                         "  ... and more\n"
                         "\n"
                         "Largest Files:\n"
                         "  src/main.rs (20 B)\n"
                         "\n"
                         "Scan Errors:\n" +
                         error_lines("bad <path> & more") + kLight +
                         "\n\n"
                         "FULL DIRECTORY STRUCTURE\n" +
                         kLight + "\n" + kFullTree + "\n" + kLight +
                         "\n\n"
                         "SELECTED DIRECTORY STRUCTURE\n" +
                         kLight + "\n" + kSelectedTree + "\n" + kLight +
                         "\n\n"
                         "SELECTED FILE CONTENTS\n" +
                         kHeavy +
                         "\n"
                         "\n--- File: README.md ---\n"
                         "(Size: 12 B | Modified: N/A)\n" +
                         kLight +
                         "\n"
                         "\n# Title\n\n\n\n\nEnd\n\n"
                         "\n--- File: src/it's.bin ---\n"
                         "(Size: 3 B | Modified: N/A)\n" +
                         kLight +
                         "\n"
                         "[Binary file content not shown]\n\n"
                         "\n--- File: src/main.rs ---\n"
                         "(Size: 20 B | Modified: 2025-01-02 03:04:05)\n" +
                         kLight +
                         "\n"
                         "fn main() { a < b && c; }\n" +
                         kHeavy + "\n";
  EXPECT_EQ(render_text_report(full_report()), expected);
}

// Without statistics the whole section disappears, rule included. The selected tree in the fixture
// is " \n ", so a drawing of nothing but whitespace must count as empty and give the placeholder.
// The text for the missing full tree comes from the fixture itself.
TEST(TextReport, EmptyReportShowsThePlaceholders) {
  std::string expected =
      kHeavy + "\nPROJ - CODEBASE OVERVIEW\n" + kHeavy +
      "\n"
      "Generated on: 2025-03-07 14:05:09\n"
      "Root Path:    /p/proj\n" +
      kHeavy + "\n\nFULL DIRECTORY STRUCTURE\n" + kLight + "\n(No directory loaded)\n" + kLight +
      "\n\nSELECTED DIRECTORY STRUCTURE\n" + kLight + "\n(No items selected)\n\n" + kLight +
      "\n\nSELECTED FILE CONTENTS\n" + kHeavy + "\n(No files selected)\n" + kHeavy + "\n";
  EXPECT_EQ(render_text_report(empty_report()), expected);
}

// Once statistics exist, an empty file list gets a different message from the plain "(No files
// selected)" of the empty report.
TEST(TextReport, StatisticsWithoutFilesNameTheContentOption) {
  ReportData data = empty_report();
  data.stats = ReportStats{};
  data.stats->extension_counts = {{".a", 2}};
  std::string text = render_text_report(data);
  // Languages, largest files and errors are empty here, and their headings must vanish with them:
  // the size line is followed by the file types, and those by the closing rule. The name .a is
  // padded to 15 columns.
  EXPECT_NE(text.find("Total Size:     0 B\n\nFile Types (Count):\n  .a             : 2\n" +
                      kLight + "\n\nFULL"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(File content inclusion disabled or no files selected)\n" + kHeavy + "\n"),
            std::string::npos);
  // One extension and no errors stay below both limits, so neither list may carry a truncation
  // line.
  EXPECT_EQ(text.find("... and more"), std::string::npos);
}

// Runs all three renderers just at the limits and one step past them: 20 extensions with 10 errors
// must appear in full, 21 with 11 must be cut.
TEST(ReportCuts, TwentyExtensionsAndTenErrorsAreShownWhole) {
  for (std::size_t count : {20u, 21u}) {
    ReportData data = empty_report();
    data.stats = ReportStats{};
    for (std::size_t i = 0; i < count; ++i) {
      // The counts rise with the index, so .e00 has one file and is the smallest. That puts it
      // last in the output, although it is first in key order.
      data.stats->extension_counts[fmt::format(".e{:02}", i)] = i + 1;
      // Gives 10 errors when count is 20 and 11 when it is 21, so both lists cross their limits in
      // the same round.
      if (i < count - 10)
        data.stats->errors.push_back(fmt::format("e{}", i));
    }
    bool cut = count == 21;
    for (const std::string& report :
         {render_text_report(data), render_markdown_report(data), render_html_report(data)}) {
      // Text and Markdown end the extension list with a plain line, HTML with a list item. The
      // newline or tag in the search string matters: without it the error list's "... and more
      // errors truncated" would match as well.
      EXPECT_EQ(report.find("... and more\n") != std::string::npos ||
                    report.find("... and more</li>") != std::string::npos,
                cut)
          << report;
      EXPECT_EQ(report.find("- ... and more errors truncated\n") != std::string::npos, cut);
      // Most files first: the extension with one file is the one left out.
      EXPECT_EQ(report.find(".e00") == std::string::npos, cut);
      // The extension with the highest count heads the list, so it is present whether or not the
      // list is cut.
      EXPECT_NE(report.find(fmt::format(".e{:02}", count - 1)), std::string::npos);
      EXPECT_EQ(report.find(fmt::format("- e{}\n", count - 10)) == std::string::npos, true);
    }
  }
}

// Unlike the text form, Markdown keeps the project name's case and tidies file contents: the
// leading newline goes, the four blank lines between "# Title" and "End" shrink to one, and
// trailing whitespace is dropped. Error text and paths stay unescaped. The fence tag follows the
// file's extension, as with markdown and rust here, while the .bin note stands under text.
TEST(MarkdownReport, FullReportMatchesTheHandWrittenForm) {
  std::string expected =
      "# stra\xc3\x9f"
      "e - Codebase Overview\n"
      "\n"
      "Generated on: 2025-03-07 14:05:09\n"
      "Root Path: `/home/u/stra\xc3\x9f"
      "e`\n"
      "\n"
      "---\n"
      "\n"
      "## Project Statistics (Full Scan)\n"
      "\n"
      "- **Total Files:** 3\n"
      "- **Total Dirs:** 2\n"
      "- **Total Size:** 1.50 kB\n"
      "\n"
      "**Language Statistics:**\n"
      "\n"
      "| Language | Files | Lines | Code | Comments | Blanks |\n"
      "|---|---:|---:|---:|---:|---:|\n"
      "| Rust | 2 | 12 | 10 | 1 | 1 |\n"
      "| Markdown | 1 | 5 | 3 | 0 | 2 |\n"
      "\n"
      "**File Types (Count):**\n"
      "\n"
      "- `.rs`: 5\n"
      "- `.md`: 3\n" +
      extension_lines("- `{}`: 1\n") +
      "- ... and more\n"
      "\n"
      "**Largest Files:**\n"
      "\n"
      "- `src/main.rs` (20 B)\n"
      "\n"
      "**Scan Errors:**\n"
      "\n"
      "```log\n" +
      error_lines("bad <path> & more") +
      "```\n"
      "\n"
      "---\n"
      "\n"
      "## Full Directory Structure\n"
      "\n"
      "```text\n" +
      kFullTree +
      "\n"
      "```\n"
      "\n"
      "---\n"
      "\n"
      "## Selected Directory Structure\n"
      "\n"
      "```text\n" +
      kSelectedTree +
      "\n"
      "```\n"
      "\n"
      "---\n"
      "\n"
      "## Selected File Contents\n"
      "\n"
      "### `README.md`\n"
      "\n"
      "*Size: 12 B | Modified: N/A*\n"
      "\n"
      "```markdown\n"
      "# Title\n"
      "\n"
      "End\n"
      "```\n"
      "\n"
      "### `src/it's.bin`\n"
      "\n"
      "*Size: 3 B | Modified: N/A*\n"
      "\n"
      "```text\n"
      "[Binary file content not shown]\n"
      "```\n"
      "\n"
      "### `src/main.rs`\n"
      "\n"
      "*Size: 20 B | Modified: 2025-01-02 03:04:05*\n"
      "\n"
      "```rust\n"
      "fn main() { a < b && c; }\n"
      "```\n";
  EXPECT_EQ(render_markdown_report(full_report()), expected);
}

// The two tree placeholders stand inside text fences like real drawings, with no empty line before
// the closing fence. The missing file list is an italic line with no fence at all.
TEST(MarkdownReport, EmptyReportShowsThePlaceholders) {
  std::string expected =
      "# proj - Codebase Overview\n\nGenerated on: 2025-03-07 14:05:09\nRoot Path: `/p/proj`\n\n"
      "---\n\n## Full Directory Structure\n\n```text\n(No directory loaded)\n```\n\n---\n\n"
      "## Selected Directory Structure\n\n```text\n(No items selected)\n```\n\n---\n\n"
      "## Selected File Contents\n\n_(No files selected)_\n";
  EXPECT_EQ(render_markdown_report(empty_report()), expected);
}

// Covers the two edges of the blank-line tidying: a file that is all whitespace, and a file with
// Windows line ends.
TEST(MarkdownReport, BlankFileAndWindowsLineEnds) {
  ReportData data = empty_report();
  data.files = {{"a.txt", "1 B", "N/A", FileContent::contents(" \n\t\n")},
                {"b.cfg", "1 B", "N/A", FileContent::contents("x\r\n\r\n\r\n\r\ny")}};
  std::string text = render_markdown_report(data);
  // Trimming leaves nothing of " \n\t\n", but the fence is still written with an empty line
  // inside, so the file keeps its place in the report.
  EXPECT_NE(text.find("```text\n\n```\n"), std::string::npos) << text;
  // The carriage returns stand between the newlines, so these three blank lines do not count as a
  // run and stay as they are. A run of bare newlines, as in the fixture's README.md, would shrink
  // to one blank line.
  EXPECT_NE(text.find("```plaintext\nx\r\n\r\n\r\n\r\ny\n```\n"), std::string::npos) << text;
}

// Pins how a path is turned into a fence tag: the text after the last dot of the file name is
// looked up exactly, and text is the answer when there is no match.
TEST(MarkdownReport, FenceLanguageByExactExtension) {
  struct Case {
    const char* path;
    const char* language;
  };
  // README.MD misses the markdown entry because case counts. Dockerfile has no dot, .gitignore has
  // just its leading one, and the dot in a.b/noext belongs to the folder, so none of them has an
  // extension. A name ending in a dot has an empty one and also gives text.
  const Case cases[] = {
      {"src\\main.rs", "rust"}, {"src/main.rs", "rust"},    {"README.MD", "text"},
      {"Dockerfile", "text"},   {".gitignore", "text"},     {"app.dockerfile", "dockerfile"},
      {"notes.txt", "text"},    {"setup.cfg", "plaintext"}, {"Cargo.lock", "toml"},
      {"a.b/noext", "text"},    {"fix.patch", "diff"},      {"x.hpp", "cpp"},
      {"..", "text"},           {"trailing.", "text"},      {"k.yml", "yaml"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fence_language(c.path), c.language) << c.path;
}

// Compared byte for byte inside the full page. The three table rules near the end carry a space
// between the closing brace and the newline, and an editor that strips such spaces would break the
// HTML tests.
const char* const kStyleSheet =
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

// Builds the page from the doctype to the first rule. Both arguments go in as given, so callers
// pass text that is already HTML-escaped, and the name appears twice, in the title and in the
// heading. The style sheet is an argument and not part of the format string, because its braces
// would otherwise be read as replacement fields. The generation time is fixed, as both fixtures
// share it.
std::string html_head(std::string_view name, std::string_view root) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"UTF-8\">\n"
      "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
      "  <title>Codebase Report: {0}</title>\n{2}</head>\n<body>\n"
      "<header class=\"report-header\">\n  <h1>{0} - Codebase Overview</h1>\n"
      "  <p>Generated on: 2025-03-07 14:05:09</p>\n  <p>Root Path: <code>{1}</code></p>\n"
      "</header>\n<hr>\n",
      name, root, kStyleSheet);
}

// HTML keeps file contents whole: the leading newline, the blank run, the two spaces after "End"
// and the final newlines all survive, where the text form trims the end and Markdown tidies the
// whole. Escaping applies to error text, paths and contents alike, so it's.bin shows &#39; and a <
// b shows &lt;. The binary note is wrapped in an error-text span, which real file contents do not
// get.
TEST(HtmlReport, FullReportMatchesTheHandWrittenForm) {
  std::string expected =
      html_head(
          "stra\xc3\x9f"
          "e",
          "/home/u/stra\xc3\x9f"
          "e") +
      "<section id=\"statistics\">\n"
      "  <h2>Project Statistics (Full Scan)</h2>\n"
      "  <ul>\n"
      "    <li><strong>Total Files:</strong> 3</li>\n"
      "    <li><strong>Total Dirs:</strong> 2</li>\n"
      "    <li><strong>Total Size:</strong> 1.50 kB</li>\n"
      "  </ul>\n"
      "  <h3>Language Statistics:</h3>\n"
      "  <table>\n"
      "    <tr><th>Language</th><th>Files</th><th>Lines</th><th>Code</th><th>Comments</th>"
      "<th>Blanks</th></tr>\n"
      "    <tr><td>Rust</td><td>2</td><td>12</td><td>10</td><td>1</td><td>1</td></tr>\n"
      "    <tr><td>Markdown</td><td>1</td><td>5</td><td>3</td><td>0</td><td>2</td></tr>\n"
      "  </table>\n"
      "  <h3>File Types (Count):</h3>\n"
      "  <ul>\n"
      "    <li><code>.rs</code>: 5</li>\n"
      "    <li><code>.md</code>: 3</li>\n" +
      extension_lines("    <li><code>{}</code>: 1</li>\n") +
      "    <li>... and more</li>\n"
      "  </ul>\n"
      "  <h3>Largest Files:</h3>\n"
      "  <ul>\n"
      "    <li><code>src/main.rs</code> (20 B)</li>\n"
      "  </ul>\n"
      "  <h3>Scan Errors:</h3>\n"
      "  <pre><code class=\"error-text\">" +
      error_lines("bad &lt;path&gt; &amp; more") +
      "</code></pre>\n"
      "</section>\n"
      "<hr>\n"
      "<section id=\"full-tree\">\n"
      "  <h2>Full Directory Structure</h2>\n"
      "  <pre><code>" +
      kFullTree +
      "</code></pre>\n"
      "</section>\n"
      "<hr>\n"
      "<section id=\"selected-tree\">\n"
      "  <h2>Selected Directory Structure</h2>\n"
      "  <pre><code>" +
      kSelectedTree +
      "</code></pre>\n"
      "</section>\n"
      "<hr>\n"
      "<section id=\"file-contents\">\n"
      "  <h2>Selected File Contents</h2>\n"
      "  <div class=\"file-header\">\n"
      "    <h3><code>README.md</code></h3>\n"
      "    <div class=\"file-meta\">Size: 12 B | Modified: N/A</div>\n"
      "  </div>\n"
      "  <pre><code>\n# Title\n\n\n\n\nEnd  \n\n</code></pre>\n"
      "  <div class=\"file-header\">\n"
      "    <h3><code>src/it&#39;s.bin</code></h3>\n"
      "    <div class=\"file-meta\">Size: 3 B | Modified: N/A</div>\n"
      "  </div>\n"
      "  <pre><code><span class=\"error-text\">[Binary file content not shown]</span>"
      "</code></pre>\n"
      "  <div class=\"file-header\">\n"
      "    <h3><code>src/main.rs</code></h3>\n"
      "    <div class=\"file-meta\">Size: 20 B | Modified: 2025-01-02 03:04:05</div>\n"
      "  </div>\n"
      "  <pre><code>fn main() { a &lt; b &amp;&amp; c; }\n</code></pre>\n"
      "</section>\n"
      "\n"
      "</body>\n"
      "</html>\n";
  EXPECT_EQ(render_html_report(full_report()), expected);
}

// With no statistics the section and the rule after it are left out, so the full tree follows the
// head at once.
TEST(HtmlReport, EmptyReportShowsThePlaceholders) {
  ReportData data = empty_report();
  // Quotes of both kinds check that the name is escaped in the title as well as in the heading.
  data.project_name = "a\"b'c";
  std::string expected = html_head("a&quot;b&#39;c", "/p/proj") +
                         "<section id=\"full-tree\">\n  <h2>Full Directory Structure</h2>\n"
                         "  <pre><code>(No directory loaded)</code></pre>\n</section>\n<hr>\n"
                         "<section id=\"selected-tree\">\n  <h2>Selected Directory Structure</h2>\n"
                         "  <pre><code>(No items selected)</code></pre>\n</section>\n<hr>\n"
                         "<section id=\"file-contents\">\n  <h2>Selected File Contents</h2>\n"
                         "  <p><em>(No files selected)</em></p>\n</section>\n\n</body>\n</html>\n";
  EXPECT_EQ(render_html_report(data), expected);
}

// The ampersands made by escaping must not be escaped again: < becomes &lt; and not &amp;lt;.
// Input that already reads &amp; gets no special treatment and becomes &amp;amp;.
TEST(EscapeHtml, ReplacesEachOfTheFiveCharactersOnce) {
  EXPECT_EQ(support::escape_html("a < b && c > \"d\" 'e' &amp;"),
            "a &lt; b &amp;&amp; c &gt; &quot;d&quot; &#39;e&#39; &amp;amp;");
  // The two UTF-8 bytes of ß lie outside the five characters and pass through unchanged.
  EXPECT_EQ(support::escape_html("stra\xc3\x9f"
                                 "e"),
            "stra\xc3\x9f"
            "e");
}

// The exact texts are pinned by the tests above, so comparing with a direct call to each renderer
// is enough to show which one was chosen. Formats without a renderer must come back as an error,
// not as an empty report.
TEST(RenderReport, DispatchesByFormatAndRefusesTheOthers) {
  ReportData data = full_report();
  records::ReportOptions options;
  options.format = records::OutputFormat::Text;
  EXPECT_EQ(render_report(data, options).value(), render_text_report(data));
  options.format = records::OutputFormat::Markdown;
  EXPECT_EQ(render_report(data, options).value(), render_markdown_report(data));
  options.format = records::OutputFormat::Html;
  EXPECT_EQ(render_report(data, options).value(), render_html_report(data));

  // Xml has a message of its own, different from the one that Toon and Json share.
  options.format = records::OutputFormat::Xml;
  EXPECT_EQ(render_report(data, options).error().message(),
            "XML report format is not yet implemented");
  for (records::OutputFormat format : {records::OutputFormat::Toon, records::OutputFormat::Json}) {
    options.format = format;
    EXPECT_EQ(render_report(data, options).error().message(),
              "This format is only available through the Condensa backend");
  }
}

}  // namespace
}  // namespace zarovadav2::report
