// The preview panel on the headless harness: every state view, the information line, the text
// drawn through the virtualised viewer, image fitting and texture release, the word-wrap and
// hide buttons, and the road from a tree click to the shown preview, highlighted or plain.
// Results of an earlier tree or of another node are dropped.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/preview_loading.hpp"
#include "common/temp_dir.hpp"
#include "highlight/assets.hpp"
#include "preview/highlighted_text_layouter.hpp"
#include "support/log.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/left_panel.hpp"
#include "ui/preview_panel.hpp"
#include "ui/preview_texture.hpp"
#include "ui/testing/harness.hpp"

namespace zarovadav2::ui {
namespace {

using testing::Harness;
using testing_support::TempDir;
using namespace std::chrono_literals;

// Log lines of one target, safe against the preview pool's threads logging meanwhile.
class TargetLog {
 public:
  // Puts preview states into the app, or lets the loader produce them, and checks what the panel
  // draws, which textures stay alive and which results are accepted. A small log capture and a
  // window with a ready-made tree serve most tests. The selected node index and the preview's own
  // node index must agree before content is shown. Loaded previews arrive through a channel that
  // is read while frames are drawn, so waiting for one means drawing frames until it is stored.
  // The last test follows the whole path, from a scan and a click on a tree row to coloured text.
  explicit TargetLog(std::string target) : target_(std::move(target)) {
    support::log::set_capture(
        [this](support::log::Level, std::string_view target, std::string_view message) {
          // The parameter hides nothing that is needed, since the member has its own name. That
          // member is set once before the capture is installed and never changed, so it can be
          // read without the lock.
          if (target != target_)
            return;
          std::lock_guard lock(mutex_);
          lines_.emplace_back(message);
        });
  }
  // The installed callback holds this object's address, so it has to be removed before the members
  // go away.
  ~TargetLog() { support::log::set_capture(nullptr); }
  // Returns a copy made under the lock, so the caller can compare it while other threads go on
  // logging.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::string target_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Builds a node without touching the disk. The fixed size text is what the information line tests
// look for, and the unset time is why they expect "Modified: N/A".
tree::TreeNode node(std::filesystem::path path, bool is_dir = false) {
  tree::TreeNode made;
  made.path = std::move(path);
  made.is_dir = is_dir;
  made.size_text = is_dir ? "0 B" : "12 B";
  return made;
}

// A window whose tree is /p (folder), /p/a.txt, /p/b.txt and /p/sub (folder), without a scan.
struct Window {
  // The loader is installed before the first frame, so a selection made in the tree can start a
  // load. The final update draws the prepared tree once before a test begins.
  Window(ImVec2 display = ImVec2(1200, 800)) : harness(display), app(harness.create_app()) {
    set_preview_loader(app::start_preview_load);
    app->root_folder = "/p";
    app->tree = {node("/p", true), node("/p/a.txt"), node("/p/b.txt"), node("/p/sub", true)};
    // Children are positions in the tree vector, not paths. The same numbers serve the tests as
    // the selected node: 1 is a.txt, 2 is b.txt and 3 is the folder sub.
    app->tree[0].children = {1, 2, 3};
    app->tree[0].expanded = true;
    app->root_node = 0;
    harness.update(*app);
  }
  const widgets::DrawRecord& frame(int count = 1) { return harness.update(*app, count); }
  bool shows(std::string_view label) const { return harness.find(label) != nullptr; }
  // Stores a preview directly, bypassing the loader. The index says which node it belongs to; if
  // that isn't the selected one, the panel goes on showing the loading view.
  void show(std::size_t index, preview::PreviewContent content) {
    auto data = std::make_shared<preview::PreviewData>();
    data->node_index = index;
    data->content = std::move(content);
    app->preview_data = std::move(data);
  }
  // Frames until a preview for `index` is stored (or 10 s).
  void wait_for_preview(std::size_t index) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Also waits when a preview is present but belongs to another node. The steady clock keeps the
    // limit unaffected by changes to the system time.
    while ((!app->preview_data || app->preview_data->node_index != index) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
      frame();
    }
    ASSERT_TRUE(app->preview_data) << "no preview arrived";
    // The preview was stored during the last update, so one more frame makes sure that it has been
    // drawn.
    frame();
  }

  // Must stay declared before the app: members are built in this order, and the app state is
  // created from the harness. Destruction runs the other way, so the app goes first.
  Harness harness;
  std::unique_ptr<app::AppState> app;
};

// Makes a uniform image of four bytes per pixel. The name is the label under which the tests find
// the drawn image.
preview::PreviewContent image_content(std::uint32_t width, std::uint32_t height) {
  auto pixels = std::make_shared<preview::image::RgbaImage>();
  pixels->width = width;
  pixels->height = height;
  // The width is widened before multiplying, so the byte count isn't computed in 32 bits. An 8000
  // x 2000 image takes 64,000,000 bytes.
  pixels->pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
  preview::ImagePreview image;
  image.name = "/p/a.txt";
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  return {preview::PreviewContent::Image{std::move(image)}};
}

TEST(PreviewPanel, StateViews) {
  Window window;
  window.frame();
  EXPECT_TRUE(window.shows("File Preview"));
  EXPECT_TRUE(window.shows("Select a file from the tree to preview."));
  EXPECT_FALSE(window.shows("Loading preview..."));

  // The tree has four nodes, 0 to 3, so index 4 is the first invalid one. The panel has to report
  // it without reading the node.
  window.app->preview_node = window.app->tree.size();  // one past the end
  window.frame();
  const widgets::DrawnWidget* error = window.harness.find("Error: Selected node data not found.");
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(window.shows("/p/a.txt")) << "no path, no information line";
  EXPECT_FALSE(window.shows("Size: 12 B | Modified: N/A"));

  const std::string folder_glyph = icon_utf8(kIconFolderOpen).data();
  // A folder gets its own view at once; there is nothing to load, so the loading text must not
  // appear.
  window.app->preview_node = 3;
  window.frame();
  EXPECT_TRUE(window.shows("/p/sub"));
  EXPECT_TRUE(window.shows("Directory Selected"));
  EXPECT_NE(window.harness.find(folder_glyph, widgets::WidgetKind::Glyph), nullptr);
  EXPECT_FALSE(window.shows("Loading preview..."));

  window.app->preview_node = 1;
  window.frame();
  EXPECT_TRUE(window.shows("/p/a.txt"));
  EXPECT_TRUE(window.shows("Size: 12 B | Modified: N/A"));
  EXPECT_TRUE(window.shows("Loading preview..."));
  // The spinner carries no label and is found by its kind alone.
  EXPECT_NE(window.harness.find("", widgets::WidgetKind::Spinner), nullptr);

  // The index is kept apart from the content so that a case can store a preview for a node other
  // than the selected one.
  struct Case {
    preview::PreviewContent content;
    std::size_t stored_for;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {{preview::PreviewContent::Error{"Failed to read file '/p/a.txt': gone"}},
       1,
       {icon_utf8(kIconWarningCircle).data(), "Preview Error",
        "Failed to read file '/p/a.txt': gone"}},
      {{preview::PreviewContent::Unsupported{"PDF preview not yet implemented"}},
       1,
       {icon_utf8(kIconFile).data(), "Unsupported File Type", "PDF preview not yet implemented"}},
      {{preview::PreviewContent::Text{preview::plain_text_layout("hello\nworld\n")}},
       1,
       {"1 \u2502 hello", "2 \u2502 world"}},
      // A preview stored for another node: still loading.
      {{preview::PreviewContent::Error{"x"}}, 2, {"Loading preview..."}},
  };
  // Node 1 stays selected throughout, and each case replaces the preview of the one before.
  for (const Case& c : cases) {
    window.show(c.stored_for, c.content);
    window.frame();
    for (const std::string& label : c.shown)
      EXPECT_TRUE(window.shows(label)) << label;
  }
}

TEST(PreviewPanel, InformationLineAndItsColour) {
  Window window;
  // The total is the sum of the three counts, 10 + 3 + 2 = 15. The statistics are optional:
  // without them the line ends after the modified time.
  tree::LanguageLines lines;
  lines.code = 10;
  lines.comments = 3;
  lines.blanks = 2;
  window.app->tree[1].line_stats = std::make_shared<const tree::LanguageLines>(lines);
  window.app->preview_node = 1;
  window.frame();
  EXPECT_TRUE(
      window.shows("Size: 12 B | Modified: N/A | Lines: 15 (code: 10, comments: 3, blank: 2)"));

  struct Case {
    ImVec4 text;
    ImVec4 expected;
  };
  // The expected bytes fit 0.7 of each channel plus 0.5, cut to a whole number: 255 gives 178.5 +
  // 0.5 = 179, and an alpha of 0.5 gives 127.5 x 0.7 + 0.5 = 89.75, so 89. Alpha is scaled like
  // the colours.
  const Case cases[] = {
      {ImVec4(1, 1, 1, 1), ImVec4(179 / 255.0f, 179 / 255.0f, 179 / 255.0f, 179 / 255.0f)},
      {ImVec4(0, 0, 0, 0), ImVec4(0, 0, 0, 0)},
      {ImVec4(100 / 255.0f, 0, 1, 0.5f),
       ImVec4(70 / 255.0f, 0, 179 / 255.0f, 89 / 255.0f)},  // 70.5 -> 70, 89.75 -> 89
  };
  for (const Case& c : cases) {
    const ImVec4 got = information_line_colour(c.text);
    EXPECT_FLOAT_EQ(got.x, c.expected.x);
    EXPECT_FLOAT_EQ(got.y, c.expected.y);
    EXPECT_FLOAT_EQ(got.z, c.expected.z);
    EXPECT_FLOAT_EQ(got.w, c.expected.w);
  }
}

TEST(PreviewPanel, ImagesFitAndTheirTexturesAreReleased) {
  Window window;
  window.app->preview_node = 1;
  // A baseline, so the checks count only the textures made here, even if others are already alive.
  const std::size_t before = live_preview_textures();

  // Small: drawn at its own size, never enlarged; the pixels go into a texture.
  window.show(1, image_content(80, 40));
  window.frame();
  const widgets::DrawnWidget* small = window.harness.find("/p/a.txt", widgets::WidgetKind::Image);
  ASSERT_NE(small, nullptr);
  EXPECT_FLOAT_EQ(small->max.x - small->min.x, 80);
  EXPECT_FLOAT_EQ(small->max.y - small->min.y, 40);
  // A reference into the current preview; it must not be used once the next one is stored.
  auto& image = std::get<preview::PreviewContent::Image>(window.app->preview_data->content.kind);
  EXPECT_EQ(image.image.pixels, nullptr) << "the texture holds the pixels now";
  ASSERT_NE(image.image.texture, nullptr);
  EXPECT_EQ(live_preview_textures(), before + 1);
  // A weak pointer watches the texture without owning it. A shared one would keep it alive and
  // defeat the release check below.
  std::weak_ptr<preview::PreviewTexture> first = image.image.texture;

  // Large: scaled down into the room, aspect kept.
  window.show(1, image_content(8000, 2000));
  window.frame();
  EXPECT_TRUE(first.expired()) << "the replaced preview released its texture";
  const widgets::DrawnWidget* large = window.harness.find("/p/a.txt", widgets::WidgetKind::Image);
  ASSERT_NE(large, nullptr);
  const float width = large->max.x - large->min.x;
  const float height = large->max.y - large->min.y;
  // The original is 8000 x 2000, so the width is what limits it, and the ratio of 4 must survive
  // the scaling.
  EXPECT_LT(width, 850);
  EXPECT_NEAR(width / height, 4.0f, 0.01f);
  // It went up in tiles (all in one frame here: the headless window makes no GPU calls).
  const auto& tiled =
      std::get<preview::PreviewContent::Image>(window.app->preview_data->content.kind);
  ASSERT_NE(tiled.image.texture, nullptr);
  // Casting to a reference throws if the texture is of another type, so the checks below can't run
  // on the wrong object.
  const auto& texture = dynamic_cast<const ImageTexture&>(*tiled.image.texture);
  // Tiles are 256 pixels wide and high: 8000 / 256 = 31.25 needs 32 columns and 2000 / 256 = 7.8
  // needs 8 rows. The last column holds the remainder, 8000 - 31 x 256 = 64 pixels.
  EXPECT_EQ(texture.tile_count, 32u * 8u);
  EXPECT_TRUE(texture.complete());
  EXPECT_EQ(texture.pixels, nullptr) << "dropped once every tile is up";
  EXPECT_EQ(texture.tiles.back().width, 8000u - 31u * 256u);
  EXPECT_EQ(live_preview_textures(), before + 1);

  // A result from the pool replaces it; choosing a folder drops the preview and its texture.
  window.app->preview_node = 3;
  app::start_preview_load(*window.app, 3);
  EXPECT_EQ(window.app->preview_data, nullptr);
  EXPECT_EQ(live_preview_textures(), before);
}

TEST(PreviewPanel, TooSmallForAnImage) {
  // The low window leaves the panel too little height for a picture, so the note has to take the
  // image's place.
  Window window(ImVec2(1200, 112));
  window.app->preview_node = 1;
  window.show(1, image_content(80, 40));
  window.frame(2);
  EXPECT_TRUE(window.shows("[Panel too small to display image]"));
  EXPECT_EQ(window.harness.find("/p/a.txt", widgets::WidgetKind::Image), nullptr);
}

TEST(PreviewPanel, LongTextsDrawOnlyTheRowsInView) {
  Window window;
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "line " + std::to_string(i) + "\n";
  text += std::string(3000, 'x') + "\n";
  window.app->preview_node = 1;
  window.show(1, {preview::PreviewContent::Text{preview::plain_text_layout(text)}});
  window.frame();
  std::size_t rows = 0;
  // Rows are recognised by the bar after the line number; each match adds 1 to the count.
  for (const widgets::DrawnWidget& widget : window.harness.last().widgets)
    rows += widget.label.find("\u2502") != std::string::npos;
  EXPECT_GT(rows, 20u);
  EXPECT_LT(rows, 120u) << "only the rows in view are laid out";
  EXPECT_TRUE(window.shows("1      \u2502 line 0"));
  EXPECT_FALSE(window.shows("50000  \u2502 line 49999"));

  // Scrolled to the end: the last lines show; the long line runs past the edge unwrapped.
  window.harness.move_mouse(ImVec2(800, 400));
  window.frame();
  // The wheel acts on the area under the mouse, so the pointer was moved there and a frame drawn
  // first. A negative value scrolls down, and one this large runs to the end of the text.
  ImGui::GetIO().MouseWheel = -1e6f;
  window.frame(3);
  EXPECT_TRUE(window.shows("100000 \u2502 line 99999"));
  EXPECT_TRUE(window.shows("100001 \u2502 " + std::string(3000, 'x')));
}

TEST(PreviewPanel, WordWrapRebuildsAndHideShowsTheNote) {
  // Needs a real file, because the loader reads it from disk. The ready-made tree is replaced by
  // two nodes that point to it.
  TempDir dir;
  dir.write("p/long.txt", std::string(500, 'w') + "\n");
  Window window;
  window.app->root_folder = dir.path() / "p";
  window.app->tree = {node(dir.path() / "p", true), node(dir.path() / "p" / "long.txt")};
  window.app->tree[0].children = {1};
  window.app->preview_node = 1;
  app::start_preview_load(*window.app, 1);
  window.wait_for_preview(1);
  const std::string unwrapped = "1 \u2502 " + std::string(500, 'w');
  EXPECT_TRUE(window.shows(unwrapped));

  ASSERT_TRUE(window.harness.click("Toggle Word Wrap"));
  window.frame(2);
  EXPECT_TRUE(window.app->preview_word_wrap);
  window.wait_for_preview(1);
  EXPECT_FALSE(window.shows(unwrapped)) << "the line breaks at the panel's width";
  // Counts labels made up only of the letter w. The first row starts with its line number and so
  // isn't counted, and empty labels are excluded because the search for another letter finds
  // nothing in them either.
  std::size_t pieces = 0;
  for (const widgets::DrawnWidget& widget : window.harness.last().widgets)
    pieces += widget.kind == widgets::WidgetKind::Label && !widget.label.empty() &&
              widget.label.find_first_not_of('w') == std::string::npos;
  EXPECT_GE(pieces, 3u) << "continuation rows of the wrapped line";

  ASSERT_TRUE(window.harness.click("Hide Preview Panel"));
  window.frame(3);
  EXPECT_FALSE(window.app->show_preview_panel);
  EXPECT_TRUE(window.shows("Preview panel hidden (View > Show Preview Panel or F9)"));
  EXPECT_FALSE(window.shows("File Preview"));
}

TEST(PreviewResults, EarlierTreesAndOtherNodesAreDropped) {
  Window window;
  TargetLog log("zarovadav2::app::message_handling");
  window.app->preview_node = 1;
  // Sends a result through the same channel the loader uses, with an index and a generation of the
  // test's choice. It is looked at in the next frame, not at once.
  auto send = [&](std::size_t index, std::uint64_t generation, std::string message) {
    auto data = std::make_shared<preview::PreviewData>();
    data->node_index = index;
    data->content = {preview::PreviewContent::Error{std::move(message)}};
    window.app->preview_sender->send(preview::PreviewResult{index, generation, std::move(data)});
  };
  const std::uint64_t now = window.app->tree_generation;
  // Each of the first two results fails one condition only: the first has the selected index but
  // an older generation, the second the current generation but another index. Were the generation
  // 0, the unsigned subtraction would wrap and still give a different number.
  send(1, now - 1, "old tree");
  send(2, now, "other node");
  window.frame();
  EXPECT_EQ(window.app->preview_data, nullptr);
  send(1, now, "current");
  window.frame();
  ASSERT_NE(window.app->preview_data, nullptr);
  EXPECT_TRUE(window.shows("current"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Received preview for node 1 of an earlier tree. Ignoring.",
                             "Received preview for node 2, but node Some(1) is selected. Ignoring.",
                             "Received preview for selected node 1"}));

  // A scan replaces the tree: a result started before it is dropped though its index is chosen.
  TempDir dir;
  dir.write("q/a.txt", "new tree\n");
  window.app->pending_actions.push_back(app::UiAction{app::UiAction::StartScan{dir.path() / "q"}});
  window.frame();
  EXPECT_EQ(window.app->tree_generation, now + 1);
  window.app->preview_node = 1;
  // The index matches the selection again, so only the generation, one behind since the scan
  // began, can tell that this result belongs to the replaced tree.
  send(1, now, "from the old tree");
  window.frame();
  EXPECT_EQ(window.app->preview_data, nullptr);
}

TEST(PreviewRoad, ClickToHighlightedText) {
  TempDir dir;
  dir.write("project/main.cpp", "// note\nint main() { return 0; }\n");
  Harness harness;
  auto app = harness.create_app();
  set_preview_loader(app::start_preview_load);
  // The layouter is told that the system is in light mode, so the theme checked at the end doesn't
  // depend on the desktop running the test. It is set before a preview can be loaded.
  app->highlighting.layouter = std::make_shared<preview::HighlightedTextLayouter>(
      highlight::default_syntax_set(), highlight::default_theme_set(),
      [] { return highlight::SystemMode::Light; });
  app->pending_actions.push_back(app::UiAction{app::UiAction::StartScan{dir.path() / "project"}});
  // One limit of 10 s covers both the scan and the preview load.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The queued scan starts only while a frame is processed. Without this update the loop could
  // find the scanning flag still unset and end at once.
  harness.update(*app);
  while (app->scanning && std::chrono::steady_clock::now() < deadline)
    harness.update(*app);
  harness.update(*app, 2);
  // The row's label is the file type's glyph, a space and the name, so the click also proves that
  // the C++ icon was chosen.
  const std::string row = std::string(icon_utf8(kIconFileCpp).data()) + " main.cpp";
  ASSERT_TRUE(harness.click(row)) << "the tree row";
  harness.update(*app, 2);
  while ((!app->preview_data) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
    harness.update(*app);
  }
  ASSERT_NE(app->preview_data, nullptr);
  harness.update(*app);
  EXPECT_EQ(app->preview_data->theme_name, "base16-ocean.light");
  EXPECT_TRUE(harness.find("2 \u2502 int main() { return 0; }"));
  const auto& text = std::get<preview::PreviewContent::Text>(app->preview_data->content.kind);
  std::set<std::uint32_t> colours;
  for (const preview::TextSection& section : text.layout.sections) {
    ASSERT_TRUE(section.format.colour);
    // Packs the three channels into one number, so that the set counts distinct colours: red 1,
    // green 2, blue 3 becomes 0x010203. The assertion before it guards the optional colour.
    colours.insert(section.format.colour->red << 16 | section.format.colour->green << 8 |
                   section.format.colour->blue);
  }
  EXPECT_GE(colours.size(), 4u) << "gutter, comment, keyword, number...";
  EXPECT_TRUE(std::any_of(text.layout.sections.begin(), text.layout.sections.end(),
                          [](const preview::TextSection& s) { return s.format.italic; }))
      << "the comment";
}

}  // namespace
}  // namespace zarovadav2::ui
