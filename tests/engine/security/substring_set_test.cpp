/*
 * Checks the multi-string search of SubstringSet, first on hand-picked cases and then on generated
 * ones. The fixed cases pin down overlapping entries, the empty set, the empty entry and
 * ASCII-only folding. The generated cases build one set as given and one with AsciiLower folding
 * from the same entries, then compare their answers with a plain search of each entry in turn. The
 * random generators have fixed seeds, so a failing round or probe comes back on the next run.
 */
#include "condensa/substring_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "condensa/text.hpp"

namespace {

using condensa::SubstringSet;

// The reference answer. An empty entry is found at position 0 of any text, even an empty one, and
// an empty list gives false; the set has to agree on both.
bool contains_any(std::string_view text, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (text.find(entry) != std::string_view::npos)
      return true;
  }
  return false;
}

TEST(SubstringSet, FindsEntriesEndingInsideOthersThroughFailureLinks) {
  const SubstringSet set(std::vector<std::string>{"hers", "his", "she", "he"});
  const struct {
    const char* text;
    bool found;
  } cases[] = {
      {"", false},      {"h", false},   {"ushers", true}, {"xhxixsx", false},
      {"hi s", false},  {"ahis", true}, {"sh", false},    {"s he", true},
      {"hhhhhe", true}, {"her", true},  {"HERS", false},  {"\xffhe\xff", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set.found_in(c.text), c.found) << c.text;
  // "aab" must be found after the walk fell back from "aaa" at the third byte.
  const SubstringSet backtracking(std::vector<std::string>{"aaac", "aab"});
  EXPECT_TRUE(backtracking.found_in("xaaab"));
  // After "aaa" the "x" matches no entry's next byte, so the walk must drop all its progress; the
  // final "aa" alone completes nothing.
  EXPECT_FALSE(backtracking.found_in("aaaxaa"));
}

TEST(SubstringSet, EmptySetFindsNothingAndAnEmptyEntryIsInEveryText) {
  EXPECT_FALSE(SubstringSet().found_in("anything"));
  EXPECT_FALSE(SubstringSet(std::vector<std::string>{}).found_in("anything"));
  const SubstringSet with_empty(std::vector<std::string>{"", "zzz"});
  EXPECT_TRUE(with_empty.found_in(""));
  EXPECT_TRUE(with_empty.found_in("abc"));
}

TEST(SubstringSet, LoweredSearchFoldsOnlyAsciiLetters) {
  const SubstringSet set(std::vector<std::string>{"fixture-1", "\xc3\xa9t\xc3\xa9"});
  EXPECT_TRUE(set.found_in_ascii_lowered("a FIXTURE-1 b"));
  EXPECT_FALSE(set.found_in("a FIXTURE-1 b"));
  EXPECT_TRUE(set.found_in_ascii_lowered("\xc3\xa9T\xc3\xa9"));
  // Folding turns "T" into "t" but leaves bytes past ASCII alone, so the capital's second byte
  // 0x89 still differs from the entry's 0xa9.
  EXPECT_FALSE(set.found_in_ascii_lowered("\xc3\x89T\xc3\x89"));
}

// Against a plain search of every entry: small alphabets make entries overlap, share prefixes and
// end inside one another; a node with many children is searched by halving.
TEST(SubstringSet, AgreesWithAPlainSearchOnRandomEntries) {
  std::mt19937 random(41);
  for (const std::string& alphabet : {std::string("ab"), std::string("abc"),
                                      std::string("abcdefghijklmnopqrstuvwxyz0123456789")}) {
    for (int round = 0; round < 40; ++round) {
      // Gives 1 to max_length letters, never an empty word: an empty entry would match every text
      // and hide wrong answers.
      const auto word = [&](std::size_t max_length) {
        std::string text(1 + random() % max_length, ' ');
        for (char& c : text)
          c = alphabet[random() % alphabet.size()];
        return text;
      };
      std::vector<std::string> entries;
      const std::size_t count = 1 + random() % 60;
      for (std::size_t i = 0; i < count; ++i)
        entries.push_back(word(7));
      const SubstringSet set(entries);
      std::vector<std::string> lowered;
      for (const std::string& entry : entries)
        lowered.push_back(condensa::ascii_lower(entry));
      // These alphabets have no capitals, so folding the entries changes nothing here; the large
      // test below has a "C" that it must change.
      const SubstringSet lowered_set(entries, SubstringSet::Fold::AsciiLower);
      for (int probe = 0; probe < 50; ++probe) {
        std::string text = word(24);
        // Ending the text with a whole entry guarantees a match for these probes, which long
        // random words would seldom give.
        if (probe % 3 == 0)
          text = condensa::ascii_lower(text) + entries[random() % entries.size()];
        // Capitalises about half the letters, so the two searches can differ: in probe 0 or 15 the
        // planted entry may be lost to the exact search, yet the lowered one must find it.
        if (probe % 5 == 0)
          for (char& c : text)
            c = (c >= 'a' && c <= 'z' && random() % 2) ? static_cast<char>(c - 'a' + 'A') : c;
        ASSERT_EQ(set.found_in(text), contains_any(text, entries)) << text;
        ASSERT_EQ(lowered_set.found_in_ascii_lowered(text),
                  contains_any(condensa::ascii_lower(text), lowered))
            << text;
      }
    }
  }
}

}  // namespace

// A set large enough to be built by several threads, whose deep nodes have no row of their own:
// entries over bytes of every kind (a zero byte, bytes past ASCII) that repeat, end inside and
// start one another, against a plain search.
TEST(SubstringSet, LargeSetsAgreeWithAPlainSearch) {
  std::mt19937 random(7);
  // The length 8 is needed because the text holds a zero byte, where a plain C string would end.
  // The literal is split so that "C" and "d" are not read as more hex digits of \xff.
  const std::string alphabet(
      "ab\0\x7f\x80\xff"
      "Cd",
      8);
  const auto word = [&](std::size_t min_length, std::size_t max_length) {
    std::string text(min_length + random() % (max_length - min_length + 1), ' ');
    for (char& c : text)
      c = alphabet[random() % alphabet.size()];
    return text;
  };
  std::vector<std::string> entries;
  for (int i = 0; i < 20000; ++i)
    entries.push_back(word(6, 14));
  for (int i = 0; i < 2000; ++i) {
    const std::string& other = entries[random() % entries.size()];
    entries.push_back(other);                                      // a repeat
    entries.push_back(other.substr(0, 5 + random() % 3));          // a prefix of it, shorter
    entries.push_back(other + word(1, 4));                         // it extended
    entries.push_back(word(1, 3) + other.substr(1) + word(0, 2));  // inside another text
  }
  const SubstringSet set(entries);
  const SubstringSet lowered_set(entries, SubstringSet::Fold::AsciiLower);
  std::vector<std::string> lowered;
  for (const std::string& entry : entries)
    lowered.push_back(condensa::ascii_lower(entry));
  for (int probe = 0; probe < 300; ++probe) {
    std::string text = word(1, 20);
    // Adds an entry without its first byte, a near miss that becomes a match if the random text
    // happens to end in that byte.
    if (probe % 4 == 0)
      text += entries[random() % entries.size()].substr(1);
    ASSERT_EQ(set.found_in(text), contains_any(text, entries)) << probe;
    ASSERT_EQ(lowered_set.found_in_ascii_lowered(text),
              contains_any(condensa::ascii_lower(text), lowered))
        << probe;
  }
  // No entry contains a "z", so only the added empty entry can make "zz" match.
  std::vector<std::string> with_empty = entries;
  with_empty.push_back("");
  EXPECT_TRUE(SubstringSet(with_empty).found_in("zz"));
}
