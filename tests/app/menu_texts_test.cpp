// The texts the menus and the Keyboard Shortcuts window share: the shortcut rule, and the labels
// of the Recent Projects submenu.

#include <gtest/gtest.h>

#include <string>

#include "app/recent_project_label.hpp"
#include "app/shortcut_text.hpp"

namespace zarovadav2::app {
namespace {

TEST(ShortcutText, ModifiersInTheirOrderThenTheKeyName) {
  // The flags after the key are Ctrl, Shift and Alt, but the text puts Alt before Shift, as the
  // next check shows.
  EXPECT_EQ(shortcut_text({ShortcutKey::A, true, true, false}), "Ctrl+Shift+A");
  EXPECT_EQ(shortcut_text(true, true, true, "Q"), "Ctrl+Alt+Shift+Q");
  EXPECT_EQ(shortcut_text({ShortcutKey::F9, false, false, false}), "F9");
  EXPECT_EQ(exit_shortcut_text(), "Alt+F4 / Ctrl+Q");
  std::vector<std::string> texts;
  for (const ShortcutEntry& entry : kShortcutEntries)
    texts.push_back(shortcut_text(entry.keys));
  // The list pins the order of kShortcutEntries as well as the texts, so a new entry must be added
  // here at its place. Punctuation keys appear by name, such as "Comma".
  EXPECT_EQ(texts, (std::vector<std::string>{"Ctrl+O", "Ctrl+S", "Ctrl+L", "Ctrl+G", "Ctrl+A",
                                             "Ctrl+Shift+A", "Ctrl+F", "Ctrl+OpenBracket",
                                             "Ctrl+CloseBracket", "F9", "Ctrl+Comma"}));
}

TEST(ShortcutText, EveryDisplayedRowIsAKeyTheControllerActsOn) {
  for (const ShortcutEntry& entry : kShortcutEntries) {
    bool handled = false;
    // Key and all three modifiers must agree: Ctrl+A does not count as a match for Ctrl+Shift+A.
    for (const ShortcutRow& row : kShortcutRows)
      handled |= row.keys.key == entry.keys.key && row.keys.ctrl == entry.keys.ctrl &&
                 row.keys.shift == entry.keys.shift && row.keys.alt == entry.keys.alt;
    EXPECT_TRUE(handled) << entry.name;
  }
}

TEST(RecentProjectLabel, NumbersAndNames) {
  struct Case {
    std::size_t position;
    std::string path;
    std::string label;
  };
  // The path has 1 + 50 + 3 = 54 bytes, so 17 are cut from the front and the name becomes 3 + 37 =
  // 40 bytes.
  const std::string long_root = "/" + std::string(50, 'a') + "/..";
  // Positions count from 0 and labels from 1; the tenth entry takes the digit 0, so position 9
  // gives "0.".
  for (const Case& c : std::initializer_list<Case>{
           {0, "/home/me/myproject", "1. myproject"},
           {8, "/home/me/src", "9. src"},
           {9, "/home/me/tenth", "0. tenth"},
           {2, "/home/me/trailing/", "3. trailing"},
           {0, "/", "1. /"},
           // No last component and longer than 40 bytes: "..." and the last 37 bytes.
           {0, long_root, "1. ..." + long_root.substr(long_root.size() - 37)},
       })
    EXPECT_EQ(recent_project_label(c.position, c.path), c.label) << c.path;
}

TEST(RecentProjectLabel, CutNeverSplitsACharacter) {
  // "é" is two bytes; the 37th byte from the end falls inside one.
  std::string path = "/";
  for (int i = 0; i < 30; ++i)
    path += "é";
  path += "/..";
  const std::string name = recent_project_name(path);
  ASSERT_TRUE(name.starts_with("..."));
  EXPECT_LE(name.size(), kRecentNameMaxBytes);
  // A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80 exactly when
  // the name would start inside a character.
  const unsigned char first = static_cast<unsigned char>(name[3]);
  EXPECT_NE(first & 0xC0, 0x80) << "starts on a character boundary";
  EXPECT_TRUE(name.ends_with("é/.."));
}

TEST(RecentProjectLabel, InvalidBytesAreReplaced) {
  // The byte 0xFF cannot occur in UTF-8; it becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(recent_project_name(std::string("/x/bad\xff")), "bad\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zarovadav2::app
