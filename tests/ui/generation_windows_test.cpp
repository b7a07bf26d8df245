// The Generated Context Output and Secret Findings windows on the headless harness.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <imgui.h>

#include "app/preview_loading.hpp"
#include "common/tree_fixture.hpp"
#include "ui/dialogs/findings_window.hpp"
#include "ui/dialogs/output_window.hpp"
#include "ui/testing/harness.hpp"
#include "ui/widgets/text_viewer.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

using testing::Harness;

TEST(OutputWindow, PercentageRoundsHalfToEvenAndHidesForAZeroEstimate) {
  struct Case {
    std::uint64_t estimate;
    std::uint64_t generated;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {1000, 1500, "Increase: 50%"}, {1000, 1000, "Reduction: 0%"}, {8, 9, "Increase: 12%"},
      {8, 7, "Reduction: 12%"},      {8, 11, "Increase: 38%"},      {0, 10, std::nullopt},
      {200, 1, "Reduction: 100%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialogs::token_change_text(c.estimate, c.generated), c.text)
        << c.estimate << " " << c.generated;
}

TEST(OutputWindow, ShowsFiguresAndClearEmptiesIt) {
  Harness window;
  auto app = window.create_app();
  app->show_output_window = true;
  window.update(*app, 2);
  EXPECT_NE(window.find("Generate or copy a context block to preview it here."), nullptr);
  ASSERT_NE(window.find("Copy"), nullptr);
  EXPECT_FALSE(window.find("Copy")->enabled);
  EXPECT_FALSE(window.find("Clear")->enabled);
  EXPECT_NE(window.find("Source: generated output"), nullptr);

  app->generated_text = "line one\nline two\n";
  app->generated_token_count = 1500;
  app->generation_selection_tokens = 1000;
  app->last_output_path = std::filesystem::path("/p/.prcl/context_block.md");
  app->report_options.model = records::TokenizerModel::Claude;
  window.update(*app, 2);
  EXPECT_NE(window.find("Selected estimate: 1,000 tokens"), nullptr);
  EXPECT_NE(window.find("Generated output: 1,500 tokens (Claude)"), nullptr);
  EXPECT_NE(window.find("Increase: 50%"), nullptr);
  EXPECT_NE(window.find("Source: /p/.prcl/context_block.md"), nullptr);
  EXPECT_TRUE(window.find("Copy")->enabled);

  ASSERT_TRUE(window.click("Clear"));
  window.update(*app, 2);
  EXPECT_TRUE(app->generated_text.empty());
  EXPECT_FALSE(app->generated_token_count);
  EXPECT_FALSE(app->last_output_path);
  EXPECT_TRUE(app->show_output_window);
  EXPECT_NE(window.find("Generate or copy a context block to preview it here."), nullptr);
}

// Opened together, the output and findings windows start apart: the output at the top left,
// the findings at the top right and lower, both title bars in view; on a narrow display the
// findings window still starts inside it.
TEST(OutputWindow, OutputAndFindingsWindowsFirstOpenApart) {
  // 760 points wide at the factory UI size of 110 %.
  const float findings_width = 760 * 1.1f;
  for (float width : {1800.0f, 700.0f}) {
    SCOPED_TRACE(width);
    Harness window(ImVec2(width, 1000));
    auto app = window.create_app();
    app->show_output_window = true;
    app->show_findings_window = true;
    window.update(*app, 2);
    const widgets::DrawnWidget* output =
        window.find("Generated Context Output", widgets::WidgetKind::Window);
    const widgets::DrawnWidget* findings =
        window.find("Secret Findings", widgets::WidgetKind::Window);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(findings, nullptr);
    EXPECT_GT(findings->min.y, output->min.y + ImGui::GetFrameHeight() / 2);
    EXPECT_GE(findings->min.x, 0);
    if (width > 2 * findings_width) {
      EXPECT_GE(findings->min.x, output->min.x + findings_width - 60);
    }
  }
}

TEST(TextViewer, LaysOutOnlyTheVisibleRowsAndWrapsByColumns) {
  Harness window;
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "line " + std::to_string(i) + " of a large generated block\n";
  widgets::TextViewer viewer;
  window.frame([&] {
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("viewer");
    viewer.draw("##text", text, false);
    ImGui::End();
  });
  EXPECT_EQ(viewer.line_count(), 200001u);
  EXPECT_EQ(viewer.row_count(), 200001u);
  EXPECT_LT(viewer.rows_drawn(), 60u);

  const std::string long_line(1000, 'x');
  window.frame([&] {
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("viewer");
    viewer.draw("##text", long_line, true);
    ImGui::End();
  });
  EXPECT_EQ(viewer.line_count(), 1u);
  EXPECT_GT(viewer.row_count(), 1u);

  // Wrapping counts characters, not bytes: 1,000 two-byte letters take the rows of 1,000 x's.
  const std::size_t ascii_rows = viewer.row_count();
  std::string accented;
  for (int i = 0; i < 1000; ++i)
    accented += "\u00e9";
  window.frame([&] {
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("viewer");
    viewer.draw("##text", accented, true);
    ImGui::End();
  });
  EXPECT_EQ(viewer.row_count(), ascii_rows);
}

// A new block of the same size in the same memory (a string assigned over the old one) is laid
// out anew once its serial changes; without a new serial the old index would cut its lines.
TEST(TextViewer, ABlockReplacedInPlaceIsIndexedAgain) {
  Harness window;
  std::string text = "one\ntwo\nsix";
  widgets::TextViewer viewer;
  auto draw = [&](std::uint64_t serial) {
    window.frame([&] {
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("viewer");
      viewer.draw("##text", text, false, ImVec2(0, 0), serial);
      ImGui::End();
    });
  };
  draw(1);
  EXPECT_EQ(viewer.line_count(), 3u);
  text.assign("one two six");
  draw(2);
  EXPECT_EQ(viewer.line_count(), 1u);
}

app::SecretFindingRow finding(std::string path, std::uint32_t line) {
  return app::SecretFindingRow{std::move(path), "aws_access_key", "high",
                               "AKIA****",      "engine",         line};
}

TEST(FindingsWindow, GroupsByPathCopiesTheListAndRevealsInTheTree) {
  const std::vector<app::SecretFindingRow> findings = {
      finding("src/b.py", 9), finding("Main.py", 1), finding("src/b.py", 2)};
  const auto groups = dialogs::group_findings(findings);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.begin()->first, "Main.py");
  EXPECT_EQ(groups.at("src/b.py"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(dialogs::findings_file_list(findings), "Main.py\nsrc/b.py");

  Harness window;
  auto app = window.create_app();
  testing_support::TreeBuilder builder("/p");
  builder.add_dir("src");
  const std::size_t file = builder.add_file("src/b.py");
  static_cast<tree::TreeState&>(*app) = std::move(builder.tree());
  app->secret_findings = findings;
  app->show_findings_window = true;
  window.update(*app, 2);
  EXPECT_NE(window.find("3 finding(s) across 2 file(s)"), nullptr);
  EXPECT_FALSE(window.find("Open Findings File")->enabled);
  EXPECT_NE(window.find("line 9 | high | aws_access_key | AKIA****"), nullptr);

  ASSERT_TRUE(window.click("Copy List"));
  window.update(*app, 2);
  EXPECT_EQ(app->status_text, "Secret findings file list copied.");
  EXPECT_STREQ(ImGui::GetClipboardText(), "Main.py\nsrc/b.py");

  dialogs::reveal_in_tree(*app, "src/b.py");
  EXPECT_EQ(app->preview_node, file);
  for (std::size_t i = 0; i < app->tree.size(); ++i) {
    if (app->tree[i].is_dir) {
      EXPECT_TRUE(app->tree[i].expanded) << i;
    }
  }
  EXPECT_FALSE(app->tree[file].expanded);
  app->preview_node.reset();
  dialogs::reveal_in_tree(*app, "missing.py");
  EXPECT_FALSE(app->preview_node);

  // A path not in the tree, or no folder open, changes nothing in the tree but still loads the
  // preview of the node chosen before, so the panel shows it again.
  for (bool folder_open : {true, false}) {
    SCOPED_TRACE(folder_open);
    if (!folder_open)
      app->root_folder.reset();
    app->preview_node = file;
    app->preview_data.reset();
    dialogs::reveal_in_tree(*app, folder_open ? "missing.py" : "src/b.py");
    EXPECT_EQ(app->preview_node, file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!app->preview_data && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      app::take_preview_results(*app);
    }
    EXPECT_TRUE(app->preview_data) << "the preview of the chosen node was loaded";
  }
  app->root_folder = "/p";

  ASSERT_TRUE(window.click("Clear"));
  window.update(*app, 2);
  EXPECT_TRUE(app->secret_findings.empty());
  EXPECT_FALSE(app->show_findings_window);
}

}  // namespace
}  // namespace zarovadav2::ui

namespace zarovadav2::ui {
namespace {

// The options window's own widget: the left panel draws a Generate button too.
const widgets::DrawnWidget* in_options(const Harness& window, std::string_view label) {
  for (const widgets::DrawnWidget& widget : window.last().widgets) {
    if (widget.label == label && widget.window == "Generate Context Options")
      return &widget;
  }
  return nullptr;
}

TEST(OptionsWindow, PinsTheDraftAndCancelDropsIt) {
  Harness window;
  auto app = window.create_app();
  app->report_options.format = records::OutputFormat::Html;
  app->report_options.backend = records::ContextBackend::Legacy;
  app->report_options.max_tokens = 100;
  app->prompt_text = " \n ";
  app->show_options_window = true;
  window.update(*app, 2);
  ASSERT_TRUE(app->options_draft);
  EXPECT_EQ(app->options_draft->format, records::OutputFormat::Xml);
  EXPECT_EQ(app->options_draft->backend, records::ContextBackend::Condensa);
  EXPECT_EQ(app->options_draft->max_tokens, 256u);
  EXPECT_NE(window.find("Run Check All Levels to generate each compression mode and count the "
                        "final output."),
            nullptr);
  // No prompt: the wrappers are greyed; no folder: Refresh Tree is greyed.
  EXPECT_FALSE(window.find("Put prompt above output")->enabled);
  EXPECT_FALSE(window.find("Refresh Tree")->enabled);
  ASSERT_NE(in_options(window, "Generate"), nullptr);
  EXPECT_TRUE(in_options(window, "Generate")->enabled);

  app->options_draft->compression = records::CompressionLevel::Focused;
  ASSERT_TRUE(window.click("Cancel"));
  window.update(*app, 2);
  EXPECT_FALSE(app->show_options_window);
  EXPECT_FALSE(app->options_draft);
  EXPECT_EQ(app->report_options.compression, records::CompressionLevel::None);
  EXPECT_EQ(app->report_options.backend, records::ContextBackend::Legacy);
}

TEST(OptionsWindow, BusyGreysEveryButtonButCancel) {
  Harness window;
  auto app = window.create_app();
  app->busy = true;
  app->show_options_window = true;
  app->compression_rows =
      std::vector<generate::CompressionRow>{{1234, 5000, 40, records::CompressionLevel::None},
                                            {900, 4000, 30, records::CompressionLevel::Minimal}};
  window.update(*app, 2);
  for (const char* caption :
       {"Save Settings", "Refresh Tree", "Check All Levels", "Generate", "Copy to Clipboard"})
    EXPECT_FALSE(in_options(window, caption)->enabled) << caption;
  EXPECT_TRUE(window.find("Cancel")->enabled);
  EXPECT_NE(window.find("Busy..."), nullptr);
  EXPECT_NE(window.find("None *"), nullptr);
  EXPECT_NE(window.find("1,234"), nullptr);
}

// At the window's 560-point width the six buttons do not fit one line at any scale: they take two
// right-aligned lines inside the window, in their reading order, and the grid leaves them room.
TEST(OptionsWindow, TheButtonRowFitsTheWindowOnTwoLines) {
  for (int scale : {85, 100, 125, 150}) {
    SCOPED_TRACE(scale);
    Harness window;
    records::AppConfig config;
    config.ui_scale_percent = static_cast<std::uint16_t>(scale);
    auto app = window.create_app(config);
    app->show_options_window = true;
    window.update(*app, 3);
    const widgets::DrawnWidget* frame =
        window.find("Generate Context Options", widgets::WidgetKind::Window);
    ASSERT_NE(frame, nullptr);
    const char* order[] = {"Copy to Clipboard", "Generate",      "Check All Levels",
                           "Refresh Tree",      "Save Settings", "Cancel"};
    const widgets::DrawnWidget* previous = nullptr;
    for (const char* caption : order) {
      const widgets::DrawnWidget* button = in_options(window, caption);
      ASSERT_NE(button, nullptr) << caption;
      EXPECT_GE(button->min.x, frame->min.x) << caption;
      EXPECT_LE(button->max.x, frame->max.x) << caption;
      EXPECT_LE(button->max.y, frame->max.y) << caption;
      if (previous != nullptr) {
        const bool same_line = button->min.y == previous->min.y;
        EXPECT_TRUE(same_line ? button->min.x > previous->max.x : button->min.y > previous->max.y)
            << caption;
      }
      previous = button;
    }
  }
}

std::vector<generate::CompressionRow> two_levels() {
  return {{1234, 5000, 40, records::CompressionLevel::None},
          {900, 4000, 30, records::CompressionLevel::Minimal}};
}

bool in_options_window(const widgets::DrawnWidget& widget) {
  return widget.window.rfind("Generate Context Options", 0) == 0;
}

// Every note of the window is wrapped to its column, so none runs past the window's edge, at the
// default size and every UI size; the budget's yellow note too.
TEST(OptionsWindow, NotesWrapInsideTheirColumnAtEveryUiSize) {
  for (int scale : {85, 100, 125, 150}) {
    SCOPED_TRACE(scale);
    Harness window;
    records::AppConfig config;
    config.ui_scale_percent = static_cast<std::uint16_t>(scale);
    auto app = window.create_app(config);
    app->report_options.max_tokens = 50000;
    app->compression_rows = two_levels();
    app->show_options_window = true;
    window.update(*app, 4);
    const widgets::DrawnWidget* model_note = window.find(
        "Used for token-count accuracy and token budget math only. It does not change "
        "or call an AI model.");
    ASSERT_NE(model_note, nullptr);
    EXPECT_GT(model_note->max.y - model_note->min.y, 1.5f * window_context().fonts.small->FontSize)
        << "wrapped onto more than one line";
    for (const widgets::DrawnWidget& widget : window.last().widgets) {
      if (in_options_window(widget) && widget.kind == widgets::WidgetKind::Label) {
        EXPECT_LE(widget.max.x, widget.clip_max.x + 0.5f) << widget.label;
      }
    }
  }
}

// The grid's 40 points between its columns and 8 between its rows; the level table's 16 and 4,
// its head in small strong text; the format example in the monospace style; "Busy..." small and
// red.
TEST(OptionsWindow, GridSpacingAndTextStyles) {
  Harness window;
  auto app = window.create_app();
  app->compression_rows = two_levels();
  app->busy = true;
  app->show_options_window = true;
  window.update(*app, 4);
  const TextFonts& fonts = window_context().fonts;
  auto must = [&](std::string_view label) -> const widgets::DrawnWidget& {
    const widgets::DrawnWidget* widget = window.find(label, widgets::WidgetKind::Label);
    if (!widget)
      widget = window.find(label);
    EXPECT_NE(widget, nullptr) << label;
    static const widgets::DrawnWidget kMissing;
    return widget ? *widget : kMissing;
  };
  float labels_right = 0;
  for (const char* row : {"Format:", "Summary:", "Model:", "Compression:", "Level Tokens:",
                          "Token Budget:", "Budget Behavior:", "Extra Checks:", "Output Behavior:",
                          "Prompt Wrappers:", "Generate Path:", "Engine Path:", "Format Example:",
                          "Scan Flags:", "Maximum Text File Size:", "Tree Refresh:"})
    labels_right = std::max(labels_right, must(row).max.x);
  const widgets::DrawnWidget& summary = must("Add a shallow top-level file/folder summary");
  EXPECT_NEAR(summary.min.x - labels_right, 40, 0.5);
  EXPECT_NEAR(must("Model:").min.y - summary.max.y, 8, 0.5);

  const widgets::DrawnWidget& level = must("Level");
  const float level_column_right =
      std::max({level.max.x, must("None *").max.x, must("Minimal").max.x});
  EXPECT_NEAR(must("Tokens").min.x - level_column_right, 16, 0.5);
  EXPECT_NEAR(must("None *").min.y - level.max.y, 4, 0.5);
  for (const char* head : {"Level", "Tokens", "Lines", "Bytes"}) {
    EXPECT_NEAR(must(head).max.y - must(head).min.y, fonts.small->FontSize, 0.01) << head;
    EXPECT_EQ(must(head).text_colour.x, window_context().colours.strong_text.x) << head;
  }
  EXPECT_NEAR(must("1,234").max.y - must("1,234").min.y, fonts.small->FontSize, 0.01);

  const widgets::DrawnWidget& example = must(
      "Internal Parcelon formatter:\n<file path=\"relative/path\">\n... file contents "
      "...\n</file>");
  EXPECT_NEAR(example.max.y - example.min.y, 4 * fonts.monospace->FontSize, 0.01);
  const widgets::DrawnWidget& busy = must("Busy...");
  EXPECT_NEAR(busy.max.y - busy.min.y, fonts.small->FontSize, 0.01);
  // Red, darkened on the light theme's fill until it reads.
  EXPECT_GT(busy.text_colour.x, 0.5f);
  EXPECT_EQ(busy.text_colour.y, 0.0f);
  EXPECT_EQ(busy.text_colour.z, 0.0f);
}

// A window that opens without input (a finished comparison opens the options window) is drawn
// first with its label column still unfitted ("Fo" for "Format:"); the frame reports its layout
// unsettled, so the window draws again until the columns fit and then goes idle.
TEST(OptionsWindow, FirstOpenIsDrawnUntilItsColumnsFit) {
  for (int scale : {85, 110, 150}) {
    SCOPED_TRACE(scale);
    Harness window;
    records::AppConfig config;
    config.ui_scale_percent = static_cast<std::uint16_t>(scale);
    auto app = window.create_app(config);
    window.settle(*app);
    app->show_options_window = true;
    window.update(*app);
    ASSERT_NE(window.find("Format:"), nullptr);
    EXPECT_FALSE(window.find("Format:")->fully_visible()) << "the first frame is not fitted";
    EXPECT_TRUE(layout_unsettled());
    window.settle(*app);
    for (const char* label : {"Format:", "Compression:", "Maximum Text File Size:"}) {
      ASSERT_NE(window.find(label), nullptr) << label;
      EXPECT_LE(window.find(label)->max.x, window.find(label)->clip_max.x + 0.5f) << label;
    }
    EXPECT_FALSE(layout_unsettled()) << "settled: an idle window draws nothing more";
  }
}

TEST(OptionsWindow, SaveCommitsThePinnedDraftAndGenerateQueuesTheAction) {
  Harness window;
  auto app = window.create_app();
  app->report_options.live_mode = true;
  app->show_options_window = true;
  window.update(*app, 2);
  app->options_draft->compression = records::CompressionLevel::Balanced;
  ASSERT_TRUE(window.click("Save Settings"));
  window.update(*app, 2);
  EXPECT_FALSE(app->show_options_window);
  EXPECT_FALSE(app->options_draft);
  EXPECT_EQ(app->report_options.compression, records::CompressionLevel::Balanced);
  EXPECT_FALSE(app->report_options.live_mode);
  EXPECT_EQ(app->status_text, "Context options saved successfully.");

  app->show_options_window = true;
  window.update(*app, 2);
  ASSERT_NE(in_options(window, "Generate"), nullptr);
  window.click_at(in_options(window, "Generate")->centre());
  // The click's frame queues the action; that frame's update then refuses it for want of a
  // folder, which shows it arrived.
  window.update(*app, 2);
  EXPECT_FALSE(app->show_options_window);
  EXPECT_EQ(app->status_text, "No directory open to generate context from.");
}

}  // namespace
}  // namespace zarovadav2::ui
