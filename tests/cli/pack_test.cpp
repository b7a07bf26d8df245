/*
 * Runs the pack command as a separate program on throwaway folders and checks what a user can
 * observe: exit status, both output streams and the files left under .prcl. Most tests start from
 * one small shared project, while those on size and memory build their own trees. Runs on the same
 * folder are linked through the saved project_state.json, so the order of runs within a test
 * matters, and --ignore-project-state cuts that link. Expected texts are often compared whole, so
 * a change to the program's wording, summary or file order shows up here.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/run_binary.hpp"
#include "common/fake_program.hpp"
#include "common/peak_bound.hpp"
#include "common/temp_dir.hpp"
#include "metrics/recorded_facts.hpp"
#include "metrics/state_file.hpp"

namespace {

using testing_support::read_file;
using testing_support::run_parcelon;
using testing_support::TempDir;
using testing_support::without_log_lines;

// A small project: two sources, a test, a doc, a lock file.
struct Project {
  TempDir dir;
  // The path as the temporary folder gives it. The program prints the canonical path, so tests
  // that compare printed paths pass this through std::filesystem::canonical first; the two differ
  // when the temporary folder is reached through a link.
  std::string root;
  // Five files, of which a plain run selects four. The counts and lists expected in several tests
  // rest on this tree, so a file added here changes them.
  Project() {
    dir.write("proj/src/main.rs", "fn main() {}\n");
    dir.write("proj/src/lib.rs", "pub fn lib() {}\n");
    dir.write("proj/tests/main_test.rs", "fn t() {}\n");
    dir.write("proj/docs/guide.md", "# Guide\n");
    dir.write("proj/Cargo.lock", "lock\n");
    root = (dir.path() / "proj").string();
  }
  // Reads the default output path, so a run given -o does not show up here.
  std::string block() const { return read_file(dir.path() / "proj/.prcl/context_block.md"); }
  // Lists the packed files in block order by searching for the opening tags of the XML layout. A
  // Markdown block has no such tags and yields an empty list, so the tests on that layout search
  // for its headings instead.
  std::vector<std::string> packed_paths() const {
    std::vector<std::string> paths;
    std::string text = block();
    size_t at = 0;
    while ((at = text.find("<file path=\"", at)) != std::string::npos) {
      // 12 is the length of the searched text up to and including its quote. For a tag naming
      // src/lib.rs this puts the position on the s, and the next quote ends the name. Moving on
      // also keeps the next search from finding the same tag again.
      at += 12;
      paths.push_back(text.substr(at, text.find('"', at) - at));
    }
    return paths;
  }
};

TEST(PackRun, FreshScanWritesBlockStateSkillAndOneSummaryLine) {
  Project p;
  // The folder is given relative to the working directory of the run, yet the summary must name it
  // by its canonical path.
  auto run = run_parcelon({"pack", "proj"}, p.dir.path().string());
  ASSERT_EQ(run.status, 0) << run.err;
  std::string canonical = std::filesystem::canonical(p.root).string();
  std::string block = p.block();
  // The size in the summary is that of the file on disk. Comparing the whole text also shows that,
  // log lines aside, nothing else went to standard output.
  EXPECT_EQ(without_log_lines(run.out), "Generated 4 selected files to " + canonical +
                                            "/.prcl/context_block.md (" +
                                            std::to_string(block.size()) + " bytes)\n");
  // The factory settings keep tests and docs; the lock file is generated content.
  const std::vector<std::string> all = {"docs/guide.md", "src/lib.rs", "src/main.rs",
                                        "tests/main_test.rs"};
  EXPECT_EQ(p.packed_paths(), all);
  auto state = nlohmann::json::parse(read_file(p.dir.path() / "proj/.prcl/project_state.json"));
  // JSON arrays compare in order, so the saved selection must have the same order as the block.
  EXPECT_EQ(state["selected_files"], nlohmann::json(all));
  EXPECT_TRUE(std::filesystem::exists(p.dir.path() / "proj/.prcl/SKILL.md"));
  EXPECT_EQ(run.err, "");
}

TEST(PackRun, SavedStateIsRestoredAndExplicitFlagsWin) {
  Project p;
  const std::string kSavedPromptNote =
      "Using the prompt saved in .prcl/project_state.json (3 characters)";
  // The prompt is three characters but four bytes in UTF-8, because the u with two dots takes two.
  // A note that counted bytes would say 4.
  auto first =
      run_parcelon({"pack", p.root, "--no-docs", "-f", "markdown", "--prompt", "Q\u00fc?"});
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.out.find("Using the prompt saved"), std::string::npos) << first.out;
  // Second run: no source given, so the saved files, options and prompt come back, and the run
  // says that the folder's saved state chose the prompt (a count of characters, not bytes).
  auto second = run_parcelon({"pack", p.root});
  ASSERT_EQ(second.status, 0);
  EXPECT_NE(second.out.find(kSavedPromptNote), std::string::npos) << second.out;
  std::string block = p.block();
  // The Markdown heading shows that the saved format came back, since this run names none.
  EXPECT_NE(block.find("### START OF FILE tests/main_test.rs ###"), std::string::npos);
  EXPECT_NE(block.find("User Prompt:\nQ\u00fc?"), std::string::npos);
  // A prompt given to the run is its own: the saved one is not used and not named.
  auto own = run_parcelon({"pack", p.root, "--prompt", "R"});
  ASSERT_EQ(own.status, 0);
  EXPECT_EQ(own.out.find("Using the prompt saved"), std::string::npos) << own.out;
  // Explicit flags win over the restored options.
  ASSERT_EQ(
      run_parcelon({"pack", p.root, "-f", "xml", "--no-prompt-above", "--no-prompt-below"}).status,
      0);
  block = p.block();
  EXPECT_NE(block.find("<file path=\"tests/main_test.rs\">"), std::string::npos);
  EXPECT_EQ(block.find("User Prompt"), std::string::npos);
  // This run did not repeat --no-docs. The guide stays out because the saved file selection is
  // still restored while the flags replace the format.
  EXPECT_EQ(block.find("docs/guide.md"), std::string::npos);
  // --ignore-project-state scans afresh; the folder's own .prcl output is never packed again.
  ASSERT_EQ(
      run_parcelon({"pack", p.root, "--ignore-project-state", "--no-tests", "--no-docs"}).status,
      0);
  // By now .prcl holds the output of earlier runs, so the exact list also shows that the fresh
  // scan passed over it.
  EXPECT_EQ(p.packed_paths(), (std::vector<std::string>{"src/lib.rs", "src/main.rs"}));
}

TEST(PackRun, FileListWinsAndIsValidated) {
  Project p;
  // Three spellings of one file: with backslashes and a leading dot, with a leading slash, and
  // plain. They must come down to one path that is packed once. The object form of the list can
  // carry a prompt as well.
  p.dir.write("list.json",
              R"({"files": [".\\src\\main.rs", "/src/main.rs", "src/main.rs"], "prompt": "P"})");
  p.dir.write(
      "sel.json",
      R"({"app_version":"2.0.1","timestamp":"t","root_path":"r","selection":{"src/lib.rs":"Checked"}})");
  std::string list = (p.dir.path() / "list.json").string();
  // Three sources compete here. The selection file names src/lib.rs and --auto-add would choose
  // for itself, but the block must hold just the listed src/main.rs.
  auto run = run_parcelon({"pack", p.root, "--file-list", list, "--selection",
                           (p.dir.path() / "sel.json").string(), "--auto-add"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(p.packed_paths(), std::vector<std::string>{"src/main.rs"});
  EXPECT_NE(p.block().find("<prompt>\nP\n</prompt>"), std::string::npos);

  struct Bad {
    std::string content;
    std::string message;
  };
  // A plain array is accepted as well as the object form. The cases are an entry that is no
  // string, a missing file, a folder, a parent step and a drive letter; the last two are refused
  // for their form, with a message different from the one for a missing file.
  std::vector<Bad> bad = {
      {R"(["src/main.rs", 3])", "Error: file list arrays must contain only strings\n"},
      {R"(["src/nope.rs"])",
       "Error: File list entry does not exist or is not a file: src/nope.rs\n"},
      {R"(["src"])", "Error: File list entry does not exist or is not a file: src\n"},
      {R"(["../outside.txt"])", "Error: Invalid relative file path in file list: ../outside.txt\n"},
      {R"(["C:/notes.txt"])", "Error: Invalid relative file path in file list: C:/notes.txt\n"},
  };
  // The file really exists beside the project, so ../outside.txt is refused for leaving the folder
  // and not for being absent.
  p.dir.write("outside.txt", "x");
  for (const Bad& b : bad) {
    p.dir.write("bad.json", b.content);
    auto failed =
        run_parcelon({"pack", p.root, "--file-list", (p.dir.path() / "bad.json").string()});
    EXPECT_EQ(failed.status, 1) << b.content;
    EXPECT_EQ(failed.err, b.message) << b.content;
  }
  // A name with two full stops that is no parent step is an ordinary file.
  p.dir.write("proj/docs/a..b.md", "x\n");
  p.dir.write("dots.json", R"(["docs/a..b.md"])");
  EXPECT_EQ(
      run_parcelon({"pack", p.root, "--file-list", (p.dir.path() / "dots.json").string()}).status,
      0);
}

// A list long enough to be checked in blocks on several threads packs every entry, and of two
// bad entries in different blocks the one first in the list is reported.
TEST(PackRun, LongFileListIsCheckedWholeAndReportsItsFirstBadEntry) {
  Project p;
  constexpr int kFiles = 9000;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    // 100 files go into each folder, so 9000 files fill d0 to d89; number 8999 becomes
    // many/d89/f08999.txt.
    names.push_back(fmt::format("many/d{}/f{:05}.txt", i / 100, i));
    p.dir.write("proj/" + names.back(), "x\n");
  }
  const auto list_of = [](const std::vector<std::string>& entries) {
    return nlohmann::json(entries).dump();
  };
  // Creation order is not text order: d10 sorts before d2. The names are sorted so that they can
  // be compared directly with the order of the block.
  std::sort(names.begin(), names.end());
  p.dir.write("long.json", list_of(names));
  const std::string list = (p.dir.path() / "long.json").string();
  auto run = run_parcelon({"pack", p.root, "--file-list", list});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(p.packed_paths(), names);

  std::vector<std::string> bad = names;
  // This entry would give the message for a missing file and the one at 100 the message for an
  // invalid path, so the text of the error tells which of the two was reported.
  bad[8500] = "many/gone.txt";
  // Two parent steps from many/d50 lead back to the project folder itself, so the path would not
  // leave it. It is refused all the same, because it contains parent steps.
  bad[100] = "many/d50/../../outside.txt";  // sorts near the middle of the list
  p.dir.write("long.json", list_of(bad));
  auto failed = run_parcelon({"pack", p.root, "--file-list", list});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err,
            "Error: Invalid relative file path in file list: many/d50/../../outside.txt\n");
}

TEST(PackRun, SavedSelectionBeatsAutoAddAndKeepsInsideTheFolder) {
  Project p;
  p.dir.write("outside.txt", "x\n");
  // One entry out of five survives. An unchecked file is left out, a checked folder does not bring
  // in its files, and checked paths that lie outside or no longer exist are dropped without
  // failing the run, whereas a file list with such entries is an error.
  p.dir.write("sel.json", R"({"app_version":"2.0.1","timestamp":"t","root_path":"r","selection":{)"
                          R"("src/lib.rs":"Checked","src/main.rs":"Unchecked","src":"Checked",)"
                          R"("../outside.txt":"Checked","docs/gone.md":"Checked"}})");
  auto run = run_parcelon(
      {"pack", p.root, "--selection", (p.dir.path() / "sel.json").string(), "--auto-add"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(p.packed_paths(), std::vector<std::string>{"src/lib.rs"});

  p.dir.write("broken.json", R"({"app_version":"2.0.1","root_path":"r","selection":{}})");
  std::string broken = (p.dir.path() / "broken.json").string();
  auto failed = run_parcelon({"pack", p.root, "--selection", broken});
  EXPECT_EQ(failed.status, 1);
  // Searching backwards from position 0 can match just at the start of the text, so this tests a
  // prefix and leaves the rest of the parser's message open. The same form is used in other tests
  // below.
  EXPECT_EQ(
      failed.err.rfind(
          "Error: Failed to parse selection file '" + broken + "': missing field `timestamp`", 0),
      0u)
      << failed.err;
}

TEST(PackRun, LinkToAFileOutsideTheFolderIsRefused) {
  Project p;
  p.dir.write("secret.txt", "outside\n");
  // The link's own path lies inside the project, so a check of the path text alone would let it
  // through; its target has to be looked at. The message is the one used for a parent step.
  std::filesystem::create_symlink(p.dir.path() / "secret.txt", p.dir.path() / "proj/link.txt");
  p.dir.write("list.json", R"(["link.txt"])");
  auto run = run_parcelon({"pack", p.root, "--file-list", (p.dir.path() / "list.json").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: Invalid relative file path in file list: link.txt\n");
}

TEST(PackRun, ComparisonTableAndSkillNote) {
  Project p;
  auto run = run_parcelon({"pack", p.root, "--compare-compression", "--write-agent-skill"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string out = without_log_lines(run.out);
  // The row for None must follow the header directly, and the column widths are part of the
  // expected text.
  EXPECT_NE(out.find("\nCompression token comparison:\nLevel              Tokens        Bytes      "
                     "Lines\nNone     "),
            std::string::npos)
      << out;
  for (const char* level :
       {"None", "Minimal", "Balanced", "Aggressive", "Extreme", "Focused", "Semantic"}) {
    EXPECT_NE(out.find(std::string("\n") + level + " "), std::string::npos) << level;
  }
  std::string canonical = std::filesystem::canonical(p.root).string();
  // The first test finds a skill file too, but with nothing on standard error. The note comes with
  // --write-agent-skill.
  EXPECT_EQ(run.err, "Wrote agent file-list skill to " + canonical + "/.prcl/SKILL.md\n");
}

// The comparison and the block are rendered from one reading of the files: each packed file is
// opened once (seen through strace, where it is installed).
TEST(PackRun, ComparisonReadsEachFileOnce) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is not installed";
  Project p;
  const std::string log = (p.dir.path() / "opens.log").string();
  // With -f strace follows threads and child processes too, so files read by worker threads are in
  // the log. The comparison is switched on because it is what could cause a second reading.
  const std::string command = fmt::format(
      "strace -f -e trace=open,openat,openat2 -o '{}' '{}' pack '{}' "
      "--ignore-project-state --compare-compression >/dev/null 2>&1",
      log, PARCELON_EXE, p.root);
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string opens = read_file(log);
  const std::vector<std::string> packed = p.packed_paths();
  ASSERT_FALSE(packed.empty());
  // A file is opened by its path or by its name below the folder's descriptor (openat2).
  std::vector<std::string> lines;
  for (size_t start = 0; start < opens.size();) {
    // If the last line has no newline, find returns npos and min turns it into the text's length,
    // so that line is kept and the loop then ends.
    const size_t end = std::min(opens.find('\n', start), opens.size());
    lines.push_back(opens.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& path : packed) {
    size_t count = 0;
    for (const std::string& line : lines) {
      // The closing quote makes the match end with the name, so a longer name starting the same
      // way does not count. A line that fits both forms adds one, not two, and a failed attempt to
      // open the file would count as well.
      const bool by_path = line.find("/proj/" + path + "\"") != std::string::npos;
      const bool below = line.find("openat2(") != std::string::npos &&
                         line.find(", \"" + path + "\"") != std::string::npos;
      count += by_path || below ? 1 : 0;
    }
    EXPECT_EQ(count, 1u) << path;
  }
}

TEST(PackRun, FailuresLeaveNothingBehind) {
  Project p;
  p.dir.mkdir("empty");
  auto none = run_parcelon({"pack", (p.dir.path() / "empty").string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: No files matched the pack request.\n");
  EXPECT_EQ(without_log_lines(none.out), "");

  // A state file that cannot be parsed stops the run instead of leading to a fresh scan. No
  // earlier run has written to this project, so a missing block means this run wrote none, and the
  // broken file must keep its content.
  p.dir.write("proj/.prcl/project_state.json", "{not json");
  auto corrupt = run_parcelon({"pack", p.root});
  EXPECT_EQ(corrupt.status, 1);
  EXPECT_EQ(corrupt.err.rfind("Error: Failed to parse ", 0), 0u) << corrupt.err;
  EXPECT_FALSE(std::filesystem::exists(p.dir.path() / "proj/.prcl/context_block.md"));
  EXPECT_EQ(read_file(p.dir.path() / "proj/.prcl/project_state.json"), "{not json");

  // An output path naming a folder fails to write; the folder is untouched.
  p.dir.mkdir("outdir");
  // The broken state file from the step above is still in place, so this run and the next need
  // --ignore-project-state to get as far as writing.
  auto folder = run_parcelon(
      {"pack", p.root, "--ignore-project-state", "-o", (p.dir.path() / "outdir").string()});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err.rfind("Error: Failed to write ", 0), 0u) << folder.err;
  EXPECT_TRUE(std::filesystem::is_directory(p.dir.path() / "outdir"));

  // -o into a folder that does not exist yet creates it.
  auto nested = run_parcelon({"pack", p.root, "--ignore-project-state", "-o",
                              (p.dir.path() / "new/deeper/out.md").string()});
  EXPECT_EQ(nested.status, 0) << nested.err;
  EXPECT_TRUE(std::filesystem::exists(p.dir.path() / "new/deeper/out.md"));
}

// A block of more than 64 MiB goes to its file while it is laid out; the file holds the same
// block as one written whole (a prompt above the block keeps it from being written early),
// secrets masked, and no temporary file is left.
TEST(PackRun, ALargeBlockWrittenWhileLaidOutIsTheWholeBlock) {
  TempDir dir;
  std::string text;
  // Files under 2 MiB: a block of large files is written in one pass, not in rounds.
  for (int line = 0; text.size() < 720u << 10; ++line)
    text +=
        fmt::format("int v{} = {} < {} && x; // \"note\" {}\n", line, line, line * 7, line % 97);
  for (int file = 0; file < 100; ++file)
    dir.write(fmt::format("big/src/part{}.c", file),
              text + fmt::format("password = \"hunter2hunter2-{}\"\n", file));
  const std::string root = (dir.path() / "big").string();
  auto streamed = run_parcelon({"pack", root, "--ignore-project-state"});
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  const std::string whole_path = (dir.path() / "whole.md").string();
  // --no-prompt-below leaves the prompt in one place, so this output should be a known opening
  // followed by exactly the block of the first run.
  auto whole = run_parcelon({"pack", root, "--ignore-project-state", "--prompt", "Review this.",
                             "--no-prompt-below", "-o", whole_path});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string block = read_file(dir.path() / "big/.prcl/context_block.md");
  ASSERT_GT(block.size(), std::size_t{70} << 20);
  const std::string wrapped = read_file(whole_path);
  EXPECT_EQ(wrapped.rfind("<prompt>\nReview this.\n</prompt>\n\n", 0), 0u);
  // Must hold before the next line, where the difference of the two unsigned sizes would otherwise
  // wrap round.
  ASSERT_GT(wrapped.size(), block.size());
  // Compares the tail in place and reports a plain true or false, so a mismatch does not print two
  // texts of 70 MiB.
  EXPECT_TRUE(wrapped.compare(wrapped.size() - block.size(), block.size(), block) == 0);
  EXPECT_EQ(block.find("hunter2hunter2"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "big/.prcl"))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // The folder is compared as a whole, so a leftover temporary file fails the test whatever its
  // name.
  EXPECT_EQ(left, (std::vector<std::string>{"SKILL.md", "context_block.md", "project_state.json"}));
}

// A file that is one long run of one letter is one piece for the counting; its merge costs about
// a byte a byte of the run, so the run costs at most about twice its size beside the program.
TEST(PackRun, ALongRunOfOneLetterCostsAboutTwiceItsSize) {
  TempDir dir;
  const std::size_t run_bytes = std::size_t{16} << 20;
  dir.mkdir("run");
  {
    // Written a piece at a time: the spawned program starts from this process's peak memory.
    std::ofstream out(dir.path() / "run/letters.txt", std::ios::binary);
    const std::string piece(std::size_t{1} << 20, 'a');
    // 16 MiB is a whole number of 1 MiB pieces, so exactly 16 are written. The enclosing braces
    // close the stream, and so flush it, before the program reads the file.
    for (std::size_t written = 0; written < run_bytes; written += piece.size())
      out << piece;
  }
  auto run = run_parcelon({"pack", (dir.path() / "run").string(), "--ignore-project-state"});
  ASSERT_EQ(run.status, 0) << run.err;
  // In KiB the figure is twice 16 MiB, 32,768, plus 65,536 for the program itself: 98,304, or 96
  // MiB.
  EXPECT_LT(run.max_rss_kib,
            testing_support::peak_bound_kib(static_cast<long>(2 * run_bytes / 1024 + 64 * 1024)));
  EXPECT_NE(read_file(dir.path() / "run/.prcl/context_block.md").find(std::string(run_bytes, 'a')),
            std::string::npos);
}

TEST(PackRun, CopyThroughTheClipboardProgram) {
  Project p;
  TempDir bin;
  std::string capture = (bin.path() / "copied.txt").string();
  testing_support::write_program(
      bin, "xclip", "#!/bin/sh\ncat > \"" + capture + "\"\nexit ${FAKE_XCLIP_STATUS:-0}\n");
  // The folder with the script comes first in PATH so that it is found before an installed xclip;
  // the system folders stay because the script needs cat.
  std::vector<std::string> env = {"PATH=" + bin.path().string() + ":/usr/bin:/bin", "DISPLAY=:99",
                                  "WAYLAND_DISPLAY"};
  auto ok = run_parcelon({"pack", p.root, "--copy"}, ".", env);
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(read_file(capture), p.block());
  std::string out = without_log_lines(ok.out);
  // 39 is the length of the message with its newline, so it must be the last thing printed.
  EXPECT_EQ(out.substr(out.size() - 39), "Copied generated context to clipboard.\n");

  // The successful run left a block. It is removed so that its absence after the next runs shows
  // that a failed copy leaves none behind.
  std::filesystem::remove(p.dir.path() / "proj/.prcl/context_block.md");
  env.push_back("FAKE_XCLIP_STATUS=1");
  auto refused = run_parcelon({"pack", p.root, "--copy"}, ".", env);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("Error: Failed to copy generated context to clipboard\n", 0), 0u)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(p.dir.path() / "proj/.prcl/context_block.md"));

  auto no_display = run_parcelon({"pack", p.root, "--copy"}, ".", {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(no_display.status, 1);
  EXPECT_EQ(no_display.err.rfind("Error: Failed to access clipboard\n", 0), 0u) << no_display.err;
  EXPECT_FALSE(std::filesystem::exists(p.dir.path() / "proj/.prcl/context_block.md"));
}

TEST(PackRun, UsageEventsReachTheQueueFile) {
  Project p;
  TempDir home;
  // Home and state folders point into a temporary folder, so the queue is looked for there and the
  // user's own is left out of the test.
  std::vector<std::string> env = {
      "HOME=" + home.path().string(), "XDG_STATE_HOME=" + (home.path() / "state").string(),
      "PARCELON_TEST_MODE", "PARCELON_NO_METRICS", "PARCELON_METRICS_URL=http://127.0.0.1:9/batch"};
  ASSERT_EQ(run_parcelon({"pack", p.root, "-t", "1500", "--prompt", " "}, ".", env).status, 0);
  // The list file does not exist, so this run fails and supplies the failure event.
  ASSERT_EQ(run_parcelon({"pack", p.root, "--auto-add", "--file-list",
                          (p.dir.path() / "nope.json").string()},
                         ".", env)
                .status,
            1);
  std::filesystem::path queue;
  for (auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    if (entry.path().filename() == "metrics-state.json")
      queue = entry.path();
  }
  ASSERT_FALSE(queue.empty()) << "no metrics queue under the temporary home";
  auto state = nlohmann::json::parse(read_file(queue));
  std::vector<std::string> types;
  nlohmann::json generated, failed;
  for (const auto& event : state["events"]) {
    types.push_back(event["event_type"]);
    if (event["event_type"] == "context_generated")
      generated = event;
    if (event["event_type"] == "context_generation_failed")
      failed = event;
  }
  // Both runs add to the same queue: each gives a launch followed by its outcome, in the order
  // they ran.
  EXPECT_EQ(types, (std::vector<std::string>{"app_launch", "context_generated", "app_launch",
                                             "context_generation_failed"}));
  EXPECT_EQ(generated["details"]["token_cap"], 1500);
  // The prompt was a single space, which still counts as present.
  EXPECT_EQ(generated["details"]["prompt_present"], true);
  EXPECT_EQ(generated["details"]["selection_source"], "project_state_or_scan");
  EXPECT_EQ(generated["details"]["selected_file_count"], 4);
  EXPECT_EQ(failed["details"]["error_category"], "pack");
  // --auto-add was given too, but the event names the file list, the source that wins.
  EXPECT_EQ(failed["details"]["selection_source"], "file_list");

  // A JSON object of this library is walked in key order, so the expected names are alphabetical.
  // Because the lists are compared whole, a detail added, dropped or renamed in the program must
  // be changed here too.
  auto keys = [](const nlohmann::json& details) {
    std::vector<std::string> names;
    for (auto it = details.begin(); it != details.end(); ++it)
      names.push_back(it.key());
    return names;
  };
  EXPECT_EQ(keys(generated["details"]),
            (std::vector<std::string>{"clipboard_requested", "clipboard_succeeded", "compression",
                                      "duration_ms", "format", "model", "output_bytes",
                                      "prompt_present", "redact_secrets", "security_check",
                                      "selected_file_count", "selection_source", "token_cap"}));
  EXPECT_EQ(
      keys(failed["details"]),
      (std::vector<std::string>{
          "clipboard_requested", "compression", "duration_ms", "error_category", "format", "model",
          "prompt_present", "redact_secrets", "security_check", "selection_source", "token_cap"}));
  // The first run's budget of 1500 and its prompt must not turn up in the event of the failed run.
  EXPECT_EQ(failed["details"]["token_cap"], nullptr);
  EXPECT_EQ(failed["details"]["prompt_present"], false);
  EXPECT_EQ(generated["details"]["clipboard_succeeded"], false);

  // The upload sends what the command records, whole.
  auto parsed = zarovadav2::metrics::parse_metrics_state(read_file(queue));
  ASSERT_TRUE(parsed);
  // Passing an event through as_recorded must give back an equal event; a recorded detail that it
  // dropped or altered would show as a difference.
  for (const zarovadav2::metrics::MetricEvent& event : parsed->events)
    EXPECT_EQ(zarovadav2::metrics::as_recorded(event), event) << event.event_type;
}

// The default output goes into `.prcl`; a link there (a cloned repository can hold one) must not
// carry the block into another folder.
TEST(PackRun, PrclLinkIsRefusedBeforeTheBlockIsWritten) {
  Project p;
  p.dir.mkdir("elsewhere");
  std::filesystem::create_symlink(p.dir.path() / "elsewhere", p.dir.path() / "proj/.prcl");
  auto run = run_parcelon({"pack", p.root});
  EXPECT_EQ(run.status, 1);
  std::string canonical = std::filesystem::canonical(p.root).string();
  EXPECT_EQ(run.err, "Error: Failed to create " + canonical +
                         "/.prcl\n\nCaused by:\n    Refusing to write through a symbolic link\n");
  // The link's target must stay empty, so neither the block nor the state or skill file may have
  // gone through it.
  EXPECT_TRUE(std::filesystem::is_empty(p.dir.path() / "elsewhere"));
}

TEST(PackRun, RestoredOptionsAndExplicitFlags) {
  Project p;
  const std::string state_path = (p.dir.path() / "proj/.prcl/project_state.json").string();
  ASSERT_EQ(run_parcelon({"pack", p.root, "-t", "1", "--security-check", "--include-stats"}).status,
            0);
  // --include-stats puts the summary with its budget line into the block, which is how the test
  // sees the budget. The next run does not repeat the flag, so finding the line there shows that
  // this option was restored too.
  EXPECT_NE(p.block().find("Token budget: 1 tokens hard cap\n"), std::string::npos);
  // --no-max-tokens removes the restored budget; the restored security check stays on.
  ASSERT_EQ(run_parcelon({"pack", p.root, "--no-max-tokens"}).status, 0);
  EXPECT_NE(p.block().find("Token budget: none\n"), std::string::npos);
  EXPECT_NE(p.block().find("\n\nSecurity Check\n==============\nFound "), std::string::npos);

  // A restored format outside the two layouts is not repaired unless --format is given.
  auto state = nlohmann::json::parse(read_file(state_path));
  state["report_options"]["format"] = "Html";
  p.dir.write("proj/.prcl/project_state.json", state.dump());
  auto html = run_parcelon({"pack", p.root});
  EXPECT_EQ(html.status, 1);
  EXPECT_EQ(
      html.err,
      "Error: Internal compat mode only supports XML <file> and Markdown output right now.\n");
  EXPECT_EQ(run_parcelon({"pack", p.root, "-f", "md"}).status, 0);
  EXPECT_NE(p.block().find("### START OF FILE src/main.rs ###"), std::string::npos);
}

// A budget of 0 cuts the whole block away; the summary stays and the file is still written.
TEST(PackRun, ZeroBudgetLeavesTheSummaryAlone) {
  Project p;
  // Layout, compression, budget and filters are given outright, so the exact text expected below
  // does not hang on the factory settings or a saved state.
  auto run = run_parcelon({"pack",
                           p.root,
                           "--ignore-project-state",
                           "-t",
                           "0",
                           "--include-stats",
                           "--no-tests",
                           "--no-docs",
                           "--no-security-check",
                           "--no-redact-secrets",
                           "-c",
                           "none",
                           "-f",
                           "xml",
                           "-m",
                           "gpt4o",
                           "--prompt",
                           "Q",
                           "--no-prompt-above",
                           "--no-prompt-below"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The count of 2 is of the files selected, src/lib.rs and src/main.rs, although the budget
  // leaves no room for their content. The prompt is absent because both of its places are switched
  // off.
  EXPECT_EQ(p.block(),
            "Context Summary\n===============\nRoot: proj\nSelected files: 2\nCompression: "
            "None\nFormat: XML (.xml)\nToken budget: 0 tokens hard cap\nTop level:\nproj\n`-- "
            "src/ (2 files)\n\n");
}

}  // namespace
