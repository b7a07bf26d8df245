#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "generate/compat_loader.hpp"

namespace zarovadav2::generate {
namespace {

using testing_support::TempDir;

records::ReportOptions plain_options() {
  records::ReportOptions options;
  options.format = records::OutputFormat::Xml;
  options.security_check = false;
  options.redact_secrets = false;
  return options;
}

std::string loaded_text(const generate::ContextRequest& request) {
  auto input = generate::load_compat_files(request, plain_options());
  std::string all;
  for (const generate::CompatFile& file : input->files)
    all += std::string(file.content) + "\n";
  return all;
}

// A file of the folder that is, at the moment it is opened, a link out of the folder, a FIFO or
// a link to one is never read: the open neither follows it out nor waits for a writer. Links
// that resolve inside the folder are read, an absolute one and one that leaves and comes back
// too.
TEST(FolderRaces, NodesInAFilesPlaceAreRefusedWithoutBlocking) {
  TempDir dir;
  dir.write("outside/secret.txt", "OUTSIDE-CONTENT\n");
  dir.write("proj/inner.txt", "inner\n");
  const std::filesystem::path proj = dir.path() / "proj";
  std::filesystem::create_symlink(dir.path() / "outside/secret.txt", proj / "absolute.txt");
  std::filesystem::create_symlink("../outside/secret.txt", proj / "relative.txt");
  std::filesystem::create_symlink("inner.txt", proj / "inside.txt");
  ASSERT_EQ(::mkfifo((proj / "fifo.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo.txt", proj / "fifo_link.txt");
  std::filesystem::create_symlink(proj / "inner.txt", proj / "absolute_inside.txt");
  std::filesystem::create_symlink("../proj/inner.txt", proj / "round_trip.txt");

  generate::ContextRequest request{
      proj,
      {"absolute.txt", "absolute_inside.txt", "fifo.txt", "fifo_link.txt", "inner.txt",
       "inside.txt", "relative.txt", "round_trip.txt"}};
  auto input = generate::load_compat_files(request, plain_options());
  ASSERT_TRUE(input.ok());
  ASSERT_EQ(input->files.size(), 8u);
  const std::vector<std::string> expected = {
      kReadErrorPlaceholder, "inner\n", kReadErrorPlaceholder,
      kReadErrorPlaceholder, "inner\n", "inner\n",
      kReadErrorPlaceholder, "inner\n"};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(input->files[i].content, expected[i]) << input->files[i].path;
}

// A file swapped in a loop for a link out of the folder and for a FIFO while the folder is read.
TEST(FolderRaces, FileSwappedForALinkOrAFifoWhileReading) {
  TempDir dir;
  dir.write("outside/secret.txt", "OUTSIDE-CONTENT\n");
  dir.write("proj/a.txt", "plain\n");
  const std::filesystem::path proj = dir.path() / "proj";
  const std::filesystem::path target = proj / "a.txt";
  const std::filesystem::path staged = proj / "staged";
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (unsigned round = 0; !stop.load(); ++round) {
      std::error_code ec;
      std::filesystem::remove(staged, ec);
      switch (round % 3) {
        case 0:
          std::filesystem::create_symlink(dir.path() / "outside/secret.txt", staged, ec);
          break;
        case 1:
          (void)::mkfifo(staged.c_str(), 0600);
          break;
        default:
          dir.write("proj/staged", "plain\n");
          break;
      }
      std::filesystem::rename(staged, target, ec);
    }
  });
  generate::ContextRequest request{proj, {"a.txt"}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  std::string leaked;
  while (std::chrono::steady_clock::now() < deadline && leaked.empty()) {
    std::string text = loaded_text(request);
    if (text.find("OUTSIDE") != std::string::npos)
      leaked = text;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, "");
}

}  // namespace
}  // namespace zarovadav2::generate
