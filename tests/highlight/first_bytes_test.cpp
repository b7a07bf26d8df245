#include "highlight/search/first_bytes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarovadav2::highlight::search {
namespace {

std::string bytes_of(const FirstBytes& set) {
  std::string out;
  for (int byte = 0; byte < 0x80; ++byte) {
    if (set.contains(static_cast<unsigned char>(byte)))
      out += static_cast<char>(byte);
  }
  if (set.contains(0x80))
    out += '~';  // the non-ASCII bytes, always taken as a whole
  return out;
}

struct Case {
  const char* pattern;
  const char* first;  // the set in byte order, non-ASCII as one '~'; nullptr: no filter
};

TEST(FirstBytesTest, ReadsTheStartOfEveryMatch) {
  const Case cases[] = {
      {"abc", "a"},
      {"b|a", "ab"},
      {"a?b", "ab"},
      {"a*+b", "ab"},
      {"a+?b", "a"},
      {"a{0,2}b", "ab"},
      {"a{2}?b", "ab"},  // {n}? is an optional repeat
      {"(?:x|y)z", "xy"},
      {"(?<=\\w)\\.\\d", "."},
      {"(?=foo)[f-h]", "fgh"},
      {"\\b(?!if)(?<name>[A-Z_])", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_"},
      {"(?i)k", "Kk~"},
      {"(?i:a)|b", "ABab~"},  // case-insensitivity anywhere widens every letter
      {"(?x) a # a comment\n b", "a"},
      {"\\s*+;", "\t\n\v\f\r ;~"},
      {"\\x41|\\t", "\tA"},
      {"é", "~"},
      {"é?x", "x~"},
      {"[\\]\\-a]", "-]a"},
      {"[]a]", "]a"},
      {"\\(\\?", "("},
      {"(?#note)q", "q"},
      {"^#\\s*+include", "#"},
      {"]]|}|\\[\\[.*?]]", "[]}"},
      {"(?:{)", "{"},
  };
  for (const Case& c : cases) {
    std::optional<FirstBytes> first = first_bytes_of(c.pattern);
    ASSERT_TRUE(first.has_value()) << c.pattern;
    EXPECT_EQ(bytes_of(*first), c.first) << c.pattern;
  }
}

TEST(FirstBytesTest, GivesNoFilterWhenUnsure) {
  const char* patterns[] = {
      "a?",      "x|",        "(a)\\1",  "\\k<n>", "a\\Kb",    ".",           "[^a]",   "\\S",
      "(?~abc)", "(?(1)a|b)", "a(?i)b",  "(?-x)a", "(?x:a b)", "[[:alpha:]]", "\\p{L}", "\\x{41}",
      "a{",      "(a",        "\\Gx|^$", "\\R",    "[a-\\w]",  "(?<=a)",      "\\Z",    "\\y",
  };
  for (const char* pattern : patterns)
    EXPECT_FALSE(first_bytes_of(pattern).has_value()) << pattern;
}

struct StartCase {
  const char* pattern;
  const char* at;  // as `first` above; nullptr: no start bytes
  const char* before;
};

TEST(FirstBytesTest, ReadsWhereMatchesThatCanBeEmptyStart) {
  const StartCase cases[] = {
      {"(?<==)", "", "="},
      {"(?<=(?:\\W|^)for ?\\()", "", "("},
      {"(?<=}|%>|\\?\\?>)|(?=[];=>\\[])", ";=>[]", ">}"},
      {"(?<!\\\\)(?:(?=\\n)|(?<=(?:^|[^\\\\])\\n)(?=$))", "\n", "\n"},
      {"(?<=\\.\\*?|->\\*?"
       "?)",
       "", "*.>"},
      {"(?=;)", ";", ""},
      {"(?=\\))|(,)", "),", ""},
      {"\\b(?=x)", "x", ""},   // a word boundary rules out no place
      {"a?(?<=b)", "a", "b"},  // an empty `a` leaves the look-behind at the start
      {"(?<=é)", "", "~"},
      {"(?i)(?<=k)", "", "Kk~"},
      // Nothing tells: a pattern that can match anywhere, a look-behind that can be empty, a
      // negative look-around alone, a part not understood.
      {"x*", nullptr, nullptr},
      {"(?<=a|)", nullptr, nullptr},
      {"(?<!a)", nullptr, nullptr},
      {"(?!a)|(?<=b)", nullptr, nullptr},
      {"(?=a)?", nullptr, nullptr},
      {"(?<=\\1)", nullptr, nullptr},
      {"(?<=[^a])", nullptr, nullptr},
      {"$", nullptr, nullptr},
  };
  for (const StartCase& c : cases) {
    std::optional<StartBytes> start = facts_of(c.pattern).start_bytes;
    if (c.at == nullptr) {
      EXPECT_FALSE(start.has_value()) << c.pattern;
      continue;
    }
    ASSERT_TRUE(start.has_value()) << c.pattern;
    EXPECT_EQ(bytes_of(start->at), c.at) << c.pattern;
    EXPECT_EQ(bytes_of(start->before), c.before) << c.pattern;
  }
  // A pattern with first bytes keeps to them.
  EXPECT_FALSE(facts_of("(?<=a)b").start_bytes.has_value());
}

struct RequiredCase {
  const char* pattern;
  std::vector<std::string> required;  // each set as in Case, the most selective first
};

TEST(FirstBytesTest, ReadsTheBytesEveryMatchTakes) {
  const RequiredCase cases[] = {
      {"\\w+\\s*+(\\()", {"(", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"}},
      {"\\b\\w+(?=\\{)", {"{", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"}},
      {"(?<=x)y", {"y"}},  // a look-behind's text lies before the match
      {"(?!z)y", {"y"}},   // a negative look-ahead requires nothing
      {"a?b*c{0,3}", {}},  // nothing that can be skipped
      {"(?:ab|cd)e", {"bd", "e", "ac"}},
      {"x\\s+y", {"x", "y"}},   // a set with a space rules nothing out
      {"(?:ab|)x", {"x"}},      // an empty alternative requires nothing
      {"(a)\\1;", {";", "a"}},  // a back-reference requires nothing, the rest still counts
      {"\\k<n>|q", {}},
      {"(?(1)a|b)c", {"c"}},
      {"x(?i)k", {"Xx~", "Kk~"}},
      {"[^;]+;", {";"}},
      {"a\\n", {"a"}},  // every line is searched with its line feed
      {"(?x) a b # c", {"b", "a"}},
      {"(?-x)a b", {}},  // extended mode switched inside: not followed
  };
  for (const RequiredCase& c : cases) {
    std::vector<std::string> got;
    for (const FirstBytes& set : required_bytes_of(c.pattern))
      got.push_back(bytes_of(set));
    EXPECT_EQ(got, c.required) << c.pattern;
  }
}

struct StringsCase {
  const char* pattern;
  std::vector<std::string> required;
};

TEST(FirstBytesTest, ReadsTheStringsEveryMatchContains) {
  const StringsCase cases[] = {
      {"\\s*+(?<!\\w)(?:if|for|while)(?!\\w)", {"if", "for", "while"}},
      {"\\b(?:static|const)_cast\\b", {"static_cast", "const_cast"}},
      {"(?:a|b)\\s+(?:xyz|uvw)", {"xyz", "uvw"}},  // the longer strings win
      {"\\w+(?=::)", {"::"}},                      // a look-ahead's text is at or after the start
      {"(?<=return)\\s*x", {"x"}},                 // a look-behind's is not
      {"(?!never)\\w+", {}},
      {"(?:do|)x", {"dox", "x"}},
      {"(?:then)+", {"then"}},
      {"(?:then)*x", {"x"}},
      {"abc|de", {"abc", "de"}},
      {"ab|\\w", {}},
      {"a[b]c\\.d", {"abc.d"}},
      {"(?i)begin", {}},  // case-insensitive: no strings
      {"(\\w)\\1end", {"end"}},
  };
  for (const StringsCase& c : cases)
    EXPECT_EQ(required_strings_of(c.pattern), c.required) << c.pattern;
}

TEST(FirstBytesTest, FindsAnyByteOfTheSet) {
  FirstBytes set;
  set.add(';');
  std::string line = "int x = 1;\n";
  EXPECT_TRUE(set.occurs_in(line.data(), line.data() + line.size()));
  EXPECT_FALSE(set.occurs_in(line.data(), line.data() + line.find(';')));
}

}  // namespace
}  // namespace zarovadav2::highlight::search
