/*
 * Pins down what each compression level makes of source text, through two entry points: one is
 * given a language name, the other a path from which the language is found. Whole outputs are
 * compared, so spaces and the final line feed count. Minimal drops blank lines and the last line
 * feed; Balanced also cuts comments where the language has rules for them, and then ends kept text
 * with a line feed. The signature levels pick lines by keyword and fall back to the text's
 * beginning when none matches.
 */
#include "compress/content_transformation.hpp"
#include "compress/line_compaction.hpp"
#include "condensa/text.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace condensa {
namespace {

using Level = CompressionLevel;

// These three are checked against one shared expectation throughout, so a change that sets one of
// them apart needs expectations of its own.
constexpr Level kSignatureLevels[] = {Level::Aggressive, Level::Extreme, Level::Focused};
constexpr Level kAllLevels[] = {Level::None,    Level::Minimal, Level::Balanced, Level::Aggressive,
                                Level::Extreme, Level::Focused, Level::Semantic};

// Filled by position in the tests below, so the field order matters. There is no field for None,
// which must return `text` unchanged.
struct LevelOutputs {
  const char* language;
  std::string text;
  std::string minimal;
  std::string balanced;
  std::string signatures;  // Aggressive, Extreme and Focused alike
};

// A failure is reported at a line in this helper, not in the calling test, so the language is
// printed to tell the callers apart.
void expect_levels(const LevelOutputs& c) {
  const std::optional<std::string_view> language(c.language);
  EXPECT_EQ(compress_content_for_language(c.text, language, Level::None), c.text) << c.language;
  EXPECT_EQ(compress_content_for_language(c.text, language, Level::Minimal), c.minimal)
      << c.language;
  EXPECT_EQ(compress_content_for_language(c.text, language, Level::Balanced), c.balanced)
      << c.language;
  for (Level level : kSignatureLevels) {
    EXPECT_EQ(compress_content_for_language(c.text, language, level), c.signatures) << c.language;
  }
}

TEST(CompressContent, SlashCommentsPerLevel) {
  expect_levels({
      "javascript",
      "// header comment\n"
      "const url = \"http://example.com\"; // trailing\n"
      "function f(a) {\n"
      "\n"
      "  /* block\n"
      "     still block */ return a; /* inline */ + 1;\n"
      "  let s = 'it\\'s // not a comment';\n"
      "}\n",
      "// header comment\n"
      "const url = \"http://example.com\"; // trailing\n"
      "function f(a) {\n"
      "  /* block\n"
      "     still block */ return a; /* inline */ + 1;\n"
      "  let s = 'it\\'s // not a comment';\n"
      "}",
      "const url = \"http://example.com\";\n"
      "function f(a) {\n"
      " return a; /* inline */ + 1;\n"
      "  let s = 'it\\'s // not a comment';\n"
      "}\n",
      "const url = \"http://example.com\"; // trailing\n"
      "function f(a) {\n"
      "  let s = 'it\\'s // not a comment';\n",
  });
}

TEST(CompressContent, HashCommentsPerLevel) {
  expect_levels({
      "python",
      "#!/usr/bin/env python\n"
      "x = 'a#b'  # note\n"
      "    # indented comment\n"
      "\n"
      "def f():\n"
      "    return \"#\"\n"
      "y = 1 /* kept */\n"
      "s = \"it's\"  # apostrophe\n",
      "#!/usr/bin/env python\n"
      "x = 'a#b'  # note\n"
      "    # indented comment\n"
      "def f():\n"
      "    return \"#\"\n"
      "y = 1 /* kept */\n"
      "s = \"it's\"  # apostrophe",
      "x = 'a#b'\n"
      "def f():\n"
      "    return \"#\"\n"
      "y = 1 /* kept */\n"
      "s = \"it's\"\n",
      "def f():\n",
  });
}

TEST(CompressContent, MarkupCommentsPerLevel) {
  // No blank line, and no line that the default keyword list matches: Minimal and the signature
  // levels both give the text without its final line feed.
  const std::string lines =
      "<p>keep</p>\n"
      "<!-- only a comment -->\n"
      "<div><!-- cut --> text</div>\n"
      "<!-- open\n"
      "still inside\n"
      "close --> <b>after</b>\n"
      "// not a comment in html";
  // At Balanced a line left blank by the cut disappears, but the space between `-->` and `<b>`
  // stays, as does the one before `text`.
  expect_levels({
      "html",
      lines + "\n",
      lines,
      "<p>keep</p>\n"
      "<div> text</div>\n"
      " <b>after</b>\n"
      "// not a comment in html\n",
      lines,
  });
}

// Covers the edges of comment cutting, one small text per rule, including markers inside strings,
// comments over several lines, and language names in upper case or unknown.
TEST(CompressContent, BalancedPerCommentSyntax) {
  struct Case {
    const char* language;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"css", "a { color: red; } /* note */\n/* multi\nline */\nb { x: 1; } // not a comment\n",
       "a { color: red; } \nb { x: 1; } // not a comment\n"},
      {"sql", "-- note\nselect 1 -- note\nselect '--' as dashes; -- real\n/* header */ select 2;\n",
       "select 1\nselect '--' as dashes;\n select 2;\n"},
      {"lua",
       "--[[ long\ncomment ]] print(1)\nlocal x = 1 -- trailing\n-- line\n--[[ one-line "
       "]]print(2)\n",
       " print(1)\nlocal x = 1\nprint(2)\n"},
      {"yaml", "key: value # note\n# whole line\nurl: \"a#b\"\n", "key: value\nurl: \"a#b\"\n"},
      {"c", "int a; // see /* here\nhidden\nstill */ int b;\n", "int a; // see\n int b;\n"},
      {"c", "s = \"/*\";\nhidden\n*/ y\n", "s = \"\n y\n"},
      {"c", "a /* x */ b /* y */ c\n", "a  b /* y */ c\n"},
      {"c", "/* open\n\nno end at all\n", ""},
      {"c", "x = \"a\\\"//b\"; // c\n", "x = \"a\\\"//b\";\n"},
      {"c", "x = 1; //\n", "x = 1;\n"},
      {"rust", "let s = \"unterminated // text\n", "let s = \"unterminated // text\n"},
      {"PYTHON", "x = 1 # upper-case name\n", "x = 1\n"},
      {"unknown-language", "x = 1 // slash rules\n# hash is code\n",
       "x = 1 // slash rules\n# hash is code"},
      {"c", "1:2:int x; // c\n3:4:y\n", "int x;\ny\n"},
      {"c", "1:2:a\n3:b: c\n", "a\nb: c\n"},
      {"c", "\n  \n\t\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compress_content_for_language(c.text, std::string_view(c.language), Level::Balanced),
              c.expected)
        << c.language << ": " << c.text;
  }
}

// Without a language there are no comment markers and no keyword list to go by, so `//` and `#`
// both stay, and the signature levels give compacted text instead of picking `def f():`.
TEST(CompressContent, WithoutLanguageCompactsAtEveryLineLevel) {
  const std::string text = "// kept\n\n  def f(): # kept\n";
  const std::string compacted = "// kept\n  def f(): # kept";
  EXPECT_EQ(compress_content_for_language(text, std::nullopt, Level::None), text);
  EXPECT_EQ(compress_content_for_language(text, std::nullopt, Level::Minimal), compacted);
  EXPECT_EQ(compress_content_for_language(text, std::nullopt, Level::Balanced), compacted);
  for (Level level : kSignatureLevels)
    EXPECT_EQ(compress_content_for_language(text, std::nullopt, level), compacted);
}

// The prefix `12:` keeps the first line from beginning with `fn `, so only the second is found.
// Were the text compacted first, the number would be gone and both functions would be kept.
TEST(CompressContent, SignatureLevelsReadTheUncompactedText) {
  const std::string text = "12:fn a() {}\n\nfn b() {}\n";
  EXPECT_EQ(compress_content_for_language(text, std::string_view("rust"), Level::Aggressive),
            "fn b() {}\n");
}

TEST(CompressContent, SemanticIgnoresTheLanguage) {
  // Half of 14 characters is 7, which falls inside `bbbb`; the expected text keeps just the whole
  // word `aaaa`, hence 4 of 14.
  const std::string expected = "aaaa\n/* ... truncated to 50% (4 of 14 chars) ... */";
  EXPECT_EQ(
      compress_content_for_language("aaaa bbbb cccc", std::string_view("python"), Level::Semantic),
      expected);
  EXPECT_EQ(compress_content_for_language("aaaa bbbb cccc", std::nullopt, Level::Semantic),
            expected);
}

// `INDEX.HTML` shows that the extension's case does not matter. An extension that names no
// language behaves like a missing language: even Extreme keeps `// kept` and only compacts.
TEST(CompressContent, PathChoosesTheLanguage) {
  EXPECT_EQ(compress_content("src/app.py", "x = 1  # c\n\n", Level::Balanced), "x = 1\n");
  EXPECT_EQ(compress_content("web/INDEX.HTML", "<!-- c -->\n<p>\n", Level::Balanced), "<p>\n");
  EXPECT_EQ(compress_content("src/lib.rs", "use x;\nfn f() {}\n", Level::Focused), "fn f() {}\n");
  EXPECT_EQ(compress_content("data.unknownext", "// kept\n\nfn f() {}\n", Level::Balanced),
            "// kept\nfn f() {}");
  EXPECT_EQ(compress_content("data.unknownext", "// kept\n\nfn f() {}\n", Level::Extreme),
            "// kept\nfn f() {}");
}

TEST(CompressContent, EmptyTextAtEveryLevel) {
  // Semantic is included, so empty text must not gain a truncation note either.
  for (Level level : kAllLevels) {
    EXPECT_EQ(compress_content_for_language("", std::string_view("rust"), level), "");
    EXPECT_EQ(compress_content_for_language("", std::nullopt, level), "");
  }
}

TEST(CommentSyntax, ByLanguageName) {
  const CommentSyntax lua = comment_syntax_for_language("Lua");
  EXPECT_EQ(lua.line_marker, "--");
  // Begins with Lua's own line marker, so a block has to be looked for before a line comment:
  // otherwise `--[[ one-line ]]print(2)` would lose its code too.
  EXPECT_EQ(lua.block_start, "--[[");
  EXPECT_EQ(lua.block_end, "]]");
  // An empty marker means the language has no comment of that kind.
  EXPECT_TRUE(comment_syntax_for_language("xml").line_marker.empty());
  EXPECT_TRUE(comment_syntax_for_language("sh").block_start.empty());
  EXPECT_EQ(comment_syntax_for_language("go").line_marker, "//");
}

// Balanced strips `//` and `/* */` only where they are comments: a Markdown link and a glob in
// plain text stay.
TEST(BalancedComments, MarkersOnlyForLanguagesThatHaveThem) {
  const std::string prose = "See https://example.com\nRun `src/*.rs` tests\nmore\n*/ end\n";
  for (const char* language : {"markdown", "text", "toml", "json"}) {
    EXPECT_EQ(compress_content_for_language(prose, language, CompressionLevel::Balanced),
              compact_lines(prose))
        << language;
  }
  // The counterpart: a language that does have `//` still loses its comment, so the loop above
  // cannot pass just because stripping is off.
  EXPECT_EQ(compress_content_for_language("int a; // note\n", "cpp", CompressionLevel::Balanced),
            "int a;\n");
}

// Every language the detector names whose line comment is `//` loses its `//` and `/* */`
// comments at Balanced, whichever of its extensions names it.
TEST(BalancedComments, EverySlashCommentLanguage) {
  struct Case {
    const char* path;
    const char* language;
  };
  // The last two rows add a folder and an upper-case name to the plain extensions. A newly
  // detected language with `//` comments belongs here too.
  const Case cases[] = {
      {"a.c", "c"},
      {"a.h", "c"},
      {"a.cc", "cpp"},
      {"a.cpp", "cpp"},
      {"a.cxx", "cpp"},
      {"a.hpp", "cpp"},
      {"a.hxx", "cpp"},
      {"a.cs", "csharp"},
      {"a.dart", "dart"},
      {"a.fs", "fsharp"},
      {"a.fsi", "fsharp"},
      {"a.fsx", "fsharp"},
      {"a.go", "go"},
      {"a.groovy", "groovy"},
      {"a.tf", "hcl"},
      {"a.hcl", "hcl"},
      {"a.tfvars", "hcl"},
      {"a.java", "java"},
      {"a.js", "javascript"},
      {"a.cjs", "javascript"},
      {"a.mjs", "javascript"},
      {"a.jsx", "jsx"},
      {"a.kt", "kotlin"},
      {"a.kts", "kotlin"},
      {"a.less", "less"},
      {"a.php", "php"},
      {"a.rs", "rust"},
      {"a.scala", "scala"},
      {"a.swift", "swift"},
      {"a.tsx", "tsx"},
      {"a.ts", "typescript"},
      {"a.cts", "typescript"},
      {"a.mts", "typescript"},
      {"a.v", "vlang"},
      {"src/main.zig", "zig"},
      {"LIB.ZIG", "zig"},
  };
  // Holds a trailing, a whole-line and a block comment; the last two leave blank lines, which must
  // vanish, giving `let x = 1;` and `y`.
  const std::string text = "let x = 1; // note\n// whole line\n/* block */\ny\n";
  for (const Case& c : cases) {
    // Checked apart from the output, because a mix-up between two of these languages would give
    // the same compressed text.
    EXPECT_EQ(detect_language(std::filesystem::path(c.path)), c.language) << c.path;
    EXPECT_EQ(compress_content(c.path, text, Level::Balanced), "let x = 1;\ny\n") << c.path;
  }
}

}  // namespace
}  // namespace condensa
