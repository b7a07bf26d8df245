#pragma once

#include <cstddef>
#include <memory>

namespace zarovadav2::preview {

// The built preview of one node; only the preview panel reads it.
struct PreviewData;

// What a preview job sends to the window thread.
struct PreviewResult {
  std::size_t node = 0;
  std::shared_ptr<PreviewData> data;
};

}  // namespace zarovadav2::preview
