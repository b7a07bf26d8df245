// pack while another process swaps the folder's `.prcl` for a link to a folder elsewhere: every
// file pack writes there stays inside the opened folder.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cli/pack.hpp"
#include "common/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Moves a real `.prcl` into `aside` (so no later pack reads the blocks it holds) and puts a link
// to `outside` in its place, then takes the link away so that the next pack makes the folder
// again.
void swap_prcl_until(const fs::path& root, const fs::path& aside, const fs::path& outside,
                     const std::atomic<bool>& stop) {
  const fs::path prcl = root / ".prcl";
  for (unsigned n = 0; !stop.load(std::memory_order_relaxed); ++n) {
    ::rename(prcl.c_str(), (aside / std::to_string(n)).c_str());
    if (::symlink(outside.c_str(), prcl.c_str()) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * (n % 8)));
      ::unlink(prcl.c_str());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50 + 29 * (n % 5)));
  }
}

TEST(PrclSwap, PacksRacingALinkSwappedInAtPrclWriteNothingOutsideTheFolder) {
  TempDir dir;
  dir.write("proj/src/main.rs", "fn main() {}\n");
  dir.write("proj/README.md", "# Readme\n");
  const fs::path root = fs::canonical(dir.path() / "proj");
  const fs::path aside = dir.mkdir("aside");
  const fs::path outside = dir.mkdir("outside");

  std::atomic<bool> stop{false};
  std::thread swapper(swap_prcl_until, root, aside, outside, std::cref(stop));
  int succeeded = 0;
  for (int run = 0; run < 300; ++run) {
    zarovadav2::cli::PackOptions options;
    options.folder = root.string();
    options.ignore_project_state = run % 2 == 0;
    options.write_skill = run % 5 == 0;
    options.prompt = "Explain";
    if (zarovadav2::cli::run_pack(std::move(options)).ok())
      ++succeeded;
  }
  stop = true;
  swapper.join();

  std::vector<std::string> leaked;
  for (const auto& entry : fs::recursive_directory_iterator(outside))
    leaked.push_back(entry.path().string());
  EXPECT_EQ(leaked, std::vector<std::string>{});
  // The swaps leave runs room to finish: the race ran on packs that wrote their files.
  EXPECT_GT(succeeded, 0);
}

}  // namespace
