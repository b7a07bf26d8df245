#include "support/scratch_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace zarovadav2::support {
namespace {

TEST(ScratchText, GrowsKeepingItsBytesAndIsReusedAfterClear) {
  ScratchText text;
  EXPECT_TRUE(text.view().empty());
  EXPECT_FALSE(text.holds("outside"));
  std::string expected;
  // Past several growths of the mapping, with pieces of odd lengths.
  for (int i = 0; expected.size() < (std::size_t{1} << 20) + 7; ++i) {
    const std::string piece(static_cast<std::size_t>(1 + i % 4093),
                            static_cast<char>('a' + i % 26));
    text.append(piece);
    expected += piece;
  }
  text.append("");
  ASSERT_TRUE(text.view() == expected);
  EXPECT_TRUE(text.holds(text.view()));
  EXPECT_TRUE(text.holds(text.view().substr(expected.size() - 1)));
  EXPECT_FALSE(text.holds(expected));
  EXPECT_FALSE(text.holds(text.view().substr(0, 0)));

  const char* mapping = text.view().data();
  text.clear();
  EXPECT_TRUE(text.view().empty());
  text.append("again");
  EXPECT_EQ(text.view(), "again");
  EXPECT_EQ(text.view().data(), mapping);

  ScratchText moved = std::move(text);
  EXPECT_EQ(moved.view(), "again");
  EXPECT_TRUE(text.view().empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_FALSE(text.holds(moved.view()));
  text = std::move(moved);
  EXPECT_EQ(text.view(), "again");
}

// A text written over in place is exactly as long as asked, larger or smaller than the last one,
// and a smaller one keeps the mapping.
TEST(ScratchText, OverwriteGivesRoomOfTheAskedSize) {
  ScratchText text;
  text.append("old text");
  for (std::size_t size : {std::size_t{3}, std::size_t{300000}, std::size_t{5}}) {
    SCOPED_TRACE(size);
    const char* before = text.view().data();
    char* room = text.overwrite(size);
    std::fill(room, room + size, 'x');
    EXPECT_EQ(text.view(), std::string(size, 'x'));
    if (size < 100) {
      EXPECT_EQ(room, before);
    }
  }
  text.append("!");
  EXPECT_EQ(text.view(), "xxxxx!");
}

}  // namespace
}  // namespace zarovadav2::support
