/*
 * Runs the folder scan on real temporary folders and checks the messages it sends. A test builds a
 * request together with the receiving end of its channel, starts the scan thread, gathers the
 * messages into a ScanRun and then looks at their order, the tree nodes and the token counts.
 * Cancelling works through a flag shared between the test and the request. Some tests call the
 * counting step or the extension rule directly, without a scan. Where a fault could block forever,
 * the work runs on a detached thread and the test waits with a deadline.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/scan_drain.hpp"
#include "common/temp_dir.hpp"
#include "condensa/tokens.hpp"
#include "scan/condensa_scan.hpp"
#include "scan/file_token_counting.hpp"

namespace zarovadav2::fs {
namespace {

using testing_support::drain_scan;
using testing_support::TempDir;

// Holds the messages of one scan in the order they arrived, with views that pick out one kind.
struct ScanRun {
  std::vector<scan::ScanMessage> messages;

  std::vector<std::string> statuses() const {
    std::vector<std::string> texts;
    for (const scan::ScanMessage& message : messages) {
      if (auto* status = std::get_if<scan::ScanMessage::Status>(&message.payload))
        texts.push_back(status->text);
    }
    return texts;
  }
  // The kinds in order: 0 Node ... 6 Finished.
  std::vector<std::size_t> kinds() const {
    // The numbers are positions in the payload variant, so reordering its alternatives changes the
    // expected lists below. In a complete run, 4 4 2 1 4 6, the three 4s are status lines, 2 and 1
    // are the counts and the node batch, and 6 ends the scan.
    std::vector<std::size_t> out;
    for (const scan::ScanMessage& message : messages)
      out.push_back(message.payload.index());
    return out;
  }
  // Points into messages, so the result is valid just as long as this run. It is null when no
  // batch was sent, as after a cancelled scan.
  const std::vector<tree::TreeNode>* nodes() const {
    for (const scan::ScanMessage& message : messages) {
      if (auto* batch = std::get_if<scan::ScanMessage::NodeBatch>(&message.payload))
        return &batch->nodes;
    }
    return nullptr;
  }
  // Null when the scan sent no counts, which differs from a map that was sent empty. The pointer
  // lives as long as the run.
  const scan::FileTokenMap* counts() const {
    for (const scan::ScanMessage& message : messages) {
      if (auto* tokens = std::get_if<scan::ScanMessage::FileTokens>(&message.payload))
        return &tokens->counts;
    }
    return nullptr;
  }
};

// Opens a new channel, hands its receiving end out through the parameter and puts the sending end
// in the request. The cancel flag is shared, so a test can keep a copy and set it after the
// request has moved into the scan.
scan::ScanRequest request_for(const std::filesystem::path& root, scan::ScanReceiver& receiver) {
  auto [sender, scan_receiver] = support::make_channel<scan::ScanMessage>();
  receiver = std::move(scan_receiver);
  scan::ScanRequest request;
  request.sender = std::move(sender);
  request.root = root;
  request.cancel = std::make_shared<std::atomic<bool>>(false);
  return request;
}

// Drains the receiver while the thread runs and joins afterwards, so the thread has ended when the
// run is returned.
ScanRun scan(scan::ScanRequest request, scan::ScanReceiver& receiver) {
  std::thread thread = scan::start_scan_thread(std::move(request));
  ScanRun run{drain_scan(receiver)};
  thread.join();
  return run;
}

// The receiver is passed by reference, so the order in which the two arguments are evaluated does
// not matter: request_for has filled it before the body of scan starts.
ScanRun scan_folder(const std::filesystem::path& root) {
  scan::ScanReceiver receiver;
  return scan(request_for(root, receiver), receiver);
}

// Expected counts come from the library's own shared tokenizer, so the tests check which text is
// counted and do not fix token numbers.
std::uint32_t o200k(std::string_view text) {
  return condensa::count_tokens(condensa::shared_tokenizer(), text, condensa::kModelGpt5);
}

TEST(FolderScan, EmptyFolderSendsTheRootAlone) {
  TempDir dir;
  ScanRun run = scan_folder(dir.path());
  EXPECT_EQ(run.kinds(), (std::vector<std::size_t>{4, 4, 2, 1, 4, 6}));
  EXPECT_EQ(run.statuses(),
            (std::vector<std::string>{"Walking file tree via Condensa engine...",
                                      "Indexing 0 files...", "Scan completed: 0 files indexed"}));
  // The later lines dereference the pointer, so the test has to stop here if no batch came.
  ASSERT_NE(run.nodes(), nullptr);
  ASSERT_EQ(run.nodes()->size(), 1u);
  const tree::TreeNode& root = run.nodes()->front();
  EXPECT_EQ(root.path, dir.path());
  EXPECT_TRUE(root.is_dir);
  EXPECT_EQ(root.size_text, "0 B");
  EXPECT_EQ(root.check, records::CheckState::Checked);
  EXPECT_TRUE(run.counts()->empty());
}

// The files are chosen for the edges of counting: an empty file, a NUL byte on either side of the
// 8192-byte mark, and bytes that are not UTF-8.
TEST(FolderScan, NodesComeRootThenFoldersInByteOrderThenFilesWithCounts) {
  TempDir dir;
  const std::string code = "fn main() { println!(\"hello\"); }\n";
  dir.write("a/b/c.rs", code);
  dir.write("a-c/d.txt", std::string(1500, 'x'));
  dir.write("e.md", "# Title\n\nSome words here.\n");
  dir.write("empty.txt", "");
  // Index 8191 is the last byte of the first 8192, so this NUL is seen and the file gets no count.
  std::string nul_at_8191(8192, 'a');
  nul_at_8191[8191] = '\0';
  dir.write("blob.raw", nul_at_8191);
  // Here the NUL is the first byte past that stretch, so the file is counted as text, NUL
  // included.
  std::string nul_at_8192(8193, 'a');
  nul_at_8192[8192] = '\0';
  dir.write("late.raw", nul_at_8192);
  dir.write("bad.txt", "ok \xff\xfe here");
  dir.mkdir("only_empty_folder");

  ScanRun run = scan_folder(dir.path());
  EXPECT_EQ(run.kinds(), (std::vector<std::size_t>{4, 4, 2, 1, 4, 6}));
  EXPECT_EQ(run.statuses()[1], "Indexing 7 files...");
  EXPECT_EQ(run.statuses()[2], "Scan completed: 7 files indexed");

  const std::vector<tree::TreeNode>& nodes = *run.nodes();
  // The root, the folders a, a-c and a/b, and seven files make 11. only_empty_folder holds no file
  // and gets no node.
  ASSERT_EQ(nodes.size(), 11u);
  EXPECT_EQ(nodes[0].path, dir.path());
  EXPECT_EQ(nodes[1].path, dir.path() / "a");
  EXPECT_EQ(nodes[2].path, dir.path() / "a-c");
  // a-c comes before a/b because whole path strings are compared by byte, '-' being 0x2D and '/'
  // 0x2F. Comparing component by component would put a/b first.
  EXPECT_EQ(nodes[3].path, dir.path() / "a/b");
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(nodes[i].is_dir);
    EXPECT_EQ(nodes[i].size_text, "0 B");
    EXPECT_FALSE(nodes[i].extension);
  }
  // A set, because the order among the files is not part of what is checked.
  std::set<std::string> files;
  for (std::size_t i = 4; i < nodes.size(); ++i) {
    EXPECT_FALSE(nodes[i].is_dir);
    // This holds for blob.raw too; its missing count is what sets it apart here.
    EXPECT_FALSE(nodes[i].is_binary);
    files.insert(nodes[i].path.lexically_relative(dir.path()).string());
    if (nodes[i].path.filename() == "d.txt") {
      EXPECT_EQ(nodes[i].size, 1500u);
      EXPECT_EQ(nodes[i].size_text, "1.50 kB");
      EXPECT_EQ(nodes[i].extension, "txt");
    }
  }
  EXPECT_EQ(files, (std::set<std::string>{"a/b/c.rs", "a-c/d.txt", "e.md", "empty.txt", "blob.raw",
                                          "late.raw", "bad.txt"}));

  const scan::FileTokenMap& counts = *run.counts();
  EXPECT_EQ(counts.size(), 7u);
  auto primary = [&](std::string_view relative) {
    const scan::FileTokenCounts* found = counts.find(dir.path() / std::string(relative));
    EXPECT_NE(found, nullptr) << relative;
    EXPECT_FALSE(found->claude);
    EXPECT_FALSE(found->fallback);
    return found->primary;
  };
  EXPECT_EQ(primary("a/b/c.rs"), o200k(code));
  EXPECT_EQ(primary("a-c/d.txt"), o200k(std::string(1500, 'x')));
  // An empty file has a count of zero, while a file taken as binary has no count at all.
  EXPECT_EQ(primary("empty.txt"), 0u);
  EXPECT_EQ(primary("blob.raw"), std::nullopt);
  EXPECT_EQ(primary("late.raw"), o200k(nul_at_8192));
  // The two stray bytes are replaced by one U+FFFD each before counting.
  EXPECT_EQ(primary("bad.txt"), o200k("ok \xEF\xBF\xBD\xEF\xBF\xBD here"));
}

TEST(FolderScan, SwitchesDropDependencyTestAndDocFiles) {
  TempDir dir;
  dir.write("node_modules/lib/index.js", "x");
  dir.write("src/main.py", "print(1)");
  dir.write("pkg/tests/test_main.py", "assert 1");
  dir.write("docs/guide.md", "guide");
  dir.write("package-lock.json", "{}");

  // Scans the same folder afresh for every combination of switches and returns the files relative
  // to it, leaving folder nodes out.
  auto relative_files = [&](bool defaults, bool tests, bool docs) {
    scan::ScanReceiver receiver;
    scan::ScanRequest request = request_for(dir.path(), receiver);
    request.use_default_ignores = defaults;
    request.include_tests = tests;
    request.include_docs = docs;
    ScanRun run = scan(std::move(request), receiver);
    std::set<std::string> files;
    for (const tree::TreeNode& node : *run.nodes()) {
      if (!node.is_dir)
        files.insert(node.path.lexically_relative(dir.path()).string());
    }
    return files;
  };
  // The default ignores alone remove node_modules and package-lock.json.
  EXPECT_EQ(relative_files(true, true, true),
            (std::set<std::string>{"src/main.py", "pkg/tests/test_main.py", "docs/guide.md"}));
  EXPECT_EQ(relative_files(true, false, false), (std::set<std::string>{"src/main.py"}));
  EXPECT_EQ(
      relative_files(false, true, true),
      (std::set<std::string>{"node_modules/lib/index.js", "src/main.py", "pkg/tests/test_main.py",
                             "docs/guide.md", "package-lock.json"}));
}

// The walk finds the file, hence "Indexing 1 files", but a path equal to the root makes no node of
// its own, hence 0 indexed. The root node is marked as a folder regardless.
TEST(FolderScan, RootThatIsAFileGivesOnlyTheRootNode) {
  TempDir dir;
  std::filesystem::path file = dir.write("single.txt", "text");
  ScanRun run = scan_folder(file);
  EXPECT_EQ(run.statuses()[1], "Indexing 1 files...");
  EXPECT_EQ(run.statuses()[2], "Scan completed: 0 files indexed");
  ASSERT_EQ(run.nodes()->size(), 1u);
  EXPECT_TRUE(run.nodes()->front().is_dir);
  EXPECT_TRUE(run.counts()->empty());
}

// On POSIX systems a backslash is an ordinary character in a name. Splitting at it would give a
// fourth node and paths that do not exist.
TEST(FolderScan, NameWithBackslashStaysOneComponent) {
  TempDir dir;
  dir.write("dir\\part/file.txt", "x");
  ScanRun run = scan_folder(dir.path());
  const std::vector<tree::TreeNode>& nodes = *run.nodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1].path, dir.path() / "dir\\part");
  EXPECT_EQ(nodes[2].path, dir.path() / "dir\\part" / "file.txt");
}

// The flag is set before the thread starts. The walking status still goes out, but no "Scan
// cancelled." follows, unlike a cancel during indexing.
TEST(FolderScan, CancelledBeforeTheWalkSendsOnlyTheWalkingStatus) {
  TempDir dir;
  dir.write("a.txt", "x");
  scan::ScanReceiver receiver;
  scan::ScanRequest request = request_for(dir.path(), receiver);
  request.cancel->store(true);
  ScanRun run = scan(std::move(request), receiver);
  EXPECT_EQ(run.kinds(), (std::vector<std::size_t>{4, 6}));
}

TEST(FolderScan, CancelledWhileIndexingSendsNoNodes) {
  TempDir dir;
  // 1500 files of 16 KiB are about 24 MB to count, which leaves time for the cancel to arrive
  // before counting is done.
  const std::string text(16 * 1024, 'w');
  for (int i = 0; i < 1500; ++i)
    dir.write(fmt::format("f{}.txt", i), text + std::to_string(i));
  scan::ScanReceiver receiver;
  scan::ScanRequest request = request_for(dir.path(), receiver);
  // The flag has to be copied before the request is moved into the thread.
  scan::CancelFlag cancel = request.cancel;
  std::thread thread = scan::start_scan_thread(std::move(request));
  std::vector<scan::ScanMessage> messages;
  while (auto message = receiver.receive()) {
    // The "Indexing" status marks the end of the walk, so setting the flag here makes the cancel
    // land in the counting step.
    if (auto* status = std::get_if<scan::ScanMessage::Status>(&message->payload);
        status && status->text.starts_with("Indexing"))
      cancel->store(true);
    const bool finished = std::holds_alternative<scan::ScanMessage::Finished>(message->payload);
    messages.push_back(std::move(*message));
    if (finished)
      break;
  }
  thread.join();
  ScanRun run{std::move(messages)};
  // The third status is the cancel notice. Neither counts nor nodes are sent, so a partial result
  // does not reach the receiver.
  EXPECT_EQ(run.kinds(), (std::vector<std::size_t>{4, 4, 4, 6}));
  EXPECT_EQ(run.statuses().back(), "Scan cancelled.");
}

TEST(FolderScan, CountingStopsWhenCancelled) {
  condensa::ScannedFile file;
  file.path = "/nonexistent/file.txt";
  // The same file is listed four times: results match the entries of the list one by one, not the
  // distinct paths.
  std::vector<const condensa::ScannedFile*> files(4, &file);
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  // A cancelled count returns no list at all, whereas unreadable files still give a full list with
  // empty entries.
  EXPECT_FALSE(scan::count_scanned_files("/nonexistent", files, cancel));
  cancel->store(false);
  auto counts = scan::count_scanned_files("/nonexistent", files, cancel);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->size(), 4u);
  EXPECT_FALSE((*counts)[0].primary);  // unreadable: no counts
}

// A file swapped since the walk for a FIFO, a link to one or a link out of the folder is not
// counted, and counting it does not wait for a writer; links inside the folder still count.
TEST(FolderScan, CountingOpensOnlyRegularFilesInsideTheFolder) {
  TempDir dir;
  dir.write("outside/secret.txt", "outside words\n");
  dir.write("proj/inner.txt", "inner words\n");
  const std::filesystem::path proj = dir.path() / "proj";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo((proj / "fifo.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo.txt", proj / "fifo_link.txt");
  std::filesystem::create_symlink(dir.path() / "outside/secret.txt", proj / "absolute.txt");
  std::filesystem::create_symlink("../outside/secret.txt", proj / "relative.txt");
  std::filesystem::create_symlink("inner.txt", proj / "inside.txt");
  const std::vector<std::string> names = {"fifo.txt",     "fifo_link.txt", "absolute.txt",
                                          "relative.txt", "inside.txt",    "inner.txt"};
  // The list holds raw pointers into this vector, so it is sized once and not grown. Shared
  // ownership keeps it alive for the detached thread even if the test gives up first.
  auto scanned = std::make_shared<std::vector<condensa::ScannedFile>>(names.size());
  std::vector<const condensa::ScannedFile*> files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    (*scanned)[i].path = (proj / names[i]).string();
    files.push_back(&(*scanned)[i]);
  }

  // Counted on a helper thread, so a blocking open fails the test after a deadline in place of
  // hanging it.
  auto result = std::make_shared<std::promise<std::optional<std::vector<scan::FileTokenCounts>>>>();
  std::future<std::optional<std::vector<scan::FileTokenCounts>>> done = result->get_future();
  std::thread([proj, scanned, files, result] {
    result->set_value(scan::count_scanned_files(proj, files, nullptr));
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "counting waited on a FIFO";
  std::optional<std::vector<scan::FileTokenCounts>> counts = done.get();
  ASSERT_TRUE(counts);
  // The first four names are the FIFO, the link to it and the two links that leave the folder.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_FALSE((*counts)[i].primary) << names[i];
  // Two missing counts would also compare equal, so the next line makes sure there is a number.
  EXPECT_EQ((*counts)[4].primary, (*counts)[5].primary);
  EXPECT_TRUE((*counts)[5].primary);
}

TEST(FolderScan, ScanRunsToItsEndWhenTheWindowIsGone) {
  TempDir dir;
  dir.write("a.txt", "x");
  scan::ScanReceiver receiver;
  scan::ScanRequest request = request_for(dir.path(), receiver);
  // Assigning an empty receiver destroys the real one, so the scan sends into a channel that
  // nobody reads.
  receiver = scan::ScanReceiver();

  // The scan is joined on a helper thread that owns it, so a scan that never ends fails the test
  // after a generous deadline in place of hanging it.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  std::thread([request = std::move(request), ended]() mutable {
    scan::start_scan_thread(std::move(request)).join();
    ended->set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the scan did not end without its receiver";
}

TEST(FolderScan, ExtensionRule) {
  // A trailing dot gives an empty extension, while a missing or leading dot gives none.
  // Lower-casing touches ASCII letters alone, so the bytes of Ä stay as they are, and an extension
  // that is not valid UTF-8 counts as none.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/r/README.Md", "md"},       {"/r/archive.TAR.GZ", "gz"}, {"/r/Makefile", std::nullopt},
      {"/r/.bashrc", std::nullopt}, {"/r/notes.", ""},           {"/r/x.\xc3\x84x", "\xc3\x84x"},
      {"/r/x.\xff", std::nullopt},  {"/r.d/file", std::nullopt},
  };
  for (const auto& [path, extension] : cases)
    EXPECT_EQ(scan::lower_case_extension(path), extension) << path;
}

}  // namespace
}  // namespace zarovadav2::fs
