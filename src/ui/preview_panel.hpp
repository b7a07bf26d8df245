#pragma once

// The preview panel in the main window's central area: the header row ("File Preview", the
// word-wrap toggle and the hide button), a separator, then a vertical scroll area (its position
// kept under `kPreviewScrollId`) with the chosen file's path, its information line and the state
// of its preview: "Select a file from the tree to preview.", the red "Error: Selected node data
// not found.", "Loading preview..." with a spinner, the text, the image (fitted, never enlarged;
// "[Panel too small to display image]"), "Preview Error", "Unsupported File Type" or
// "Directory Selected". `show_preview_panel` (bodies.hpp) draws it all.
//
// Window thread only. It reads no file and waits for nothing: the text comes laid out from the
// preview job and is drawn through the virtualised viewer (only the rows in view); an image's
// texture is made from the job's pixels the first frame it is drawn. The word-wrap toggle drops
// the stored preview and starts a new load for the chosen node; the hide button clears
// `show_preview_panel`.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include <imgui.h>

#include "app/state.hpp"

namespace zarovadav2::ui {

inline constexpr const char* kPreviewScrollId = "##preview_scroll";

// Everything under the header, inside the scroll area.
void show_preview_content(std::optional<std::size_t> preview_node,
                          const std::shared_ptr<preview::PreviewData>& preview, bool word_wrap,
                          std::span<const tree::TreeNode> nodes);

// The information line's colour from the text colour: each channel on 0..255 times 0.7 plus
// 0.5, clamped to 0..255 and truncated (alpha too).
ImVec4 information_line_colour(const ImVec4& text);

}  // namespace zarovadav2::ui
