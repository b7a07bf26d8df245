/*
 * Splits a long text at line ends that no secret can span, scans each slice by itself and joins
 * the findings as if the text had been scanned whole. The offsets from `secret_scan_cuts` delimit
 * the slices given to `scan_text_part`, which also counts the line feeds of each slice.
 * `merge_part_rows` turns those counts into whole-text line numbers, so it needs the parts in text
 * order.
 */
#include "secrets/scan_parts.hpp"

#include <algorithm>
#include <cstring>

namespace zarovadav2::secrets {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool is_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// Printable ASCII that ends no Bearer word, key name or separator.
bool ends_no_match(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte < 0x21 || byte > 0x7e)
    return false;
  const bool word =
      (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  return !word && c != ':' && c != '=';
}

// Whether no match and no key body can run from `line` (without its line feed) into the next one.
bool line_ends_every_match(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && is_blank(line[end - 1]))
    --end;
  // Trailing blanks are skipped, so "done;  " is judged by its ';'. A blank line is refused, since
  // a match's white space may run on through it.
  if (end == 0 || !ends_no_match(line[end - 1]))
    return false;
  if (line.find(':') != std::string_view::npos || line.find("-----") != std::string_view::npos)
    return false;
  // A line ending in '+' or '/' passes the end check but may still be key body, so some character
  // outside base64 is required.
  return std::any_of(line.begin(), line.end(),
                     [](char c) { return !is_base64(c) && !is_blank(c); });
}

// The first safe cut at or after `from`, or the text's size when there is none.
std::size_t next_safe_cut(std::string_view text, std::size_t from) {
  std::size_t line_start = from;
  if (from > 0) {
    // Backs up to the start of the line holding `from`, because a colon or marker before `from`
    // also rules that line out.
    const void* feed = ::memrchr(text.data(), '\n', from);
    line_start = feed ? static_cast<const char*>(feed) - text.data() + 1 : 0;
  }
  while (line_start < text.size()) {
    const void* feed = std::memchr(text.data() + line_start, '\n', text.size() - line_start);
    if (feed == nullptr)
      break;
    const std::size_t line_end = static_cast<const char*>(feed) - text.data();
    if (line_end + 1 >= from && line_end + 1 < text.size() &&
        line_ends_every_match(text.substr(line_start, line_end - line_start)))
      return line_end + 1;
    line_start = line_end + 1;
  }
  return text.size();
}

}  // namespace

std::vector<std::size_t> secret_scan_cuts(std::string_view text, std::size_t part_bytes) {
  std::vector<std::size_t> cuts;
  if (part_bytes == 0)
    return cuts;
  std::size_t start = 0;
  // With `part_bytes` 100, a text of 150 stays whole and one of 151 is cut at 100 or later, which
  // avoids a tiny last part.
  while (text.size() - start > part_bytes + part_bytes / 2) {
    const std::size_t cut = next_safe_cut(text, start + part_bytes);
    if (cut >= text.size())
      break;
    cuts.push_back(cut);
    start = cut;
  }
  return cuts;
}

ScannedPart scan_text_part(const SecretDetector& detector, std::string_view part,
                           std::string_view path, bool redact, secrets::RedactionBuffers& buffers) {
  ScannedPart scanned;
  // Counted in the text before redaction, which the row lines refer to.
  scanned.line_feeds = static_cast<std::uint32_t>(std::count(part.begin(), part.end(), '\n'));
  if (!redact) {
    scanned.rows = find_secret_rows(detector, part, path);
    return scanned;
  }
  const std::string_view text =
      find_and_redact_secrets(detector, part, path, scanned.rows, buffers);
  if (text != part)
    scanned.redacted = text;
  return scanned;
}

std::vector<SecretFindingRow> merge_part_rows(std::vector<ScannedPart>& parts) {
  std::vector<SecretFindingRow> engine;
  std::vector<SecretFindingRow> supplemental;
  std::uint32_t lines_before = 0;
  for (ScannedPart& part : parts) {
    for (SecretFindingRow& row : part.rows) {
      row.line += lines_before;
      (row.source == "engine" ? engine : supplemental).push_back(std::move(row));
    }
    part.rows.clear();
    lines_before += part.line_feeds;
  }
  for (SecretFindingRow& row : supplemental)
    engine.push_back(std::move(row));
  return engine;
}

}  // namespace zarovadav2::secrets
