/*
 * Turns a text into the form a compression level asks for, with the language found from the path
 * or given by the caller. The comment table and the removal pass here serve only the Balanced
 * level, which runs them on text already compacted; the other levels return the text as it is or
 * hand it to the compaction, signature or semantic code. The removal pass goes line by line: the
 * block rule sees a line first, the line rule gets what it leaves, and one flag carries an open
 * block from line to line.
 */
#include "compress/content_transformation.hpp"

#include <array>

#include "compress/line_compaction.hpp"
#include "compress/semantic.hpp"
#include "text/language.hpp"
#include "text/text_lines.hpp"

namespace condensa {

namespace {

using text_lines::is_white_space_only;
using text_lines::trim_white_space_end;

struct LanguageComments {
  std::string_view language;
  CommentSyntax syntax;
};

// The fields are the line marker, the block start and the block end. An empty one means the
// language has no such form, and `remove_comments` tests for that before it uses a marker.
constexpr CommentSyntax kHashComments{"#", {}, {}};
constexpr CommentSyntax kMarkupComments{{}, "<!--", "-->"};
constexpr CommentSyntax kStyleComments{{}, "/*", "*/"};
constexpr CommentSyntax kSqlComments{"--", "/*", "*/"};
constexpr CommentSyntax kLuaComments{"--", "--[[", "]]"};
constexpr CommentSyntax kSlashComments{"//", "/*", "*/"};

// Names must be in lower case, since the lookup lowers only the name it is asked for. The array
// size must grow with the list: an extra entry doesn't compile.
constexpr std::array<LanguageComments, 35> kLanguageComments{{
    {"python", kHashComments},
    {"ruby", kHashComments},
    {"bash", kHashComments},
    {"sh", kHashComments},
    {"shell", kHashComments},
    {"yaml", kHashComments},
    {"yml", kHashComments},
    {"html", kMarkupComments},
    {"xml", kMarkupComments},
    {"css", kStyleComments},
    {"scss", kStyleComments},
    {"sass", kStyleComments},
    {"sql", kSqlComments},
    {"lua", kLuaComments},
    // The C family and the languages that took its comments.
    {"c", kSlashComments},
    {"cpp", kSlashComments},
    {"csharp", kSlashComments},
    {"dart", kSlashComments},
    {"fsharp", kSlashComments},
    {"go", kSlashComments},
    {"groovy", kSlashComments},
    {"hcl", kSlashComments},
    {"java", kSlashComments},
    {"javascript", kSlashComments},
    {"jsx", kSlashComments},
    {"kotlin", kSlashComments},
    {"less", kSlashComments},
    {"php", kSlashComments},
    {"rust", kSlashComments},
    {"scala", kSlashComments},
    {"swift", kSlashComments},
    {"tsx", kSlashComments},
    {"typescript", kSlashComments},
    {"vlang", kSlashComments},
    {"zig", kSlashComments},
}};

void write_line(std::string& out, std::string_view line) {
  out += line;
  out += '\n';
}

// Tracks the quote state of a line from its start, so that each marker occurrence costs only the
// bytes between it and the previous one.
struct QuoteScanner {
  std::string_view line;
  // The first byte not yet scanned. It never moves back, so one scanner must be asked about rising
  // indexes.
  std::size_t position = 0;
  bool in_double = false;
  bool in_single = false;

  bool inside_string_at(std::size_t index) {
    while (position < index) {
      const char c = line[position];
      if (c == '\\') {
        // An escaped character can't open or close a string, so the quote in `\"` is passed over.
        // This may step beyond `index` or the end of the line, where the loop stops.
        position += 2;
        continue;
      }
      if (c == '"' && !in_single)
        in_double = !in_double;
      if (c == '\'' && !in_double)
        in_single = !in_single;
      ++position;
    }
    return in_double || in_single;
  }
};

// A line that holds only a comment is dropped without leaving a blank one, while a line that was
// blank already is kept. `marker` must not be empty, because every line starts with an empty text
// and would be dropped.
void remove_line_comment(std::string& out, std::string_view line, std::string_view marker) {
  if (text_lines::trim_white_space(line).starts_with(marker))
    return;
  QuoteScanner quotes{line};
  for (std::size_t at = line.find(marker); at != std::string_view::npos;
       at = line.find(marker, at + marker.size())) {
    // A marker inside quotes is text, so the search goes on to the next one: `x = "#1" # note`
    // passes over the first `#` and is cut at the second, giving `x = "#1"`.
    if (quotes.inside_string_at(at))
      continue;
    const std::string_view code = trim_white_space_end(line.substr(0, at));
    if (!code.empty())
      write_line(out, code);
    return;
  }
  write_line(out, line);
}

// Handles the line when a block comment is open or opens on it; false leaves it to the line
// comment rule.
bool remove_block_comment(std::string& out, std::string_view line, const CommentSyntax& syntax,
                          bool& in_block) {
  if (in_block) {
    const std::size_t end = line.find(syntax.block_end);
    // The whole line lies inside the comment: nothing is written, and true keeps the line rule
    // away from it.
    if (end == std::string_view::npos)
      return true;
    in_block = false;
    const std::string_view rest = line.substr(end + syntax.block_end.size());
    if (!is_white_space_only(rest))
      write_line(out, rest);
    return true;
  }
  const std::size_t start = line.find(syntax.block_start);
  if (start == std::string_view::npos)
    return false;
  const std::string_view after_start = line.substr(start + syntax.block_start.size());
  const std::size_t end = after_start.find(syntax.block_end);
  if (end == std::string_view::npos) {
    in_block = true;
    const std::string_view before = trim_white_space_end(line.substr(0, start));
    if (!before.empty())
      write_line(out, before);
    return true;
  }
  const std::string_view before = line.substr(0, start);
  const std::string_view after = after_start.substr(end + syntax.block_end.size());
  // A line with nothing but the comment goes away whole, instead of staying as a blank line.
  if (is_white_space_only(before) && is_white_space_only(after))
    return true;
  out += before;
  write_line(out, after);
  return true;
}

}  // namespace

CommentSyntax comment_syntax_for_language(std::string_view language) {
  const std::string lowered = text_lines::lower_case(language);
  for (const LanguageComments& entry : kLanguageComments) {
    if (entry.language == lowered)
      return entry.syntax;
  }
  // Markdown, plain text, JSON, TOML and the rest have no such markers: `//` in a link or `/*` in
  // a glob there is text.
  return CommentSyntax{};
}

std::string remove_comments(std::string_view text, const CommentSyntax& syntax) {
  const bool numbered = is_numbered_text(text);
  const bool has_block_markers = !syntax.block_start.empty() && !syntax.block_end.empty();
  std::string out;
  // Every line is written with a line feed, so a text whose last line lacks one can grow by a
  // byte.
  out.reserve(text.size() + 1);
  bool in_block = false;
  text_lines::LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) {
    // The number is taken off first, or a comment line would not start with its marker. It is not
    // written back, so the result has no line numbers where one was recognised.
    if (numbered) {
      if (const std::optional<std::string_view> body = text_after_line_number(line))
        line = *body;
    }
    // The block rule must come first: Lua's `--[[` begins with its line marker `--`, and the line
    // rule would drop that line without noting that a block is open.
    if (has_block_markers && remove_block_comment(out, line, syntax, in_block))
      continue;
    if (syntax.line_marker.empty()) {
      write_line(out, line);
      continue;
    }
    remove_line_comment(out, line, syntax.line_marker);
  }
  return out;
}

std::string compress_content_for_language(std::string_view text,
                                          std::optional<std::string_view> language,
                                          CompressionLevel level) {
  switch (level) {
    case CompressionLevel::None:
      return std::string(text);
    case CompressionLevel::Minimal:
      return compact_lines(text);
    case CompressionLevel::Balanced: {
      std::string compacted = compact_lines(text);
      if (!language)
        return compacted;
      const CommentSyntax syntax = comment_syntax_for_language(*language);
      // Without markers there is nothing to remove, and `remove_comments` would still take the
      // numbers off a numbered text, so the compacted text is returned directly.
      if (syntax.line_marker.empty() && syntax.block_start.empty())
        return compacted;
      return remove_comments(compacted, syntax);
    }
    case CompressionLevel::Aggressive:
    case CompressionLevel::Extreme:
    case CompressionLevel::Focused:
      // Signatures can't be extracted without a language, so these three levels fall back to
      // compaction.
      if (!language)
        return compact_lines(text);
      return extract_signatures(text, *language);
    case CompressionLevel::Semantic:
      return semantic_compress(text);
  }
  // Reached only for a value outside the named levels, which an enum can hold through a cast; the
  // text is then returned unchanged.
  return std::string(text);
}

// Only the name in `path` is used to find the language; the file is not opened, and the content is
// always `text`.
std::string compress_content(std::string_view path, std::string_view text, CompressionLevel level) {
  const std::optional<std::string> language = detect_language(std::filesystem::path(path));
  if (!language)
    return compress_content_for_language(text, std::nullopt, level);
  return compress_content_for_language(text, std::string_view(*language), level);
}

}  // namespace condensa
