/*
 * Runs the application's frames on an ImGui context that has no window behind it and keeps a
 * record of what the last frame drew. Input methods such as `press` and `click` only queue events
 * or move the stored pointer; nothing reacts until a frame runs. Each frame goes through
 * `run_frame`, which hands ImGui its sizes, time and pointer, applies the queue's next share of
 * input, draws the body and leaves the drawn widgets in `record_`. `find`, `click` and `labels_in`
 * read that record, so a frame must have run before they can see anything. The window context and
 * the input queue are shared by the process and are reset by the constructor.
 */
#include "ui/testing/harness.hpp"

#include <chrono>
#include <thread>

#include <GLFW/glfw3.h>

#include "app/update.hpp"
#include "ui/appearance_style.hpp"
#include "ui/create_app.hpp"
#include "ui/fonts.hpp"
#include "ui/input_queue.hpp"
#include "ui/widgets/texture.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::testing {
namespace {

// The key map the GLFW backend sets, so text fields understand the harness's keys.
void map_keys(ImGuiIO& io) {
  // ImGui finds a named key through this table, as an index into its key-down array. `press`
  // queues GLFW codes, so a named key left out here would not be seen by text fields or shortcuts
  // that ask for it by name.
  io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
  io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
  io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
  io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
  io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
  io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
  io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
  io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
  io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
  io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
  io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
  io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

// The modifier keys of `modifiers`, in press order.
std::vector<int> modifier_keys(unsigned modifiers) {
  std::vector<int> keys;
  if (modifiers & kCtrl)
    keys.push_back(GLFW_KEY_LEFT_CONTROL);
  if (modifiers & kShift)
    keys.push_back(GLFW_KEY_LEFT_SHIFT);
  if (modifiers & kAlt)
    keys.push_back(GLFW_KEY_LEFT_ALT);
  return keys;
}

// Decodes UTF-8 into code points; a bad byte becomes U+FFFD.
std::vector<unsigned> code_points(std::string_view text) {
  std::vector<unsigned> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte (0x80 to 0xBF) matches no case and gives 0.
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
    // A sequence cut off by the end of the text also counts as bad, and only one byte is skipped:
    // a final E2 82 gives two U+FFFD.
    if (length == 0 || i + length > text.size()) {
      points.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead. For C3 A9 it is 0x1F, leaving 3; then 3 << 6 |
    // 0x29 gives U+00E9.
    unsigned point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

}  // namespace

Harness::Harness(ImVec2 display) : display_(display) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Without a file name ImGui neither loads nor saves its layout, so no window position passes
  // from one run to another.
  io.IniFilename = nullptr;
  io.DisplaySize = display;
  map_keys(io);
  window_context() = WindowContext{};
  input_queue() = InputQueue{};
  widgets::set_gpu_textures(false);
  // Answers as a cancelled dialog would, so no test blocks on a picker. A test can put its own
  // answer in through `toolkit()`.
  toolkit_.folder_picker = [] { return std::optional<std::filesystem::path>(); };
  apply_theme("light");
  apply_ui_scale(1.0f);
}

// The record is a member, so the widgets must lose their pointer to it before it is destroyed.
Harness::~Harness() {
  widgets::set_draw_record(nullptr);
  ImGui::DestroyContext(context_);
}

std::unique_ptr<app::AppState> Harness::create_app(
    std::optional<records::AppConfig> config, std::optional<std::filesystem::path> launch_folder,
    std::filesystem::path assets_folder) {
  app::AppInputs inputs;
  inputs.config = config ? std::move(config) : records::AppConfig{};
  inputs.launch_folder = std::move(launch_folder);
  return ui::create_app(std::move(inputs), assets_folder);
}

void Harness::run_frame(const std::function<void()>& body) {
  ImGuiIO& io = ImGui::GetIO();
  WindowContext& window = window_context();
  // ImGui locks the font atlas between NewFrame and Render, so a rebuild has to come before
  // NewFrame.
  if (window.fonts_stale) {
    build_fonts(window);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // A placeholder id of 1: the draw data is never rendered, so no real texture has to stand
    // behind it.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
  }
  io.DisplaySize = display_;
  io.DeltaTime = static_cast<float>(frame_seconds);
  io.MousePos = mouse_;
  // Has to come before NewFrame, which turns the input state into the clicks and key presses the
  // body sees.
  input_queue().apply_frame();
  // Ends the life of every pointer `find` returned for the previous frame.
  record_.widgets.clear();
  widgets::set_draw_record(&record_);
  ImGui::NewFrame();
  body();
  ImGui::Render();
  widgets::set_draw_record(nullptr);
}

const widgets::DrawRecord& Harness::update(app::AppState& state, int count) {
  for (int i = 0; i < count; ++i)
    run_frame([&] { app::update(state, toolkit_); });
  return record_;
}

const widgets::DrawRecord& Harness::settle(app::AppState& state) {
  update(state);
  // With the frame above, at most kMaxLayoutFrames + 1 frames run, even if the layout never
  // settles.
  for (int i = 0; i < kMaxLayoutFrames && layout_unsettled(); ++i)
    update(state);
  return record_;
}

bool Harness::scan(app::AppState& state, const std::filesystem::path& folder) {
  state.pending_actions.push_back(app::UiAction{app::UiAction::StartScan{folder}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  update(state);
  while (state.scanning && std::chrono::steady_clock::now() < deadline) {
    // Gives the scan's background work time to progress between frames. The deadline is checked
    // only between frames, so a long frame can overrun it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    update(state);
  }
  if (state.scanning)
    return false;
  // This frame starts with the scan already over, so the record left behind shows the finished
  // state from top to bottom.
  update(state);
  return true;
}

const widgets::DrawRecord& Harness::frame(const std::function<void()>& body) {
  run_frame(body);
  return record_;
}

// Modifiers go down first and come up last, in reverse order. Ctrl+S queues four events: Ctrl
// down, S down, S up, Ctrl up.
void Harness::press(int code, unsigned modifiers) {
  const std::vector<int> held = modifier_keys(modifiers);
  for (int modifier : held)
    input_queue().push(InputEvent::key(modifier, true));
  input_queue().push(InputEvent::key(code, true));
  input_queue().push(InputEvent::key(code, false));
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    input_queue().push(InputEvent::key(*it, false));
}

void Harness::type(std::string_view utf8) {
  for (unsigned point : code_points(utf8)) {
    input_queue().push(InputEvent::character(point));
  }
}

// Takes the first widget with the label, whatever its kind and whether or not it is enabled.
bool Harness::click(std::string_view label) {
  const widgets::DrawnWidget* widget = find(label);
  if (!widget)
    return false;
  click_at(widget->centre());
  return true;
}

// The pointer moves at once but the button events wait in the queue. Moving the mouse again before
// they are delivered makes the click land at the new place.
void Harness::click_at(ImVec2 position) {
  mouse_ = position;
  press_mouse();
  release_mouse();
}

void Harness::press_mouse() {
  input_queue().push(InputEvent::mouse_button(0, true));
}

void Harness::release_mouse() {
  input_queue().push(InputEvent::mouse_button(0, false));
}

void Harness::focus(bool gained) {
  InputEvent event;
  event.kind = InputEvent::Kind::Focus;
  event.code = gained ? 1 : 0;
  input_queue().push(event);
}

void Harness::drop(std::vector<std::filesystem::path> paths) {
  input_queue().push_drop(std::move(paths));
}

const widgets::DrawnWidget* Harness::find(std::string_view label,
                                          std::optional<widgets::WidgetKind> kind) const {
  for (const widgets::DrawnWidget& widget : record_.widgets) {
    if (widget.label == label && (!kind || widget.kind == *kind))
      return &widget;
  }
  return nullptr;
}

std::vector<std::string> Harness::labels_in(std::string_view window) const {
  std::vector<std::string> labels;
  for (const widgets::DrawnWidget& widget : record_.widgets) {
    // ImGui names a child window after its parent, a slash and its own name. Asking for "main"
    // thus accepts "main/list" but not "main2"; the size test comes first so that the index stays
    // in range.
    const bool inside = widget.window == window ||
                        (widget.window.size() > window.size() &&
                         widget.window.starts_with(window) && widget.window[window.size()] == '/');
    if (inside && widget.kind != widgets::WidgetKind::Window)
      labels.push_back(widget.label);
  }
  return labels;
}

}  // namespace zarovadav2::ui::testing
