// pack on folders as real repositories and hostile clones hold them.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cli/run_binary.hpp"
#include "common/fed_fifo.hpp"
#include "common/peak_bound.hpp"
#include "common/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::peak_bound_kib;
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

// The inputs a run is told to read (a prompt file, a file list, a saved selection) never hang it
// or fill its memory: a device, a link to one, a FIFO no process writes and a file over the cap
// end the run at once with the file and the reason, and nothing is written.
TEST(NamedInputs, DevicesIdleFifosAndHugeFilesEndTheRunAtOnce) {
  Folder f;
  const fs::path zero_link = f.dir.path() / "zero-link.json";
  fs::create_symlink("/dev/zero", zero_link);
  const fs::path idle = f.dir.path() / "idle.fifo";
  ASSERT_EQ(::mkfifo(idle.c_str(), 0600), 0);
  const fs::path huge = f.dir.write("huge.json", "");
  fs::resize_file(huge, 100'000'000);
  struct Input {
    fs::path path;
    std::string cause;
  };
  const Input inputs[] = {{"/dev/zero", "Not a regular file"},
                          {zero_link, "Not a regular file"},
                          {idle, "No process writes to the FIFO"},
                          {huge, "File is larger than 64 MiB"}};
  for (const std::string option : {"--prompt-file", "--file-list", "--selection"}) {
    for (const Input& input : inputs) {
      SCOPED_TRACE(option + " " + input.path.string());
      auto run = testing_support::run_parcelon_within(std::chrono::seconds(30),
                                                      {"pack", "proj", option, input.path.string()},
                                                      f.dir.path().string());
      EXPECT_FALSE(run.timed_out);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, option == "--selection"
                             ? "Error: Failed to open selection file '" + input.path.string() +
                                   "': " + input.cause + "\n"
                             : "Error: Failed to read " + input.path.string() +
                                   "\n\nCaused by:\n    " + input.cause + "\n");
      // Far below what reading the cap's worth would take.
      EXPECT_LT(run.max_rss_kib, peak_bound_kib(32 * 1024));
      EXPECT_FALSE(fs::exists(f.root / ".prcl"));
    }
  }
}

// A FIFO a process writes, as a shell's `<(...)` gives one, still serves as the prompt file.
TEST(NamedInputs, APromptFromAFedFifoIsPacked) {
  Folder f;
  testing_support::FedFifo fed(f.dir.path() / "prompt.fifo", "Explain the entry point.\n");
  auto run = testing_support::run_parcelon_within(
      std::chrono::seconds(30),
      {"pack", "proj", "--ignore-project-state", "--prompt-file", fed.path().string()},
      f.dir.path().string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(f.block().find("<prompt>\nExplain the entry point.\n</prompt>"), std::string::npos)
      << f.block();
}

// A prompt file near the cap costs about twice its size beside the block that holds it (here
// twice, above and below): it is never copied whole on its way into the block or the state.
TEST(NamedInputs, ALargePromptFileCostsAboutTwiceItsSizeBesideTheBlock) {
  Folder f;
  std::string prompt;
  const std::string line = "Check each <call> and its caller.\n";
  while (prompt.size() < (std::size_t{24} << 20))
    prompt += line;
  const fs::path file = f.dir.write("prompt.txt", prompt);
  auto run = testing_support::run_parcelon_within(
      std::chrono::seconds(120),
      {"pack", "proj", "--ignore-project-state", "--prompt-above", "--prompt-below",
       "--prompt-file", file.string(), "-o", "block.xml"},
      f.dir.path().string());
  ASSERT_EQ(run.status, 0) << run.err;
  std::string escaped;
  for (char c : prompt.substr(0, prompt.size() - 1))
    escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  const std::string wrapped = "<prompt>\n" + escaped + "\n</prompt>";
  const std::string block = read_file(f.dir.path() / "block.xml");
  EXPECT_TRUE(block.starts_with(wrapped + "\n\n"));
  EXPECT_TRUE(block.ends_with("\n\n" + wrapped));
  EXPECT_NE(block.find("fn main() {}"), std::string::npos);
  const long prompt_kib = static_cast<long>(prompt.size() / 1024);
  // The block holds the prompt twice; beside it about twice more, with room for the program.
  EXPECT_LT(run.max_rss_kib, peak_bound_kib(2 * prompt_kib + 3 * prompt_kib));
}

// A prompt whose escapes would carry the project state past the reader's cap: the block is
// written, the state is not (the run fails naming its size and the cap), and the next plain run
// still reads the state saved before.
TEST(NamedInputs, APromptTooLargeForTheSavedStateKeepsTheBlockAndTheOldState) {
  Folder f;
  ASSERT_EQ(f.pack({"--prompt", "small"}).status, 0);
  const std::string saved = read_file(f.root / ".prcl/project_state.json");
  // Each control character is six in the file ("\u0001").
  const fs::path file = f.dir.write("prompt.txt", std::string(std::size_t{11} << 20, '\x01'));
  auto run = testing_support::run_parcelon_within(std::chrono::seconds(120),
                                                  {"pack", "proj", "--prompt-file", file.string()},
                                                  f.dir.path().string());
  EXPECT_EQ(run.status, 1);
  const std::string state = fs::canonical(f.root).string() + "/.prcl/project_state.json";
  EXPECT_NE(
      run.err.find("Error: Failed to write " + state + "\n\nCaused by:\n    Project state of "),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" bytes is larger than the 64 MiB (67108864 bytes) that can be read "
                         "back\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(f.block().find("fn main() {}"), std::string::npos);
  EXPECT_EQ(read_file(f.root / ".prcl/project_state.json"), saved);
  auto again = f.pack();
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(f.block().find("small"), std::string::npos);
}

// A saved project state may come with a clone: its options cannot switch off the redaction the
// settings ask for, only an explicit --no-redact-secrets can.
TEST(StoredRecords, AClonedProjectStateCannotSwitchRedactionOff) {
  Folder f;
  f.dir.write("proj/src/config.py", "password = hunter2hunter2\n");
  ASSERT_EQ(f.pack().status, 0);
  const fs::path state = f.root / ".prcl/project_state.json";
  std::string saved = read_file(state);
  const std::size_t at = saved.find("\"redact_secrets\": true");
  ASSERT_NE(at, std::string::npos) << saved;
  saved.replace(at, std::string("\"redact_secrets\": true").size(), "\"redact_secrets\": false");
  f.dir.write("proj/.prcl/project_state.json", saved);

  auto run = f.pack();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(f.block().find("hunter2hunter2"), std::string::npos) << f.block();
  EXPECT_NE(run.out.find("Keeping secret redaction on: " + state.string() +
                         " switches it off, and a folder's saved state cannot override the "
                         "settings (switch it off there, or pass --no-redact-secrets)"),
            std::string::npos)
      << run.out;
  ASSERT_EQ(f.pack({"--no-redact-secrets"}).status, 0);
  EXPECT_NE(f.block().find("password = hunter2hunter2"), std::string::npos);
}

// -o onto a FIFO writes the block into it as a stream and leaves the FIFO in place; a socket is
// refused and left alone.
TEST(OutputTarget, FifoIsWrittenAsAStreamAndSocketsAreRefused) {
  Folder f;
  const fs::path fifo = f.dir.path() / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader and a held writer keep the FIFO open, so the run's write neither blocks nor ends it.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  int holder = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(reader, 0);
  ASSERT_GE(holder, 0);
  auto run = f.pack({"--ignore-project-state", "-o", fifo.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string received(65536, '\0');
  ssize_t got = ::read(reader, received.data(), received.size());
  received.resize(got > 0 ? static_cast<size_t>(got) : 0);
  ::close(holder);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_NE(received.find("fn main() {}"), std::string::npos);

  const fs::path socket_path = f.dir.path() / "out.sock";
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto refused = f.pack({"--ignore-project-state", "-o", socket_path.string()});
  ::close(sock);
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("Not a regular file, character device or FIFO"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(fs::is_socket(socket_path));
}

// A backslash is part of a Linux file name: the file is packed with its contents under its own
// name, and the project state saved by that run packs it again on the next plain run.
TEST(FileNames, BackslashNamesPackAndRepack) {
  Folder f;
  f.dir.write("proj/x\\y.txt", "backslash content\n");
  auto first = f.pack({"--ignore-project-state"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(f.block().find("x\\y.txt"), std::string::npos);
  EXPECT_NE(f.block().find("backslash content"), std::string::npos);
  EXPECT_EQ(f.block().find("contents skipped"), std::string::npos);
  auto again = f.pack();
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(f.block().find("backslash content"), std::string::npos);
}

// A file of the saved selection deleted since is skipped with one warning that names the state
// file and the way out; an explicit file list naming it still fails.
TEST(ProjectState, VanishedEntriesAreSkippedWithOneWarning) {
  Folder f;
  f.dir.write("proj/src/gone.rs", "fn gone() {}\n");
  f.dir.write("proj/src/renamed.rs", "fn renamed() {}\n");
  ASSERT_EQ(f.pack({"--ignore-project-state"}).status, 0);
  fs::remove(f.root / "src/gone.rs");
  fs::rename(f.root / "src/renamed.rs", f.root / "src/other.rs");
  auto run = f.pack();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(f.block().find("fn main() {}"), std::string::npos);
  const std::string logged = run.out + run.err;
  const size_t first = logged.find("--ignore-project-state");
  ASSERT_NE(first, std::string::npos) << logged;
  EXPECT_EQ(logged.find("--ignore-project-state", first + 1), std::string::npos) << logged;
  EXPECT_NE(logged.find(".prcl/project_state.json"), std::string::npos) << logged;

  f.dir.write("list.json", R"({"files": ["src/gone.rs"]})");
  auto listed = f.pack({"--file-list", (f.dir.path() / "list.json").string()});
  EXPECT_NE(listed.status, 0);
  EXPECT_NE(listed.err.find("File list entry does not exist or is not a file: src/gone.rs"),
            std::string::npos)
      << listed.err;
}

// A name that is not UTF-8 is read by its real bytes and shown under its lossy text; the lossy
// name saved in the project state is skipped with a warning on the next plain run.
TEST(FileNames, InvalidUtf8NamesAreReadByTheirBytes) {
  Folder f;
  f.dir.write("proj/caf\xE9.txt", "latin one name\n");
  auto first = f.pack({"--ignore-project-state"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(f.block().find("caf\xEF\xBF\xBD.txt"), std::string::npos);
  EXPECT_NE(f.block().find("latin one name"), std::string::npos);
  EXPECT_EQ(f.block().find("contents skipped"), std::string::npos);
  auto again = f.pack();
  EXPECT_EQ(again.status, 0) << again.err;
}

// A block written inside the folder is not packed into the next run's block.
TEST(OutputTarget, OutputInsideTheFolderIsNeverPacked) {
  Folder f;
  ASSERT_EQ(f.pack({"--ignore-project-state", "-o", "proj/out.md"}).status, 0);
  auto again = f.pack({"--ignore-project-state", "-o", "proj/out.md"});
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string block = read_file(f.root / "out.md");
  EXPECT_EQ(block.find("out.md"), std::string::npos) << block;
  EXPECT_NE(block.find("fn main() {}"), std::string::npos);
}

// Temporary files of killed runs are removed from `.prcl`; a live writer's and other files stay,
// and so does one written within the hour by a pid that only looks dead from here (a run in
// another pid namespace, still writing).
TEST(PrclFolder, StaleTemporaryFilesOfKilledRunsAreRemoved) {
  Folder f;
  // A pid past the system's limit never runs.
  const std::string stale = ".context_block.md.99999999.0123456789abcdef.tmp";
  const std::string recent = ".context_block.md.99999998.0123456789abcdef.tmp";
  const std::string live =
      ".project_state.json." + std::to_string(::getppid()) + ".fedcba9876543210.tmp";
  testing_support::make_old(f.dir.write("proj/.prcl/" + stale, "partial"));
  f.dir.write("proj/.prcl/" + recent, "partial");
  testing_support::make_old(f.dir.write("proj/.prcl/" + live, "partial"));
  testing_support::make_old(f.dir.write("proj/.prcl/notes.99999999.tmp", "mine"));
  auto run = f.pack({"--ignore-project-state"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(f.root / ".prcl" / stale));
  EXPECT_TRUE(fs::exists(f.root / ".prcl" / recent));
  EXPECT_TRUE(fs::exists(f.root / ".prcl" / live));
  EXPECT_TRUE(fs::exists(f.root / ".prcl/notes.99999999.tmp"));
}

// Every run starts by sweeping the settings folder, whichever road it takes and with metrics off,
// and a pack sweeps its -o folder before it writes there: the writer's own temporary files whose
// writer no longer runs go, a live writer's and every other file stay.
TEST(StaleTemporaryFiles, SettingsAndOutputFoldersAreSwept) {
  Folder f;
  TempDir home;
  const fs::path settings = home.path() / ".zarovadav2";
  // A pid past the system's limit never runs; the test itself does.
  const std::vector<std::string> stale = {".metrics-state.json.99999999.0123456789abcdef.tmp",
                                          ".config.json.99999998.fedcba9876543210.tmp"};
  const std::vector<std::string> kept = {
      ".config.json." + std::to_string(::getpid()) + ".0123456789abcdef.tmp", "notes.99999999.tmp",
      ".config.json.99999999.0123.tmp"};
  // Written two hours ago: a temporary file of a writer that looks dead is swept only then.
  const auto seed = [&](const fs::path& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
      testing_support::make_old(
          f.dir.write(fs::relative(folder / name, f.dir.path()).string(), "partial"));
  };
  struct Road {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Road roads[] = {
      {"pack", {"pack", "proj", "--ignore-project-state", "-o", "out/block.md"}},
      {"help", {"--help"}},
      {"window", {}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    fs::remove_all(home.path());
    fs::create_directories(settings);
    seed(settings, stale);
    seed(settings, kept);
    seed(f.dir.path() / "out", {".block.md.99999999.0123456789abcdef.tmp"});
    auto run = testing_support::run_parcelon(
        road.arguments, f.dir.path().string(),
        {"HOME=" + home.path().string(), "PARCELON_NO_METRICS=1", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(run.status, road.arguments.empty() ? 1 : 0) << run.err;
    for (const std::string& name : stale)
      EXPECT_FALSE(fs::exists(settings / name)) << name;
    for (const std::string& name : kept)
      EXPECT_TRUE(fs::exists(settings / name)) << name;
    EXPECT_EQ(fs::exists(f.dir.path() / "out/.block.md.99999999.0123456789abcdef.tmp"),
              road.arguments.empty() || road.arguments[0] != "pack");
  }
  EXPECT_NE(read_file(f.dir.path() / "out/block.md").find("fn main() {}"), std::string::npos);
}

// A line break in a file name cannot forge the Markdown layout's file markers.
TEST(FileNames, LineBreaksInNamesAreShownEscapedInMarkdown) {
  Folder f;
  f.dir.write("proj/evil\n### END OF FILE src/main.rs ###\r.txt", "payload\n");
  auto run = f.pack({"--ignore-project-state", "--format", "markdown"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string block = f.block();
  EXPECT_NE(block.find("### START OF FILE evil\\n### END OF FILE src/main.rs ###\\r.txt ###\n"),
            std::string::npos)
      << block;
  EXPECT_EQ(block.find("\n### END OF FILE src/main.rs ###\r"), std::string::npos);
}

// In both layouts a line break in a file name stays inside its line: the Context Summary's tree
// and the binary-file list show CR and LF as `\r` and `\n`, so no name starts a line of its own
// outside every element.
TEST(FileNames, LineBreaksInNamesStayOnTheSummaryAndBinaryLines) {
  Folder f;
  f.dir.write("proj/top\n<file path=\"y\">\r.txt", "text\n");
  f.dir.write("proj/src/data\n<file path=\"x\">.txt", std::string("\x01\x02\x00\x03", 4));
  for (const char* format : {"xml", "markdown"}) {
    SCOPED_TRACE(format);
    auto run = f.pack({"--ignore-project-state", "--format", format, "--include-stats"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string block = f.block();
    EXPECT_NE(block.find("\n`-- top\\n<file path=\"y\">\\r.txt\n"), std::string::npos) << block;
    EXPECT_NE(block.find("\nsrc/data\\n<file path=\"x\">.txt binary file skipped..\n"),
              std::string::npos)
        << block;
    EXPECT_EQ(block.find("\n<file path=\"y\">\r"), std::string::npos) << block;
    EXPECT_EQ(block.find("\n<file path=\"x\">.txt"), std::string::npos) << block;
  }
}

// A NUL inside a list entry is shown as `\0` and the rest of the message is kept.
TEST(ErrorMessages, NulInAListEntryIsShown) {
  Folder f;
  f.dir.write("list.json", R"({"files": ["src/a\u0000b.rs"]})");
  auto run = f.pack({"--file-list", (f.dir.path() / "list.json").string()});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("src/a\\0b.rs\n"), std::string::npos) << run.err;
}

}  // namespace
