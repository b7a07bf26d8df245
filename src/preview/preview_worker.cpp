/*
 * Turns one preview job into one result for the window. preview_worker copies the job's node index
 * and tree generation into the result, runs build_preview and sends what comes out, an exception's
 * message included. build_preview picks a road by file extension: images and SVG pass through
 * image_content, PDF gets a fixed message, and text goes through build_text and the job's
 * layouter. The functions touch no shared mutable state of their own, so several jobs can run them
 * side by side.
 */
#include "preview/preview_worker.hpp"

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "preview/image_preview.hpp"
#include "preview/preview_kind.hpp"
#include "preview/preview_log.hpp"
#include "preview/text_reading.hpp"
#include "support/paths.hpp"

namespace zarovadav2::preview {
namespace {

// Takes the result by value so that the pixels can be moved into the shared buffer instead of
// copied. A failed load becomes an error preview that keeps only the message, and the name is
// dropped.
PreviewContent image_content(support::Result<image::RgbaImage> image, std::string name) {
  if (!image)
    return {PreviewContent::Error{image.error().message()}};
  ImagePreview preview;
  preview.name = std::move(name);
  // The size has to be read before the image is moved from below. It stays in the preview after
  // the window lets go of the pixels.
  preview.width = image->width;
  preview.height = image->height;
  preview.pixels = std::make_shared<const image::RgbaImage>(std::move(image).value());
  return {PreviewContent::Image{std::move(preview)}};
}

// Sets both the theme name and the content on each of its three ways out: a read error, an empty
// file and a laid-out text. The first two never reach the layouter's lay_out, so they ask it for
// the theme name separately.
void build_text(const PreviewJob& job, const std::string& extension, PreviewData& data) {
  support::Result<std::string> text = read_preview_text(job.path, job.config.max_file_size_preview);
  if (!text) {
    data.theme_name = job.layouter->theme_name(job.config.theme);
    data.content = {PreviewContent::Error{text.error().message()}};
    return;
  }
  if (text->empty()) {
    data.theme_name = job.layouter->theme_name(job.config.theme);
    data.content = {PreviewContent::Text{}};
    return;
  }
  // The request holds views of the text and the extension and a reference to the path, so these
  // must outlive the call.
  LaidOutText laid_out =
      job.layouter->lay_out(TextLayoutRequest{*text, job.path, extension, job.config.theme});
  data.theme_name = std::move(laid_out.theme_name);
  // Indexed here, on the pool thread, so the first frame that shows a large file does not.
  if (laid_out.layout.lines.empty())
    laid_out.layout.lines = index_text_lines(laid_out.layout.text);
  // The line index holds byte offsets into the laid-out text, gutters included, not into the file.
  // With the plain layouter, "hi\n" becomes "1 │ hi\n", which is 9 bytes because the bar takes
  // three: the lines start at 0 and 9 and hold 6 and 0 characters. Offsets, unlike views, stay
  // right when the text is moved here.
  data.content = {PreviewContent::Text{std::move(laid_out.layout)}};
}

}  // namespace

PreviewData build_preview(const PreviewJob& job) {
  std::string shown = support::path_to_text_lossy(job.path);
  kPreviewLog.debug("Generating preview for node {}, path: {}", job.node_index, shown);
  std::string extension = preview_extension(job.path);
  // The theme name starts out absent and only build_text sets it, which is how image, SVG and PDF
  // previews come to carry none.
  PreviewData data;
  data.node_index = job.node_index;
  std::int64_t limit = job.config.max_file_size_preview;
  switch (preview_kind(extension)) {
    case PreviewKind::RasterImage:
      data.content = image_content(load_raster_preview(job.path, limit), shown);
      break;
    case PreviewKind::Svg:
      data.content = image_content(render_svg_preview(job.path, limit), shown);
      break;
    case PreviewKind::Pdf:
      data.content = {PreviewContent::Unsupported{std::string(kPdfUnsupportedMessage)}};
      break;
    case PreviewKind::Text:
      build_text(job, extension, data);
      break;
  }
  return data;
}

void preview_worker(PreviewJob job) {
  PreviewResult result;
  // Both tags are set before building starts, so the result can be matched to its node and tree
  // even when building throws.
  result.node_index = job.node_index;
  result.tree_generation = job.tree_generation;
  try {
    result.data = std::make_shared<PreviewData>(build_preview(job));
  } catch (const std::exception& error) {
    // Out of memory, say: the window still gets its one result, so it never waits for good.
    result.data = std::make_shared<PreviewData>();
    // The replacement data is fresh and its index is 0, so the job's index must be set again or
    // the error would show up under the wrong node.
    result.data->node_index = job.node_index;
    result.data->content = {
        PreviewContent::Error{fmt::format("Failed to build the preview of '{}': {}",
                                          support::path_to_text_lossy(job.path), error.what())}};
  }
  if (!job.sender.send(std::move(result)))
    kHelpersLog.warn("Failed to send preview result: Channel closed.");
}

}  // namespace zarovadav2::preview
