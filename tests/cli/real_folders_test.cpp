// pack on folders as real repositories and hostile clones hold them.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli/run_binary.hpp"
#include "common/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_parcelon;
using testing_support::TempDir;

// One source file in `proj`, packed from its parent folder.
struct Folder {
  TempDir dir;
  fs::path root;
  Folder() {
    dir.write("proj/src/main.rs", "fn main() {}\n");
    root = dir.path() / "proj";
  }
  testing_support::BinaryRun pack(std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {"pack", "proj"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run_parcelon(arguments, dir.path().string());
  }
  std::string block() const { return read_file(root / ".prcl/context_block.md"); }
};

// Stored records that are FIFOs or endless devices neither hang the run nor grow its memory: a
// project state fails the run naming the file, a pattern file is skipped with a warning.
TEST(StoredRecords, NonRegularRecordsAreRefused) {
  Folder fifo_state;
  fifo_state.dir.mkdir("proj/.prcl");
  ASSERT_EQ(::mkfifo((fifo_state.root / ".prcl/project_state.json").c_str(), 0600), 0);
  auto refused = fifo_state.pack();
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("project_state.json"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("Not a regular file"), std::string::npos) << refused.err;

  Folder zero_state;
  zero_state.dir.mkdir("proj/.prcl");
  fs::create_symlink("/dev/zero", zero_state.root / ".prcl/project_state.json");
  auto endless = zero_state.pack();
  EXPECT_NE(endless.status, 0);
  EXPECT_NE(endless.err.find("Not a regular file"), std::string::npos) << endless.err;

  Folder patterns;
  patterns.dir.mkdir("proj/.prcl");
  ASSERT_EQ(::mkfifo((patterns.root / ".prcl/secret_patterns.json").c_str(), 0600), 0);
  auto packed = patterns.pack({"--ignore-project-state"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  const std::string both = packed.out + packed.err;
  EXPECT_NE(both.find("secret_patterns.json"), std::string::npos) << both;
  EXPECT_NE(patterns.block().find("fn main() {}"), std::string::npos);
}

}  // namespace
