// The real executable on a virtual X server: its window appears with the title, draws something,
// and a close request ends it with status 0 after the settings were written. Skipped when Xvfb
// is not installed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>
#include "common/temp_dir.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// Starts `argv` with the environment plus `extra` (NAME=VALUE), output to `log`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
            const std::string& log) {
  auto overridden = [&extra](const std::string& entry) {
    for (const std::string& add : extra) {
      if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0)
        return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e))
      env.emplace_back(*e);
  }
  for (const std::string& add : extra)
    env.push_back(add);
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv)
    cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : env)
    cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or nullopt when the child has not ended within `limit`.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

struct ChildGuard {
  pid_t pid = -1;
  ~ChildGuard() {
    if (pid > 0 && ::kill(pid, SIGKILL) == 0)
      ::waitpid(pid, nullptr, 0);
  }
};

std::string window_class(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint))
    return {};
  std::string name = hint.res_class ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  return name;
}

std::optional<Window> find_viewable(Display* display, const std::string& wanted_class) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
    return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (window_class(display, children[i]) == wanted_class &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[i];
  }
  if (children)
    XFree(children);
  return found;
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<unsigned> pixels;  // 0xRRGGBB
};

Screenshot take_screenshot(Display* display, Window window) {
  Screenshot shot;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image)
    return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      shot.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return shot;
}

// Not blank: more than one colour, and the commonest covers less than 99.9 % of the window.
bool shows_something(const Screenshot& shot) {
  std::map<unsigned, std::size_t> counts;
  for (unsigned pixel : shot.pixels)
    ++counts[pixel];
  std::size_t most = 0;
  for (const auto& [colour, count] : counts)
    most = std::max(most, count);
  return counts.size() > 1 && most < shot.pixels.size() * 999 / 1000;
}

void write_ppm(const Screenshot& shot, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
  for (unsigned pixel : shot.pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
}

void request_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// A virtual X server on a display of its own, and a connection to it.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    xvfb_ = find_on_path("Xvfb");
    if (!xvfb_)
      return;
    // PARCELON_TEST_DISPLAY names the display to use (":81") where numbers are shared out.
    const char* chosen = std::getenv("PARCELON_TEST_DISPLAY");
    if (chosen && *chosen) {
      start(chosen);
      return;
    }
    // Tests run side by side: a number another server holds is skipped, and one whose server
    // quits at once (it lost the race for the number) is given up for the next, so no test ever
    // talks to another test's server.
    for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
      int number = 90 + (::getpid() * 7 + counter_++) % 900;
      if (held_by_a_live_server(number))
        continue;
      start(fmt::format(":{}", number));
    }
  }
  ~VirtualDisplay() {
    if (display_)
      XCloseDisplay(display_);
    stop_server();
  }

  bool available() const { return xvfb_.has_value(); }
  Display* display() const { return display_; }
  const std::string& name() const { return name_; }

  // Starts a server on display `name` and connects once it serves; leaves display_ null when
  // the server quits first.
  void start(const std::string& name) {
    if (display_) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    name_ = name;
    stop_server();
    server_.pid = spawn({*xvfb_, name_, "-screen", "0", "1280x900x24", "-nolisten", "tcp"}, {},
                        (scratch_.path() / "xvfb.log").string());
    for (auto deadline = Clock::now() + 10s; !display_ && Clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
      int status = 0;
      if (server_.pid <= 0 || ::waitpid(server_.pid, &status, WNOHANG) == server_.pid) {
        server_.pid = -1;
        return;
      }
      display_ = XOpenDisplay(name_.c_str());
    }
    // A server that lost the number quits within moments of starting; the connection made
    // meanwhile went to the winner.
    std::this_thread::sleep_for(200ms);
    if (display_ && server_.pid > 0 && ::waitpid(server_.pid, nullptr, WNOHANG) == server_.pid) {
      server_.pid = -1;
      XCloseDisplay(display_);
      display_ = nullptr;
    }
  }

  // Whether display `number` is another server's: its lock file names a process that runs. A
  // server killed outright leaves its lock behind, and the server started next on that number
  // takes such a stale lock over.
  static bool held_by_a_live_server(int number) {
    std::ifstream lock(fmt::format("/tmp/.X{}-lock", number));
    if (!lock)
      return false;
    long pid = 0;
    lock >> pid;
    return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
  }

  // Asks the server to quit, so that it removes its lock and socket, and kills it when it has not
  // within two seconds.
  void stop_server() {
    if (server_.pid <= 0)
      return;
    if (::kill(server_.pid, SIGTERM) == 0) {
      for (auto deadline = Clock::now() + 2s; Clock::now() < deadline;
           std::this_thread::sleep_for(10ms)) {
        if (::waitpid(server_.pid, nullptr, WNOHANG) == server_.pid) {
          server_.pid = -1;
          return;
        }
      }
      ::kill(server_.pid, SIGKILL);
      ::waitpid(server_.pid, nullptr, 0);
    }
    server_.pid = -1;
  }

  std::optional<Window> wait_for_window(const std::string& wanted_class) const {
    std::optional<Window> window;
    for (auto deadline = Clock::now() + 20s; !window && Clock::now() < deadline;
         std::this_thread::sleep_for(20ms))
      window = find_viewable(display_, wanted_class);
    return window;
  }

 private:
  static inline int counter_ = 0;
  testing_support::TempDir scratch_;
  std::optional<std::string> xvfb_;
  std::string name_;
  ChildGuard server_;
  Display* display_ = nullptr;
};

TEST(WindowSmoke, OpensDrawsAndClosesCleanly) {
  VirtualDisplay x;
  if (!x.available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it); window not tested";
  ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
  testing_support::TempDir scratch;
  const auto home = scratch.mkdir("home");
  const auto folder = scratch.mkdir("project");
  scratch.write("project/main.cpp", "int main() { return 0; }\n");
  const std::string log = (scratch.path() / "window.log").string();
  ChildGuard window_process{spawn(
      {PARCELON_EXE, "ui", folder.string()},
      {"DISPLAY=" + x.name(), "HOME=" + home.string(), "PARCELON_TEST_MODE=1", "NO_COLOR=1"}, log)};
  ASSERT_GT(window_process.pid, 0);

  const std::optional<Window> window = x.wait_for_window("parcelon_fast");
  ASSERT_TRUE(window) << "no window of class parcelon_fast appeared";
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(x.display(), *window, &title));
  EXPECT_STREQ(title, "parcelon-fast");
  XFree(title);

  Screenshot shot;
  for (auto deadline = Clock::now() + 10s; Clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    shot = take_screenshot(x.display(), *window);
    if (shows_something(shot))
      break;
  }
  EXPECT_EQ(shot.width, 1200);
  EXPECT_EQ(shot.height, 800);
  write_ppm(shot, std::filesystem::path(PARCELON_BINARY_DIR) / "window-smoke.ppm");
  EXPECT_TRUE(shows_something(shot)) << "the window is blank";

  request_close(x.display(), *window);
  const std::optional<int> status = wait_exit(window_process.pid, 15s);
  ASSERT_TRUE(status) << "the window did not close";
  window_process.pid = -1;
  EXPECT_EQ(*status, 0) << testing_support::read_file(log);
  EXPECT_TRUE(std::filesystem::exists(home / ".zarovadav2" / "config.json"));
  EXPECT_TRUE(std::filesystem::exists(home / ".zarovadav2" / "window-state.json"));
  const std::string output = testing_support::read_file(log);
  EXPECT_NE(output.find("Saving configuration on exit..."), std::string::npos);
  EXPECT_NE(output.find("Exit requested. Cleaning up background tasks..."), std::string::npos);
}

// Closing while the scan of a large folder still runs: the scan is asked to stop, the process
// ends at once with status 0 (no wait for the thread, no destructor under it) and the settings
// file is whole.
TEST(WindowSmoke, ClosingDuringAScanEndsCleanly) {
  VirtualDisplay x;
  if (!x.available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it); window not tested";
  ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
  testing_support::TempDir scratch;
  const auto home = scratch.mkdir("home");
  const auto folder = scratch.mkdir("large");
  const std::string content(2000, 'x');
  for (int d = 0; d < 40; ++d) {
    const std::filesystem::path sub = folder / fmt::format("d{}", d);
    std::filesystem::create_directories(sub);
    for (int f = 0; f < 250; ++f)
      std::ofstream(sub / fmt::format("f{}.txt", f)) << content;
  }
  const std::string log = (scratch.path() / "window.log").string();
  ChildGuard window_process{spawn(
      {PARCELON_EXE, folder.string()},
      {"DISPLAY=" + x.name(), "HOME=" + home.string(), "PARCELON_TEST_MODE=1", "NO_COLOR=1"}, log)};
  const std::optional<Window> window = x.wait_for_window("parcelon_fast");
  ASSERT_TRUE(window);
  for (auto deadline = Clock::now() + 10s;
       Clock::now() < deadline &&
       testing_support::read_file(log).find("Starting scan") == std::string::npos;
       std::this_thread::sleep_for(5ms)) {
  }
  request_close(x.display(), *window);
  const std::optional<int> status = wait_exit(window_process.pid, 15s);
  ASSERT_TRUE(status) << "the window did not close";
  window_process.pid = -1;
  const std::string output = testing_support::read_file(log);
  EXPECT_EQ(*status, 0) << output;
  EXPECT_NE(output.find("Exit requested. Cleaning up background tasks..."), std::string::npos);
  if (output.find("Scan finished message received.") == std::string::npos) {
    EXPECT_NE(output.find("Requesting scan cancellation on exit..."), std::string::npos);
    EXPECT_NE(output.find("A background task was running during exit."), std::string::npos);
  }
  const std::string settings = testing_support::read_file(home / ".zarovadav2" / "config.json");
  EXPECT_EQ(settings.front(), '{');
  EXPECT_EQ(settings.back(), '}') << "the settings file is whole";
}

// Pointer input through xdotool on the virtual display (the window sits at the root's origin:
// there is no window manager). False when xdotool is missing or fails.
bool xdotool(const VirtualDisplay& x, const std::vector<std::string>& arguments,
             const std::filesystem::path& log) {
  const std::optional<std::string> program = find_on_path("xdotool");
  if (!program)
    return false;
  std::vector<std::string> argv = {*program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildGuard child{spawn(argv, {"DISPLAY=" + x.name()}, log.string())};
  const std::optional<int> status = wait_exit(child.pid, 10s);
  child.pid = -1;
  std::this_thread::sleep_for(700ms);  // a few frames for the window to follow
  return status == 0;
}

// Pixels in the rectangle that differ from the commonest colour of the rectangle: text or a
// window drawn over the background.
std::size_t drawn_pixels(const Screenshot& shot, int x0, int y0, int x1, int y1) {
  std::map<unsigned, std::size_t> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      ++counts[shot.pixels[static_cast<std::size_t>(y * shot.width + x)]];
  std::size_t most = 0, all = 0;
  for (const auto& [colour, count] : counts) {
    most = std::max(most, count);
    all += count;
  }
  return all - most;
}

// The menu bar and the start status line show; Help > About opens and its Close closes it; after
// a relaunch File > Recent Projects lists the folder opened before. Coordinates are those of the
// factory UI scale in a 1200 x 800 window.
TEST(WindowSmoke, MenusStatusLineAboutAndRecentProjects) {
  VirtualDisplay x;
  if (!x.available() || !find_on_path("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed; menus not tested on a real window";
  ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
  testing_support::TempDir scratch;
  const auto home = scratch.mkdir("home");
  const auto folder = scratch.mkdir("project");
  scratch.write("project/main.cpp", "int main() { return 0; }\n");
  const std::vector<std::string> env = {"DISPLAY=" + x.name(), "HOME=" + home.string(),
                                        "PARCELON_TEST_MODE=1", "NO_COLOR=1"};
  const std::string log = (scratch.path() / "window.log").string();
  const std::filesystem::path tool_log = scratch.path() / "xdotool.log";
  {
    ChildGuard first{spawn({PARCELON_EXE, "ui", folder.string()}, env, log)};
    const std::optional<Window> window = x.wait_for_window("parcelon_fast");
    ASSERT_TRUE(window);
    for (auto deadline = Clock::now() + 10s;
         Clock::now() < deadline &&
         testing_support::read_file(log).find("Scan complete") == std::string::npos;
         std::this_thread::sleep_for(20ms)) {
    }
    request_close(x.display(), *window);
    ASSERT_TRUE(wait_exit(first.pid, 15s));
    first.pid = -1;
  }
  ChildGuard second{spawn({PARCELON_EXE}, env, log)};
  const std::optional<Window> window = x.wait_for_window("parcelon_fast");
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(1s);
  const Screenshot start = take_screenshot(x.display(), *window);
  ASSERT_EQ(start.width, 1200);
  EXPECT_GT(drawn_pixels(start, 10, 8, 190, 32), 100u) << "File Edit View Help";
  EXPECT_GT(drawn_pixels(start, 5, 768, 390, 792), 200u) << "the start status line";
  // Right of the left panel (385 wide at 110 %), above the preview panel's centred "Select a file
  // from the tree to preview.".
  EXPECT_EQ(drawn_pixels(start, 400, 270, 870, 395), 0u) << "nothing over the centre yet";

  ASSERT_TRUE(xdotool(x, {"mousemove", "164", "20", "click", "1"}, tool_log));  // Help
  ASSERT_TRUE(xdotool(x, {"mousemove", "190", "90", "click", "1"}, tool_log));  // About
  const Screenshot about = take_screenshot(x.display(), *window);
  EXPECT_GT(drawn_pixels(about, 400, 270, 870, 395), 1000u) << "the About window";
  ASSERT_TRUE(xdotool(x, {"mousemove", "599", "503", "click", "1"}, tool_log));  // Close
  const Screenshot closed = take_screenshot(x.display(), *window);
  EXPECT_EQ(drawn_pixels(closed, 400, 270, 870, 395), 0u) << "About closed";

  EXPECT_EQ(drawn_pixels(closed, 282, 58, 345, 100), 0u);
  ASSERT_TRUE(xdotool(x, {"mousemove", "31", "20", "click", "1"}, tool_log));  // File
  ASSERT_TRUE(xdotool(x, {"mousemove", "70", "67"}, tool_log));                // Recent Projects
  ASSERT_TRUE(xdotool(x, {"mousemove", "150", "67"}, tool_log));  // along it to the submenu
  const Screenshot recent = take_screenshot(x.display(), *window);
  write_ppm(recent, std::filesystem::path(PARCELON_BINARY_DIR) / "window-recent.ppm");
  EXPECT_GT(drawn_pixels(recent, 282, 58, 345, 100), 100u) << "1. project and Clear";
  request_close(x.display(), *window);
  EXPECT_TRUE(wait_exit(second.pid, 15s));
  second.pid = -1;
  const std::string settings = testing_support::read_file(home / ".zarovadav2" / "config.json");
  EXPECT_NE(settings.find(folder.string()), std::string::npos);
}

// Pixels within `tolerance` of `colour` on each channel whose x lies in [x0, x1).
std::size_t pixels_of(const Screenshot& shot, unsigned colour, int x0, int x1,
                      unsigned tolerance = 0) {
  auto near = [tolerance](unsigned a, unsigned b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (static_cast<unsigned>(d < 0 ? -d : d) > tolerance)
        return false;
    }
    return true;
  };
  std::size_t count = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = x0; x < x1 && x < shot.width; ++x)
      count += near(shot.pixels[static_cast<std::size_t>(y * shot.width + x)], colour);
  return count;
}

// An image preview draws the image's own pixels in the central panel, at its natural size: a
// 240 x 160 PNG, red on its left half and blue on its right. The folder scan leaves images out
// of the tree, so the window is opened on a prepared tree (the preview_window tool).
TEST(WindowSmoke, ImagePreviewShowsTheImagesPixels) {
  VirtualDisplay x;
  if (!x.available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it); window not tested";
  ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
  testing_support::TempDir scratch;
  const auto home = scratch.mkdir("home");
  scratch.mkdir("project");
  std::vector<unsigned char> rgba(240 * 160 * 4);
  for (int y = 0; y < 160; ++y)
    for (int px = 0; px < 240; ++px) {
      unsigned char* pixel = &rgba[static_cast<std::size_t>((y * 240 + px) * 4)];
      pixel[0] = px < 120 ? 255 : 0;
      pixel[1] = 0;
      pixel[2] = px < 120 ? 0 : 255;
      pixel[3] = 255;
    }
  const std::filesystem::path image = scratch.path() / "project" / "picture.png";
  ASSERT_TRUE(stbi_write_png(image.c_str(), 240, 160, 4, rgba.data(), 240 * 4));
  const std::string log = (scratch.path() / "window.log").string();
  ChildGuard window_process{spawn(
      {PARCELON_PREVIEW_WINDOW, image.string()},
      {"DISPLAY=" + x.name(), "HOME=" + home.string(), "PARCELON_TEST_MODE=1", "NO_COLOR=1"}, log)};
  const std::optional<Window> window = x.wait_for_window("parcelon_fast");
  ASSERT_TRUE(window) << testing_support::read_file(log);
  Screenshot shot;
  for (auto deadline = Clock::now() + 15s; Clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    shot = take_screenshot(x.display(), *window);
    if (pixels_of(shot, 0xFF0000, 0, shot.width) >= 120u * 160 &&
        pixels_of(shot, 0x0000FF, 0, shot.width) >= 120u * 160)
      break;
  }
  write_ppm(shot, std::filesystem::path(PARCELON_BINARY_DIR) / "preview-image.ppm");
  EXPECT_GE(pixels_of(shot, 0xFF0000, 350, shot.width), 120u * 160) << "the red half";
  EXPECT_GE(pixels_of(shot, 0x0000FF, 350, shot.width), 120u * 160) << "the blue half";
  EXPECT_EQ(pixels_of(shot, 0xFF0000, 0, 350), 0u) << "nothing of it over the left panel";
  request_close(x.display(), *window);
  EXPECT_TRUE(wait_exit(window_process.pid, 15s));
  window_process.pid = -1;
}

// A C++ file clicked in the tree shows highlighted text: the light theme's keyword and number
// colours appear in the central panel. Coordinates are those of the factory UI scale.
TEST(WindowSmoke, ClickedSourceFileShowsHighlightedText) {
  VirtualDisplay x;
  if (!x.available() || !find_on_path("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed; the preview is not tested on a window";
  ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
  testing_support::TempDir scratch;
  const auto home = scratch.mkdir("home");
  scratch.write("home/.zarovadav2/config.json", "{\"theme\": \"light\"}");
  const auto folder = scratch.mkdir("project");
  std::string source = "// The answer.\n";
  for (int i = 0; i < 30; ++i)
    source += fmt::format("int value{} = {};\nreturn value{};\n", i, 4200 + i, i);
  scratch.write("project/main.cpp", source);
  const std::string log = (scratch.path() / "window.log").string();
  ChildGuard window_process{spawn(
      {PARCELON_EXE, "ui", folder.string()},
      {"DISPLAY=" + x.name(), "HOME=" + home.string(), "PARCELON_TEST_MODE=1", "NO_COLOR=1"}, log)};
  const std::optional<Window> window = x.wait_for_window("parcelon_fast");
  ASSERT_TRUE(window);
  for (auto deadline = Clock::now() + 10s;
       Clock::now() < deadline &&
       testing_support::read_file(log).find("Scan complete") == std::string::npos;
       std::this_thread::sleep_for(20ms)) {
  }
  std::this_thread::sleep_for(500ms);
  const std::filesystem::path tool_log = scratch.path() / "xdotool.log";
  ASSERT_TRUE(xdotool(x, {"mousemove", "125", "549", "click", "1"}, tool_log));  // main.cpp
  // Text is anti-aliased: a glyph's core comes within a few steps of its colour.
  constexpr unsigned kNear = 8;
  constexpr unsigned kKeyword = 0xB48EAD;  // base16-ocean.light
  constexpr unsigned kNumber = 0xD08770;
  Screenshot shot;
  for (auto deadline = Clock::now() + 15s; Clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    shot = take_screenshot(x.display(), *window);
    if (pixels_of(shot, kKeyword, 350, shot.width, kNear) > 50 &&
        pixels_of(shot, kNumber, 350, shot.width, kNear) > 50)
      break;
  }
  write_ppm(shot, std::filesystem::path(PARCELON_BINARY_DIR) / "preview-text.ppm");
  EXPECT_GT(pixels_of(shot, kKeyword, 350, shot.width, kNear), 50u) << "int, return";
  EXPECT_GT(pixels_of(shot, kNumber, 350, shot.width, kNear), 50u) << "the numbers";
  request_close(x.display(), *window);
  EXPECT_TRUE(wait_exit(window_process.pid, 15s));
  window_process.pid = -1;
}

// Ctrl+Q closes the window as its close button does, from the tree and from the prompt editor
// (where the other shortcuts go to the text): status 0, the settings and the window state
// written. Coordinates are those of the factory UI scale in a 1200 x 800 window.
TEST(WindowSmoke, CtrlQClosesFromTheTreeAndFromThePromptEditor) {
  VirtualDisplay x;
  if (!x.available() || !find_on_path("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed; Ctrl+Q is not tested on a window";
  ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
  struct Place {
    const char* name;
    std::vector<std::string> click;
    std::vector<std::string> then;
  };
  const Place places[] = {
      {"tree", {"mousemove", "125", "549", "click", "1"}, {}},  // main.cpp
      {"prompt editor", {"mousemove", "190", "420", "click", "1"}, {"type", "Review"}},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    testing_support::TempDir scratch;
    const auto home = scratch.mkdir("home");
    const auto folder = scratch.mkdir("project");
    scratch.write("project/main.cpp", "int main() { return 0; }\n");
    const std::string log = (scratch.path() / "window.log").string();
    const std::filesystem::path tool_log = scratch.path() / "xdotool.log";
    ChildGuard window_process{spawn(
        {PARCELON_EXE, "ui", folder.string()},
        {"DISPLAY=" + x.name(), "HOME=" + home.string(), "PARCELON_TEST_MODE=1", "NO_COLOR=1"},
        log)};
    ASSERT_TRUE(x.wait_for_window("parcelon_fast"));
    for (auto deadline = Clock::now() + 10s;
         Clock::now() < deadline &&
         testing_support::read_file(log).find("Scan complete") == std::string::npos;
         std::this_thread::sleep_for(20ms)) {
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(xdotool(x, place.click, tool_log));
    if (!place.then.empty()) {
      ASSERT_TRUE(xdotool(x, place.then, tool_log));
    }
    ASSERT_TRUE(xdotool(x, {"key", "ctrl+q"}, tool_log));
    const std::optional<int> status = wait_exit(window_process.pid, 15s);
    ASSERT_TRUE(status) << "Ctrl+Q did not close the window";
    window_process.pid = -1;
    const std::string output = testing_support::read_file(log);
    EXPECT_EQ(*status, 0) << output;
    EXPECT_NE(output.find("Saving configuration on exit..."), std::string::npos);
    EXPECT_NE(output.find("Exit requested. Cleaning up background tasks..."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home / ".zarovadav2" / "config.json"));
    EXPECT_TRUE(std::filesystem::exists(home / ".zarovadav2" / "window-state.json"));
  }
}

}  // namespace
