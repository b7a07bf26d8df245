// The highlighter's layouter as previews use it: the layout keeps the text whole, its sections
// tile it with the highlighter's colours (runs of one format joined), and the theme name asks
// the system for any setting but "light" and "dark", on every call.

#include <gtest/gtest.h>

#include <atomic>

#include "highlight/assets.hpp"
#include "highlight/highlighted_layout.hpp"
#include "preview/highlighted_text_layouter.hpp"

namespace zarovadav2::preview {
namespace {

TEST(HighlightedTextLayouter, JoinsRunsOfOneFormat) {
  highlight::LayoutJob job;
  highlight::TextFormat red;
  red.colour = {255, 0, 0};
  highlight::TextFormat blue = red;
  blue.colour = {0, 0, 255};
  job.append("ab", red);
  job.append("cd", red);
  job.append("", blue);
  job.append("e\n", blue);
  job.append("f", red);
  const TextLayout layout = preview_layout(job);
  EXPECT_EQ(layout.text, "abcde\nf");
  EXPECT_EQ(layout.line_count, 2u);
  ASSERT_EQ(layout.sections.size(), 3u);
  EXPECT_EQ(layout.sections[0].begin, 0u);
  EXPECT_EQ(layout.sections[0].end, 4u);
  EXPECT_EQ(layout.sections[1].end, 6u);
  EXPECT_EQ(layout.sections[1].format.colour, (TextColour{0, 0, 255, 255}));
  EXPECT_EQ(layout.sections[2].begin, 6u);
}

TEST(HighlightedTextLayouter, HighlightsWithTheBuiltInSetsAndAsksTheSystem) {
  std::atomic<int> asked{0};
  const HighlightedTextLayouter layouter(highlight::default_syntax_set(),
                                         highlight::default_theme_set(), [&asked] {
                                           ++asked;
                                           return highlight::SystemMode::Dark;
                                         });
  EXPECT_EQ(layouter.theme_name("light"), "base16-ocean.light");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(layouter.theme_name("system"), "base16-ocean.dark");
  EXPECT_EQ(layouter.theme_name("Dark"), "base16-ocean.dark");
  EXPECT_EQ(asked, 2) << "asked on every call";

  const std::string text = "// hi\r\nint x = 42;\n";
  const std::filesystem::path path = "/p/a.cpp";
  const LaidOutText laid_out = layouter.lay_out(TextLayoutRequest{text, path, "cpp", "light"});
  EXPECT_EQ(laid_out.theme_name, "base16-ocean.light");
  const TextLayout& layout = laid_out.layout;
  EXPECT_EQ(layout.text, "1 \u2502 // hi\r\n2 \u2502 int x = 42;\n");
  EXPECT_EQ(layout.line_count, 2u);
  std::size_t at = 0;
  for (const TextSection& section : layout.sections) {
    EXPECT_EQ(section.begin, at);
    EXPECT_LT(section.begin, section.end);
    EXPECT_TRUE(section.format.colour);
    at = section.end;
  }
  EXPECT_EQ(at, layout.text.size()) << "the sections tile the text";
  EXPECT_EQ(layout.sections.front().format.colour, kGutterColour);
  EXPECT_GE(layout.sections.size(), 6u) << "gutters, comment, keyword, number";
}

// The layouter builds its layout straight from the highlighter's pieces; it must be the layout
// job's, runs joined, on every kind of line: failed and long ones, CRLF, no final line feed.
TEST(HighlightedTextLayouter, LaysOutAsTheLayoutJobDoes) {
  const auto dark = [] { return highlight::SystemMode::Dark; };
  const HighlightedTextLayouter layouter(highlight::default_syntax_set(),
                                         highlight::default_theme_set(), dark);
  const std::string long_line(30'000, 'x');
  const std::pair<const char*, std::string> files[] = {
      {"a.md", "# Title\r\n\n```cpp\nint x;\n```\n*it* and **bold** `code`\n"},
      {"b.cpp", "#include <x>\n/* open\n comment */ int f() { return 0; }"},
      {"c.js", "const a = 1;\n" + long_line + "\nlet b = '\xff\xfe';\n"},
      {"d.txt", "\n\n\n"},
  };
  for (const auto& [name, text] : files) {
    const std::filesystem::path path = name;
    const std::string extension = path.extension().string().substr(1);
    const LaidOutText direct = layouter.lay_out(TextLayoutRequest{text, path, extension, "dark"});
    highlight::HighlightedLayout job = highlight::highlighted_layout(
        text, path, extension, "dark", *highlight::default_syntax_set(),
        *highlight::default_theme_set(), dark);
    const TextLayout via_job = preview_layout(std::move(job.job));
    EXPECT_EQ(direct.theme_name, job.theme_name) << name;
    EXPECT_EQ(direct.layout.text, via_job.text) << name;
    EXPECT_EQ(direct.layout.line_count, via_job.line_count) << name;
    EXPECT_EQ(direct.layout.sections, via_job.sections) << name;
  }
}

}  // namespace
}  // namespace zarovadav2::preview
