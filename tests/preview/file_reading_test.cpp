/*
 * Checks reading a file for preview, first as raw bytes and then as text. read_file_for_preview
 * looks at the file's metadata before opening it, so missing files, special files and files over
 * the size limit are turned away early, each with its own message. read_preview_text has the same
 * limit and replaces invalid UTF-8 with a warning in the log.
 */
#include "preview/file_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"
#include "preview/text_reading.hpp"

namespace zarovadav2::preview {
namespace {

using testing_support::TempDir;

TEST(FileReadingTest, SizeLimitPassesAtTheLimitAndRefusesOneByteMore) {
  TempDir temp;
  auto path = temp.write("a.txt", std::string(1000, 'x'));
  struct Case {
    // A negative limit means no limit, whereas 0 lets just empty files through.
    std::int64_t limit;
    const char* error;  // nullptr: read whole
  };
  // Sizes are shown in decimal units, so 1000 bytes read as 1 kB and 999 stay in bytes.
  const Case cases[] = {
      {1000, nullptr},
      {-1, nullptr},
      {999, "File size (1 kB) exceeds maximum preview limit (999 B)"},
      {0, "File size (1 kB) exceeds maximum preview limit (0 B)"},
  };
  for (const Case& c : cases) {
    support::Result<std::string> bytes = read_file_for_preview(path, c.limit);
    if (c.error == nullptr) {
      ASSERT_TRUE(bytes.ok()) << c.limit;
      EXPECT_EQ(bytes->size(), 1000u);
    } else {
      ASSERT_FALSE(bytes.ok()) << c.limit;
      EXPECT_EQ(bytes.error().message(), c.error);
    }
  }
  // One byte over the limit is refused although both sizes round to 1.05 MB, so the comparison
  // uses exact bytes and not the rounded text.
  auto big = temp.write("big.txt", std::string(1048577, 'x'));
  EXPECT_EQ(read_file_for_preview(big, 1048576).error().message(),
            "File size (1.05 MB) exceeds maximum preview limit (1.05 MB)");
}

TEST(FileReadingTest, EmptyFileIsReadWithoutOpeningEvenAtLimitZero) {
  TempDir temp;
  auto path = temp.write("empty.txt", "");
  // Unreadable: opening it would fail, so an empty result shows it was never opened.
  chmod(path.c_str(), 0);
  for (std::int64_t limit : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{10}}) {
    support::Result<std::string> bytes = read_file_for_preview(path, limit);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    EXPECT_TRUE(bytes->empty());
  }
}

TEST(FileReadingTest, EveryFailureHasItsMessage) {
  TempDir temp;
  auto missing = temp.path() / "gone.txt";
  EXPECT_EQ(read_file_for_preview(missing, -1).error().message(),
            "Failed to get metadata for '" + missing.string() + "': No such file or directory");

  auto locked = temp.write("locked.txt", "secret");
  chmod(locked.c_str(), 0);
  // Root can read a file whatever its mode, so the refusal cannot be provoked there.
  if (geteuid() != 0) {
    EXPECT_EQ(read_file_for_preview(locked, -1).error().message(),
              "Failed to read file '" + locked.string() + "': Permission denied");
  }
  auto folder = temp.mkdir("folder");
  EXPECT_EQ(read_file_for_preview(folder, -1).error().message(),
            "Failed to read file '" + folder.string() + "': Is a directory");
}

TEST(FileReadingTest, PipesAndDevicesAreNeverOpened) {
  TempDir temp;
  auto fifo = temp.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading with no writer would block this test for good.
  EXPECT_EQ(read_file_for_preview(fifo, -1).error().message(),
            "Failed to read file '" + fifo.string() + "': not a regular file");
  // Devices and pipes usually report size 0, so the file type has to be checked before the
  // shortcut for empty files. Reading this one would not end.
  EXPECT_EQ(read_file_for_preview("/dev/zero", -1).error().message(),
            "Failed to read file '/dev/zero': not a regular file");
}

TEST(FileReadingTest, NamesThatAreNotUtf8AreShownLossily) {
  TempDir temp;
  auto path = temp.write("bad-\xff.txt", "x");
  // The file is opened by its exact bytes; the replacement character U+FFFD, bytes EF BF BD,
  // appears in the message alone.
  EXPECT_EQ(*read_file_for_preview(path, -1), "x");
  std::filesystem::remove(path);
  EXPECT_EQ(read_file_for_preview(path, -1).error().message(),
            "Failed to get metadata for '" + temp.path().string() +
                "/bad-\xef\xbf\xbd.txt': No such file or directory");
}

TEST(TextReadingTest, InvalidUtf8IsDecodedLossilyWithAWarning) {
  TempDir temp;
  // The literal is split because c and d are hex digits and would otherwise become part of the
  // \xff escape.
  auto path = temp.write("stray.txt",
                         "ab\xff"
                         "cd\n");
  records_testing::LogCapture log;
  support::Result<std::string> text = read_preview_text(path, -1);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "ab\xef\xbf\xbd"
            "cd\n");
  // The bad byte follows a and b, so the warning gives index 2, counted from zero.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "warn|zarovadav2::preview|UTF-8 decoding failed for '" + path.string() +
                              "', trying lossy decoding. Error: invalid utf-8 sequence from "
                              "index 2");

  auto good = temp.write("good.txt", "h\xc3\xa9llo");
  // Cleared so that the next check sees messages from the valid file alone.
  log.lines.clear();
  EXPECT_EQ(*read_preview_text(good, -1), "h\xc3\xa9llo");
  EXPECT_TRUE(log.lines.empty());
  // The limit counts bytes, not characters: the accented letter takes two, which makes 6.
  EXPECT_EQ(read_preview_text(good, 2).error().message(),
            "File size (6 B) exceeds maximum preview limit (2 B)");
}

}  // namespace
}  // namespace zarovadav2::preview
