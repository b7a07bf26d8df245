/*
 * Feeds lines to the highlighter and checks the token scopes, the styled pieces, the reuse of
 * repeated lines and what happens at each limit. Most tests go through one helper that runs the
 * lines in order through a single highlighter, since each line starts in the state the one before
 * it left. Tests about limits and failures hold their own highlighter, because they ask it more
 * between or after lines. The line memo and the theme are also tested directly, without a
 * highlighter. Small grammars written inline pin exact tokens; the built-in ones are used for
 * comparisons and for rules that hold on real input.
 */
#include "highlight/line_highlighter.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "highlight/line_memo.hpp"
#include "support/log.hpp"

namespace zarovadav2::highlight {
namespace {

// The result of find is dereferenced unchecked, so this name must be in the built-in set. No test
// here compares a colour taken from this theme: the highlighter needs one, but the checks look at
// scopes and piece bounds.
const Theme& dark_theme() {
  return *builtin_theme_set().find("base16-ocean.dark");
}

std::string joined_scopes(const ScopeNode* node) {
  std::string out;
  for (std::string_view scope : scope_names(node)) {
    if (!out.empty())
      out += ' ';
    out += scope;
  }
  return out;
}

// Each token of each line as "text=scopes", the line's own scope prefix left out.
std::vector<std::vector<std::string>> tokenize(const GrammarSet& grammars, std::size_t grammar,
                                               const std::vector<std::string>& lines,
                                               bool line_memo = true) {
  // One highlighter serves the whole list, so a rule left open by one line is still open in the
  // next. A new one for each line would lose here-documents, quotes and comments.
  LineHighlighter highlighter(grammars, grammar, dark_theme());
  highlighter.set_line_memo(line_memo);
  std::vector<std::vector<std::string>> result;
  std::vector<Token> tokens;
  for (const std::string& line : lines) {
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(highlighter.tokenize_line(line, tokens).ok()) << line;
    std::vector<std::string>& out = result.emplace_back();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      // A token holds only where it starts. It ends where the next one starts, and the last one
      // ends with the line.
      std::size_t end = i + 1 < tokens.size() ? tokens[i + 1].start : line.size();
      end = std::min(end, line.size());
      std::string scopes = joined_scopes(tokens[i].scopes);
      // Nine characters are cut, "source.t" and the space after it. A token with no further scope
      // has only eight, and the min then leaves an empty string, as in "d=". A built-in grammar
      // may have a longer scope of its own and keep part of it, which does no harm where both
      // sides of a comparison are cut alike.
      scopes = scopes.substr(std::min(scopes.size(), std::string("source.t").size() + 1));
      out.push_back(line.substr(tokens[i].start, end - tokens[i].start) + "=" + scopes);
    }
  }
  return result;
}

// The set holds this one grammar, so its index is 0, which is what the tests pass on. The
// scopeName in the JSON must be "source.t" too, since tokenize() cuts a prefix of that length.
std::unique_ptr<GrammarSet> one_grammar(std::string json) {
  return GrammarSet::from_grammars({{"t", "Test", "source.t", {"t"}, std::move(json)}});
}

// The tag caught by the begin pattern is used twice: as $1 in the scope name and as \1 in the end
// pattern. So "EOF" is body text in a here-document opened with EOT, and only "EOT" closes it. The
// quote lasts as long as each new line matches its while pattern, and "d" does not. The second
// group of the call is not given a scope but is searched with patterns of its own.
TEST(LineHighlighterTest, BackReferencesWhileRulesAndCapturePatterns) {
  auto grammars = one_grammar(R"json({"scopeName": "source.t", "patterns": [
    {"begin": "<<(\\w+)$", "end": "^\\1$", "name": "string.heredoc.$1",
     "beginCaptures": {"1": {"name": "entity.tag"}}},
    {"begin": "^> ", "while": "^> ", "name": "markup.quote",
     "patterns": [{"match": "\\*\\w+\\*", "name": "markup.italic"}]},
    {"match": "(\\w+)\\((\\w+(?:,\\w+)*)\\)", "captures": {
       "1": {"name": "entity.name.function"},
       "2": {"patterns": [{"match": "\\w+", "name": "variable.parameter"}]}}}
  ]})json");
  auto lines = tokenize(*grammars, 0, {"x <<EOT", "EOF", "EOT", "> a *b*", "> c", "d", "f(a,b)"});
  using V = std::vector<std::string>;
  EXPECT_EQ(lines[0], (V{"x =", "<<=string.heredoc.EOT", "EOT=string.heredoc.EOT entity.tag"}));
  EXPECT_EQ(lines[1], (V{"EOF=string.heredoc.EOT"}));
  EXPECT_EQ(lines[2], (V{"EOT=string.heredoc.EOT"}));
  // The "> " and the "a " after it have the same scopes and still are two tokens: the end of a
  // match splits the text even where the scopes do not change.
  EXPECT_EQ(lines[3], (V{"> =markup.quote", "a =markup.quote", "*b*=markup.quote markup.italic"}));
  EXPECT_EQ(lines[4], (V{"> =markup.quote", "c=markup.quote"}));
  EXPECT_EQ(lines[5], (V{"d="}));
  // The comma lies inside the second group, but the pattern for that group matches only words, so
  // it gets no scope beyond the grammar's own.
  EXPECT_EQ(lines[6], (V{"f=entity.name.function", "(=", "a=variable.parameter",
                         ",=", "b=variable.parameter", ")="}));
}

// A line seen before is given what it gave then only when the state before it is the same: the
// same text in another rule, another here-document tag or another while block is tokenized anew.
TEST(LineHighlighterTest, RepeatedLinesGiveWhatTheyGaveAfresh) {
  auto heredocs = one_grammar(R"json({"scopeName": "source.t", "patterns": [
    {"begin": "<<(\\w+)$", "end": "^\\1$", "name": "string.heredoc"},
    {"begin": "^> ", "while": "^> ", "name": "markup.quote",
     "patterns": [{"match": "\\*\\w+\\*", "name": "markup.italic"}]},
    {"begin": "/\\*", "end": "\\*/", "name": "comment"},
    {"match": "EOT|EOF", "name": "keyword"}]})json");
  // "EOT" comes here in each role it can have: closing its own here-document, as body text of the
  // one tagged EOF, as a keyword outside any rule, and as text within a comment. "> a *b*"
  // likewise comes as a quote and as comment text. A memo that looked at the text alone would give
  // some of them the wrong scopes.
  std::vector<std::string> lines = {"x <<EOT", "EOF", "EOT",     "x <<EOF", "EOT",
                                    "EOF",     "EOT", "x <<EOT", "EOT",     "> a *b*",
                                    "> a *b*", "EOT", "/* EOT",  "EOT",     "> a *b*",
                                    "*/ EOT",  "EOT", "> a *b*", "x <<EOT", "EOT"};
  // The run with the memo off is the reference, so no expected tokens need to be written out.
  EXPECT_EQ(tokenize(*heredocs, 0, lines), tokenize(*heredocs, 0, lines, false));
  // Real grammars on their samples, each three times over, so every line comes again, some in
  // the state they had before and some not.
  const GrammarSet& grammars = builtin_grammar_set();
  for (auto [extension, sample] : {std::pair{"cpp", "sample.cpp"}, std::pair{"md", "sample.md"},
                                   std::pair{"sh", "sample.sh"}, std::pair{"py", "sample.py"}}) {
    std::ifstream in(std::filesystem::path(PARCELON_TEST_DATA_DIR) / "samples" / sample);
    std::vector<std::string> once;
    for (std::string line; std::getline(in, line);)
      once.push_back(line);
    // A file that cannot be opened gives no lines, and two empty results would compare equal. This
    // stops such a test from passing.
    ASSERT_FALSE(once.empty()) << sample;
    std::vector<std::string> thrice;
    // The second pass starts at the second line and the third pass at the third, so ten lines
    // become 10 + 9 + 8 = 27. The state left at the end of a pass therefore meets a different line
    // each time.
    for (int time = 0; time < 3; ++time)
      thrice.insert(thrice.end(), once.begin() + time, once.end());
    std::size_t grammar = *grammars.find_by_extension(extension);
    EXPECT_EQ(tokenize(grammars, grammar, thrice), tokenize(grammars, grammar, thrice, false))
        << sample;
  }
}

// The smallest state that the memo template accepts: it can be compared for equality, and
// IntStateHash supplies its hash and its size. It owns no memory outside itself, so sizeof is its
// whole size.
struct IntState {
  int value;
  bool operator==(const IntState&) const = default;
};
struct IntStateHash {
  std::size_t operator()(const IntState& state) const { return std::hash<int>()(state.value); }
  static std::size_t bytes(const IntState&) { return sizeof(IntState); }
};

// The memo stops growing at its bounds and keeps serving what it holds.
TEST(LineMemoTest, StopsAtItsBoundsAndKeepsWhatItHolds) {
  LineMemo<IntState, IntStateHash, Token> memo;
  // Ids are given out from 0 in the order in which states first come, so state i must get id i.
  // The loop fills the table to its last place.
  for (int i = 0; i < static_cast<int>(kMaxLineMemoStates); ++i)
    ASSERT_EQ(memo.intern(IntState{i}), static_cast<std::uint32_t>(i));
  // With the table full, a new state gets no id, while one that is already there is still found
  // under its old id.
  EXPECT_FALSE(memo.intern(IntState{-1}).has_value());
  EXPECT_EQ(memo.intern(IntState{7}), 7u);
  EXPECT_EQ(memo.state(7).value, 7);
  std::vector<Token> tokens(3);
  memo.remember(1, "line", tokens, 2);
  // One character over the length bound: the line is not stored, and remember reports nothing, so
  // only the null from find shows it.
  memo.remember(1, std::string(kMaxLineMemoLineLength + 1, 'x'), tokens, 2);
  EXPECT_EQ(memo.find(1, std::string(kMaxLineMemoLineLength + 1, 'x')), nullptr);
  ASSERT_NE(memo.find(1, "line"), nullptr);
  EXPECT_EQ(memo.find(1, "line")->next_state, 2u);
  // The state id is part of the key: the same text stored under state 1 is unknown under state 2.
  EXPECT_EQ(memo.find(2, "line"), nullptr);
  // Lines past the byte bound are not remembered; the first ones still are.
  std::size_t offered = 0;
  std::size_t remembered = 0;
  // About twice as much text as the byte bound allows is offered. The number in front makes each
  // line different, and the 8 characters taken off leave room for its digits, so that no line is
  // refused for its length instead.
  for (std::size_t i = 0; i < 2 * kMaxLineMemoBytes / kMaxLineMemoLineLength; ++i, ++offered) {
    std::string line = std::to_string(i) + std::string(kMaxLineMemoLineLength - 8, 'z');
    memo.remember(3, line, tokens, 0);
    // Each line is looked up straight after it is offered, so this counts the lines that were
    // taken in.
    remembered += memo.find(3, line) != nullptr;
  }
  EXPECT_GT(remembered, 1000u);
  EXPECT_LT(remembered * kMaxLineMemoLineLength, kMaxLineMemoBytes);
  EXPECT_LT(remembered, offered);
  // Stored before the flood and still there: at the bound the memo refuses new lines and does not
  // drop old ones to make room.
  EXPECT_NE(memo.find(1, "line"), nullptr);
}

TEST(LineHighlighterTest, OverlongLineIsOneTokenInTheScopesOpenAtItsStart) {
  auto grammars = one_grammar(R"({"scopeName": "source.t", "patterns": [
    {"begin": "/\\*", "end": "\\*/", "name": "comment"},
    {"match": "x", "name": "keyword"}]})");
  std::string overlong(kMaxTokenizedLineLength + 1, 'x');
  auto lines = tokenize(*grammars, 0, {"/*", overlong + "*/", "*/ x"});
  EXPECT_EQ(lines[1], (std::vector<std::string>{overlong + "*/=comment"}));
  EXPECT_EQ(lines[2], (std::vector<std::string>{"*/=comment", " =", "x=keyword"}));
}

// Past the depth bound or the text budget, the line it is met on and every line after it are one
// token in the grammar's own scope; the lines before are highlighted as usual.
TEST(LineHighlighterTest, PastItsBoundsTheRestOfTheTextIsPlain) {
  const GrammarSet& grammars = builtin_grammar_set();
  const std::size_t c_grammar = *grammars.find_by_extension("c");
  const std::string statement = "x = f(a, \"b\") + 1; ";
  // The line grows only while it stays below the length bound. A longer one would become a single
  // token for its length, and the budget would not be what is tested.
  std::string long_line;
  while (long_line.size() + statement.size() < kMaxTokenizedLineLength)
    long_line += statement;
  // With nothing added per MiB, the budget is the base alone, however much text there is.
  auto budget = [](int base_ms) {
    return LineLimits{.text_budget_base = std::chrono::milliseconds(base_ms),
                      .text_budget_per_mib = std::chrono::milliseconds(0)};
  };
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    LineLimits limits;
    // Counted from 1, as plain_rest() reports it, so the loop below compares it with i + 1. A
    // value of 1 means that no line is highlighted.
    std::size_t plain_from;
    std::string reason;
  } cases[] = {
      // Five rules deeper each line.
      {"unclosed nesting", std::vector<std::string>(3000, "{ ( [ if (x) { do {"), LineLimits{}, 200,
       "rules nested deeper than 1000"},
      {"budget spent before the first line",
       {"int a;", "int b;"},
       budget(0),
       1,
       "highlighting took longer than 0 ms of CPU"},
      // Ten thousand tokens take tens of milliseconds: the budget runs out within the line.
      {"budget spent within a line",
       {long_line, "int a;"},
       budget(1),
       1,
       "highlighting took longer than 1 ms of CPU"},
  };
  for (const Case& c : cases) {
    LineHighlighter highlighter(grammars, c_grammar, dark_theme());
    highlighter.set_limits(c.limits);
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      ASSERT_TRUE(highlighter.tokenize_line(c.lines[i], tokens).ok()) << c.name;
      if (i + 1 < c.plain_from) {
        ASSERT_GT(tokens.size(), 1u) << c.name << ", line " << i + 1;
        EXPECT_FALSE(highlighter.plain_rest().has_value()) << c.name;
        continue;
      }
      // This holds for the line on which the bound is met as well: tokens already found in it are
      // given up for the single plain one.
      ASSERT_EQ(tokens.size(), 1u) << c.name << ", line " << i + 1;
      EXPECT_EQ(tokens[0].start, 0) << c.name;
      EXPECT_EQ(joined_scopes(tokens[0].scopes), "source.c") << c.name;
    }
    ASSERT_TRUE(highlighter.plain_rest().has_value()) << c.name;
    // Asked after the last line, yet it still names the first plain one: later lines do not
    // overwrite the record.
    EXPECT_EQ(highlighter.plain_rest()->line, c.plain_from) << c.name;
    EXPECT_EQ(highlighter.plain_rest()->reason, c.reason) << c.name;
  }
}

TEST(LineHighlighterTest, PatternThatDoesNotCompileMakesOnlyItsRuleInert) {
  std::vector<std::string> warnings;
  // The capture is set before the grammar is built, so that a warning is caught whether the
  // pattern is compiled then or at the first search.
  support::log::set_capture(
      [&](support::log::Level level, std::string_view, std::string_view message) {
        if (level == support::log::Level::Warn)
          warnings.emplace_back(message);
      });
  auto grammars = one_grammar(R"({"scopeName": "source.t", "patterns": [
    {"match": "(unclosed", "name": "invalid.never"},
    {"match": "ok", "name": "keyword.ok"}]})");
  auto lines = tokenize(*grammars, 0, {"ok (unclosed ok", "ok"});
  // The capture refers to the local vector, so it has to be taken off before the test returns. No
  // fatal assertion stands before this line that could leave early and skip it.
  support::log::set_capture(nullptr);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"ok=keyword.ok", " (unclosed =", "ok=keyword.ok"}));
  EXPECT_EQ(lines[1], (std::vector<std::string>{"ok=keyword.ok"}));
  // Two lines were tokenized, but the pattern that does not compile is reported once and not again
  // for each line.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("(unclosed"), std::string::npos);
}

// The look-behind wants a "b" straight after a run of a's, which cannot be. The matcher then tries
// the ways to split the run into "a" and "aa", a number that grows exponentially with its length,
// until the retry limit stops it.
TEST(LineHighlighterTest, RunawayPatternFailsItsLineAndLeavesTheStateAsItWas) {
  auto grammars = one_grammar(R"({"scopeName": "source.t", "patterns": [
    {"begin": "\"", "end": "\"", "name": "string"},
    {"match": "(a|aa)+(?<=b)b?", "name": "keyword"}]})");
  LineHighlighter highlighter(*grammars, 0, dark_theme());
  std::vector<StyledPiece> pieces;
  ASSERT_TRUE(highlighter.highlight_line("x\n", pieces).ok());
  support::Result<void> failed =
      highlighter.highlight_line(std::string(5000, 'a') + ";b\n", pieces);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message().find("retry limit"), std::string::npos)
      << failed.error().message();
  std::vector<Token> tokens;
  // Three tokens, quote, s and quote, show that the next line starts outside any rule, just as it
  // would have after "x". The failed line left nothing open.
  ASSERT_TRUE(highlighter.tokenize_line("\"s\"", tokens).ok());
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(joined_scopes(tokens[1].scopes), "source.t string");
}

// Whatever a file holds, every line comes back as pieces that are exactly the line.
TEST(LineHighlighterTest, BadInputStillGivesPiecesThatAreExactlyTheLine) {
  const GrammarSet& grammars = builtin_grammar_set();
  std::string megabyte_line;
  while (megabyte_line.size() < (1 << 20))
    megabyte_line += "value = call(a, \"text\", 'c') + 12.5; // note ";
  // Just below the length bound, so that these lines are really searched and not passed over as
  // overlong.
  const std::size_t n = kMaxTokenizedLineLength - 10;
  // The string with NUL bytes is given its length, 6, because a constructor that takes only the
  // pointer would stop after the "a". Others hold bytes that are not UTF-8 and sequences cut
  // short.
  const std::vector<std::string> inputs = {
      std::string(n, '\\'),
      std::string(n, '"'),
      std::string(n, '\''),
      std::string("a\0b\0\0c", 6),
      "bad \xFF\xFE bytes \xC3 and \xE2\x82 cut",
      std::string(n / 2, '(') + std::string(n / 2, ')'),
      std::string(n / 2, '<') + std::string(n / 2, '>'),
      megabyte_line,
      "ends with cr\r",
  };
  for (const char* extension : {"cpp", "js", "md", "sh", "py", "html"}) {
    std::size_t grammar = *grammars.find_by_extension(extension);
    // All inputs go through the same highlighter, so an input may begin inside a rule that an
    // earlier one left open.
    LineHighlighter highlighter(grammars, grammar, dark_theme());
    std::vector<StyledPiece> pieces;
    for (const std::string& input : inputs) {
      std::string line = input + "\n";
      support::Result<void> result = highlighter.highlight_line(line, pieces);
      if (!result.ok()) {
        // Runs of one character make some grammars look ahead over the whole line at every step
        // or nest without end: such a line may use up its budget or a limit, and is then shown
        // unhighlighted. Any other failure is a fault.
        const std::string& message = result.error().message();
        EXPECT_TRUE(message.starts_with("the line took longer than") ||
                    message.starts_with("a pattern search gave up at its retry limit") ||
                    message.starts_with("captures nested deeper than"))
            << extension << ": " << message;
        continue;
      }
      // Each piece must start where the one before ended and must not be empty, and the last must
      // end at the line's size, newline included. Together these rule out gaps, overlaps and lost
      // bytes.
      std::size_t at = 0;
      for (const StyledPiece& piece : pieces) {
        ASSERT_EQ(piece.start, at) << extension;
        ASSERT_GT(piece.end, piece.start) << extension;
        at = piece.end;
      }
      ASSERT_EQ(at, line.size()) << extension << ": " << input.substr(0, 20);
    }
  }
}

TEST(ThemeTest, MostSpecificSelectorWins) {
  support::Result<Theme> theme = Theme::parse(R"({"name": "t", "settings": [
    {"settings": {"foreground": "#010101", "background": "#020202"}},
    {"scope": "string", "settings": {"foreground": "#111111"}},
    {"scope": "string.quoted", "settings": {"foreground": "#222222"}},
    {"scope": "meta.tag string", "settings": {"foreground": "#333333"}},
    {"scope": "comment, keyword.control", "settings": {"foreground": "#444", "fontStyle": "italic underline"}},
    {"scope": "keyword", "settings": {"foreground": "#555555"}}
  ]})");
  ASSERT_TRUE(theme.ok());
  // The innermost scope counts first. For "string.quoted.double" inside "meta.tag.html", the
  // selector "string.quoted" beats "meta.tag string", because it matches more of the innermost
  // name; for "string.other" the one with the parent wins. The short colour "#444" has each digit
  // doubled and full alpha added, giving 0xff444444.
  struct Case {
    std::vector<std::string> scopes;
    Colour foreground;
    int font_style;
  } cases[] = {
      {{"source.x"}, 0xff010101, kFontStyleNone},
      {{"source.x", "string.unquoted"}, 0xff111111, kFontStyleNone},
      {{"source.x", "string.quoted.double"}, 0xff222222, kFontStyleNone},
      {{"source.x", "meta.tag.html", "string.other"}, 0xff333333, kFontStyleNone},
      {{"source.x", "meta.tag.html", "string.quoted.double"}, 0xff222222, kFontStyleNone},
      {{"source.x", "comment.line"}, 0xff444444, kFontStyleItalic | kFontStyleUnderline},
      {{"source.x", "keyword.control.flow"}, 0xff444444, kFontStyleItalic | kFontStyleUnderline},
      {{"source.x", "keyword.operator"}, 0xff555555, kFontStyleNone},
  };
  for (const Case& c : cases) {
    // Sized once up front, since each path points to its parent in the same vector and growth
    // would leave those pointers dangling.
    std::vector<ScopePath> paths(c.scopes.size());
    Style style = theme->defaults();
    for (std::size_t i = 0; i < c.scopes.size(); ++i) {
      paths[i].scope = c.scopes[i];
      paths[i].parent = i > 0 ? &paths[i - 1] : nullptr;
      // The style is built from the outermost scope inwards, each step starting from the one
      // before. A scope that no selector matches, such as "source.x", keeps what it was handed,
      // here the defaults.
      style = theme->style_for(paths[i], style);
    }
    EXPECT_EQ(style.foreground, c.foreground) << c.scopes.back();
    EXPECT_EQ(style.font_style, c.font_style) << c.scopes.back();
  }
}

}  // namespace
}  // namespace zarovadav2::highlight
