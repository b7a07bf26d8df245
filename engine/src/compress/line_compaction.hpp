#pragma once

// Two line filters of the content compression: dropping blank lines (and the "12:" line numbers
// some tools print before every line), and keeping only the lines that declare something.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace condensa {

// The part after the first colon when the part before it is an unsigned 32-bit decimal number
// (an optional plus sign, then ASCII digits, at most 4294967295); nothing otherwise.
std::optional<std::string_view> text_after_line_number(std::string_view line);

// A text is numbered when its first line carries a line number.
bool is_numbered_text(std::string_view text);

// Walks the lines of a numbered text: each line is cut after its first colon, and blank results
// are skipped.
struct NumberedLinesCursor {
  explicit NumberedLinesCursor(std::string_view text) : remaining(text) {}
  std::string_view remaining;
  bool finished = remaining.empty();
};

// The next kept line, or nothing at the end.
std::optional<std::string_view> compact_lines_next(NumberedLinesCursor& cursor);

// The text without blank lines, joined by single line feeds with none at the end.
std::string compact_lines(std::string_view text);

struct SignatureKeywords {
  std::span<const std::string_view> languages;  // empty for the default list
  std::span<const std::string_view> keywords;   // each ends with one space
};

// Six lists for named languages, then the default list.
extern const std::span<const SignatureKeywords> SIGNATURE_KEYWORDS;

// The keyword list for a language name, compared after Unicode lower-casing.
std::span<const std::string_view> signature_keywords_for(std::string_view language);

// Every line whose trimmed form starts with a keyword of the language, each followed by a line
// feed; when none does, the first 50 lines joined by line feeds.
std::string extract_signatures(std::string_view text, std::string_view language);

}  // namespace condensa
