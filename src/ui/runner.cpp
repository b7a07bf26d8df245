/*
 * Opens the GLFW window, connects it to ImGui and OpenGL, and runs the frame loop until the window
 * is told to close. The callbacks set `g_input_seen`, and keys, text, buttons, scrolling, focus
 * and drops also go to `input_queue()`. `draw_frame` hands the queued events to ImGui, updates the
 * application and draws, and `wait_for_next_frame` then polls or sleeps as that frame asked.
 * `ToolkitMemory` carries the window's place, panel width and ImGui settings from one run to the
 * next. Setup and shutdown order matters, since many steps need the GL or ImGui context.
 */
#include "ui/runner.hpp"

#include <chrono>
#include <string>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "app/saving.hpp"
#include "app/update.hpp"
#include "app/window_wake.hpp"
#include "platform/theme_query.hpp"
#include "records/config.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/time.hpp"
#include "ui/create_app.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_toolkit.hpp"
#include "ui/input_queue.hpp"
#include "ui/widgets/texture.hpp"
#include "ui/window_context.hpp"
#include "ui/window_state.hpp"

namespace zarovadav2::ui {
namespace {

constexpr support::log::Logger kLog("zarovadav2::ui::runner");

// Frames drawn after an input event beyond the one it causes: new popups and auto-sized windows
// are hidden on their first frame and take their size on the next.
constexpr int kSettleFrames = 2;

std::string g_glfw_error;
// Cleared just before the loop waits and read after it, so it tells real window events from a wake
// posted by `wake_loop`, which calls none of these callbacks and earns no settling frames.
bool g_input_seen = false;

void on_glfw_error(int, const char* text) {
  g_glfw_error = text ? text : "";
}

void on_key(GLFWwindow*, int key, int, int action, int) {
  g_input_seen = true;
  // A key repeat still counts as input for the settling frames but is not queued.
  if (action == GLFW_PRESS || action == GLFW_RELEASE)
    input_queue().push(InputEvent::key(key, action == GLFW_PRESS));
}

void on_char(GLFWwindow*, unsigned int character) {
  g_input_seen = true;
  input_queue().push(InputEvent::character(character));
}

void on_mouse_button(GLFWwindow*, int button, int action, int) {
  g_input_seen = true;
  input_queue().push(InputEvent::mouse_button(button, action == GLFW_PRESS));
}

void on_scroll(GLFWwindow*, double dx, double dy) {
  g_input_seen = true;
  InputEvent event;
  event.kind = InputEvent::Kind::Scroll;
  event.dx = static_cast<float>(dx);
  event.dy = static_cast<float>(dy);
  input_queue().push(event);
}

void on_focus(GLFWwindow*, int focused) {
  g_input_seen = true;
  InputEvent event;
  event.kind = InputEvent::Kind::Focus;
  event.code = focused;
  input_queue().push(event);
}

void on_cursor_enter(GLFWwindow* window, int entered) {
  g_input_seen = true;
  // With the backend's own callbacks not installed, enter and leave reach it only through this
  // call.
  ImGui_ImplGlfw_CursorEnterCallback(window, entered);
}

void on_cursor_pos(GLFWwindow*, double, double) {
  g_input_seen = true;
}

void on_window_changed(GLFWwindow*) {
  g_input_seen = true;
}

void on_window_size(GLFWwindow*, int, int) {
  g_input_seen = true;
}

void on_drop(GLFWwindow*, int count, const char** paths) {
  g_input_seen = true;
  std::vector<std::filesystem::path> dropped;
  // The path strings are GLFW's and last only until the callback returns, so each is copied.
  for (int i = 0; i < count; ++i)
    dropped.emplace_back(paths[i]);
  input_queue().push_drop(std::move(dropped));
}

void install_callbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetMouseButtonCallback(window, on_mouse_button);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetWindowFocusCallback(window, on_focus);
  glfwSetCursorEnterCallback(window, on_cursor_enter);
  glfwSetCursorPosCallback(window, on_cursor_pos);
  glfwSetWindowRefreshCallback(window, on_window_changed);
  glfwSetWindowSizeCallback(window, on_window_size);
  glfwSetDropCallback(window, on_drop);
}

// The window's own memory: ImGui's ini text and the window-state file.
class ToolkitMemory {
 public:
  // An empty `folder` turns the memory off: `load` gives default values and `save` does nothing.
  explicit ToolkitMemory(std::optional<std::filesystem::path> folder)
      : folder_(std::move(folder)) {}

  WindowState load() const {
    if (!folder_)
      return {};
    WindowState state = load_window_state(*folder_);
    // An unreadable ini record is skipped without a log line here, and the window state read
    // before it is still returned.
    support::Result<std::string> ini = support::read_stored_record(imgui_ini_path(*folder_));
    if (ini.ok())
      ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());
    return state;
  }

  void save(GLFWwindow* window) const {
    if (!folder_)
      return;
    WindowState state;
    int x = 0, y = 0;
    glfwGetWindowPos(window, &x, &y);
    state.x = x;
    state.y = y;
    glfwGetWindowSize(window, &state.width, &state.height);
    state.left_panel_width = window_context().left_panel_width;
    // A failure here ends the save, so the ini text is written only after the window state has
    // been.
    if (support::Result<void> saved = save_window_state(*folder_, state); !saved.ok()) {
      kLog.warn("Failed to save the window state: {}", saved.error().message());
      return;
    }
    std::size_t size = 0;
    const char* ini = ImGui::SaveIniSettingsToMemory(&size);
    support::Result<support::WriteFolder> folder =
        support::create_folder_for_writing(*folder_, support::FolderLink::Follow);
    support::Result<void> saved =
        folder.ok()
            ? support::write_file_atomically(*folder, imgui_ini_path(*folder_).filename().native(),
                                             std::string_view(ini, size))
            : support::Result<void>(std::move(folder).error());
    if (!saved.ok())
      kLog.warn("Failed to save the window state: {}", saved.error().message());
  }

 private:
  std::optional<std::filesystem::path> folder_;
};

std::optional<std::filesystem::path> settings_folder() {
  support::Result<std::filesystem::path> folder = records::config_path();
  return folder.ok() ? std::optional(*folder) : std::nullopt;
}

void set_icon(GLFWwindow* window, const std::optional<preview::image::RgbaImage>& icon) {
  if (!icon)
    return;
  GLFWimage image;
  image.width = static_cast<int>(icon->width);
  image.height = static_cast<int>(icon->height);
  // `GLFWimage` takes a non-const pointer, but GLFW only copies the pixels, so the cast changes
  // nothing in the icon.
  image.pixels = const_cast<unsigned char*>(icon->pixels.data());
  glfwSetWindowIcon(window, 1, &image);
}

void rebuild_fonts_if_stale() {
  WindowContext& context = window_context();
  if (!context.fonts_stale)
    return;
  // Must come before the frame begins, as ImGui locks the font atlas during one. The renderer's
  // texture is then replaced, because it still holds the glyphs of the old atlas.
  build_fonts(context);
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
}

void draw_frame(GLFWwindow* window, app::AppState& state, ImGuiToolkit& toolkit) {
  // For the per-frame trace line the window benchmark reads.
  const std::chrono::nanoseconds cpu_start = support::thread_cpu_time();
  rebuild_fonts_if_stale();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  // Queued events go in before `ImGui::NewFrame`, which turns them into this frame's input state.
  input_queue().apply_frame();
  ImGui::NewFrame();
  app::update(state, toolkit);
  ImGui::Render();
  // Ctrl+Q and File > Exit end the loop as the title-bar button does: same saving, same exit.
  if (toolkit.take_close_request())
    glfwSetWindowShouldClose(window, GLFW_TRUE);
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
  kLog.trace(
      "Frame took {} us of window-thread CPU.",
      std::chrono::duration_cast<std::chrono::microseconds>(support::thread_cpu_time() - cpu_start)
          .count());
}

// Waits as the last frame asked: for input, for at most the rest of 50 ms, or not at all.
void wait_for_next_frame(app::Repaint repaint, bool frames_owed,
                         std::chrono::steady_clock::time_point last_frame) {
  if (frames_owed || repaint == app::Repaint::Immediate || input_queue().pending()) {
    glfwPollEvents();
    return;
  }
  if (repaint == app::Repaint::After50ms) {
    // If the last frame ended 20 ms ago, 30 ms of the 50 remain, and an event can end the wait
    // sooner. Once the time is past, polling keeps events flowing without a wait.
    const auto due = last_frame + app::kBusyRepaintDelay;
    const auto now = std::chrono::steady_clock::now();
    if (due > now)
      glfwWaitEventsTimeout(std::chrono::duration<double>(due - now).count());
    else
      glfwPollEvents();
    return;
  }
  glfwWaitEvents();
}

// Background threads may call this, as GLFW allows posting an empty event from any thread; it ends
// a `glfwWaitEvents` in progress.
void wake_loop() {
  glfwPostEmptyEvent();
}

}  // namespace

support::Result<void> run_native_window(app::WindowLaunch launch) {
  // The desktop's theme is asked while the window and its GL context are made.
  platform::start_colour_scheme_query();
  glfwSetErrorCallback(on_glfw_error);
  if (!glfwInit())
    return support::Error(g_glfw_error.empty() ? std::string("Failed to initialise GLFW")
                                               : g_glfw_error);
  const ToolkitMemory memory(settings_folder());
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, launch.application_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, launch.application_id.c_str());
  // The window stays hidden until its place, icon, application and fonts are ready.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Saved at the runner's save times only, never inside a frame.
  io.IniFilename = nullptr;
  // Read before the window is made, whose size depends on it, and after `CreateContext`, which
  // loading the ini text needs.
  const WindowState remembered = memory.load();
  window_context().left_panel_width = remembered.left_panel_width;

  // The minimum wins over a smaller remembered size: 500 remembered with a minimum of 800 opens at
  // 800.
  GLFWwindow* window = glfwCreateWindow(std::max(remembered.width, launch.min_width),
                                        std::max(remembered.height, launch.min_height),
                                        launch.title.c_str(), nullptr, nullptr);
  if (!window) {
    std::string text = g_glfw_error.empty() ? "Failed to create the window" : g_glfw_error;
    glfwTerminate();
    return support::Error(std::move(text));
  }
  glfwSetWindowSizeLimits(window, launch.min_width, launch.min_height, GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  if (remembered.x && remembered.y)
    glfwSetWindowPos(window, *remembered.x, *remembered.y);
  set_icon(window, launch.icon);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  // `false` keeps the backend from installing its callbacks, so those set next are the only ones.
  ImGui_ImplGlfw_InitForOpenGL(window, false);
  install_callbacks(window);
  ImGui_ImplOpenGL3_Init("#version 130");
  widgets::set_gpu_textures(true);
  // In place before the application is created, so a wake asked for during creation already
  // reaches the loop.
  app::set_window_waker(wake_loop);

  std::unique_ptr<app::AppState> state = create_app(std::move(launch.inputs), launch.assets_folder);
  if (launch.after_creation)
    launch.after_creation(*state);
  // The fonts at the settings' scale, then the renderer's objects with their atlas texture.
  build_fonts(window_context());
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  glfwShowWindow(window);
  kLog.debug("Window created.");

  ImGuiToolkit toolkit;
  app::SaveClock save_clock(std::chrono::steady_clock::now());
  // Starting at 2, the loop draws at least three frames before it may block: the first two waits
  // only poll, and the counter reaches 0 after the second.
  int settle_frames = kSettleFrames;
  int layout_frames = 0;
  auto last_frame = std::chrono::steady_clock::now();
  bool first_frame = true;
  while (!glfwWindowShouldClose(window)) {
    draw_frame(window, *state, toolkit);
    last_frame = std::chrono::steady_clock::now();
    if (std::exchange(first_frame, false))
      kLog.debug("First frame drawn.");
    if (save_clock.take_due(last_frame)) {
      memory.save(window);
      app::save(*state);
    }
    g_input_seen = false;
    // Counts unsettled frames in a row. Past `kMaxLayoutFrames` they are no longer owed, so a
    // layout that keeps changing cannot by itself hold the loop at full speed; one settled frame
    // starts the count again.
    layout_frames = layout_unsettled() ? layout_frames + 1 : 0;
    const bool layout_owed = layout_frames > 0 && layout_frames <= kMaxLayoutFrames;
    wait_for_next_frame(toolkit.repaint(), settle_frames > 0 || layout_owed, last_frame);
    if (settle_frames > 0)
      --settle_frames;
    app::take_window_wake();
    if (g_input_seen)
      settle_frames = kSettleFrames;
  }

  // The window's place is read while the window and ImGui still exist. The waker is cleared before
  // `glfwTerminate`, after which `glfwPostEmptyEvent` could not be used.
  memory.save(window);
  app::save(*state);
  app::on_exit(*state);
  app::set_window_waker(nullptr);
  // The state is left alive on purpose: background threads may still hold its channels, and the
  // process ends without running destructors under them.
  (void)state.release();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  glfwDestroyWindow(window);
  glfwTerminate();
  return {};
}

}  // namespace zarovadav2::ui
