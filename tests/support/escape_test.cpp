/*
 * Compares the XML text escaper with a plain reference version on random and fixed texts. Callers
 * first ask for the escaped size, then write into a buffer of that size, so the two functions must
 * agree exactly.
 */
#include "support/escape.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/reference_escape.hpp"

namespace zarovadav2::support {
namespace {

using testing_support::reference_xml_escape;

// Every length around the sixteen-byte steps, with the escaped bytes at every place and in runs,
// written between two guards that must stay as they were.
TEST(XmlTextEscape, SizeAndWrittenTextMatchTheReplacementsAndStayInTheirRoom) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "ab<>&\n \xc3\xa9;";
  for (size_t length = 0; length <= 70; ++length) {
    for (int round = 0; round < 40; ++round) {
      std::string text;
      // Every fourth round draws from just "ab<", so about a third of the bytes need escaping and
      // runs of them are common.
      for (size_t i = 0; i < length; ++i)
        text += alphabet[random() % (round % 4 == 0 ? 3 : alphabet.size())];
      const std::string expected = reference_xml_escape(text);
      ASSERT_EQ(escaped_xml_text_size(text), expected.size()) << text;
      // For "a<b" the expected text has 6 bytes, so the room has 70: 32 guard bytes, the text at
      // 32 to 37, and 32 more guards.
      std::string room(expected.size() + 64, '#');
      char* end = write_escaped_xml_text(room.data() + 32, text);
      ASSERT_EQ(end, room.data() + 32 + expected.size()) << text;
      EXPECT_EQ(room.substr(32, expected.size()), expected) << text;
      EXPECT_EQ(room.substr(0, 32), std::string(32, '#'));
      EXPECT_EQ(room.substr(32 + expected.size()), std::string(32, '#')) << text;
    }
  }
}

TEST(XmlTextEscape, PlainTextIsCopiedAsItIs) {
  const std::string text(1000, 'x');
  std::string out(text.size(), '\0');
  EXPECT_EQ(escaped_xml_text_size(text), text.size());
  EXPECT_EQ(write_escaped_xml_text(out.data(), text), out.data() + out.size());
  EXPECT_EQ(out, text);
  EXPECT_EQ(escape_xml_text("a<b>&c"), "a&lt;b&gt;&amp;c");
}

}  // namespace
}  // namespace zarovadav2::support
