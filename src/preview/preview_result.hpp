#pragma once

// The result of a preview job as the window receives it: text layout, image, message or error, and
// the texture the window makes from an image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "preview/image/rgba_image.hpp"
#include "preview/text_layout.hpp"

namespace zarovadav2::preview {

// The GPU texture the window makes from an image preview's pixels. The window (the only code
// that talks to the GPU) derives its texture from this; the preview only holds it, so it is
// released when the last holder drops the preview.
struct PreviewTexture {
  virtual ~PreviewTexture() = default;
};

// A decoded image or rendered SVG on its way to the window, and kept while it is on show.
struct ImagePreview {
  std::string name;  // the file's path as displayed; the texture's name
  // Width x height pixels, RGBA, 8 bits a channel, straight alpha. The window makes the texture
  // from them on its own thread and may then drop them (set to null) to free the memory.
  std::shared_ptr<const image::RgbaImage> pixels;
  std::uint32_t width = 0;  // the image's natural size, kept when the pixels are dropped
  std::uint32_t height = 0;
  std::shared_ptr<PreviewTexture> texture;  // null until the window has made it
};

// One of the four kinds of built preview.
struct PreviewContent {
  struct Text {
    TextLayout layout;
  };
  struct Image {
    ImagePreview image;
  };
  struct Error {
    std::string message;
  };
  struct Unsupported {
    std::string message;
  };

  std::variant<Text, Image, Error, Unsupported> kind;

  bool is_text() const { return std::holds_alternative<Text>(kind); }
};

// The built preview of one node, kept by the window while it is on show.
struct PreviewData {
  std::size_t node_index = 0;
  // The highlighting theme the preview was built for: present on every preview that went down
  // the text road (text, an empty file, and a text file that could not be read), absent for
  // images, SVG and PDF.
  std::optional<std::string> theme_name;
  PreviewContent content;
};

// What a preview job sends to the window thread, one per job.
struct PreviewResult {
  std::size_t node_index = 0;
  // The tree the job was started for (see `PreviewLoadInputs::tree_generation`): a result whose
  // generation is not the window's current one belongs to an earlier tree, where the same index
  // may name another file, and is dropped unseen.
  std::uint64_t tree_generation = 0;
  std::shared_ptr<PreviewData> data;
};

}  // namespace zarovadav2::preview
