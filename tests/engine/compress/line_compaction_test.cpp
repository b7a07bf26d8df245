/*
 * Checks the two line-based steps of compression: dropping blank lines together with line-number
 * prefixes, and picking declaration lines by keyword. Their line ends differ: compaction puts line
 * feeds only between kept lines, while extraction ends every picked line with one, except in its
 * fallback when nothing matches. Most cases sit in tables whose names appear in the failure
 * message.
 */
#include "compress/line_compaction.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace condensa {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// `from` is included and `to` is not: (0, 60) gives line0 to line59, each with a line feed.
std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i)
    text += "line" + std::to_string(i) + "\n";
  return text;
}

TEST(CompactLines, Table) {
  // The first line alone decides whether the text is numbered: what precedes its first colon must
  // be a number that fits 32 bits, a leading plus allowed, so 4294967295 counts and 4294967296
  // does not. From then on every line is cut after its first colon, number or not: `let y: i32 =
  // 1;` becomes ` i32 = 1;`. Blankness is judged after the cut, so `3:   ` disappears. A carriage
  // return goes only when a line feed follows it.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"blank lines only", "\n\n  \n\t\n\r\n", ""},
      {"blank lines dropped, others untouched", "a\n\n  b  \n\n", "a\n  b  "},
      {"unicode white space is blank", "a\n\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\nb", "a\nb"},
      {"next line, en quad and medium space are blank", "\xC2\x85\n\xE2\x80\x80\xE2\x81\x9F\nb",
       "b"},
      {"zero-width space is not white space", "a\n\xE2\x80\x8B\n", "a\n\xE2\x80\x8B"},
      {"broken UTF-8 is not white space", "a\n \xE2\x80\n", "a\n \xE2\x80"},
      {"windows line ends", "a\r\n\r\nb\r\n", "a\nb"},
      {"final carriage return without line feed stays", "a\nb\r", "a\nb\r"},
      {"line numbers removed", "12:fn main() {\n13:}", "fn main() {\n}"},
      {"space after the colon stays", "12: fn main() {\n13: }\n", " fn main() {\n }"},
      {"numbered: later lines cut at their first colon",
       "1:fn f() {\nlet y: i32 = 1;\nno colon here\n3:   \n", "fn f() {\n i32 = 1;\nno colon here"},
      {"numbered: empty first line body dropped", "12:\n13:x", "x"},
      {"numbered with windows line ends", "1:a\r\n2:b\r\n", "a\nb"},
      {"leading zeros are numbered", "007:x\n\n008:y", "x\ny"},
      {"plus sign is numbered", "+5:x\n6:y", "x\ny"},
      {"largest u32 is numbered", "4294967295:a\n5:b", "a\nb"},
      {"above u32 is plain", "4294967296:a\n5:b", "4294967296:a\n5:b"},
      {"very long number is plain", "99999999999999999999999:a\n\n5:b",
       "99999999999999999999999:a\n5:b"},
      {"lone plus is plain", "+:x\n\n1:y", "+:x\n1:y"},
      {"empty number is plain", ":x\n1:y", ":x\n1:y"},
      {"minus sign is plain", "-1:x\n2:y", "-1:x\n2:y"},
      {"leading space is plain", " 1:x\n2:y", " 1:x\n2:y"},
      {"space before colon is plain", "1 :x\n2:y", "1 :x\n2:y"},
      {"first line without colon is plain", "12\n13:y", "12\n13:y"},
      {"only the first line decides", "x\n1:y", "x\n1:y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compact_lines(c.input), c.expected) << c.name;
}

TEST(CompactLines, NextStepsThroughKeptLines) {
  // The first line makes the text numbered, so `2: ` is blank once cut and is skipped, and `b:c`
  // gives `c`. `plain` has no colon and stays whole.
  NumberedLinesCursor cursor("1:a\n\n2: \nb:c\nplain\n");
  std::vector<std::string> kept;
  while (const std::optional<std::string_view> line = compact_lines_next(cursor))
    kept.emplace_back(*line);
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "c", "plain"}));
  // Asking again after the end must give nothing once more, not start over.
  EXPECT_FALSE(compact_lines_next(cursor).has_value());
}

TEST(ExtractSignatures, Table) {
  struct SignatureCase {
    const char* name;
    std::string language;
    std::string input;
    std::string expected;
  };
  // Keywords are compared after the indentation, which may be Unicode white space, and include the
  // space behind them, so `def(x)` is no match. A bare `class   ` is none either. The language
  // name is lower-cased but not otherwise mapped: `py` gets the default list and so misses `async
  // def`. The Kelvin sign lower-cases to `k`, which makes that name `kotlin`; ASCII-only folding
  // would not find it.
  const std::vector<SignatureCase> cases = {
      {"c declarations", "c", "#include <x>\nint main() {\n  return 0;\n}\n", "int main() {\n"},
      {"C++ is lower-cased", "C++", "struct S {};\nS make();\nvoid run();\n",
       "struct S {};\nvoid run();\n"},
      {"CPP is lower-cased", "CPP", "enum E { A };\n", "enum E { A };\n"},
      {"py takes the default list", "py", "def f():\nasync def g():\n", "def f():\n"},
      {"python list", "python", "def f():\nasync def g():\n", "def f():\nasync def g():\n"},
      {"PYTHON is lower-cased", "PYTHON", "x = 1\nclass A:\n", "class A:\n"},
      {"indented declarations keep their indentation", "python",
       "class A:\n    def m(self):\n        pass\n", "class A:\n    def m(self):\n"},
      {"unicode indentation", "rust",
       "\xE3\x80\x80"
       "fn x() {}\n",
       "\xE3\x80\x80"
       "fn x() {}\n"},
      {"keyword followed by another character", "python", "def(x)\nclass:\n", "def(x)\nclass:"},
      {"keyword alone with trailing spaces", "python", "class   \nx\n", "class   \nx"},
      {"keywords are case-sensitive", "python", "DEF x\n", "DEF x"},
      {"windows line ends", "rust", "fn a() {}\r\nfn b() {}\r\n", "fn a() {}\nfn b() {}\n"},
      {"final carriage return kept", "python", "def a():\r", "def a():\r\n"},
      {"go list", "go", "package main\nfunc main() {\n\tvar x int\n}\n",
       "func main() {\n\tvar x int\n"},
      {"Go is lower-cased", "Go", "type T int\n", "type T int\n"},
      {"full Unicode lower-casing (Kelvin sign)", "\xE2\x84\xAAotlin", "interface I\n",
       "interface I\n"},
      {"rust list", "rust", "pub fn x() {}\npub struct S;\nimpl S {}\ntrait T {}\n",
       "pub fn x() {}\nimpl S {}\ntrait T {}\n"},
      {"java list", "java", "public class A {\n  private int x;\n  void f() {}\n}\n",
       "public class A {\n  private int x;\n"},
      {"kotlin list", "kotlin", "interface I\nfun f() = 1\n", "interface I\n"},
      {"typescript list", "typescript", "export const a = 1;\nimport x from 'y';\nlet b = 2;\n",
       "export const a = 1;\nlet b = 2;\n"},
      {"jsx and tsx", "tsx", "async function f() {}\nvar x;\n", "async function f() {}\n"},
      {"default list", "haskell", "func x\nfunction y\nstruct z\nmodule M\n",
       "func x\nfunction y\nstruct z\n"},
      {"empty text", "rust", "", ""},
      {"no match gives the text without its last line feed", "c", "a\n\nb\n", "a\n\nb"},
  };
  for (const SignatureCase& c : cases)
    EXPECT_EQ(extract_signatures(c.input, c.language), c.expected) << c.name;
}

TEST(ExtractSignatures, WithoutMatchKeepsFirstFiftyLines) {
  // No line begins with a Rust keyword, so the fallback applies and keeps line0 to line49 of the
  // 60.
  const std::string text = numbered_lines(0, 60);
  std::string expected = numbered_lines(0, 50);
  // The fallback has no line feed after its last line, unlike picked signatures.
  expected.pop_back();
  EXPECT_EQ(extract_signatures(text, "rust"), expected);
}

TEST(ExtractSignatures, KeywordListsByLanguage) {
  // The sizes and positions are fixed on purpose in these checks: adding, removing or reordering
  // keywords means changing them too.
  EXPECT_EQ(SIGNATURE_KEYWORDS.size(), 7u);
  const auto keywords = signature_keywords_for("Rust");
  // Stops the test here if the list is too short, before it is indexed below.
  ASSERT_EQ(keywords.size(), 8u);
  EXPECT_EQ(keywords[1], "pub fn ");
  // An unknown name and an empty one both get the default list, six keywords starting with `def `.
  EXPECT_EQ(signature_keywords_for("unknown").front(), "def ");
  EXPECT_EQ(signature_keywords_for("").size(), 6u);
}

}  // namespace
}  // namespace condensa
