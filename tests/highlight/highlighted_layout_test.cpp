/*
 * Checks that laying out a text adds line gutters and colours without changing the text itself,
 * and that grammar, theme and failure handling pick the expected result. Most tests run a text
 * through the whole layout and then take the job apart by section: sections in the gutter colour
 * are the added part, and the others must join up to the input byte for byte. Grammar and theme
 * choice are also called directly, with the system's light or dark mode replaced by a fixed or
 * counted answer. Tests that capture the log install the capture before the call they observe.
 */
#include "highlight/highlighted_layout.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "highlight/grammar_choice.hpp"
#include "support/log.hpp"

namespace zarovadav2::highlight {
namespace {

// The mode is captured by value, so the returned query stays usable after this function's
// parameter is gone.
SystemModeQuery reports(SystemMode mode) {
  return [mode] { return mode; };
}

// The setting is fixed to "dark" while the system would answer Light, so a result in the dark
// theme shows that the setting decided and not the system.
HighlightedLayout layout(std::string_view text, std::string_view file = "notes.txt",
                         std::string_view extension = "txt") {
  return highlighted_layout(text, file, extension, "dark", builtin_grammar_set(),
                            builtin_theme_set(), reports(SystemMode::Light));
}

// The job's text with the gutters taken out, and whether the sections tile the text.
std::string without_gutters(const LayoutJob& job, bool& tiled) {
  // Set here whatever the caller passed in, and from then on it can only turn false, so one bad
  // section anywhere fails the whole job.
  tiled = true;
  std::size_t at = 0;
  std::string text;
  for (const LayoutSection& section : job.sections) {
    // A start that differs from the previous end is a gap or an overlap. Sections [0,6) and [6,8)
    // move `at` from 0 to 6 to 8, which must then equal the size of the job's text.
    tiled = tiled && section.start == at && section.end >= section.start;
    at = section.end;
    // Colour is the only mark of a gutter, so these helpers work only as long as no theme draws
    // text in kGutterColour.
    if (section.format.colour != kGutterColour)
      text += job.text.substr(section.start, section.end - section.start);
  }
  tiled = tiled && at == job.text.size();
  return text;
}

std::vector<std::string> gutters(const LayoutJob& job) {
  std::vector<std::string> found;
  for (const LayoutSection& section : job.sections) {
    if (section.format.colour == kGutterColour)
      found.push_back(job.text.substr(section.start, section.end - section.start));
  }
  return found;
}

// The number is padded on the right to the digits of the last line number: nine lines need one
// column, ten need two, so "1" gains a space. The ten-line text has no final line feed, yet its
// last line still counts.
TEST(HighlightedLayoutTest, GutterFieldIsAsWideAsTheLineCount) {
  std::vector<std::string> nine = gutters(layout("1\n2\n3\n4\n5\n6\n7\n8\n9\n").job);
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(nine.front(), "1 \u2502 ");
  EXPECT_EQ(nine.back(), "9 \u2502 ");
  std::vector<std::string> ten = gutters(layout("1\n2\n3\n4\n5\n6\n7\n8\n9\n10").job);
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten.front(), "1  \u2502 ");
  EXPECT_EQ(ten.back(), "10 \u2502 ");
}

// A final line feed ends the last line and does not open an empty one: "a\nb\n" and "a\nb" both
// have two lines, while "\n\n" has two empty ones.
TEST(HighlightedLayoutTest, LinesAreCutAfterEveryLineFeed) {
  struct Case {
    std::string text;
    std::size_t lines;
  } cases[] = {{"a\nb\n", 2}, {"a\nb", 2}, {"\n", 1}, {"\n\n", 2}, {"x", 1}};
  for (const Case& c : cases) {
    HighlightedLayout result = layout(c.text);
    EXPECT_EQ(gutters(result.job).size(), c.lines) << c.text;
    bool tiled = false;
    EXPECT_EQ(without_gutters(result.job, tiled), c.text);
    EXPECT_TRUE(tiled);
  }
}

TEST(HighlightedLayoutTest, PiecesTogetherAreExactlyTheLinesWithTheirEndings) {
  // The JavaScript case gives its length explicitly because a string built from the bare literal
  // would stop at the first NUL byte. The three bytes after it are U+FFFD in UTF-8.
  struct Case {
    std::string text;
    std::string file;
    std::string extension;
  } cases[] = {
      {"int a;\r\nint b;\r\n", "a.cpp", "cpp"},
      {"# Title\r\n\r\n* item\r\n", "README.md", "md"},
      {"x = \"unterminated\nnext\n", "a.py", "py"},
      {std::string("a\0b\0\n", 5) + "\xEF\xBF\xBD\n", "a.js", "js"},
      {"no line feed at the end", "a.rs", "rs"},
  };
  for (const Case& c : cases) {
    HighlightedLayout result = layout(c.text, c.file, c.extension);
    bool tiled = false;
    EXPECT_EQ(without_gutters(result.job, tiled), c.text) << c.file;
    EXPECT_TRUE(tiled) << c.file;
  }
  // The carriage return must stay next to its line feed: the following gutter goes in after the
  // pair, not between the two.
  HighlightedLayout crlf = layout("a\r\nb\r\n");
  EXPECT_NE(crlf.job.text.find("a\r\n"), std::string::npos);
  EXPECT_NE(crlf.job.text.find("b\r\n"), std::string::npos);
}

// A file of unclosed nesting is highlighted until its rule stack would grow past the highlighter's
// bound, then shown plain: still exactly the file's text, and the log says so once.
TEST(HighlightedLayoutTest, DeepUnclosedNestingShowsTheRestPlainAndSaysSoOnce) {
  // Nothing opened here is closed, so the nesting carries over from line to line: at five rules a
  // line, 199 lines leave 995 open.
  const std::string line = "{ ( [ if (x) { do {\n";
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += line;
  records_testing::LogCapture log;
  HighlightedLayout result = layout(text, "deep.c", "c");
  bool tiled = false;
  EXPECT_EQ(without_gutters(result.job, tiled), text);
  EXPECT_TRUE(tiled);
  std::vector<std::string> told;
  for (const std::string& logged : log.lines) {
    if (logged.find("Syntax highlighter") != std::string::npos)
      told.push_back(logged);
  }
  // The C grammar opens five rules a line: line 200 would take the stack past 1000.
  EXPECT_EQ(told, (std::vector<std::string>{
                      "warn|zarovadav2::preview|Syntax highlighter: rules nested deeper than "
                      "1000 at line 200; the rest of the file is shown plain"}));
  // Each line's pieces after its gutter: the first line in several colours, the plain ones in one.
  std::vector<std::size_t> pieces;
  // A gutter starts the count for a new line and other sections add to the last count. This relies
  // on the job opening with a gutter, since back() needs a non-empty vector.
  for (const LayoutSection& section : result.job.sections) {
    if (section.format.colour == kGutterColour)
      pieces.push_back(0);
    else
      ++pieces.back();
  }
  ASSERT_EQ(pieces.size(), 3000u);
  EXPECT_GT(pieces[0], 1u);
  EXPECT_GT(pieces[198], 1u);
  EXPECT_EQ(pieces[199], 1u);
  EXPECT_EQ(pieces[2999], 1u);
}

TEST(HighlightedLayoutTest, PiecesCarryTheThemeStyles) {
  HighlightedLayout result = layout("// note\nint x;\n", "a.c", "c");
  EXPECT_EQ(result.theme_name, "base16-ocean.dark");
  bool italic_comment = false;
  for (const LayoutSection& section : result.job.sections) {
    std::string piece = result.job.text.substr(section.start, section.end - section.start);
    // Holds for gutter sections as well, since the loop does not skip them.
    EXPECT_EQ(section.format.font_size, 12.0f);
    // The comment's text, with its "//" when both are drawn alike (one piece then).
    if (piece.find("note") != std::string::npos) {
      // The flag starts false, so the check after the loop also fails when no piece contains the
      // comment's text.
      italic_comment = section.format.italic;
      EXPECT_EQ(section.format.colour, (Rgb{0x65, 0x73, 0x7e}));
    }
  }
  EXPECT_TRUE(italic_comment);
}

// The Markdown grammar names inline code `markup.inline.raw`, not `markup.raw.inline` as older
// grammars did; both themes colour either.
TEST(HighlightedLayoutTest, MarkdownInlineCodeHasTheCodeColour) {
  // Calls highlighted_layout directly because the layout() helper fixes the theme to dark.
  for (const char* theme : {"dark", "light"}) {
    HighlightedLayout result =
        highlighted_layout("Run `make` now.\n", "README.md", "md", theme, builtin_grammar_set(),
                           builtin_theme_set(), reports(SystemMode::Light));
    // Without this flag the test would pass when no section contains the code, as the colour check
    // would not run.
    bool found = false;
    for (const LayoutSection& section : result.job.sections) {
      // With its backticks when they are drawn alike (one piece then).
      if (result.job.text.substr(section.start, section.end - section.start).find("make") !=
          std::string::npos) {
        found = true;
        EXPECT_EQ(section.format.colour, (Rgb{0xa3, 0xbe, 0x8c})) << theme;
      }
    }
    EXPECT_TRUE(found) << theme;
  }
}

TEST(HighlightedLayoutTest, GrammarChoiceFollowsItsRulesInOrder) {
  const GrammarSet& grammars = builtin_grammar_set();
  // File names match by exact case, so "dockerfile" is plain text although "Dockerfile" is not.
  // "Cargo.lock" gets TOML, and a name and extension that match nothing end at Plain Text.
  struct Case {
    std::string file;
    std::string extension;
    std::string grammar;
  } cases[] = {
      {"README.MD", "md", "Markdown"},
      {"Dockerfile", "", "Dockerfile"},
      {"dockerfile", "", "Plain Text"},
      {"Cargo.lock", "lock", "TOML"},
      {".gitignore", "", "Git Ignore"},
      {"main.rs", "rs", "Rust"},
      {"config.yml", "yml", "YAML"},
      {"page.htm", "htm", "HTML"},
      {"photo.webp", "webp", "Plain Text"},
      {"Makefile", "", "Plain Text"},
      {"a.hpp", "hpp", "C++"},
      {"data.json", "json", "JSON"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grammars.info(choose_grammar(grammars, c.file, c.extension)).name, c.grammar)
        << c.file;
  }
  EXPECT_EQ(grammars.find_by_extension("MD"), grammars.find_by_extension("md"));
}

TEST(HighlightedLayoutTest, ThemeNameAsksTheSystemForAnyOtherSetting) {
  int asked = 0;
  SystemMode answer = SystemMode::Dark;
  // Captures by reference, so a later change to `answer` reaches the next call and `asked` counts
  // every call.
  SystemModeQuery query = [&] {
    ++asked;
    return answer;
  };
  EXPECT_EQ(syntax_theme_name("light", query), "base16-ocean.light");
  EXPECT_EQ(syntax_theme_name("dark", query), "base16-ocean.dark");
  // The exact words "light" and "dark" are settled without asking the system. "Dark" with a
  // capital is not one of them, so it asks just as "system" does.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(syntax_theme_name("Dark", query), "base16-ocean.dark");
  EXPECT_EQ(syntax_theme_name("system", query), "base16-ocean.dark");
  EXPECT_EQ(asked, 2);
  for (SystemMode mode : {SystemMode::Light, SystemMode::Unspecified, SystemMode::QueryFailed}) {
    answer = mode;
    EXPECT_EQ(syntax_theme_name("system", query), "base16-ocean.light");
    EXPECT_EQ(syntax_theme_name("Dark", query), "base16-ocean.light");
  }
  // Two earlier queries plus two for each of three modes make eight, so an answer is not
  // remembered between calls. Unspecified and a failed query count as light.
  EXPECT_EQ(asked, 8);
}

TEST(HighlightedLayoutTest, MissingThemeFallsBackByItsName) {
  std::vector<std::string> warnings;
  // The callback writes to a local vector, so it has to be removed before this test returns.
  support::log::set_capture(
      [&](support::log::Level level, std::string_view, std::string_view message) {
        if (level == support::log::Level::Warn)
          warnings.emplace_back(message);
      });
  ThemeChoice dark = choose_theme(builtin_theme_set(), "solarized-dark");
  ThemeChoice light = choose_theme(builtin_theme_set(), "paper");
  // Removed ahead of the assertions, because a failing ASSERT returns from the test at once and
  // would leave the callback pointing at a dead vector.
  support::log::set_capture(nullptr);
  EXPECT_EQ(dark.name, "base16-ocean.dark");
  EXPECT_EQ(dark.theme, builtin_theme_set().find("base16-ocean.dark"));
  EXPECT_EQ(light.name, "base16-ocean.light");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Theme 'solarized-dark' not found. Falling back.");
  // Even a set with no themes must yield a theme, so callers can use the pointer without a null
  // check.
  ThemeSet empty;
  EXPECT_NE(choose_theme(empty, "dark").theme, nullptr);
}

// A grammar whose pattern backtracks without end on a long run of "a" (after the run a
// look-behind for "b" never holds, so every way of splitting the run is tried; no filter can rule
// out the search, which a look-behind does not narrow): the line it fails on is red and logged,
// the lines after it are highlighted.
TEST(HighlightedLayoutTest, LineThatFailsIsRedAndTheNextLinesAreHighlighted) {
  std::unique_ptr<GrammarSet> grammars = GrammarSet::from_grammars({
      {"plain", "Plain Text", "text.plain", {"txt"}, R"({"scopeName": "text.plain"})"},
      {"bad",
       "Bad",
       "source.bad",
       {"bad"},
       R"({"scopeName": "source.bad", "patterns": [
            {"match": "(a|aa)+(?<=b)b?", "name": "keyword.bad"},
            {"match": "ok", "name": "comment.ok"}]})"},
  });
  std::vector<std::string> errors;
  support::log::set_capture(
      [&](support::log::Level level, std::string_view target, std::string_view message) {
        if (level == support::log::Level::Error && target == "zarovadav2::preview")
          errors.emplace_back(message);
      });
  // The match can take only the run of "a", and the ";" keeps the "b" out of its reach. A run of
  // four splits into ones and twos in 5 ways, and the count grows exponentially with the length,
  // so 200 is far beyond trying.
  std::string bad_line = std::string(200, 'a') + ";b";
  std::string text = "ok\n" + bad_line + "\nok\n";
  HighlightedLayout result = highlighted_layout(text, "x.bad", "bad", "dark", *grammars,
                                                builtin_theme_set(), reports(SystemMode::Dark));
  support::log::set_capture(nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Syntax highlighter: highlighting error on line 2: "))
      << errors[0];
  std::vector<std::pair<std::string, Rgb>> pieces;
  for (const LayoutSection& section : result.job.sections) {
    if (section.format.colour != kGutterColour)
      pieces.emplace_back(result.job.text.substr(section.start, section.end - section.start),
                          section.format.colour);
  }
  // One piece per line: the failed line is a single red piece including its line feed.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].first, bad_line + "\n");
  EXPECT_EQ(pieces[1].second, kFailedLineColour);
  EXPECT_EQ(pieces[2].first, "ok\n");
  EXPECT_EQ(pieces[2].second, (Rgb{0x65, 0x73, 0x7e}));
}

}  // namespace
}  // namespace zarovadav2::highlight
