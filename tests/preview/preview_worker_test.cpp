/*
 * Checks what the worker makes of a file and how it hands the result over. Most tests call
 * build_preview directly and inspect the returned PreviewData: its kind, its message and whether
 * it carries a theme name. The last one runs preview_worker on the test's own thread with a real
 * channel, first with the receiver alive and then with it gone.
 */
#include "preview/preview_worker.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"
#include "image_fixtures.hpp"
#include "preview/preview_kind.hpp"

namespace zarovadav2::preview {
namespace {

using testing_support::TempDir;

// Node 7 is an arbitrary mark that the tests look for in the results. No sender is set, which is
// enough for build_preview; a test of preview_worker has to add one.
PreviewJob job_for(const std::filesystem::path& path, std::int64_t limit = 1048576,
                   std::string theme = "dark") {
  PreviewJob job;
  job.config.max_file_size_preview = limit;
  job.config.theme = std::move(theme);
  job.path = path;
  job.layouter = std::make_shared<PlainTextLayouter>();
  job.node_index = 7;
  return job;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a wrong kind it
// returns an empty static object, so the test fails without a null access. Otherwise the reference
// points into data and is valid only as long as data is.
template <typename Kind>
const Kind& kind_of(const PreviewData& data) {
  EXPECT_TRUE(std::holds_alternative<Kind>(data.content.kind));
  static const Kind none{};
  const Kind* kind = std::get_if<Kind>(&data.content.kind);
  return kind != nullptr ? *kind : none;
}

TEST(PreviewWorkerTest, NameChoosesTheRoadAndEachRoadItsMessages) {
  TempDir temp;
  auto photo = temp.write("Photo.PNG", preview_testing::png_bytes(preview_testing::sample_image()));
  PreviewData image = build_preview(job_for(photo));
  EXPECT_EQ(image.node_index, 7u);
  EXPECT_FALSE(image.theme_name.has_value());
  const ImagePreview& shown = kind_of<PreviewContent::Image>(image).image;
  EXPECT_EQ(shown.width, 2u);
  EXPECT_EQ(shown.height, 2u);
  EXPECT_EQ(shown.name, photo.string());
  ASSERT_TRUE(shown.pixels);
  // 2 x 2 pixels of four bytes each.
  EXPECT_EQ(shown.pixels->pixels.size(), 16u);

  // Never opened: it does not even exist.
  PreviewData pdf = build_preview(job_for(temp.path() / "missing.pdf"));
  EXPECT_EQ(kind_of<PreviewContent::Unsupported>(pdf).message, "PDF preview not yet implemented");
  EXPECT_FALSE(pdf.theme_name.has_value());

  // The webp extension belongs to the text kind, so these words are shown as text with a line
  // number and no image decoder reports an error.
  auto webp = temp.write("photo.webp", "plain words\n");
  PreviewData text = build_preview(job_for(webp));
  EXPECT_EQ(text.theme_name, "base16-ocean.dark");
  EXPECT_EQ(kind_of<PreviewContent::Text>(text).layout.text, "1 \u2502 plain words\n");

  auto empty_png = temp.write("empty.png", "");
  EXPECT_EQ(kind_of<PreviewContent::Error>(build_preview(job_for(empty_png))).message,
            "Image file is empty or could not be read");
  auto empty_svg = temp.write("empty.svg", "");
  EXPECT_EQ(kind_of<PreviewContent::Error>(build_preview(job_for(empty_svg))).message,
            "SVG file is empty or could not be read");
  // The size comes from the width and height attributes, as the drawing itself is empty.
  auto svg =
      temp.write("dot.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"/>)");
  EXPECT_EQ(kind_of<PreviewContent::Image>(build_preview(job_for(svg))).image.width, 3u);
}

TEST(PreviewWorkerTest, TextRoadCarriesTheThemeOnEmptyAndFailedFiles) {
  TempDir temp;
  auto empty = temp.write("empty.txt", "");
  // Zero bytes do not exceed a limit of 0, so the result is an empty text and not an error.
  PreviewData blank = build_preview(job_for(empty, 0, "light"));
  EXPECT_EQ(blank.theme_name, "base16-ocean.light");
  EXPECT_TRUE(kind_of<PreviewContent::Text>(blank).layout.empty());

  auto notes = temp.write("Makefile", "all:\n");
  // The same limit refuses these five bytes, and the error still carries the theme name.
  PreviewData refused = build_preview(job_for(notes, 0));
  EXPECT_EQ(refused.theme_name, "base16-ocean.dark");
  EXPECT_EQ(kind_of<PreviewContent::Error>(refused).message,
            "File size (5 B) exceeds maximum preview limit (0 B)");

  // A limit of -1 lets any size through.
  PreviewData unlimited = build_preview(job_for(notes, -1));
  EXPECT_EQ(kind_of<PreviewContent::Text>(unlimited).layout.line_count, 1u);

  PreviewData missing = build_preview(job_for(temp.path() / "gone.rs"));
  EXPECT_EQ(missing.theme_name, "base16-ocean.dark");
  // Compares only the fixed first 26 characters, since the rest of the message is not the concern
  // here.
  EXPECT_EQ(kind_of<PreviewContent::Error>(missing).message.substr(0, 26),
            "Failed to get metadata for");
}

TEST(PreviewWorkerTest, SendsOneResultWithNodeAndGenerationOrLogsAClosedChannel) {
  TempDir temp;
  auto file = temp.write("a.txt", "x\n");
  auto [sender, receiver] = support::make_channel<PreviewResult>();
  PreviewJob job = job_for(file);
  job.sender = sender;
  job.tree_generation = 3;
  preview_worker(job);
  // The worker has already returned on this thread, so no waiting is needed.
  auto first = receiver.try_receive();
  ASSERT_EQ(first.status, support::ReceiveStatus::Received);
  EXPECT_EQ(first.value->node_index, 7u);
  EXPECT_EQ(first.value->tree_generation, 3u);
  ASSERT_TRUE(first.value->data);
  EXPECT_EQ(first.value->data->node_index, 7u);
  EXPECT_EQ(receiver.try_receive().status, support::ReceiveStatus::Empty);

  records_testing::LogCapture log;
  { auto gone = std::move(receiver); }
  // The receiver was destroyed at the end of the block above, which closes the channel. The same
  // job then has nobody to send to, and the worker must return normally and leave only a warning.
  preview_worker(job);
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                      "warn|zarovadav2::app::helpers|Failed to send preview result: Channel "
                      "closed."),
            log.lines.end());
}

}  // namespace
}  // namespace zarovadav2::preview
