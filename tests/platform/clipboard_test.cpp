#include "platform/clipboard.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "common/fake_program.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::platform {
namespace {

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_program;

// PATH holds only a folder of fake clipboard programs written by each test, so the machine's own
// clipboard programs are never reached.
class ClipboardTest : public ::testing::Test {
 protected:
  // A fake that records its arguments and stdin under the test folder, then runs `tail`.
  void install(const std::string& name, const std::string& tail = "exit 0") {
    std::string record = (temp_.path() / name).string();
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".args'\n/bin/cat > '" +
                         record + ".stdin'\n" + tail + "\n";
    write_program(temp_, "bin/" + name, script);
  }
  std::string recorded(const std::string& name, const char* what) const {
    return read_file(temp_.path() / (name + what));
  }

  TempDir temp_;
  ScopedEnv path_{"PATH", (temp_.path() / "bin").c_str()};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", nullptr};
  ScopedEnv display_{"DISPLAY", nullptr};
};

const std::string kText = "line one\n\tgr\xc3\xbc\xc3\x9f \xe2\x9c\x93 $(not run)\nlast";

TEST_F(ClipboardTest, ChoosesTheProgramForTheSession) {
  struct Case {
    const char* wayland;
    const char* display;
    std::vector<std::string> installed;
    std::string used;
    std::string arguments;
  };
  Case cases[] = {
      {nullptr, ":0", {"xclip", "xsel"}, "xclip", "-selection\nclipboard\n"},
      {nullptr, ":0", {"xsel"}, "xsel", "--clipboard\n--input\n"},
      {"wayland-0", ":0", {"wl-copy", "xclip"}, "wl-copy", "--type\ntext/plain;charset=utf-8\n"},
      {"wayland-0", ":0", {"xclip"}, "xclip", "-selection\nclipboard\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(temp_.path() / "bin");
    for (const std::string& name : c.installed)
      install(name);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedEnv display("DISPLAY", c.display);

    auto result = copy_generated_context_to_clipboard(kText);
    ASSERT_TRUE(result.ok()) << result.error().render();
    EXPECT_EQ(recorded(c.used, ".args"), c.arguments) << c.used;
    EXPECT_EQ(recorded(c.used, ".stdin"), kText) << c.used;
  }
}

TEST_F(ClipboardTest, RefusalFailsTheCopy) {
  ScopedEnv display("DISPLAY", ":0");
  install("xclip", "exit 1");
  auto result = copy_generated_context_to_clipboard(kText);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Failed to copy generated context to clipboard");
  EXPECT_EQ(result.error().causes(), std::vector<std::string>{"xclip failed with exit code: 1"});
}

TEST_F(ClipboardTest, ProgramThatTakesNoInputFailsTheCopy) {
  ScopedEnv display("DISPLAY", ":0");
  write_program(temp_, "bin/xclip", "#!/bin/sh\nexec 0<&-\nexit 0\n");
  auto result = copy_generated_context_to_clipboard(std::string(2'000'000, 'x'));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Failed to copy generated context to clipboard");
  EXPECT_EQ(result.error().causes(),
            (std::vector<std::string>{"xclip did not take the whole text", "Broken pipe"}));
}

TEST_F(ClipboardTest, NoDisplayOrNoProgramFailsToAccess) {
  install("xclip");
  auto no_display = copy_generated_context_to_clipboard(kText);
  ASSERT_FALSE(no_display.ok());
  EXPECT_EQ(no_display.error().message(), "Failed to access clipboard");
  EXPECT_EQ(
      no_display.error().causes(),
      std::vector<std::string>{"no graphical session: neither WAYLAND_DISPLAY nor DISPLAY is set"});
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "xclip.stdin"));

  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  auto no_wl_copy = open_clipboard();
  ASSERT_FALSE(no_wl_copy.ok());
  EXPECT_EQ(no_wl_copy.error().message(), "Failed to access clipboard");

  std::filesystem::remove_all(temp_.path() / "bin");
  ScopedEnv display("DISPLAY", ":0");
  auto nothing_installed = open_clipboard();
  ASSERT_FALSE(nothing_installed.ok());
  EXPECT_EQ(nothing_installed.error().causes(),
            std::vector<std::string>{"none of wl-copy, xclip and xsel was found on PATH"});
}

TEST_F(ClipboardTest, SelectionOwnerLeftRunningDoesNotHoldTheCopy) {
  ScopedEnv display("DISPLAY", ":0");
  // Like the real programs, the fake leaves a process behind that outlives it.
  install("xclip", "/bin/sleep 8 &\nexit 0");
  auto started = std::chrono::steady_clock::now();
  auto result = copy_generated_context_to_clipboard(kText);
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
}

}  // namespace
}  // namespace zarovadav2::platform
