// The window frame on the headless harness: panels, the extra windows' table, the About window,
// the logo layer, shortcuts through real key events, and input handed over frame by frame.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <stb_image_write.h>
#include <thread>

#include "app/window_flags.hpp"
#include "common/temp_dir.hpp"
#include "ui/frame.hpp"
#include "ui/input_queue.hpp"
#include "ui/testing/harness.hpp"
#include "ui/widgets/multiline_field.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

using testing::Harness;

// Looks a widget up in the last drawn frame and records a failure if it is missing. The check is
// an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one. Callers here read the widget before they draw another frame.
const widgets::DrawnWidget& must_find(const Harness& window, std::string_view label,
                                      std::optional<widgets::WidgetKind> kind = std::nullopt) {
  const widgets::DrawnWidget* widget = window.find(label, kind);
  EXPECT_NE(widget, nullptr) << label;
  static const widgets::DrawnWidget kMissing;
  return widget ? *widget : kMissing;
}

float width_of(const widgets::DrawnWidget& widget) {
  return widget.max.x - widget.min.x;
}

TEST(Frame, FirstStartPanelsAndStatus) {
  Harness window;
  auto app = window.create_app();
  window.update(*app, 2);
  const widgets::DrawnWidget& left = must_find(window, "##left_panel", widgets::WidgetKind::Panel);
  EXPECT_FLOAT_EQ(width_of(left), 350 * 1.1f) << "350 points at the factory UI size, 110 %";
  const widgets::DrawnWidget& top = must_find(window, "##top_panel", widgets::WidgetKind::Panel);
  const widgets::DrawnWidget& bottom =
      must_find(window, "##bottom_panel", widgets::WidgetKind::Panel);
  // The panels have to tile the 1200 by 800 display without gaps or overlap: top and bottom at the
  // edges, the left panel between them, and the central one taking the rest of the width.
  EXPECT_FLOAT_EQ(top.min.y, 0);
  EXPECT_FLOAT_EQ(bottom.max.y, 800);
  EXPECT_FLOAT_EQ(left.min.y, top.max.y);
  EXPECT_FLOAT_EQ(left.max.y, bottom.min.y);
  const widgets::DrawnWidget& central =
      must_find(window, "##central_panel", widgets::WidgetKind::Panel);
  EXPECT_FLOAT_EQ(central.min.x, left.max.x);
  EXPECT_FLOAT_EQ(central.max.x, 1200);
  const widgets::DrawnWidget& status =
      must_find(window, "Ready. Select a directory to open (File > Open Directory).");
  EXPECT_EQ(status.window, "##bottom_panel");
  // No extra window may be open on a first start.
  for (const widgets::WindowSettings& settings : kWindowSettings)
    EXPECT_EQ(window.find(settings.title, widgets::WidgetKind::Window), nullptr) << settings.title;
}

// The range is 200 to 800 points of UI size 100 %, so it grows with the UI size.
TEST(Frame, LeftPanelWidthStaysWithinItsRange) {
  // Worked at 150 %: a remembered 1000 is held to 800 and drawn 1200 pixels wide, 100 is raised to
  // 200 and drawn at 300, and 420 stays and is drawn at 630.
  for (int scale : {100, 150}) {
    const float factor = static_cast<float>(scale) / 100;
    // The first entry spells out std::pair so that the type of the list can be deduced; the other
    // two are converted to it.
    for (auto [remembered, expected] :
         {std::pair{1000.0f, 800.0f}, {100.0f, 200.0f}, {420.0f, 420.0f}}) {
      SCOPED_TRACE(::testing::Message() << remembered << " at " << scale << "%");
      // The display is 1600 wide so that the widest case, 1200 pixels, is limited by the range and
      // not by the window.
      Harness window(ImVec2(1600, 1000));
      records::AppConfig config;
      config.ui_scale_percent = static_cast<std::uint16_t>(scale);
      auto app = window.create_app(config);
      // The width goes straight into the context, out of range values included, so the limits have
      // to be applied when the panel is drawn.
      window_context().left_panel_width = remembered;
      window.update(*app);
      EXPECT_FLOAT_EQ(width_of(must_find(window, "##left_panel")), expected * factor);
    }
  }
  Harness narrow(ImVec2(600, 400));
  auto app = narrow.create_app();
  // At the factory 110 % this asks for 880 pixels on a display of 600, so the display's width wins
  // over the range.
  window_context().left_panel_width = 800;
  narrow.update(*app);
  EXPECT_FLOAT_EQ(width_of(must_find(narrow, "##left_panel")), 600)
      << "never wider than the window";
}

TEST(Frame, LeftPanelDragsAndRemembersItsWidth) {
  Harness window;
  auto app = window.create_app();
  window.update(*app, 2);
  const widgets::DrawnWidget& left = must_find(window, "##left_panel");
  // Three pixels inside the panel's right edge and halfway down, within reach of the resize grip.
  // The point is copied out before the panel starts to move.
  const ImVec2 edge(left.max.x - 3, (left.min.y + left.max.y) / 2);
  window.move_mouse(edge);
  // One frame passes with the pointer on the edge and the button up, so the edge is hovered before
  // the press arrives.
  window.update(*app);
  // Press on the edge, drag 100 pixels right over a few frames, release.
  window.press_mouse();
  window.update(*app);
  for (int step = 1; step <= 4; ++step) {
    // Four steps of 25 pixels make the 100. Each position is measured from the starting edge, so
    // rounding cannot add up over the steps.
    window.move_mouse(ImVec2(edge.x + 25.0f * static_cast<float>(step), edge.y));
    window.update(*app);
  }
  window.release_mouse();
  window.update(*app, 2);
  // Remembered in points of UI size 100 % (the factory size is 110 %).
  const float start = 350 * 1.1f;
  // Stops the test if nothing was remembered, since the next line reads the value.
  ASSERT_TRUE(window_context().left_panel_width.has_value());
  // The panel starts at 385 pixels and ends at 485, which is remembered as 485 / 1.1, about 441.
  // Storing pixels instead would make the panel grow again with the scale when it is next drawn.
  EXPECT_NEAR(*window_context().left_panel_width, (start + 100) / 1.1f, 1);
  EXPECT_NEAR(width_of(must_find(window, "##left_panel")), start + 100, 1);
}

TEST(Frame, WindowSettingsTable) {
  struct Row {
    const char* title;
    float width, height, min_width;
    bool resizable, collapsible, centred;
  };
  // A second copy of the window table, so a changed size or flag has to be made in both places.
  // Rows are compared by position, which fixes the order of the windows as well.
  const Row rows[] = {
      {"Preferences", 0, 0, 0, false, false, true},
      {"Generate Context Options", 560, 540, 460, true, false, true},
      {"Generated Context Output", 760, 560, 480, true, true, false},
      {"Secret Findings", 760, 520, 500, true, true, false},
      {"About Parcelon Zidi", 0, 0, 0, false, false, true},
      {"Keyboard Shortcuts", 0, 0, 0, true, true, true},
      {"Add New Preset", 400, 300, 0, true, false, true},
      {"Delete Preset", 0, 0, 0, false, false, true},
  };
  // Must stop the test on a mismatch: the loop counts by the real table and would otherwise read
  // past the end of the rows.
  ASSERT_EQ(std::size(rows), kWindowSettings.size());
  for (std::size_t i = 0; i < kWindowSettings.size(); ++i) {
    const widgets::WindowSettings& settings = kWindowSettings[i];
    EXPECT_EQ(settings.title, rows[i].title);
    EXPECT_EQ(settings.default_size.x, rows[i].width) << rows[i].title;
    EXPECT_EQ(settings.default_size.y, rows[i].height) << rows[i].title;
    EXPECT_EQ(settings.min_width, rows[i].min_width) << rows[i].title;
    EXPECT_EQ(settings.resizable, rows[i].resizable) << rows[i].title;
    EXPECT_EQ(settings.collapsible, rows[i].collapsible) << rows[i].title;
    EXPECT_EQ(settings.centred, rows[i].centred) << rows[i].title;
  }
}

TEST(Frame, ExtraWindowsOpenByFlagInOrderWithTheirSizes) {
  Harness window;
  auto app = window.create_app();
  // The flags are raised in another order than the table's, so the titles found below show that
  // windows are drawn in table order, not in the order they were asked for.
  app->show_output_window = true;
  app->show_findings_window = true;
  app->show_options_window = true;
  app->show_add_preset = true;
  window.update(*app, 3);
  std::vector<std::string> titles;
  // Widgets are recorded in drawing order, so picking out the windows gives their order too.
  for (const widgets::DrawnWidget& widget : window.last().widgets) {
    if (widget.kind == widgets::WidgetKind::Window)
      titles.push_back(widget.label);
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Generate Context Options", "Generated Context Output",
                                      "Secret Findings", "Add New Preset"}));
  // Sizes in points, drawn at the factory UI size of 110 %.
  const widgets::DrawnWidget& options =
      must_find(window, "Generate Context Options", widgets::WidgetKind::Window);
  // 560 by 540 points become 616 by 594 pixels, which fits the 1200 by 800 display, so no size
  // limit interferes with this check.
  EXPECT_FLOAT_EQ(width_of(options), 560 * 1.1f);
  EXPECT_FLOAT_EQ(options.max.y - options.min.y, 540 * 1.1f);
  EXPECT_FLOAT_EQ(options.centre().x, 600) << "centred on the window";
  EXPECT_FLOAT_EQ(options.centre().y, 400);
  EXPECT_FLOAT_EQ(width_of(must_find(window, "Secret Findings", widgets::WidgetKind::Window)),
                  760 * 1.1f);
}

// In the smallest window at the largest UI size no window is larger than the main window: the
// centred ones, which cannot be moved, keep their title bar and their buttons in view.
TEST(Frame, ExtraWindowsFitTheSmallestWindow) {
  // At 150 % the options window asks for 840 by 810 pixels, more than this display offers in both
  // directions, so it has to be shrunk to fit.
  Harness window(ImVec2(600, 400));
  records::AppConfig config;
  config.ui_scale_percent = 150;
  auto app = window.create_app(config);
  app->show_options_window = true;
  window.update(*app, 3);
  const widgets::DrawnWidget& options =
      must_find(window, "Generate Context Options", widgets::WidgetKind::Window);
  EXPECT_GE(options.min.x, 0);
  EXPECT_GE(options.min.y, 0);
  EXPECT_LE(options.max.x, 600);
  EXPECT_LE(options.max.y, 400);
  for (const char* caption : {"Cancel", "Generate", "Copy to Clipboard"}) {
    const widgets::DrawnWidget* button = nullptr;
    // The left panel draws a Generate button too, so the caption alone could pick the wrong
    // widget; the window's name is compared as well.
    for (const widgets::DrawnWidget& widget : window.last().widgets)
      if (widget.label == caption && widget.window == "Generate Context Options")
        button = &widget;
    ASSERT_NE(button, nullptr) << caption;
    // Being inside the display is not enough for a button: it could still be cut off by the
    // window's own clipping.
    EXPECT_TRUE(button->fully_visible()) << caption;
  }
}

TEST(Frame, TitleBarCloseClearsTheFlag) {
  Harness window;
  auto app = window.create_app();
  app->show_output_window = true;
  window.update(*app, 3);
  const widgets::DrawnWidget& output =
      must_find(window, "Generated Context Output", widgets::WidgetKind::Window);
  // The close button sits at the right end of the title bar.
  const float bar = ImGui::GetFrameHeight();
  // Half a bar in from the right and half a bar down lands on the middle of the close button,
  // whatever the UI size.
  window.click_at(ImVec2(output.max.x - bar / 2 - 1, output.min.y + bar / 2));
  window.update(*app, 3);
  // The application's flag decides whether the window is drawn, so the close button has to write
  // back to it; otherwise the window would return in the next frame.
  EXPECT_FALSE(app->show_output_window);
  EXPECT_EQ(window.find("Generated Context Output", widgets::WidgetKind::Window), nullptr);
}

TEST(Frame, OptionsDraftIsMadeAndPinned) {
  Harness window;
  auto app = window.create_app();
  // Four of these settings differ from what the draft pins: Json becomes Xml, Legacy becomes
  // Condensa, and live mode and the security check are switched off. The model is not pinned, so
  // it shows that the rest is copied.
  app->report_options.format = records::OutputFormat::Json;
  app->report_options.live_mode = true;
  app->report_options.security_check = true;
  app->report_options.backend = records::ContextBackend::Legacy;
  app->report_options.model = records::TokenizerModel::Claude;
  app->show_options_window = true;
  // One frame with the flag set is enough to create the draft.
  window.update(*app);
  ASSERT_TRUE(app->options_draft);
  EXPECT_EQ(app->options_draft->format, records::OutputFormat::Xml);
  EXPECT_FALSE(app->options_draft->live_mode);
  EXPECT_FALSE(app->options_draft->security_check);
  EXPECT_EQ(app->options_draft->backend, records::ContextBackend::Condensa);
  EXPECT_EQ(app->options_draft->model, records::TokenizerModel::Claude)
      << "other values are taken over";
  // Clearing the flag directly, without the Cancel button, must drop the draft as well, so that
  // the next opening starts from the saved options.
  app->show_options_window = false;
  window.update(*app);
  EXPECT_FALSE(app->options_draft) << "closing drops the draft";
}

TEST(Frame, PresetWindowsResetWhileClosed) {
  Harness window;
  auto app = window.create_app();
  app->new_preset_label = "typed";
  app->new_preset_text = "text";
  app->delete_preset_choice = 2;
  // This window is asked for but cannot be drawn, as the list of presets is emptied next. It
  // counts as closed, so its old choice is reset, which matters because the choice would point
  // into a list that is now empty.
  app->show_delete_preset = true;
  app->presets.clear();
  window.update(*app);
  EXPECT_TRUE(app->new_preset_label.empty());
  EXPECT_TRUE(app->new_preset_text.empty());
  EXPECT_FALSE(app->delete_preset_choice);
  EXPECT_TRUE(app->show_delete_preset) << "the flag stays";
  EXPECT_EQ(window.find("Delete Preset", widgets::WidgetKind::Window), nullptr)
      << "not drawn without presets";
}

TEST(AboutWindow, LinesInOrderCentredAndClose) {
  Harness window;
  auto app = window.create_app();
  app->show_about = true;
  window.update(*app, 3);
  const widgets::DrawnWidget& about =
      must_find(window, "About Parcelon Zidi", widgets::WidgetKind::Window);
  EXPECT_NEAR(about.centre().x, 600, 1);
  EXPECT_NEAR(about.centre().y, 400, 1);
  // The whole list is compared, so a line added, dropped or moved in the window fails here.
  EXPECT_EQ(window.labels_in("About Parcelon Zidi"),
            (std::vector<std::string>{
                "\xee\x86\xbc", "zarovadav2 : Instant Context, because you can't even buy Time!",
                "Version: 2.0.1", "A blazing-fast context packer for AI agents.",
                "Designed for speed and low ram usage.", "", "Close"}));
  EXPECT_EQ(
      must_find(window, "zarovadav2 : Instant Context, because you can't even buy Time!").kind,
      widgets::WidgetKind::Heading);
  for (const char* line : {"Version: 2.0.1", "Designed for speed and low ram usage.", "Close"}) {
    const widgets::DrawnWidget& item = must_find(window, line);
    // Each line is centred on its own width, so the middles are compared rather than the left
    // edges, with a little room for rounding to pixels.
    EXPECT_NEAR(item.centre().x, about.centre().x, 1.5) << line << " is centred";
  }
  const widgets::DrawnWidget& glyph = must_find(window, "\xee\x86\xbc");
  EXPECT_EQ(glyph.kind, widgets::WidgetKind::Glyph);
  const widgets::DrawnWidget& version = must_find(window, "Version: 2.0.1");
  const widgets::DrawnWidget& description =
      must_find(window, "A blazing-fast context packer for AI agents.");
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // ImGui puts its item spacing between any two items, so the extra gap comes on top of it. The 10
  // is in pixels: scaled to the factory 110 % it would be 11 and miss the tolerance of 0.5.
  EXPECT_NEAR(description.min.y - version.max.y, spacing + 10, 0.5) << "a space of 10";
  ASSERT_TRUE(window.click("Close"));
  window.update(*app, 2);
  EXPECT_FALSE(app->show_about);
  // The window is looked for after one more frame, drawn with the flag already off.
  window.update(*app);
  EXPECT_EQ(window.find("About Parcelon Zidi", widgets::WidgetKind::Window), nullptr);
}

TEST(Logo, DrawnBottomRightAtMost180Wide) {
  testing_support::TempDir assets;
  // Four bytes per pixel for a picture of 200 by 100, wider than the logo may be drawn, so that it
  // has to be scaled down.
  std::vector<unsigned char> pixels(200 * 100 * 4, 200);
  // The last argument is the length of one row in bytes, 800 here, since the rows follow each
  // other without padding.
  ASSERT_TRUE(stbi_write_png((assets.path() / "zarovadav2.png").c_str(), 200, 100, 4, pixels.data(),
                             200 * 4));
  Harness window;
  auto app = window.create_app(std::nullopt, std::nullopt, assets.path());
  ASSERT_TRUE(app->app_icon);
  window.update(*app);
  const widgets::DrawnWidget& logo = must_find(window, "logo", widgets::WidgetKind::Image);
  // The logo keeps 18 pixels from the right edge of the display and 34 from the bottom.
  EXPECT_FLOAT_EQ(logo.max.x, 1200 - 18);
  EXPECT_FLOAT_EQ(logo.max.y, 800 - 34);
  // The width of 200 is cut to 180 and the height follows in proportion: 100 x 180 / 200 = 90.
  EXPECT_FLOAT_EQ(width_of(logo), 180);
  EXPECT_FLOAT_EQ(logo.max.y - logo.min.y, 90);
  // The limit shrinks but never enlarges: 120 is below 180 and stays.
  EXPECT_FLOAT_EQ(logo_size(120, 60).x, 120) << "a narrow logo keeps its own size";

  Harness plain;
  auto without = plain.create_app();
  EXPECT_FALSE(without->app_icon) << "no logo file: no texture";
  plain.update(*without);
  EXPECT_EQ(plain.find("logo"), nullptr);
}

TEST(KeyInput, PressAndReleaseBetweenFramesAreNotLost) {
  Harness window;
  auto app = window.create_app();
  window.update(*app);
  // Press and release both arrive before the next frame.
  window.press(GLFW_KEY_F9);
  window.update(*app, 2);
  // The panel is shown at the start, so a single F9 hides it. Had the press been counted twice, it
  // would be visible again.
  EXPECT_FALSE(app->show_preview_panel);
  must_find(window, "Preview panel hidden (View > Show Preview Panel or F9)");
  window.press(GLFW_KEY_F9, testing::kCtrl);
  window.update(*app, 4);
  EXPECT_FALSE(app->show_preview_panel) << "Ctrl+F9 is not F9";
  // Two shortcuts are queued before one frame. Events that cannot share a frame are spread over
  // the following ones, so several updates are needed before both have taken effect.
  window.press(GLFW_KEY_COMMA, testing::kCtrl);
  window.press(GLFW_KEY_F9);
  window.update(*app, 6);
  EXPECT_TRUE(app->show_preferences);
  // F9 toggles, so the panel hidden earlier comes back, provided Ctrl from the chord before is no
  // longer held when F9 is seen.
  EXPECT_TRUE(app->show_preview_panel) << "both presses arrived";
}

// A focus change arriving with a key press (as the first keys sent to a fresh window do) must not
// clear the press: ImGui clears all keys at the frame after a focus loss.
TEST(KeyInput, FocusChangeDoesNotSwallowAKeyPressNextToIt) {
  Harness window;
  auto app = window.create_app();
  window.update(*app);
  // Events go into the queue one by one here, because the loss of focus has to fall between the
  // press and the release of the comma.
  input_queue().push(InputEvent::key(GLFW_KEY_LEFT_CONTROL, true));
  input_queue().push(InputEvent::key(GLFW_KEY_COMMA, true));
  window.focus(false);
  input_queue().push(InputEvent::key(GLFW_KEY_COMMA, false));
  input_queue().push(InputEvent::key(GLFW_KEY_LEFT_CONTROL, false));
  window.update(*app, 8);
  EXPECT_TRUE(app->show_preferences);
}

// A quick hand lets Ctrl go before the key; when both arrive between two frames the key is still
// seen with Ctrl held. A key pressed before Ctrl is not taken for a chord.
TEST(KeyInput, ModifierChangesAfterAKeyWaitForTheNextFrame) {
  Harness window;
  auto app = window.create_app();
  window.update(*app);
  input_queue().push(InputEvent::key(GLFW_KEY_LEFT_CONTROL, true));
  // Ctrl gets a frame of its own, so it is already held when the comma arrives.
  window.update(*app);
  input_queue().push(InputEvent::key(GLFW_KEY_COMMA, true));
  // Ctrl is released before the comma. If both changes were applied in one frame, the comma would
  // be seen without Ctrl and the shortcut would be missed.
  input_queue().push(InputEvent::key(GLFW_KEY_LEFT_CONTROL, false));
  input_queue().push(InputEvent::key(GLFW_KEY_COMMA, false));
  window.update(*app, 4);
  EXPECT_TRUE(app->show_preferences);
  app->show_preferences = false;
  // The reverse order: the comma goes down first and Ctrl after it. The flag was cleared above, so
  // it can turn true again just by this being wrongly taken for Ctrl+comma.
  input_queue().push(InputEvent::key(GLFW_KEY_COMMA, true));
  input_queue().push(InputEvent::key(GLFW_KEY_LEFT_CONTROL, true));
  input_queue().push(InputEvent::key(GLFW_KEY_COMMA, false));
  input_queue().push(InputEvent::key(GLFW_KEY_LEFT_CONTROL, false));
  window.update(*app, 4);
  EXPECT_FALSE(app->show_preferences);
}

TEST(KeyInput, ShortcutsIgnoredWhileATextFieldHasFocus) {
  Harness window;
  auto app = window.create_app();
  // Static, so the drawing function can use the text without capturing it and the text outlives
  // this test's locals. It is cleared next because a repeated run in the same process would find
  // the old content.
  static std::string prompt;
  prompt.clear();
  window.toolkit().extra_draw = [](app::AppState&) {
    // The fixed position lets the click below find the field by coordinates: (550, 270) is 150
    // right of and 70 below this corner. Moving or resizing the window or the field means changing
    // that point too.
    ImGui::SetNextWindowPos(ImVec2(400, 200));
    ImGui::Begin("prompt test", nullptr, ImGuiWindowFlags_NoSavedSettings);
    widgets::multiline_field("##prompt", prompt, "Enter your prompt here...", ImVec2(300, 100));
    ImGui::End();
  };
  window.update(*app, 2);
  // The test's own field, below its window's title bar (the left panel has a prompt field too).
  window.click_at(ImVec2(550, 270));
  // The field needs the focus before the keys arrive, or they would act as shortcuts.
  window.update(*app, 3);
  window.press(GLFW_KEY_F9);
  window.press(GLFW_KEY_COMMA, testing::kCtrl);
  window.type("[");
  window.update(*app, 6);
  EXPECT_TRUE(app->show_preview_panel);
  EXPECT_FALSE(app->show_preferences);
  // Just the typed character reaches the text; the comma pressed with Ctrl leaves nothing behind.
  EXPECT_EQ(prompt, "[");
  EXPECT_FALSE(window.toolkit().take_close_request());

  // Ctrl+Q is the one key that works from a text field: it closes the window and types nothing.
  window.press(GLFW_KEY_Q, testing::kCtrl);
  window.update(*app, 3);
  EXPECT_TRUE(window.toolkit().take_close_request());
  EXPECT_EQ(prompt, "[");
}

TEST(KeyInput, DroppedFolderOpensIt) {
  // Declared first and so destroyed last: the folder still exists while the application, which
  // scans it in the background, is being torn down.
  testing_support::TempDir dir;
  dir.write("a.txt", "x");
  Harness window;
  auto app = window.create_app();
  // The file comes first in the drop, so taking simply the first path would fail; the folder has
  // to be picked out of the list.
  window.drop({dir.path() / "a.txt", dir.path()});
  window.update(*app);
  EXPECT_EQ(app->root_folder, dir.path());
  EXPECT_TRUE(app->scanning);
  // A running scan finishes without any input, so the window has to ask to be drawn again by
  // itself, or the result would wait for the next key or mouse event.
  EXPECT_EQ(window.toolkit().repaint(), app::Repaint::After50ms);
  // Polls at most 500 times with a pause of 5 ms, about 2.5 seconds plus drawing time. The update
  // in each round lets the application pick up the scan's progress; if the limit is reached, the
  // check after the loop fails.
  for (int i = 0; i < 500 && app->scanning; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    window.update(*app);
  }
  EXPECT_FALSE(app->scanning);
  EXPECT_NE(app->status_text.find("Scan complete"), std::string::npos) << app->status_text;
}

TEST(Appearance, ContrastAndScaleReachTheStyle) {
  records::AppConfig config;
  config.theme = "dark";
  config.ui_contrast_percent = 120;
  config.ui_scale_percent = 150;
  Harness window;
  auto app = window.create_app(config);
  window.update(*app);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, 12);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.y, 6);
  // ImGui adds the vertical padding twice to the font size, so a height of 33 with a padding of 6
  // leaves 21 for the text.
  EXPECT_NEAR(ImGui::GetFrameHeight(), 33, 0.01) << "the widget height is 22 x 1.5";
  EXPECT_FLOAT_EQ(window_context().fonts.heading->FontSize, 27);
  // ImGui's dark text is white; contrast pushes the dark window fill towards black.
  ImGuiStyle dark;
  // Fills a separate style with ImGui's own dark colours and leaves the active one alone, which
  // gives an unchanged fill to compare with.
  ImGui::StyleColorsDark(&dark);
  // One colour channel is compared, and just for being lower, so the exact shade may change
  // without breaking the test.
  EXPECT_LT(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, dark.Colors[ImGuiCol_WindowBg].x);
  EXPECT_TRUE(window_context().dark_mode);
}

}  // namespace
}  // namespace zarovadav2::ui
