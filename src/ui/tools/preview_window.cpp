// The window on a prepared tree, for the preview's screenshots and figures on a real display:
// the folder of the first file as the root, each file named below it, and the first file chosen
// for preview at once (files the folder scan leaves out, such as images, can be shown too). The
// window is the program's own: the same runner, state and panels; the settings come from HOME.
//
// Usage: preview_window <file>...   (log level from SPDLOG_LEVEL, as the program's)

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/preview_loading.hpp"
#include "app/window_launch.hpp"
#include "highlight/assets.hpp"
#include "support/log.hpp"
#include "support/size_text.hpp"
#include "ui/runner.hpp"

namespace {

using namespace zarovadav2;

tree::TreeNode tree_node(const std::filesystem::path& path, bool is_dir) {
  tree::TreeNode node;
  node.path = path;
  node.is_dir = is_dir;
  node.expanded = is_dir;
  std::error_code error;
  const auto size = is_dir ? 0 : std::filesystem::file_size(path, error);
  node.size_text = support::format_size(error ? 0 : size);
  return node;
}

void prepare(app::AppState& state, const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path root = files.front().parent_path();
  state.root_folder = root;
  state.tree.push_back(tree_node(root, true));
  for (const std::filesystem::path& file : files) {
    state.tree[0].children.push_back(state.tree.size());
    state.tree.push_back(tree_node(file, false));
  }
  state.root_node = 0;
  ++state.tree_revision;
  state.preview_node = 1;
  app::start_preview_load(state, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: preview_window <file>...\n", stderr);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i)
    files.push_back(std::filesystem::absolute(argv[i]));
  support::log::init_logging();
  app::WindowLaunch launch;
  launch.title = "parcelon-fast";
  launch.inputs.highlighting.syntaxes = highlight::default_syntax_set();
  launch.inputs.highlighting.themes = highlight::default_theme_set();
  launch.after_creation = [&files](app::AppState& state) { prepare(state, files); };
  support::Result<void> ran = ui::run_native_window(std::move(launch));
  if (!ran.ok()) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message().c_str());
    return 1;
  }
  std::fflush(stdout);
  std::_Exit(0);
}
