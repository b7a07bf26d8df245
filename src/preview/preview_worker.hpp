#pragma once

// One preview job on the pool: its inputs, the road it takes by file kind, and the result it sends.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "preview/preview_result.hpp"
#include "preview/text_layout.hpp"
#include "records/config.hpp"
#include "support/channel.hpp"

namespace zarovadav2::preview {

// Everything one preview job works on: its own copies, moved to the pool thread. Nothing in it
// refers to the window's state.
struct PreviewJob {
  support::Sender<PreviewResult> sender;
  records::AppConfig config;  // a copy: only `theme` and `max_file_size_preview` are read
  std::filesystem::path path;
  // Shared read-only with every other job; never null.
  std::shared_ptr<const TextLayouter> layouter;
  std::size_t node_index = 0;
  std::uint64_t tree_generation = 0;
};

// The preview of the job's file, chosen by the name's extension (`preview_kind`): an image
// (pixels for the window to make a texture from), rendered SVG, the PDF placeholder (the file
// is not opened) or the text road through the job's layouter. Every failure becomes
// `PreviewContent::Error` with its message; text-road previews (errors included) carry the
// layouter's theme name. Logs "Generating preview for node {}, path: {}" at debug level on
// `zarovadav2::preview`. Any thread.
PreviewData build_preview(const PreviewJob& job);

// The body of a preview job: `build_preview`, then exactly one `PreviewResult` on the job's
// sender (node index and tree generation of the job); should building throw (out of memory), the
// result is the error "Failed to build the preview of '{}': {}". When the receiver is gone it logs
// the warning "Failed to send preview result: Channel closed." on `zarovadav2::app::helpers` and
// drops the result. Runs on a pool thread; requests no repaint.
void preview_worker(PreviewJob job);

}  // namespace zarovadav2::preview
