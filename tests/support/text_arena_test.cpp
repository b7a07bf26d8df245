#include "support/text_arena.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarovadav2::support {
namespace {

TEST(TextArena, TextsKeepTheirAddressAndBytesAcrossMappingsAndMoves) {
  TextArena arena;
  std::vector<std::string> expected;
  std::vector<std::string_view> views;
  // Small texts, one larger than a whole mapping, then small ones again in a fresh mapping.
  for (int i = 0; i < 1000; ++i)
    expected.push_back(std::string(100 + i % 7, static_cast<char>('a' + i % 26)));
  expected.push_back(std::string((40u << 20) + 3, 'L'));
  for (int i = 0; i < 10; ++i)
    expected.push_back("tail " + std::to_string(i));
  for (const std::string& text : expected)
    views.push_back(arena.copy(text));

  TextArena moved = std::move(arena);
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(views[i], expected[i]) << i;
}

TEST(TextArena, ShrinkingTheNewestGivesItsTailToTheNextText) {
  TextArena arena;
  std::string_view first = arena.copy("first");
  char* block = arena.allocate(4096);
  arena.shrink_newest(block, 0);
  std::string_view second = arena.copy("second");
  EXPECT_EQ(second.data(), block);
  char* grown = arena.allocate(10);
  arena.shrink_newest(grown, 3);
  std::string_view third = arena.copy("third");
  EXPECT_EQ(third.data(), grown + 3);
  EXPECT_EQ(first, "first");
  EXPECT_EQ(second, "second");
  EXPECT_EQ(std::string_view(arena.copy("")), "");
}

// Giving back the pages after the newest text keeps every text whole, in the page it ends in
// too, and the arena still takes texts afterwards.
TEST(TextArena, UnusedPagesGivenBackLeaveTheTextsWhole) {
  TextArena arena;
  const std::string odd(12'345, 'o');
  const std::string_view first = arena.copy(odd);
  arena.give_back_unused();
  EXPECT_TRUE(first == odd);
  const std::string next(9'000, 'n');
  const std::string_view second = arena.copy(next);
  EXPECT_EQ(second.data(), first.data() + first.size());
  arena.give_back_unused();
  // Larger than the mapping's rest: a new mapping, the rest of the old one given back.
  const std::string_view large = arena.copy(std::string((33u << 20) + 1, 'L'));
  EXPECT_TRUE(first == odd);
  EXPECT_TRUE(second == next);
  EXPECT_EQ(large.size(), (33u << 20) + 1);
  EXPECT_EQ(large.back(), 'L');
}

// A reused arena takes the next window's texts into the mappings of the window before, a text
// larger than a spare mapping into one of its own, and keeps every text whole.
TEST(TextArena, AReusedArenaReadsTheNextWindowIntoItsOwnMappings) {
  TextArena arena(TextArena::SparePages::Kept);
  auto fill = [&](char letter) {
    std::vector<std::string_view> texts;
    for (int i = 0; i < 3000; ++i)
      texts.push_back(arena.copy(std::string(5000 + i % 11, letter)));
    return texts;
  };
  fill('a');
  const std::vector<TextArena::Range> first = arena.mapping_ranges();
  ASSERT_GE(first.size(), 2u);
  arena.reuse();
  const std::vector<std::string_view> second = fill('b');
  ASSERT_EQ(arena.mapping_ranges().size(), first.size());
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(arena.mapping_ranges()[i].data, first[i].data) << i;
  const std::string_view large = arena.copy(std::string((9u << 20) + 5, 'L'));
  for (std::string_view text : second)
    ASSERT_EQ(text, std::string(text.size(), 'b'));
  EXPECT_EQ(large, std::string((9u << 20) + 5, 'L'));

  arena.reuse();
  const std::string_view small = arena.copy("after two windows");
  EXPECT_EQ(small.data(), first[0].data);
  EXPECT_EQ(small, "after two windows");
}

}  // namespace
}  // namespace zarovadav2::support
