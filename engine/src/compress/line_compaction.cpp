/*
 * Filters text line by line, either dropping blank lines or keeping lines that open with a
 * declaration keyword. For blank lines, the first line alone decides the path: a numbered text
 * goes through a cursor that cuts lines at their first colon, and other text keeps its lines
 * whole. For declarations, the language picks a keyword list, and a text without a match falls
 * back to its opening lines. The cursor hands out views into the text it was built from, so that
 * text must outlive them.
 */
#include "compress/line_compaction.hpp"

#include <array>
#include <cstdint>

#include "text/text_lines.hpp"

namespace condensa {

namespace {

using text_lines::LineSplitter;

constexpr std::size_t kFallbackLineCount = 50;

// The range check after each digit also keeps the 64-bit value from wrapping, since it is at most
// 4294967295 before the next multiplication by ten. "+12" and "007" pass; "", "+" and "4294967296"
// fail.
bool is_u32_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX)
      return false;
  }
  return true;
}

// An empty `out` stands for "no line yet", which works because the callers skip blank lines before
// they append.
void append_line(std::string& out, std::string_view line) {
  if (!out.empty())
    out += '\n';
  out += line;
}

constexpr std::array<std::string_view, 3> kCLanguages{"c", "cpp", "c++"};
constexpr std::array<std::string_view, 7> kCKeywords{"void ",  "int ",    "char ", "bool ",
                                                     "class ", "struct ", "enum "};
constexpr std::array<std::string_view, 1> kGoLanguages{"go"};
constexpr std::array<std::string_view, 4> kGoKeywords{"func ", "type ", "const ", "var "};
constexpr std::array<std::string_view, 4> kScriptLanguages{"javascript", "typescript", "jsx",
                                                           "tsx"};
constexpr std::array<std::string_view, 6> kScriptKeywords{"function ", "class ",  "const ",
                                                          "let ",      "export ", "async "};
constexpr std::array<std::string_view, 1> kRustLanguages{"rust"};
constexpr std::array<std::string_view, 8> kRustKeywords{"fn ",    "pub fn ", "struct ", "enum ",
                                                        "trait ", "impl ",   "type ",   "const "};
constexpr std::array<std::string_view, 2> kJvmLanguages{"java", "kotlin"};
constexpr std::array<std::string_view, 6> kJvmKeywords{"public ", "private ",   "protected ",
                                                       "class ",  "interface ", "enum "};
constexpr std::array<std::string_view, 1> kPythonLanguages{"python"};
constexpr std::array<std::string_view, 3> kPythonKeywords{"def ", "class ", "async def "};
constexpr std::array<std::string_view, 6> kDefaultKeywords{"def ",      "fn ",    "func ",
                                                           "function ", "class ", "struct "};

// The default list must stay last: its empty language list can't match a name, and
// signature_keywords_for returns the last entry when its search fails.
constexpr std::array<SignatureKeywords, 7> kSignatureKeywords{{
    {kCLanguages, kCKeywords},
    {kGoLanguages, kGoKeywords},
    {kScriptLanguages, kScriptKeywords},
    {kRustLanguages, kRustKeywords},
    {kJvmLanguages, kJvmKeywords},
    {kPythonLanguages, kPythonKeywords},
    {{}, kDefaultKeywords},
}};

bool starts_with_any(std::string_view text, std::span<const std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix))
      return true;
  }
  return false;
}

std::string first_lines(std::string_view text, std::size_t count) {
  std::string out;
  LineSplitter lines(text);
  std::string_view line;
  for (std::size_t taken = 0; taken < count && lines.next(line); ++taken) {
    // Tests the line count and not whether `out` is empty, so blank lines at the start keep their
    // line feeds.
    if (taken > 0)
      out += '\n';
    out += line;
  }
  return out;
}

}  // namespace

const std::span<const SignatureKeywords> SIGNATURE_KEYWORDS{kSignatureKeywords};

// Spaces count: "12: x" gives " x" with its space, while " 12:x" gives nothing because the text
// before the colon starts with a space.
std::optional<std::string_view> text_after_line_number(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !is_u32_decimal(line.substr(0, colon)))
    return std::nullopt;
  return line.substr(colon + 1);
}

bool is_numbered_text(std::string_view text) {
  std::string_view first_line;
  LineSplitter lines(text);
  return lines.next(first_line) && text_after_line_number(first_line).has_value();
}

std::optional<std::string_view> compact_lines_next(NumberedLinesCursor& cursor) {
  LineSplitter lines(cursor.remaining);
  // The splitter is rebuilt on every call, so its position and its end flag both have to travel
  // through the cursor.
  lines.finished = cursor.finished;
  std::string_view line;
  while (lines.next(line)) {
    // Only the first line's number was checked. Here the cut is made at whatever colon comes
    // first, so "note: x" gives " x", and a line without a colon stays whole.
    const std::size_t colon = line.find(':');
    const std::string_view candidate =
        colon == std::string_view::npos ? line : line.substr(colon + 1);
    if (text_lines::is_white_space_only(candidate))
      continue;
    cursor.remaining = lines.rest;
    cursor.finished = lines.finished;
    return candidate;
  }
  cursor.remaining = {};
  cursor.finished = true;
  return std::nullopt;
}

std::string compact_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (is_numbered_text(text)) {
    NumberedLinesCursor cursor(text);
    while (const std::optional<std::string_view> line = compact_lines_next(cursor))
      append_line(out, *line);
    return out;
  }
  LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (!text_lines::is_white_space_only(line))
      append_line(out, line);
  }
  return out;
}

std::span<const std::string_view> signature_keywords_for(std::string_view language) {
  const std::string lowered = text_lines::lower_case(language);
  for (const SignatureKeywords& list : kSignatureKeywords) {
    for (std::string_view name : list.languages) {
      if (name == lowered)
        return list.keywords;
    }
  }
  return kSignatureKeywords.back().keywords;
}

std::string extract_signatures(std::string_view text, std::string_view language) {
  const std::span<const std::string_view> keywords = signature_keywords_for(language);
  std::string out;
  LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) {
    // The trimmed form lets indented declarations match, while the copied line keeps its
    // indentation. The space ending each keyword stops "classes" from matching "class ".
    if (!starts_with_any(text_lines::trim_white_space(line), keywords))
      continue;
    out += line;
    out += '\n';
  }
  // Each match adds at least a line feed, so an empty `out` means that no line matched.
  if (!out.empty())
    return out;
  return first_lines(text, kFallbackLineCount);
}

}  // namespace condensa
