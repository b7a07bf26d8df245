/*
 * Turns a file's text into a stream of formatted pieces: a theme and a grammar are chosen, then
 * the text is walked line by line, with the gutter sent first and the highlighter's pieces after
 * it. One LineHighlighter serves the whole text, in order, because it carries open rules from one
 * line to the next. lay_out_highlighted writes to the sink it is given; highlighted_layout is that
 * function with a sink that fills a LayoutJob.
 */
#include "highlight/highlighted_layout.hpp"

#include <charconv>

#include "highlight/grammar_choice.hpp"
#include "highlight/line_highlighter.hpp"
#include "support/log.hpp"

namespace zarovadav2::highlight {
namespace {

constexpr support::log::Logger kLog("zarovadav2::preview");

// Counts a last line without a line feed too: "a\nb" and "a\nb\n" both give 2, and an empty text
// gives 0.
std::size_t count_lines(std::string_view text) {
  std::size_t lines = 0;
  for (char c : text)
    lines += c == '\n';
  if (!text.empty() && text.back() != '\n')
    ++lines;
  return lines;
}

std::size_t decimal_digits(std::size_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// "N │ " with N left-aligned in `width` columns, written into `out`.
void gutter_text(std::size_t line_number, std::size_t width, std::string& out) {
  // Room for the 20 digits of the largest 64-bit number, so to_chars cannot run out.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, line_number);
  out.assign(digits, end);
  if (out.size() < width)
    out.append(width - out.size(), ' ');
  out += " \u2502 ";
}

TextFormat plain_format(Rgb colour) {
  TextFormat format;
  format.font_size = kPreviewFontSize;
  format.colour = colour;
  return format;
}

}  // namespace

// The foreground holds red in bits 16 to 23, green in bits 8 to 15 and blue in the lowest byte:
// 0xff8040 gives 255, 128, 64.
TextFormat piece_format(const Style& style) {
  TextFormat format = plain_format(Rgb{static_cast<std::uint8_t>((style.foreground >> 16) & 0xff),
                                       static_cast<std::uint8_t>((style.foreground >> 8) & 0xff),
                                       static_cast<std::uint8_t>(style.foreground & 0xff)});
  format.italic = style.italic();
  format.underline = style.underline();
  format.underline_width = format.underline ? 1.0f : 0.0f;
  return format;
}

std::string lay_out_highlighted(std::string_view text, const std::filesystem::path& path,
                                std::string_view extension, std::string_view theme,
                                const GrammarSet& grammars, const ThemeSet& themes,
                                const SystemModeQuery& system_mode, LayoutSink& sink) {
  ThemeChoice chosen = choose_theme(themes, syntax_theme_name(theme, system_mode));
  std::string file_name = path.filename().string();
  std::size_t grammar = choose_grammar(grammars, file_name, extension);
  LineHighlighter highlighter(grammars, grammar, *chosen.theme);

  // The width is that of the last line number, so the bars line up: with 120 lines it is 3.
  const std::size_t width = decimal_digits(count_lines(text));
  const TextFormat gutter = plain_format(kGutterColour);
  const TextFormat failed = plain_format(kFailedLineColour);
  // About one piece per token and one per gutter: code has a token every few bytes.
  sink.reserve(text.size() + (text.size() / 16 + 1) * (width + 5), text.size() / 4 + 16);
  std::vector<StyledPiece> pieces;
  std::string number;
  std::size_t line_number = 0;
  std::size_t start = 0;
  bool plain_told = false;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view line = text.substr(start, end - start);
    ++line_number;
    gutter_text(line_number, width, number);
    sink.append(number, gutter);
    support::Result<void> highlighted = highlighter.highlight_line(line, pieces);
    // Asked after highlight_line, which may have just set it; the line itself has by then come
    // back as plain pieces.
    if (!plain_told && highlighter.plain_rest()) {
      // Once, not for each line after it: the rest of the file is plain for one reason.
      plain_told = true;
      kLog.warn("Syntax highlighter: {} at line {}; the rest of the file is shown plain",
                highlighter.plain_rest()->reason, highlighter.plain_rest()->line);
    }
    if (highlighted) {
      for (const StyledPiece& piece : pieces)
        sink.append(line.substr(piece.start, piece.end - piece.start), piece_format(piece.style));
    } else {
      kLog.error("Syntax highlighter: highlighting error on line {}: {}", line_number,
                 highlighted.error().message());
      // The failure stays with this line: `pieces` is empty then, so the line is sent whole and
      // the loop goes on.
      sink.append(line, failed);
    }
    start = end;
  }
  // A member of a local is not moved from implicitly, so the move is spelled out to spare a copy.
  return std::move(chosen.name);
}

HighlightedLayout highlighted_layout(std::string_view text, const std::filesystem::path& path,
                                     std::string_view extension, std::string_view theme,
                                     const GrammarSet& grammars, const ThemeSet& themes,
                                     const SystemModeQuery& system_mode) {
  struct JobSink final : LayoutSink {
    LayoutJob& job;
    explicit JobSink(LayoutJob& out) : job(out) {}
    void reserve(std::size_t text_bytes, std::size_t pieces) override {
      job.text.reserve(text_bytes);
      job.sections.reserve(pieces);
    }
    void append(std::string_view piece, const TextFormat& format) override {
      job.append(piece, format);
    }
  };
  HighlightedLayout result;
  JobSink sink(result.job);
  result.theme_name =
      lay_out_highlighted(text, path, extension, theme, grammars, themes, system_mode, sink);
  return result;
}

}  // namespace zarovadav2::highlight
