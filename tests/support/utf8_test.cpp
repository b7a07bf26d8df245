/*
 * Checks UTF-8 validation, lossy repair, decoding, encoding and the search for code point
 * boundaries. The functions are held to one shared rule for ill-formed input: each maximal
 * subpart, the longest run that could still begin a valid sequence, counts as one unit and becomes
 * one U+FFFD. The validation tests therefore compare validity, valid prefix, repaired text and
 * code point count on the same bytes. The later tests step through a text by offset and try
 * offsets inside characters and past the end.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarovadav2::support {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string repeat_fffd(int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += kFffd;
  return out;
}

TEST(Utf8Validation, AcceptsWellFormedText) {
  // The short entries sit at the edges of each encoded length and on both sides of the surrogate
  // range, where a wrong limit shows first.
  const std::vector<std::string> cases = {
      "",
      "plain ascii, long enough to take the eight-byte path",
      "\x7F",
      "\xC2\x80",          // U+0080, smallest two-byte
      "\xDF\xBF",          // U+07FF
      "\xE0\xA0\x80",      // U+0800, smallest three-byte
      "\xED\x9F\xBF",      // U+D7FF, just below the surrogates
      "\xEE\x80\x80",      // U+E000, just above them
      "\xEF\xBF\xBD",      // U+FFFD
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x90\x80\x80",  // U+10000
      "\xF4\x8F\xBF\xBF",  // U+10FFFF, the largest
      "stra\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80",
  };
  // Valid text is its own lossy form. That includes a U+FFFD already present in the input, which
  // must not be taken for an error.
  for (const std::string& text : cases) {
    EXPECT_TRUE(is_valid_utf8(text)) << testing::PrintToString(text);
    EXPECT_EQ(valid_utf8_prefix_length(text), text.size());
    EXPECT_EQ(to_utf8_lossy(text), text);
  }
}

// One ill-formed input with its expected results: lossy is the repaired text, and valid_prefix is
// the number of bytes before the first ill-formed one, so "ab\xC3" has 2.
struct InvalidCase {
  const char* what;
  std::string bytes;
  std::string lossy;
  std::size_t valid_prefix;
};

TEST(Utf8Validation, InvalidSequencesGetOneReplacementPerMaximalSubpart) {
  // After E0 only A0 to BF may follow, so in E0 80 AF each byte stands alone and gives three
  // replacements, while E2 82 is a good start cut short and gives one. In the table 3-8 row, F1 80
  // 80, E1 80 and C2 give one each, hence three between a and b.
  const std::vector<InvalidCase> cases = {
      {"lone continuation", "\x80", repeat_fffd(1), 0},
      {"two continuations", "\x80\xBF", repeat_fffd(2), 0},
      {"never a lead: C0", "\xC0\x80", repeat_fffd(2), 0},
      {"overlong slash C1", "\xC1\xAF", repeat_fffd(2), 0},
      {"overlong three-byte", "\xE0\x80\xAF", repeat_fffd(3), 0},
      {"overlong four-byte", "\xF0\x80\x80\xAF", repeat_fffd(4), 0},
      {"surrogate high", "\xED\xA0\x80", repeat_fffd(3), 0},
      {"surrogate low", "\xED\xBF\xBF", repeat_fffd(3), 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", repeat_fffd(4), 0},
      {"F5 lead", "\xF5\x80\x80\x80", repeat_fffd(4), 0},
      {"FF byte",
       "a\xFF"
       "b",
       std::string("a") + kFffd + "b", 1},
      {"truncated two-byte at end", "ab\xC3", std::string("ab") + kFffd, 2},
      {"truncated three-byte at end", "\xE2\x82", kFffd, 0},
      {"truncated four-byte at end", "x\xF0\x9F\x98", std::string("x") + kFffd, 1},
      {"truncated then ascii",
       "\xE2\x82"
       "A",
       kFffd + "A", 0},
      {"truncated then new lead", "\xF0\x9F\xC3\xA9", kFffd + "\xC3\xA9", 0},
      {"Unicode table 3-8 example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       std::string("a") + repeat_fffd(3) + "b" + kFffd + "c" + repeat_fffd(2) + "d", 1},
      {"valid after invalid", "\xFE\xE2\x82\xAC", kFffd + "\xE2\x82\xAC", 0},
      {"invalid after eight ascii bytes", "12345678\x80", std::string("12345678") + kFffd, 8},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(is_valid_utf8(c.bytes));
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(valid_utf8_prefix_length(c.bytes), c.valid_prefix);
    // Counting treats each ill-formed subpart as one code point, so the count is the same before
    // and after repair: the table 3-8 row has four letters and six subparts, ten either way.
    EXPECT_EQ(count_code_points(c.bytes), count_code_points(c.lossy));
    EXPECT_TRUE(is_valid_utf8(c.lossy));
  }
}

// Long ASCII runs are checked many bytes a step: a bad byte or a character of several bytes at any
// offset in such a run, and a run that ends in a partial step, are still seen where they are.
TEST(Utf8Validation, FindsWhatBreaksALongAsciiRunAtEveryOffset) {
  // 150 is not a multiple of eight (18 * 8 + 6), so a step of eight bytes leaves a tail of six to
  // be checked as well.
  const std::string run(150, 'a');
  // The bound is inclusive so that the foreign bytes also come right after the whole run, at
  // offset 150.
  for (std::size_t at = 0; at <= run.size(); ++at) {
    SCOPED_TRACE(at);
    const std::string before = run.substr(0, at);
    EXPECT_EQ(valid_utf8_prefix_length(before + "\xFF" + run.substr(at)), at);
    EXPECT_EQ(valid_utf8_prefix_length(before + "\xE2\x82"), at);
    EXPECT_TRUE(is_valid_utf8(before + "\xE2\x82\xAC" + run.substr(at)));
    // This checks a plain run of each length from 0 to 150, and so each size of tail.
    EXPECT_TRUE(is_valid_utf8(run.substr(0, at)));
  }
}

TEST(Utf8Decoding, StepsThroughCodePointsAndInvalidSubparts) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82";
  struct Step {
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  // The last two bytes are a three-byte character cut short; they come back as a single step of
  // length 2. The valid flag is what tells such a step from a real U+FFFD in the text.
  const std::vector<Step> expected = {
      {U'a', 1, true},
      {U'\u00E9', 2, true},
      {U'\u20AC', 3, true},
      {U'\U0001F600', 4, true},
      {kReplacementCharacter, 2, false},
  };
  std::size_t offset = 0;
  for (const Step& step : expected) {
    DecodedCodePoint got = decode_next_code_point(text, offset);
    EXPECT_EQ(got.code_point, step.code_point) << "at " << offset;
    EXPECT_EQ(got.length, step.length) << "at " << offset;
    EXPECT_EQ(got.valid, step.valid) << "at " << offset;
    // The offsets visited are 0, 1, 3, 6 and 10, and the last step ends at 12, the size of the
    // text.
    offset += got.length;
  }
  EXPECT_EQ(offset, text.size());
  // At or past the end the length is 0, so a loop that only adds lengths would stay in place
  // there; it has to compare the offset with the size.
  EXPECT_EQ(decode_next_code_point(text, text.size()).length, 0u);
  EXPECT_EQ(decode_next_code_point(text, text.size() + 5).length, 0u);
}

TEST(Utf8Encoding, AppendsEveryLengthAndReplacesWhatCannotBeEncoded) {
  // A surrogate (0xD800) and a value above 0x10FFFF have no UTF-8 form, so U+FFFD is appended for
  // them instead of nothing.
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {U'A', "A"},     {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, kFffd}, {0x110000, kFffd},
  };
  for (const auto& [code_point, bytes] : cases) {
    std::string out;
    append_utf8(out, code_point);
    EXPECT_EQ(out, bytes) << std::hex << static_cast<std::uint32_t>(code_point);
  }
}

TEST(Utf8Boundaries, FloorAndCeilLandOnCodePointStarts) {
  // a | é (2) | € (3) | 😀 (4): boundaries at 0, 1, 3, 6, 10.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::vector<bool> boundary = {true, true,  false, true,  false, false,
                                      true, false, false, false, true};
  // Offset 4 lies inside €, which covers bytes 3 to 5, so floor gives 3 and ceil gives 6. On a
  // boundary both return the offset itself.
  const std::vector<std::size_t> floors = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
  const std::vector<std::size_t> ceils = {0, 1, 3, 3, 6, 6, 6, 10, 10, 10, 10};
  for (std::size_t i = 0; i <= text.size(); ++i) {
    EXPECT_EQ(is_char_boundary(text, i), boundary[i]) << i;
    EXPECT_EQ(floor_char_boundary(text, i), floors[i]) << i;
    EXPECT_EQ(ceil_char_boundary(text, i), ceils[i]) << i;
  }
  // Past the end the functions differ: no such offset is a boundary, but floor and ceil clamp it
  // to the size of the text.
  EXPECT_FALSE(is_char_boundary(text, 11));
  EXPECT_EQ(floor_char_boundary(text, 99), text.size());
  EXPECT_EQ(ceil_char_boundary(text, 99), text.size());
  EXPECT_TRUE(is_char_boundary("", 0));
  EXPECT_EQ(count_code_points(text), 4u);
  EXPECT_EQ(count_code_points(""), 0u);
}

}  // namespace
}  // namespace zarovadav2::support
