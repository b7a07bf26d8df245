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
      // Trailing white space goes unless escaped; leading white space stays.
      {"foo   ", "foo", false, I},
      {"foo\t", "foo", false, I},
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
      {"[z-a]", "z", false, N},    // a reversed range never compiles
      {"[abc", "[abc", false, N},  // neither does an unclosed class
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
      // A '/' that was escaped before the end still marks a folder-only pattern.
      {"foo\\/", "foo", true, I},
  };
  for (const Case& c : cases) {
    Gitignore rules = Gitignore::from_text(c.patterns);
    EXPECT_EQ(rules.matched(c.path, c.is_dir), c.expected)
        << "patterns [" << c.patterns << "] path [" << c.path << "] dir " << c.is_dir;
  }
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
