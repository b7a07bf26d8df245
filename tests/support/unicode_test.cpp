/*
 * Checks Unicode and ASCII text helpers against fixed tables: case mapping, hex digits, white
 * space, trimming and character categories. Most tests walk a table of inputs with expected
 * results and call the function once per row. Text is given as raw UTF-8 bytes, so ill-formed
 * input can sit beside well-formed input. The case functions turn an ill-formed byte into U+FFFD,
 * while the trim functions keep it as it is.
 */
#include "support/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::support {
namespace {

struct CaseCase {
  std::string input;
  std::string expected;
};

TEST(UnicodeCase, LowerCasingIsFullAndContextual) {
  // Σ lowers by position: in ΣΑΣ the first becomes σ (CF 83) and the last, which ends a word after
  // a letter, becomes ς (CF 82). A lone Σ has no letter before it and gives σ. Literals such as
  // "A\xFF" "B" are split because a hex escape takes in every hex digit that follows, so B would
  // become part of the escape.
  const std::vector<CaseCase> cases = {
      {"Mixed ASCII 123_", "mixed ascii 123_"},
      {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},  // ÀÉÎ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ -> σας
      {"\xCE\xA3", "\xCF\x83"},                                  // lone Σ -> σ
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 X", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 x"},  // word end
      {"\xC4\xB0", "i\xCC\x87"},                                                     // İ -> i̇
      {"\xE2\x84\xAA", "k"},                                                         // Kelvin sign
      {"A\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
      {"", ""},
  };
  for (const CaseCase& c : cases)
    EXPECT_EQ(to_lower(c.input), c.expected) << testing::PrintToString(c.input);
}

TEST(UnicodeCase, UpperCasingExpandsSpecialCases) {
  // The result can have more characters or bytes than the input, so a mapping done in place would
  // not do: ŉ is two bytes and becomes ʼN, three bytes.
  const std::vector<CaseCase> cases = {
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"\xEF\xAC\x81le", "FILE"},                                // ﬁ ligature
      {"\xC5\x89", "\xCA\xBCN"},                                 // ŉ -> ʼN
      {"\xC7\x85", "\xC7\x84"},                                  // ǅ -> Ǆ
      {"\xCF\x82\xCE\xB1\xCF\x83", "\xCE\xA3\xCE\x91\xCE\xA3"},  // ςασ -> ΣΑΣ
      {"i", "I"},                                                // no locale: never dotted İ
      {"a\x80", "A\xEF\xBF\xBD"},
  };
  for (const CaseCase& c : cases)
    EXPECT_EQ(to_upper(c.input), c.expected) << testing::PrintToString(c.input);
}

TEST(UnicodeCase, AsciiLowerCasingLeavesOtherBytesAlone) {
  // The last two bytes are À, which full lower casing would turn into C3 A0; here they must stay
  // C3 80.
  EXPECT_EQ(ascii_lower("Cargo.LOCK \xC3\x80"), "cargo.lock \xC3\x80");
  EXPECT_TRUE(equals_ignoring_ascii_case("README.md", "readme.MD"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x80", "\xC3\xA0"));  // À and à: not ASCII
  // A text that is only a prefix of the other is not equal to it.
  EXPECT_FALSE(equals_ignoring_ascii_case("ab", "abc"));
}

TEST(UnicodeCase, HexValueReadsBothCasesAndRejectsTheRest) {
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('9'), 9);
  EXPECT_EQ(hex_value('a'), 10);
  EXPECT_EQ(hex_value('F'), 15);
  // Most of these are the direct neighbours of the accepted ranges: '/' and ':' enclose the
  // digits, '@' and 'G' enclose A to F, '`' and 'g' enclose a to f. '\xFF' is negative where char
  // is signed, which matters to code that indexes a table with it.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\xFF'})
    EXPECT_EQ(hex_value(c), -1) << c;
}

TEST(UnicodeWhiteSpace, MatchesTheWhiteSpaceProperty) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,
                                       0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                                       0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // 0x08 and 0x0E lie just outside the run 0x09 to 0x0D, and 0x200B just after 0x200A, so a range
  // that is one too wide fails here.
  const std::vector<char32_t> not_white = {U'a', 0x00,   0x08,   0x0E,   0x1C,   0x1F,
                                           0x7F, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x10FFFF};
  for (char32_t c : white)
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : not_white)
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

// The last three fields hold what is left after trim_start, trim_end and trim: " a b " gives "a b
// ", " a b" and "a b".
struct TrimCase {
  std::string input;
  std::string start;
  std::string end;
  std::string both;
};

TEST(UnicodeTrim, RemovesWhiteSpaceAtEitherEnd) {
  const std::string ideographic = "\xE3\x80\x80";  // U+3000
  const std::string nbsp = "\xC2\xA0";
  const std::string zwsp = "\xE2\x80\x8B";  // not White_Space
  // The rows with stray bytes test the scan from the end: 80 80 80 are continuation bytes with no
  // lead, so the scan must remove the no-break space after them and then stop.
  const std::vector<TrimCase> cases = {
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      {" a b ", "a b ", " a b", "a b"},
      {ideographic + "x" + nbsp + "\r\n", "x" + nbsp + "\r\n", ideographic + "x", "x"},
      {zwsp + "x" + zwsp, zwsp + "x" + zwsp, zwsp + "x" + zwsp, zwsp + "x" + zwsp},
      {" \x80 ", "\x80 ", " \x80", "\x80"},
      // A truncated U+3000 is not white space.
      {"  \xE3\x80", "\xE3\x80", "  \xE3\x80", "\xE3\x80"},
      {"\x80\x80\x80" + nbsp, "\x80\x80\x80" + nbsp, "\x80\x80\x80", "\x80\x80\x80"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(trim_start(c.input), c.start);
    EXPECT_EQ(trim_end(c.input), c.end);
    EXPECT_EQ(trim(c.input), c.both);
  }
}

TEST(UnicodeCategories, GroupsAndAlphanumerics) {
  // Other takes in controls (U+0000), private use (U+E000) and unassigned code points (U+0378), so
  // every code point has a group.
  const std::vector<std::pair<char32_t, CategoryGroup>> groups = {
      {U'a', CategoryGroup::Letter},      {0x4E2D, CategoryGroup::Letter},
      {0x0301, CategoryGroup::Mark},      {U'5', CategoryGroup::Number},
      {0x00BD, CategoryGroup::Number},    {U'!', CategoryGroup::Punctuation},
      {U'_', CategoryGroup::Punctuation}, {U'$', CategoryGroup::Symbol},
      {0x1F600, CategoryGroup::Symbol},   {0x00A0, CategoryGroup::Separator},
      {0x2028, CategoryGroup::Separator}, {0x0000, CategoryGroup::Other},
      {0xE000, CategoryGroup::Other},     {0x0378, CategoryGroup::Other},
  };
  for (const auto& [c, group] : groups)
    EXPECT_EQ(category_group(c), group) << std::hex << static_cast<unsigned>(c);

  // These properties are wider than the groups above: U+0345 is a Mark yet alphabetic, so
  // is_alphabetic cannot be replaced by a test for Letter.
  EXPECT_TRUE(is_alphanumeric(U'z'));
  EXPECT_TRUE(is_alphanumeric(0x00B2));  // superscript two, No
  EXPECT_TRUE(is_numeric(0x2167));       // Roman numeral eight, Nl
  EXPECT_TRUE(is_alphabetic(0x0345));    // a mark with the Alphabetic property
  EXPECT_FALSE(is_numeric(U'x'));
  EXPECT_FALSE(is_alphanumeric(U'_'));
  EXPECT_FALSE(is_alphanumeric(U' '));
}

}  // namespace
}  // namespace zarovadav2::support
