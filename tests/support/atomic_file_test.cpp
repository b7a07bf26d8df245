/*
 * Checks how files are replaced and read back under failures and odd file types. A write first
 * fills a temporary file in the target's folder and puts it in place at the commit, so the tests
 * look at the target's content and also at the full list of names in the folder. Staged writes
 * split that into steps: open or stage, then commit or finish, with a dropped stage cleaning up
 * after itself. A WriteFolder holds on to an opened folder, whatever later stands at its path. The
 * readers are checked for exact bytes, error texts, size caps and refusal of devices and idle
 * FIFOs.
 */
#include "support/atomic_file.hpp"

#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/fed_fifo.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::support {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// The iterator gives names in no fixed order, so they are sorted to compare with a list. Names
// starting with a dot are included, which is how a leftover temporary file would show.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // The mask keeps the permission, set-id and sticky bits and drops the file type. If stat fails,
  // the zeroed struct gives 0 besides the recorded failure.
  return info.st_mode & 07777;
}

// umask can't be read without setting it, so the old value is taken from the call that installs
// the new one. The mask belongs to the whole process, hence the restore in the destructor.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Root passes every permission check; checking files as an ordinary user for a while brings
// the permission bits back into play (the file-system user id is per thread and reversible).
class ScopedOrdinaryFileUser {
 public:
  // Leaving file-system user id 0 also drops the capabilities that override permission bits. For
  // an ordinary user there is nothing to do, and both calls are skipped.
  ScopedOrdinaryFileUser() : was_root_(::geteuid() == 0) {
    if (was_root_)
      ::setfsuid(65534);
  }
  // Going back is allowed because the effective user id stayed 0 throughout, and it brings the
  // dropped capabilities back.
  ~ScopedOrdinaryFileUser() {
    if (was_root_)
      ::setfsuid(0);
  }

 private:
  bool was_root_;
};

TEST(WriteFileAtomically, CreatesANewFileWith0644AndLeavesNothingElse) {
  TempDir dir;
  // Fixes the mask, so that the expected 0644 doesn't depend on the shell that started the test.
  ScopedUmask umask(022);
  fs::path target = dir.path() / "out.md";
  // The length is given because the constructor would otherwise stop at the zero byte and keep 6
  // of the 13 bytes.
  std::string content("binary\0bytes\n", 13);
  ASSERT_TRUE(write_file_atomically(target, content).ok());
  EXPECT_EQ(read_file(target), content);
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.md"});
}

TEST(WriteFileAtomically, ReplacesContentAndKeepsTheOldMode) {
  TempDir dir;
  // The old content is the longer one, so an overwrite in place without truncation would leave its
  // tail behind.
  fs::path target = dir.write("settings.json", "a much longer old content than the new one");
  // 0600 differs from the 0644 of a new file, so a mode that wasn't carried over would be noticed.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomically(target, "new").ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  // Empty content is a valid write that empties the file, not a request to do nothing.
  ASSERT_TRUE(write_file_atomically(target, "").ok());
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomically, WritesATargetWhoseNameIsAtTheSystemLimit) {
  TempDir dir;
  // 255 bytes is the usual limit for one name on Linux, so a temporary name made of the whole
  // target name and a suffix would be refused. The first write creates the file and the second
  // replaces it.
  const std::string name(255, 'n');
  ASSERT_TRUE(write_file_atomically(dir.path() / name, "first").ok());
  ASSERT_TRUE(write_file_atomically(dir.path() / name, "second").ok());
  EXPECT_EQ(read_file(dir.path() / name), "second");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
}

TEST(WriteFileAtomically, RefusesASymbolicLinkAtTheTarget) {
  TempDir dir;
  fs::path real = dir.write("real.txt", "keep me");
  fs::path link = dir.path() / "link.txt";
  fs::create_symlink(real, link);
  // A link to nothing looks like a missing file to a check that follows links, so the link itself
  // has to be examined.
  fs::path dangling = dir.path() / "dangling.txt";
  fs::create_symlink(dir.path() / "missing.txt", dangling);

  for (const fs::path& target : {link, dangling}) {
    Result<void> result = write_file_atomically(target, "new");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Failed to write " + target.string());
    EXPECT_EQ(result.error().causes(),
              std::vector<std::string>{"Refusing to write through a symbolic link"});
  }
  // A rename over the target would have replaced the link with a plain file, and writing through
  // it would have changed real.txt.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real), "keep me");
  // Opening the dangling link for creation would have made this file.
  EXPECT_FALSE(fs::exists(dir.path() / "missing.txt"));
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"dangling.txt", "link.txt", "real.txt"}));
}

// One target that can't be written: a label for the trace, the path below the test folder, and the
// system's error text expected as the cause.
struct FailureCase {
  const char* what;
  std::string relative_target;
  std::string cause;
};

TEST(WriteFileAtomically, ReportsTheSystemErrorForImpossibleTargets) {
  TempDir dir;
  dir.mkdir("folder");
  dir.write("plain", "x");
  const std::vector<FailureCase> cases = {
      {"a folder at the target", "folder", "Is a directory"},
      {"missing parent folder", "missing/out.md", "No such file or directory"},
      {"a file as parent folder", "plain/out.md", "Not a directory"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path target = dir.path() / c.relative_target;
    Result<void> result = write_file_atomically(target, "content");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().render(),
              "Failed to write " + target.string() + "\n\nCaused by:\n    " + c.cause);
  }
  // A failed write must not leave a temporary file beside the target, nor touch the file that
  // stood in the parent's place.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "plain"}));
  EXPECT_EQ(read_file(dir.path() / "plain"), "x");
}

TEST(WriteFileAtomically, ReadOnlyFolderKeepsTheOldFile) {
  TempDir dir;
  fs::path folder = dir.mkdir("locked");
  fs::path target = dir.write("locked/state.json", "old");
  // The ordinary user must be able to pass through the outer folder; otherwise the write would
  // fail there and not at the locked one.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Without write permission on the folder no temporary file can be made in it, whatever the mode
  // of state.json itself.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  // The lambda confines the ordinary user to this one call. The folder's mode is put back right
  // after it, before an assertion can leave the test, so that the folder can be cleaned up.
  Result<void> result = [&] {
    ScopedOrdinaryFileUser ordinary;
    return write_file_atomically(target, "new");
  }();
  ::chmod(folder.c_str(), 0755);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().causes(), std::vector<std::string>{"Permission denied"});
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"state.json"});
}

// A size limit makes the write fail half-way, the way a full disk would.
TEST(WriteFileAtomically, FailureHalfWayKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir dir;
  fs::path target = dir.write("block.md", "old content");
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // Lowering just the soft limit lets the process raise it again afterwards.
  small.rlim_cur = 4096;
  // Going over the limit sends SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error that the code under test can handle.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 100000 bytes can't fit under the 4096-byte limit, so some of the data is written before the
  // failure. Limit and handler are restored before the checks, as an assertion could return early.
  Result<void> result = write_file_atomically(target, std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().causes(), std::vector<std::string>{"File too large"});
  EXPECT_EQ(read_file(target), "old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"block.md"});
}

TEST(StageFileAtomically, TheTargetChangesOnlyAtTheCommitAndADroppedStageLeavesNothing) {
  TempDir dir;
  fs::path target = dir.write("block.md", "old");
  {
    Result<StagedFile> staged = stage_file_atomically(target, "new");
    ASSERT_TRUE(staged.ok());
    EXPECT_EQ(read_file(target), "old");
    // The second name is the temporary file that holds the new content until the commit.
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
    ASSERT_TRUE(staged->commit().ok());
    EXPECT_EQ(read_file(target), "new");
    // A stage can be committed once; a second try reports a failure and leaves the target as it
    // is.
    EXPECT_EQ(staged->commit().error().message(), "Failed to write " + target.string());
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"block.md"});
  {
    // Leaving this block without a commit destroys the stage, which removes its temporary file.
    Result<StagedFile> dropped = stage_file_atomically(target, "never");
    ASSERT_TRUE(dropped.ok());
  }
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"block.md"});
  // The folder went away between the two steps: the commit fails and makes nothing.
  fs::path gone = dir.mkdir("gone") / "block.md";
  // Staging succeeds while the folder exists. Removing the folder takes the temporary file along,
  // so the commit has nothing to put in place and must not bring the folder back.
  Result<StagedFile> orphan = stage_file_atomically(gone, "x");
  ASSERT_TRUE(orphan.ok());
  fs::remove_all(dir.path() / "gone");
  EXPECT_EQ(orphan->commit().error().causes(),
            std::vector<std::string>{"No such file or directory"});
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

TEST(CreateFolderForWriting, CreatesAncestorsAndRefusesALinkedFolder) {
  TempDir dir;
  ASSERT_TRUE(create_folder_for_writing(dir.path() / "a/b/.prcl").ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/.prcl"));
  // Asking again for a folder that exists is a success, so callers needn't check first.
  ASSERT_TRUE(create_folder_for_writing(dir.path() / "a/b/.prcl").ok()) << "existing is fine";

  fs::path elsewhere = dir.mkdir("elsewhere");
  // The link leads to a real folder, so a check that follows links would accept it.
  fs::create_directory_symlink(elsewhere, dir.path() / "linked");
  Result<WriteFolder> linked = create_folder_for_writing(dir.path() / "linked");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().render(),
            "Failed to create " + (dir.path() / "linked").string() +
                "\n\nCaused by:\n    Refusing to write through a symbolic link");

  // A plain file stands where a parent folder is needed, so nothing can be created below it.
  dir.write("file", "x");
  Result<WriteFolder> blocked = create_folder_for_writing(dir.path() / "file/sub");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().causes(), std::vector<std::string>{"Not a directory"});
}

// Once opened, the folder is the one written: with its path swapped for a link to another folder
// (or for another folder), every write through it, a staged one, an output file and the sweep of
// stale temporary files still land in the folder that was opened, and nothing reaches the other.
TEST(WriteFolderTest, WritesStayInTheOpenedFolderWhateverIsSwappedInAtItsPath) {
  TempDir dir;
  const fs::path outside = dir.mkdir("outside");
  Result<WriteFolder> folder = create_folder_for_writing(dir.path() / ".prcl");
  ASSERT_TRUE(folder.ok());
  // This stage is opened before the swap and committed after it, so its commit must use the folder
  // it began in and not look up the path again.
  Result<StagedFile> staged = stage_file_atomically(*folder, "staged.md", "staged");
  ASSERT_TRUE(staged.ok());
  // The name has the shape of a temporary file for block.md. A copy goes into both folders and is
  // made to look old, so a sweep that followed the path would remove the wrong one.
  const std::string stale = ".block.md.99999999.0123456789abcdef.tmp";
  testing_support::make_old(dir.write(".prcl/" + stale, "partial"));
  testing_support::make_old(dir.write("outside/" + stale, "someone else's"));

  // Renaming a folder doesn't disturb a handle that is open on it; the path, however, now leads to
  // the other folder.
  fs::rename(dir.path() / ".prcl", dir.path() / "moved");
  fs::create_directory_symlink(outside, dir.path() / ".prcl");
  ASSERT_TRUE(write_file_atomically(*folder, "state.json", "state").ok());
  ASSERT_TRUE(write_output_file(*folder, "block.md", "block").ok());
  ASSERT_TRUE(staged->commit().ok());
  Result<OpenStagedFile> opened = OpenStagedFile::open(*folder, "open.md");
  ASSERT_TRUE(opened.ok());
  // The 0 says that no byte was written ahead through the descriptor, so finish writes the whole
  // text.
  ASSERT_TRUE(opened->finish("open", 0).ok());
  remove_stale_temp_files(*folder);

  // All four files are here and the stale one is gone: the writes and the sweep worked on the
  // moved folder.
  EXPECT_EQ(names_in(dir.path() / "moved"),
            (std::vector<std::string>{"block.md", "open.md", "staged.md", "state.json"}));
  EXPECT_EQ(read_file(dir.path() / "moved/state.json"), "state");
  EXPECT_EQ(read_file(dir.path() / "moved/block.md"), "block");
  // The old file here matches the sweep's name pattern too, yet it stays because this folder was
  // never the opened one.
  EXPECT_EQ(names_in(outside), std::vector<std::string>{stale});
  // A link at the folder's path when it is opened is refused, and nothing is made behind it.
  Result<WriteFolder> linked = create_folder_for_writing(dir.path() / ".prcl");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().causes(),
            std::vector<std::string>{"Refusing to write through a symbolic link"});
  // The same folder rule holds for opening without creating: a link gives nothing, while the real
  // folder under its new name opens.
  EXPECT_FALSE(open_folder_for_writing(dir.path() / ".prcl"));
  EXPECT_TRUE(open_folder_for_writing(dir.path() / "moved"));
  EXPECT_EQ(names_in(outside), std::vector<std::string>{stale});
}

TEST(ReadFileBytes, ReadsEveryByteOfSmallLargeAndEmptyFiles) {
  TempDir dir;
  // The odd 7 bytes make the length no multiple of a common block size, so the last read is a
  // short one.
  std::string large(300 * 1024 + 7, '\0');
  // 31 is odd, so the products run through all 256 byte values before repeating, zero and line
  // feed among them.
  for (std::size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 31);
  const std::vector<std::string> contents = {"", std::string("a\0b\xFF", 4), large};
  for (const std::string& content : contents) {
    fs::path file = dir.write("file.bin", content);
    Result<std::string> read = read_file_bytes(file);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, content);
  }
}

// One buffer read into again and again holds exactly the last file, whatever came before it,
// and nothing after a failure.
TEST(ReadFileBytes, ABufferReadIntoAgainHoldsOnlyTheLastFile) {
  TempDir dir;
  // 3 MiB followed by 5 bytes and then by none leaves plenty of old data to show up if the
  // buffer's length weren't set anew.
  std::string large(3 << 20, 'L');
  large[12345] = '\0';
  std::string content;
  for (const std::string& next :
       {large, std::string("small"), std::string(), large, std::string(70000, 's')}) {
    fs::path file = dir.write("file.bin", next);
    ASSERT_TRUE(read_file_bytes_into(file, content).ok());
    EXPECT_EQ(content, next);
  }
  // The buffer still holds 70000 bytes from the last round, so it must be emptied on failure or a
  // caller could take them for the missing file's content.
  EXPECT_FALSE(read_file_bytes_into(dir.path() / "missing", content).ok());
  EXPECT_TRUE(content.empty());
  // Files under /proc report size 0 although they have content, so the reader has to go on until
  // the end of the data and not trust the size.
  ASSERT_TRUE(read_file_bytes_into("/proc/self/status", content).ok());
  EXPECT_NE(content.find("Pid:"), std::string::npos);
}

TEST(ReadFileBytes, ReadsFilesThatReportNoSize) {
  Result<std::string> status = read_file_bytes("/proc/self/status");
  ASSERT_TRUE(status.ok());
  EXPECT_NE(status->find("Pid:"), std::string::npos);
}

TEST(ReadFileBytes, ErrorsNameThePathAndTheSystemText) {
  TempDir dir;
  fs::path folder = dir.mkdir("sub");
  Result<std::string> missing = read_file_bytes(dir.path() / "missing.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().render(), "Failed to read " + (dir.path() / "missing.txt").string() +
                                          "\n\nCaused by:\n    No such file or directory");
  // A folder can be opened for reading on Linux; it is reading from it that fails, and the error
  // must still name the path.
  Result<std::string> directory = read_file_bytes(folder);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().causes(), std::vector<std::string>{"Is a directory"});
}

TEST(ReadFileUtf8, RefusesBytesThatAreNotUtf8) {
  TempDir dir;
  fs::path good = dir.write("good.txt", "caf\xC3\xA9");
  // 0xE9 opens a three-byte sequence in UTF-8, and here nothing follows it, while 0xC3 0xA9 in the
  // good file is complete.
  fs::path bad = dir.write("bad.txt", "caf\xE9");
  ASSERT_TRUE(read_file_utf8(good).ok());
  EXPECT_EQ(*read_file_utf8(good), "caf\xC3\xA9");
  Result<std::string> refused = read_file_utf8(bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Failed to read " + bad.string());
  EXPECT_EQ(refused.error().causes(),
            std::vector<std::string>{"stream did not contain valid UTF-8"});
}

// A stored record is read only from a regular file and only up to the cap: FIFOs, endless
// devices and huge files are refused at once.
TEST(ReadStoredRecord, RefusesWhatIsNotABoundedRegularFile) {
  TempDir dir;
  fs::path plain = dir.write("plain.json", "{}");
  fs::path fifo = dir.path() / "fifo.json";
  // The FIFO has no writer, so a blocking open for reading would wait without end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path zero = dir.path() / "zero.json";
  // The device is reached through a link, so the check must look at what was opened, not at the
  // name.
  fs::create_symlink("/dev/zero", zero);
  fs::path huge = dir.write("huge.json", "");
  // resize_file sets the length without writing data, so the 64 MiB files cost little disk space
  // on file systems with sparse files.
  fs::resize_file(huge, kStoredRecordCap + 1);
  fs::path at_cap = dir.write("at_cap.json", "");
  fs::resize_file(at_cap, kStoredRecordCap);

  EXPECT_EQ(*read_stored_record(plain), "{}");
  // The cap is inclusive: exactly kStoredRecordCap bytes are read, one byte more is refused.
  EXPECT_EQ(read_stored_record(at_cap)->size(), kStoredRecordCap);
  struct Case {
    fs::path path;
    std::string cause;
  };
  // The folder has a cause of its own, the system's text, and isn't lumped together with the FIFO
  // and the device.
  for (const Case& c :
       {Case{fifo, "Not a regular file"}, Case{zero, "Not a regular file"},
        Case{huge, "File is larger than 64 MiB"}, Case{dir.path(), "Is a directory"}}) {
    Result<std::string> refused = read_stored_record(c.path);
    ASSERT_FALSE(refused.ok()) << c.path;
    EXPECT_EQ(refused.error().message(), "Failed to read " + c.path.string());
    EXPECT_EQ(refused.error().causes(), std::vector<std::string>{c.cause});
  }
}

}  // namespace
}  // namespace zarovadav2::support

namespace zarovadav2::support {
namespace {

// An input the run is told to read is taken from a regular file or a FIFO a process writes, at
// most up to the cap; a device, a link to one, a FIFO nobody writes and a huge file are refused
// without being read.
TEST(ReadNamedInput, ReadsFilesAndFedFifosAndRefusesWhatIsUnbounded) {
  TempDir dir;
  fs::path plain = dir.write("plain.txt", "a prompt\n");
  // A process that is still writing makes a FIFO a valid input here, whereas the stored-record
  // reader refuses the same one at the end of this test.
  testing_support::FedFifo fed(dir.path() / "fed.fifo", "from a pipe\n");
  fs::path idle = dir.path() / "idle.fifo";
  ASSERT_EQ(::mkfifo(idle.c_str(), 0600), 0);
  fs::path zero = dir.path() / "zero.txt";
  fs::create_symlink("/dev/zero", zero);
  fs::path huge = dir.write("huge.txt", "");
  // 100,000,000 bytes is above the cap of 64 MiB, which is 67,108,864.
  fs::resize_file(huge, 100'000'000);

  EXPECT_EQ(*read_named_input(plain), "a prompt\n");
  EXPECT_EQ(*read_named_input_utf8(fed.path()), "from a pipe\n");
  struct Case {
    fs::path path;
    std::string cause;
  };
  // The device is tried directly and through a link, since both have to end in the same refusal.
  // The idle FIFO must fail at once and not wait for a writer.
  for (const Case& c :
       {Case{idle, "No process writes to the FIFO"}, Case{"/dev/zero", "Not a regular file"},
        Case{zero, "Not a regular file"}, Case{huge, "File is larger than 64 MiB"},
        Case{dir.path(), "Is a directory"}}) {
    Result<std::string> refused = read_named_input_utf8(c.path);
    ASSERT_FALSE(refused.ok()) << c.path;
    EXPECT_EQ(refused.error().message(), "Failed to read " + c.path.string());
    EXPECT_EQ(refused.error().causes(), std::vector<std::string>{c.cause});
  }
  // A stored record is never taken from a FIFO, fed or not.
  EXPECT_EQ(read_stored_record(fed.path()).error().root_cause(), "Not a regular file");
}

// Opened first, its front written through the descriptor, finished with the rest: the target
// holds the whole text with the old file's mode; dropped unfinished, nothing changes.
TEST(OpenStagedFileTest, FinishesWhatWasStartedOrLeavesTheTargetAsItWas) {
  const TempDir dir;
  const fs::path target = dir.write("out.md", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // 12293 bytes: three blocks of 4096 and 5 bytes more, so the end doesn't fall on a block border.
  std::string text(3 * 4096 + 5, 'a');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>('a' + i % 26);
  {
    auto staged = OpenStagedFile::open(target);
    ASSERT_TRUE(staged.ok());
    // pwrite fills the temporary file behind the descriptor and doesn't move its position. The
    // stage is then dropped unfinished at the end of the block.
    ASSERT_EQ(::pwrite(staged->fd(), text.data(), 4096, 0), 4096);
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.md"});

  auto staged = OpenStagedFile::open(target);
  ASSERT_TRUE(staged.ok());
  ASSERT_EQ(::pwrite(staged->fd(), text.data(), 8192, 0), 8192);
  // The second argument is how much of the text is already in the file, so finish adds the
  // remaining 4101 of the 12293 bytes and then replaces the target.
  ASSERT_TRUE(staged->finish(text, 8192).ok());
  EXPECT_EQ(read_file(target), text);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.md"});
  // A finished stage has nothing left to put in place, so a second finish fails.
  EXPECT_FALSE(staged->finish(text, 0).ok());
  // A folder as the target is refused when the stage is opened, before a caller writes anything.
  EXPECT_FALSE(OpenStagedFile::open(dir.path()).ok());
}

}  // namespace
}  // namespace zarovadav2::support
