/*
 * Draws the preview panel each frame from the application state: a header row with two buttons,
 * then a scrolling child holding the chosen node's lines and its preview. `show_preview_panel`
 * runs the header first, so a word-wrap click has already dropped the old preview when
 * `show_preview_content` reads the state in the same frame. That function picks a view from the
 * node index, the stored preview and the node, and `preview_kind_view` picks one from the kind of
 * content. Fonts and colours come from the shared `window_context()`.
 */
#include "ui/preview_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/preview_loading.hpp"
#include "preview/panel_texts.hpp"
#include "support/paths.hpp"
#include "ui/bodies.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/preview_texture.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/record.hpp"
#include "ui/widgets/spinner.hpp"
#include "ui/widgets/text_viewer.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

constexpr float kHideIconSize = 16;
constexpr float kStateSpaceShare = 0.3f;
const ImVec4 kErrorRed(1, 0, 0, 1);

ui::widgets::TextViewer& text_viewer() {
  static widgets::TextViewer viewer;
  return viewer;
}

float text_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// Moves the cursor so an item `width` wide sits in the middle of the row.
void centre_next(float width) {
  // With 300 points free and an item 100 wide the cursor moves right by 100; an item wider than
  // the row gives a negative gap, which becomes 0, so it starts at the cursor.
  const float region = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (region - width) / 2));
}

// The column of the error, unsupported and directory views: 30 % of the height as space, the
// large glyph, the strong title, the message.
void state_view(char32_t glyph, const ImVec4& glyph_colour, std::string_view title,
                std::optional<std::string_view> message) {
  widgets::space(kStateSpaceShare * ImGui::GetContentRegionAvail().y);
  const auto icon = icon_utf8(glyph);
  ImFont* large = window_context().fonts.icon_large;
  // `CalcTextSize` measures with the current font, so the large font is pushed just to centre the
  // glyph by its real width.
  ImGui::PushFont(large);
  centre_next(text_width(icon.data()));
  ImGui::PopFont();
  ImGui::PushStyleColor(ImGuiCol_Text, glyph_colour);
  widgets::glyph_label(icon.data(), large);
  ImGui::PopStyleColor();
  centre_next(text_width(title));
  widgets::strong_label(title);
  if (message) {
    // A long message wraps at the panel's width, each line centred as a block.
    const float width = std::min(text_width(*message), ImGui::GetContentRegionAvail().x);
    centre_next(width);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    widgets::label(*message);
    ImGui::PopTextWrapPos();
  }
}

void loading_row() {
  widgets::spinner(ImGui::GetTextLineHeight());
  ImGui::SameLine();
  widgets::label("Loading preview...");
}

void image_view(preview::ImagePreview& image) {
  const ImVec2 room = ImGui::GetContentRegionAvail();
  const std::optional<preview::ImageDrawSize> size =
      preview::fit_image(room.x, room.y, image.width, image.height);
  if (!size) {
    widgets::label(preview::kPanelTooSmallText);
    return;
  }
  const ImVec2 drawn(size->width, size->height);
  // The first call can move the pixels into a texture. With neither one, an empty item of the same
  // size holds the place, so the record below refers to the image's area either way.
  if (const ImageTexture* texture = preview_texture(image))
    draw_preview_texture(*texture, image.width, image.height, drawn);
  else
    ImGui::Dummy(drawn);
  widgets::record_last_item(widgets::WidgetKind::Image, image.name);
}

void text_view(const preview::TextLayout& layout, bool word_wrap) {
  const TextFonts& fonts = window_context().fonts;
  text_viewer().draw_layout(layout, word_wrap,
                            widgets::TextFaces{fonts.preview_text, fonts.preview_italic});
}

void preview_kind_view(preview::PreviewData& data, bool word_wrap) {
  const OwnColours& colours = window_context().colours;
  // The content is visited by non-const reference because drawing an image changes it. The last
  // branch takes every remaining kind, so a kind added to the variant must have a `message` or its
  // own branch.
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, preview::PreviewContent::Text>) {
          text_view(kind.layout, word_wrap);
        } else if constexpr (std::is_same_v<Kind, preview::PreviewContent::Image>) {
          image_view(kind.image);
        } else if constexpr (std::is_same_v<Kind, preview::PreviewContent::Error>) {
          state_view(kIconWarningCircle, colours.warning, "Preview Error", kind.message);
        } else {
          state_view(kIconFile, colours.weak_text, "Unsupported File Type", kind.message);
        }
      },
      data.content.kind);
}

void file_lines(const tree::TreeNode& node) {
  ImGui::PushTextWrapPos(0.0f);
  widgets::small_note(support::path_to_text_lossy(node.path));
  ImGui::PopTextWrapPos();
  ImGui::PushFont(window_context().fonts.small);
  widgets::coloured_label(preview::preview_information_line(node),
                          information_line_colour(ImGui::GetStyleColorVec4(ImGuiCol_Text)));
  ImGui::PopFont();
  widgets::separator();
  widgets::space(4);
}

// The frameless hide button at the right edge and the word-wrap toggle to its left.
void header_buttons(app::AppState& app) {
  const auto hide = icon_utf8(kIconX);
  const auto wrap = icon_utf8(kIconTextAlignJustify);
  ImFont* font = ImGui::GetFont();
  const float scale = font->Scale;
  // ImGui reads `Scale` when a font is made current, so it is set before `PushFont`. It is put
  // back before `PopFont`, which would otherwise reselect this shared font at the icon size. With
  // a 20-pixel font the scale is 16 / 20 = 0.8.
  font->Scale = kHideIconSize / font->FontSize;
  ImGui::PushFont(font);
  const float hide_width = text_width(hide.data()) + ImGui::GetStyle().FramePadding.x * 2;
  font->Scale = scale;
  ImGui::PopFont();
  const float wrap_width = text_width(wrap.data());
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetWindowContentRegionMax().x;

  // Offsets count from the window's left edge. In a very narrow panel the clamp yields 0, which
  // `SameLine` takes as directly after the previous item.
  ImGui::SameLine(std::max(0.0f, right - hide_width - spacing - wrap_width));
  if (ImGui::Selectable(wrap.data(), app.preview_word_wrap, 0, ImVec2(wrap_width, 0))) {
    app.preview_word_wrap = !app.preview_word_wrap;
    // The stored preview goes at once, so no frame draws the old layout with the new setting; with
    // no node chosen there is nothing to load.
    app.preview_data.reset();
    if (app.preview_node)
      app::start_preview_load(app, *app.preview_node);
  }
  widgets::record_last_item(widgets::WidgetKind::Button, "Toggle Word Wrap");
  widgets::hover_text("Toggle Word Wrap");

  ImGui::SameLine(std::max(0.0f, right - hide_width));
  font->Scale = kHideIconSize / font->FontSize;
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  const bool hidden = ImGui::Button(hide.data());
  ImGui::PopStyleColor();
  font->Scale = scale;
  ImGui::PopFont();
  widgets::record_last_item(widgets::WidgetKind::Button, "Hide Preview Panel");
  widgets::hover_text("Hide Preview Panel (F9)");
  if (hidden)
    app.show_preview_panel = false;
}

}  // namespace

ImVec4 information_line_colour(const ImVec4& text) {
  auto channel = [](float value) {
    // A channel of 0.5 gives 127.5 * 0.7 + 0.5 = 89.75, truncated to 89 and returned as 89 / 255,
    // about 0.35.
    const float scaled = std::clamp(value * 255.0f * 0.7f + 0.5f, 0.0f, 255.0f);
    return std::trunc(scaled) / 255.0f;
  };
  return ImVec4(channel(text.x), channel(text.y), channel(text.z), channel(text.w));
}

void show_preview_content(std::optional<std::size_t> preview_node,
                          const std::shared_ptr<preview::PreviewData>& preview, bool word_wrap,
                          std::span<const tree::TreeNode> nodes) {
  if (!preview_node) {
    widgets::label_in_middle("Select a file from the tree to preview.");
    return;
  }
  // The index is checked before `nodes` is read, so one past the end of the tree draws the error
  // line.
  if (*preview_node >= nodes.size()) {
    widgets::coloured_label("Error: Selected node data not found.", kErrorRed);
    return;
  }
  const tree::TreeNode& node = nodes[*preview_node];
  file_lines(node);
  if (preview) {
    // A stored preview of another node is not drawn; the loading row stands in until one with this
    // index arrives. The directory view below is reached only while no preview is stored.
    if (preview->node_index != *preview_node)
      loading_row();
    else
      preview_kind_view(*preview, word_wrap);
  } else if (node.is_dir) {
    state_view(kIconFolderOpen, window_context().colours.weak_text, "Directory Selected",
               std::nullopt);
  } else {
    loading_row();
  }
}

void show_preview_panel(app::AppState& app) {
  ImGui::AlignTextToFramePadding();
  widgets::heading("File Preview");
  header_buttons(app);
  widgets::separator();
  ImGui::BeginChild(kPreviewScrollId, ImVec2(0, 0), false, 0);
  show_preview_content(app.preview_node, app.preview_data, app.preview_word_wrap, app.tree);
  ImGui::EndChild();
  // A hide click takes effect next frame, when the frame draws the hidden-panel note instead.
}

}  // namespace zarovadav2::ui
