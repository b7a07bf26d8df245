/*
 * Checks how preview text is cut into lines, numbered in a gutter and covered by formatted
 * sections, and how line starts and lengths are indexed. Sections and line starts are byte offsets
 * into UTF-8 text.
 */
#include "preview/text_layout.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarovadav2::preview {
namespace {

// The pieces keep their line ends, so joined they give back the text. A final feed opens no empty
// last line, unlike in index_text_lines below.
TEST(TextLayoutTest, LinesAreCutAfterEveryLineFeed) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb\n", {"a\n", "b\n"}},         {"a\nb", {"a\n", "b"}}, {"\n", {"\n"}},
      {"a\r\nb\r\n", {"a\r\n", "b\r\n"}}, {"\n\n", {"\n", "\n"}}, {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> lines = split_preview_lines(c.text);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines);
  }
}

TEST(TextLayoutTest, GutterFieldIsAsWideAsTheLineCount) {
  EXPECT_EQ(gutter_width(1), 1u);
  EXPECT_EQ(gutter_width(9), 1u);
  EXPECT_EQ(gutter_width(10), 2u);
  EXPECT_EQ(gutter_width(99), 2u);
  EXPECT_EQ(gutter_width(100000), 6u);
  // The number is padded on its right to the field width, then follow a space, the bar and a
  // space.
  EXPECT_EQ(gutter_text(1, 2), "1  \u2502 ");
  EXPECT_EQ(gutter_text(10, 2), "10 \u2502 ");
}

TEST(TextLayoutTest, PlainLayoutIsGutterThenLineInSectionsWithoutGaps) {
  std::string text;
  for (int i = 1; i <= 10; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  TextLayout layout = plain_text_layout(text);
  EXPECT_EQ(layout.line_count, 10u);
  // Ten lines, each with one gutter and one text section.
  ASSERT_EQ(layout.sections.size(), 20u);
  // Each section must begin where the one before ended, and the last must end with the text.
  std::size_t at = 0;
  for (const TextSection& section : layout.sections) {
    EXPECT_EQ(section.begin, at);
    at = section.end;
    EXPECT_EQ(section.format.font_size, 12.0f);
  }
  EXPECT_EQ(at, layout.text.size());
  auto piece = [&](std::size_t i) {
    const TextSection& s = layout.sections[i];
    return layout.text.substr(s.begin, s.end - s.begin);
  };
  EXPECT_EQ(piece(0), "1  \u2502 ");
  EXPECT_EQ(layout.sections[0].format.colour, kGutterColour);
  EXPECT_EQ(piece(1), "line 1\r\n");
  EXPECT_FALSE(layout.sections[1].format.colour.has_value());
  EXPECT_EQ(piece(18), "10 \u2502 ");
  EXPECT_EQ(piece(19), "line 10\r\n");
}

TEST(TextLayoutTest, PlainLayouterNamesTheThemeOfTheSetting) {
  PlainTextLayouter layouter;
  EXPECT_EQ(layouter.theme_name("dark"), "base16-ocean.dark");
  EXPECT_EQ(layouter.theme_name("light"), "base16-ocean.light");
  // The setting is matched with its case; here "Dark" falls to the light theme.
  EXPECT_EQ(layouter.theme_name("Dark"), "base16-ocean.light");
}

// Starts count bytes and lengths count characters. In the third case each accented letter takes
// two bytes, so the first line fills 2 + 1 + 2 + 2 = 7 bytes but has 4 characters, the CR
// included. Text ending in a feed has an empty last line, and empty text has one line.
TEST(TextLineIndex, StartsAndCharactersOfEveryLine) {
  struct Case {
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> characters;
  };
  const Case cases[] = {
      {"", {0}, {0}},
      {"a\n", {0, 2}, {1, 0}},
      {"\u00e9t\u00e9\r\nxy", {0, 7}, {4, 2}},  // CR counts, the feed does not
      {"\n\n", {0, 1, 2}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TextLineIndex index = index_text_lines(c.text);
    EXPECT_EQ(index.starts, c.starts) << c.text;
    EXPECT_EQ(index.characters, c.characters) << c.text;
  }
}

}  // namespace
}  // namespace zarovadav2::preview
