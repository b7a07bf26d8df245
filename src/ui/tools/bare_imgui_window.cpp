// The yardstick of the window figures: a bare ImGui 1.86 window on GLFW and OpenGL 3, 1200 x 800,
// drawing one label per frame. It prints the wall-clock time of its first swapped frame, then the
// mean window-thread CPU time of `frames` frames drawn back to back, then for `idle_seconds` waits
// for events and draws one frame per pointer move, printing that frame's window-thread CPU time
// ("event-frame-cpu-us"), as the window does, and exits.
//
// Usage: bare_imgui_window [frames] [idle_seconds]

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

namespace {

double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

long long realtime_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void frame(GLFWwindow* window) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::TextUnformatted("A bare window");
  ImGui::End();
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0.97f, 0.97f, 0.97f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

bool g_pointer_moved = false;

void on_cursor_pos(GLFWwindow*, double, double) {
  g_pointer_moved = true;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 0;
  if (!glfwInit())
    return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(1200, 800, "bare", nullptr, nullptr);
  if (!window)
    return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  glfwSetCursorPosCallback(window, on_cursor_pos);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  frame(window);
  std::printf("first-frame-realtime-ns %lld\n", realtime_ns());
  for (int i = 0; i < 5; ++i)
    frame(window);
  const double start = thread_cpu_us();
  for (int i = 0; i < frames; ++i) {
    glfwPollEvents();
    frame(window);
  }
  std::printf("frame-cpu-us %.1f\n", (thread_cpu_us() - start) / frames);
  std::fflush(stdout);
  const auto idle_end = std::chrono::steady_clock::now() + std::chrono::seconds(idle_seconds);
  while (std::chrono::steady_clock::now() < idle_end) {
    glfwWaitEventsTimeout(0.5);
    if (!g_pointer_moved)
      continue;
    g_pointer_moved = false;
    const double frame_start = thread_cpu_us();
    frame(window);
    std::printf("event-frame-cpu-us %.1f\n", thread_cpu_us() - frame_start);
    std::fflush(stdout);
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
