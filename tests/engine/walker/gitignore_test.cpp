#include "walker/gitignore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using condensa::walker::Gitignore;
using condensa::walker::IgnoreMatch;

struct Case {
  const char* patterns;
  const char* path;
  bool is_dir;
  IgnoreMatch expected;
};

constexpr IgnoreMatch N = IgnoreMatch::None;
constexpr IgnoreMatch I = IgnoreMatch::Ignore;
constexpr IgnoreMatch W = IgnoreMatch::Whitelist;

TEST(Gitignore, PatternSyntax) {
  const std::vector<Case> cases = {
      // Plain names match at any depth, files and folders alike.
      {"foo", "foo", false, I},
      {"foo", "a/b/foo", true, I},
      {"foo", "foobar", false, N},
      // Comments, blank lines, escapes.
      {"# foo", "# foo", false, N},
      {"\\#foo", "#foo", false, I},
      {"\\!foo", "!foo", false, I},
      {"\n\n   \nfoo", "foo", false, I},
      // Trailing spaces go unless escaped; leading white space stays.
      {"foo   ", "foo", false, I},
      {"foo\\ ", "foo ", false, I},
      {"foo\\ ", "foo", false, N},
      {" foo", " foo", false, I},
      {" foo", "foo", false, N},
      {"foo\r", "foo", false, I},
      // Negation: the last matching line wins.
      {"*.log\n!keep.log", "keep.log", false, W},
      {"!keep.log\n*.log", "keep.log", false, I},
      {"*.log\n!keep.log", "other.log", false, I},
      // Anchoring by a leading or an inner '/'.
      {"/foo", "foo", false, I},
      {"/foo", "a/foo", false, N},
      {"a/b", "a/b", false, I},
      {"a/b", "x/a/b", false, N},
      {"a/*.c", "a/x.c", false, I},
      {"a/*.c", "a/b/x.c", false, N},
      // Folder-only patterns.
      {"build/", "build", true, I},
      {"build/", "build", false, N},
      {"build/", "x/build", true, I},
      {"a/build/", "a/build", true, I},
      {"a/build/", "a/build", false, N},
      // Wildcards never cross '/'.
      {"*", "anything", false, I},
      {"*.o", "x/y.o", false, I},
      {"*.o", ".o", false, I},
      {"a*c", "abc", false, I},
      {"a*c", "a/c", false, N},
      {"/a*c", "a/c", false, N},
      {"a?c", "abc", false, I},
      {"a?c", "ac", false, N},
      {"/a?c", "a/c", false, N},
      {"*.tar.gz", "x.tar.gz", false, I},
      {"*.tar.gz", "x.gz", false, N},
      {"*~", "x.c~", false, I},
      {".*", ".env", false, I},
      {".*", "a.env", false, N},
      {"cscope.*", "cscope.out", false, I},
      {"*.o.*", "x.o.cmd", false, I},
      {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, N},
      // Classes.
      {"[abc].txt", "b.txt", false, I},
      {"[abc].txt", "d.txt", false, N},
      {"[a-c].txt", "c.txt", false, I},
      {"[!a-c].txt", "d.txt", false, I},
      {"[^a-c].txt", "a.txt", false, N},
      {"[]].txt", "].txt", false, I},
      {"[a-].txt", "-.txt", false, I},
      {"x[!y]z", "x/z", false, N},
      {"*.[oa]", "lib.a", false, I},
      {"[abc", "[abc", false, N},  // an unclosed class matches nothing
      {"abc\\", "abc\\", false, N},
      // The "**" forms.
      {"**/foo", "foo", false, I},
      {"**/foo", "a/b/foo", false, I},
      {"**/a/b", "x/y/a/b", false, I},
      {"**/a/b", "a/b", false, I},
      {"a/**", "a/x", false, I},
      {"a/**", "a/x/y", false, I},
      {"a/**", "a", true, N},
      {"a/**/b", "a/b", false, I},
      {"a/**/b", "a/x/y/b", false, I},
      {"a/**/b", "a/xb", false, N},
      {"a/**/**/b", "a/b", false, I},
      {"**", "a/b/c", false, I},
      {"/**", "a", false, I},
      {"a**b", "axxb", false, I},
      {"a**b", "ax/xb", false, N},
      {"**foo", "xfoo", false, I},
      {"**foo", "a/xfoo", false, I},
      {"**/**/foo", "a/b/foo", false, I},
  };
  for (const Case& c : cases) {
    Gitignore rules = Gitignore::from_text(c.patterns);
    EXPECT_EQ(rules.matched(c.path, c.is_dir), c.expected)
        << "patterns [" << c.patterns << "] path [" << c.path << "] dir " << c.is_dir;
  }
}

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Gitignore rules = Gitignore::from_text(c.patterns);
    EXPECT_EQ(rules.matched(c.path, c.is_dir), c.expected)
        << "patterns [" << c.patterns << "] path [" << c.path << "] dir " << c.is_dir;
  }
}

// Bracket expressions as git's wildmatch reads them.
TEST(Gitignore, BracketExpressionsReadAsGitReadsThem) {
  expect_cases({
      // POSIX classes, ASCII only, and their negations.
      {"[[:alpha:]]", "q", false, I},
      {"[[:alpha:]]", "7", false, N},
      {"[[:alpha:]]", "\xC3\xA9", false, N},
      {"[[:digit:]][[:digit:]]", "42", false, I},
      {"[![:digit:]]", "x", false, I},
      {"[![:digit:]]", "4", false, N},
      {"[^[:digit:]]x", "ax", false, I},
      {"[[:xdigit:]]", "F", false, I},
      {"[[:xdigit:]]", "g", false, N},
      {"a[[:space:]]b", "a\tb", false, I},
      {"a[[:space:]]b", "a\vb", false, N},  // git's space class is " \t\n\r"
      {"a[[:blank:]]b", "a b", false, I},
      {"a[[:blank:]]b", "a\rb", false, N},
      {"[[:upper:]]", "Q", false, I},
      {"[[:upper:]]", "q", false, N},
      {"[[:lower:]]", "q", false, I},
      {"[[:alnum:]]", "_", false, N},
      {"[[:punct:]]", "_", false, I},
      {"[[:punct:]]", "a", false, N},
      {"[[:cntrl:]]", "\x7F", false, I},
      {"[[:graph:]]", " ", false, N},
      {"[[:print:]]", " ", false, I},
      {"[[:print:]]", "\x80", false, N},
      {"[[:digit:][:upper:]x]", "x", false, I},
      {"[[:digit:][:upper:]x]", "D", false, I},
      {"[[:digit:][:upper:]x]", "d", false, N},
      // A class name git does not know, or a class never closed, matches nothing.
      {"[[:word:]]", "a", false, N},
      {"[[:alpha:]", "a", false, N},
      // "[:" without ":]" is an ordinary '[' and ':'.
      {"[[:a]", ":", false, I},
      {"[[:a]", "[", false, I},
      // A backslash escapes the next byte.
      {"[\\]]", "]", false, I},
      {"[\\]]", "\\]", false, N},
      {"[\\\\]", "\\", false, I},
      {"[a\\-z]", "-", false, I},
      {"[a\\-z]", "m", false, N},
      {"[\\a-c]", "b", false, I},
      {"[a-\\z]", "q", false, I},
      {"[\\", "\\", false, N},
      // A '-' right after a range is a member; so is one that comes first or last.
      {"[a-e-n]", "-", false, I},
      {"[a-e-n]", "n", false, I},
      {"[a-e-n]", "h", false, N},
      {"[[:digit:]-z]", "-", false, I},
      {"[[:digit:]-z]", "m", false, N},
      {"[!-]", "-", false, N},
      // A reversed range holds nothing, but its first byte is already a member.
      {"[z-a]", "z", false, I},
      {"[z-a]", "m", false, N},
      // A ']' right after '[' or '[!' is a member.
      {"[]-a]", "^", false, I},
      {"[!]]", "]", false, N},
  });
}

// Backslashes and trailing white space outside brackets as git reads them.
TEST(Gitignore, EscapesAndTrailingWhiteSpaceReadAsGitReadsThem) {
  expect_cases({
      {"foo\\ ", "foo ", false, I},
      {"foo\\  ", "foo ", false, I},  // the escaped space stays, the one after it goes
      {"foo\\ \\ ", "foo  ", false, I},
      {"foo \\ ", "foo  ", false, I},
      {"foo\\\\ ", "foo\\", false, I},  // an escaped backslash does not escape the space
      // A pattern ending in a lone backslash matches nothing, with or without a '/' after it.
      {"foo\\", "foo", false, N},
      {"foo\\", "foo\\", false, N},
      {"foo\\/", "foo", true, N},
      {"foo\\/", "foo\\", true, N},
      {"*\\\n!keep", "x", false, N},
      // Only spaces are trimmed: a trailing tab is part of the pattern.
      {"foo\t", "foo\t", false, I},
      {"foo\t", "foo", false, N},
      {"foo\f", "foo", false, N},
      // The carriage return of a CRLF line, the last line's too.
      {"foo\r\nbar\r", "bar", false, I},
      {"foo\r\nbar\r", "foo", false, I},
      // "!" or "/" alone is an empty pattern.
      {"*\n!", "x", false, I},
      {"/", "x", true, N},
      // Three stars or more are two.
      {"a/***/b", "a/x/y/b", false, I},
      {"***", "a/b", false, I},
      {"a***b", "a/b", false, N},
  });
  // A line is read up to a NUL byte.
  Gitignore rules = Gitignore::from_text(std::string_view("foo\0bar\n", 8));
  EXPECT_EQ(rules.matched("foo", false), IgnoreMatch::Ignore);
}

TEST(Gitignore, FolderOnlyPatternDoesNotHideAnEarlierFileMatch) {
  Gitignore rules = Gitignore::from_text("!x\nx/\n");
  EXPECT_EQ(rules.matched("x", false), IgnoreMatch::Whitelist);
  EXPECT_EQ(rules.matched("x", true), IgnoreMatch::Ignore);
}

TEST(Gitignore, ByteOrderMarkAndNonUtf8LinesAreHandled) {
  Gitignore rules = Gitignore::from_text(
      "\xEF\xBB\xBF"
      "first\n\xFF\xFE\nlast\n");
  EXPECT_EQ(rules.matched("first", false), IgnoreMatch::Ignore);
  EXPECT_EQ(rules.matched("\xFF\xFE", false), IgnoreMatch::Ignore);
  EXPECT_EQ(rules.matched("last", false), IgnoreMatch::Ignore);
}

TEST(Gitignore, LongPathsAndManyPatternsStayCheap) {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "dir" + std::to_string(i) + "/**/x*y*z\n";
  Gitignore rules = Gitignore::from_text(text);
  std::string path = "dir1999";
  for (int i = 0; i < 200; ++i)
    path += "/segment";
  EXPECT_EQ(rules.matched(path + "/xayaz", false), IgnoreMatch::Ignore);
  EXPECT_EQ(rules.matched(path + "/xayaq", false), IgnoreMatch::None);
}

}  // namespace
