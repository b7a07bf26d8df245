/*
 * Checks how a folder and a list of paths become one context block of text. A request goes through
 * load_compat_files, which sorts the paths into texts, binary paths and findings, and
 * format_compat lays that input out as XML or Markdown at a compression level.
 * generate_with_engine runs both steps, while the budget, comparison, prompt and summary tests
 * cover what is chosen from or put around the block. Most expected blocks are written out by hand
 * or built beside the call and compared byte for byte. The log capture and HOME belong to the
 * whole process, so the tests that set them must not leave them behind. Where a test hands its
 * storage to format_compat, the expected block has to be built first, because the call wipes the
 * texts.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "common/reference_escape.hpp"
#include "common/temp_dir.hpp"
#include "common/tokens_after_keys.hpp"
#include "condensa/secrets.hpp"
#include "engine/security/fake_keys.hpp"
#include "generate/budget_fitting.hpp"
#include "generate/compat_format.hpp"
#include "generate/compat_loader.hpp"
#include "generate/compression_comparison.hpp"
#include "generate/context_summary.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"
#include "generate/security_section.hpp"
#include "support/escape.hpp"
#include "support/log.hpp"
#include "support/text_arena.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {
namespace {

using testing_support::TempDir;

const char* kReadme = "# Title\n\nSome text.\n";
const char* kMainRs =
    "// entry\nfn main() {\n\n    let ok = 1 < 2 && true;\n    println!(\"hi\"); // greet\n}\n";
// The XML layout opens with this line even when there are no files, and Markdown has no
// counterpart. Its closing blank line belongs to it, so the expected blocks append the first file
// element directly.
const std::string kMeta =
    "<metadata generator=\"parcelon\" version=\"2.0.1\" url=\"https://parcelon.invalid/prcl?r=cb\" "
    "/>\n\n";

// Everything that would add text around the block or change the files is turned off here, so a
// test sees the bare layout and switches on just what it checks. The compression level is left at
// its default, which the summary test shows to be None. The prompt placement is set to above, but
// it has an effect only where a test passes a prompt.
records::ReportOptions options_for(records::OutputFormat format) {
  records::ReportOptions options;
  options.format = format;
  options.include_stats = false;
  options.security_check = false;
  options.redact_secrets = false;
  options.max_tokens.reset();
  options.include_prompt_above = true;
  options.include_prompt_below = false;
  return options;
}

// The three files cover the cases the layouts tell apart: prose, source code with comments and a
// blank line, and a binary file. The request holds the binary path in the middle, while the
// expected blocks name it after both texts, which shows that binary notes are gathered at the end.
struct Fixture {
  TempDir dir;
  generate::ContextRequest request;
  Fixture() {
    dir.write("README.md", kReadme);
    dir.write("src/main.rs", kMainRs);
    // The length is given because the literal starts with a NUL: built from the pointer alone, the
    // string would be empty and the file would count as text.
    dir.write("img.bin", std::string("\0\x01PNG", 5));
    request.root = dir.path();
    request.paths = {"README.md", "img.bin", "src/main.rs"};
  }
};

// Expected file bodies per level, worked out from the level rules.
struct LevelCase {
  // One level with the body each of the two text files must have under it. The bodies are
  // unescaped and without the file headings, so the same case serves both layouts.
  records::CompressionLevel level;
  std::string readme;
  std::string main_rs;
};

// Semantic keeps half of the characters, then falls back to the last newline within that half and
// leaves that newline out. README.md has 20 characters: the first 10 hold their last newline at
// index 8, so 8 are kept. src/main.rs has 81: the first 40 hold their last newline, that of the
// blank line, at index 21, so 21 are kept. A change to kReadme or kMainRs therefore also changes
// the numbers inside the notes.
std::vector<LevelCase> level_cases() {
  return {
      {records::CompressionLevel::None, kReadme, kMainRs},
      {records::CompressionLevel::Minimal, "# Title\nSome text.",
       "// entry\nfn main() {\n    let ok = 1 < 2 && true;\n    println!(\"hi\"); // greet\n}"},
      {records::CompressionLevel::Balanced, "# Title\nSome text.",
       "fn main() {\n    let ok = 1 < 2 && true;\n    println!(\"hi\");\n}\n"},
      {records::CompressionLevel::Aggressive, "# Title\n\nSome text.", "fn main() {\n"},
      {records::CompressionLevel::Extreme, "# Title\n\nSome text.", "fn main() {\n"},
      {records::CompressionLevel::Focused, "# Title\n\nSome text.", "fn main() {\n"},
      {records::CompressionLevel::Semantic,
       "# Title\n/* ... truncated to 50% (8 of 20 chars) ... */",
       "// entry\nfn main() {\n/* ... truncated to 50% (21 of 81 chars) ... */"},
  };
}

// The expected text is escaped by the test helper and not by support::escape_xml_text, so the
// small-file cases do not measure the production escape against itself.
std::string xml_escape(std::string_view s) {
  return testing_support::reference_xml_escape(s);
}

TEST(GenerateWithEngine, LogLineNamesTheRoadLevelAndBudget) {
  Fixture f;
  std::vector<std::string> lines;
  // The callback holds a reference to the local list, so it must be gone before this test returns.
  support::log::set_capture(
      [&lines](support::log::Level level, std::string_view target, std::string_view message) {
        // Other messages logged during the two runs are dropped; without the filter the exact
        // comparison below would break whenever another part logs a line.
        if (level == support::log::Level::Info && target == "zarovadav2::report::condensa")
          lines.emplace_back(message);
      });
  records::ReportOptions options = options_for(records::OutputFormat::Xml);
  options.compression = records::CompressionLevel::Balanced;
  auto unbudgeted = generate::generate_with_engine(f.request, options);
  options.max_tokens = 8000;
  options.compression = records::CompressionLevel::Semantic;
  auto budgeted = generate::generate_with_engine(f.request, options);
  // The capture is removed before the first assertion, since a failing ASSERT returns at once and
  // would leave a callback that points to a dead list.
  support::log::set_capture(nullptr);
  ASSERT_TRUE(unbudgeted.ok() && budgeted.ok());
  EXPECT_TRUE(unbudgeted->findings.empty());
  // Comparing the whole list also checks that a run logs this line once. The level named is the
  // one asked for, also under a budget.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Generating context with execution=internal, compression=balanced, "
                       "token_budget=none",
                       "Generating context with execution=internal, compression=semantic, "
                       "token_budget=8000 tokens hard cap"}));
}

TEST(FormatCompat, XmlAndMarkdownAtEveryLevel) {
  Fixture f;
  auto input = generate::load_compat_files(f.request, options_for(records::OutputFormat::Xml));
  ASSERT_TRUE(input.ok()) << input.error().render();
  // A binary file has no entry among the texts; its path goes to a list of its own, so the indexes
  // in files do not match those in the request.
  ASSERT_EQ(input->binary_paths, std::vector<std::string>{"img.bin"});
  for (const LevelCase& c : level_cases()) {
    // A newline is written before the closing tag whatever the content ends with. A body that
    // keeps its own final newline, as under None, therefore shows an empty line there, and a
    // trimmed one, as under Minimal, does not.
    std::string xml = kMeta + "<file path=\"README.md\">\n" + xml_escape(c.readme) +
                      "\n</file>\n\n<file path=\"src/main.rs\">\n" + xml_escape(c.main_rs) +
                      "\n</file>\n\n\nimg.bin binary file skipped..\n";
    auto got_xml = generate::format_compat(*input, false, records::OutputFormat::Xml, c.level);
    ASSERT_TRUE(got_xml.ok());
    EXPECT_EQ(*got_xml, xml) << "level " << static_cast<int>(c.level);

    std::string md = "### START OF FILE README.md ###\n" + c.readme +
                     "\n### END OF FILE README.md ###\n\n### START OF FILE src/main.rs ###\n" +
                     c.main_rs +
                     "\n### END OF FILE src/main.rs ###\n\n\nimg.bin binary file skipped..\n";
    // The same loaded input serves both layouts and all the levels: compression happens while the
    // block is laid out and leaves the loaded texts as they were.
    auto got_md = generate::format_compat(*input, false, records::OutputFormat::Markdown, c.level);
    ASSERT_TRUE(got_md.ok());
    EXPECT_EQ(*got_md, md) << "level " << static_cast<int>(c.level);
  }
}

// The summary written first is the same block as the summary put in front afterwards, with the
// security section and the files after it.
TEST(FormatCompat, OpeningGoesBeforeEverything) {
  generate::CompatInput input;
  input.files = {{"a.c", "int a < b;\n"}};
  // The finding gives the security section something to list, so the opening is checked against a
  // block that starts with that section and not directly with the files.
  input.findings.push_back({"a.c", "Password", "High", "pa****rd", "engine", 1});
  const std::string opening = "Context Summary\n===============\nRoot: x\n\n";
  for (const auto format : {records::OutputFormat::Xml, records::OutputFormat::Markdown}) {
    const auto plain =
        generate::format_compat(input, true, format, records::CompressionLevel::None);
    // The null argument stands where other tests pass their text storage: the input is kept, and
    // its texts stay readable after the call.
    const auto opened = generate::format_compat(input, true, format,
                                                records::CompressionLevel::None, nullptr, opening);
    ASSERT_TRUE(plain.ok() && opened.ok());
    // No separator is added, so an opening must bring its own blank line at the end, as the string
    // above does.
    EXPECT_EQ(*opened, opening + *plain);
  }
}

TEST(FormatCompat, EmptyInputsAndEscapedPaths) {
  generate::CompatInput empty;
  EXPECT_EQ(*generate::format_compat(empty, false, records::OutputFormat::Xml,
                                     records::CompressionLevel::None),
            kMeta);
  EXPECT_EQ(*generate::format_compat(empty, false, records::OutputFormat::Markdown,
                                     records::CompressionLevel::None),
            "");
  // With the section asked for, an empty list of findings is still reported, as zero counts
  // followed by a blank line.
  EXPECT_EQ(*generate::format_compat(empty, true, records::OutputFormat::Markdown,
                                     records::CompressionLevel::None),
            "Security Check\n==============\nFound 0 potential secrets (0 critical, 0 high "
            "severity)\n\n");
  // Other formats fail only once a file is laid out.
  EXPECT_TRUE(generate::format_compat(empty, false, records::OutputFormat::Toon,
                                      records::CompressionLevel::None)
                  .ok());

  // The file is empty and its name holds the XML special characters. In the expected XML the path
  // attribute has &, \", < and > escaped and the apostrophe left alone, while the binary note
  // shows its path raw. Markdown escapes neither.
  generate::CompatInput odd;
  odd.files.push_back({"a&\"<>'.txt", ""});
  odd.binary_paths.push_back("b&<.bin");
  EXPECT_EQ(*generate::format_compat(odd, false, records::OutputFormat::Xml,
                                     records::CompressionLevel::None),
            kMeta +
                "<file path=\"a&amp;&quot;&lt;&gt;'.txt\">\n\n</file>\n\n\nb&<.bin binary file "
                "skipped..\n");
  EXPECT_EQ(*generate::format_compat(odd, false, records::OutputFormat::Markdown,
                                     records::CompressionLevel::None),
            "### START OF FILE a&\"<>'.txt ###\n\n### END OF FILE a&\"<>'.txt ###\n\n\nb&<.bin "
            "binary file skipped..\n");
  // The same call with no files succeeded for Toon above; here there is a file to lay out, so the
  // unsupported format is reported as an error.
  auto refused = generate::format_compat(odd, false, records::OutputFormat::Html,
                                         records::CompressionLevel::None);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Unsupported compat format: Html");
}

// Files long enough to be escaped and written in segments by several threads come out as one
// escape of the whole text, escapes on both sides of every segment's end among them.
TEST(FormatCompat, LargeFilesAreLaidOutWhole) {
  // The repeated line is 35 bytes long, so the loop stops after 271,429 lines, at 9,500,015 bytes.
  // Characters that need escaping occur throughout it, and as 35 is odd, cuts made at multiples of
  // a power of two would fall at changing places within the line.
  std::string large;
  while (large.size() < 9'500'000)
    large += "if (a < b && c > d) { x = \"<&>\"; }\n";
  const std::string small = "<small & plain>\n";
  generate::CompatInput input;
  // The small and the empty file sit behind large ones, so a mistake in where a large file's last
  // segment ends would shift or overwrite what follows it.
  input.files = {{"a.c", large}, {"b.c", small}, {"c.c", large}, {"d.c", ""}};
  std::string xml = kMeta;
  std::string markdown;
  for (const generate::CompatFile& file : input.files) {
    xml += "<file path=\"" + file.path + "\">\n" + support::escape_xml_text(file.content) +
           "\n</file>\n\n";
    markdown += "### START OF FILE " + file.path + " ###\n" + std::string(file.content) +
                "\n### END OF FILE " + file.path + " ###\n\n";
  }
  // The blocks are compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, many
  // megabytes each, on a failure.
  EXPECT_TRUE(*generate::format_compat(input, false, records::OutputFormat::Xml,
                                       records::CompressionLevel::None) == xml);
  EXPECT_TRUE(*generate::format_compat(input, false, records::OutputFormat::Markdown,
                                       records::CompressionLevel::None) == markdown);
}

// An input laid out for the last time gives its pages back while the block is written: the block
// is the same, whatever the texts' alignment in their storage.
TEST(FormatCompat, LargeFilesGivenBackAsWrittenAreLaidOutWhole) {
  std::string large;
  while (large.size() < 9'500'000)
    large += "if (a < b && c > d) { x = \"<&>\"; }\n";
  // The shift moves the start of the first text within its storage: none, one byte, and 4093
  // bytes, which is three short of 4096. Memory can go back to the system only in whole pages, so
  // a text that starts or ends inside a page shares that page with its neighbour, whose bytes must
  // survive until they are written.
  for (const size_t shift : {size_t{0}, size_t{1}, size_t{4093}}) {
    std::vector<support::TextArena> storage(1);
    // Taking these bytes first is what moves the copies that follow; the bytes themselves are not
    // used.
    storage[0].allocate(shift);
    generate::CompatInput input;
    // The third text starts three bytes into the repeated line, so the two large texts differ and
    // a mix-up between them would show in the block.
    input.files = {{"a.c", storage[0].copy(large)},
                   {"b.c", storage[0].copy("<small & plain>\n")},
                   {"c.c", storage[0].copy(large.substr(3))}};
    // Built before the call below, while the contents can still be read. The views in input.files
    // stay in place afterwards, but the bytes behind them do not.
    std::string expected = kMeta;
    for (const generate::CompatFile& file : input.files)
      expected += "<file path=\"" + file.path + "\">\n" + support::escape_xml_text(file.content) +
                  "\n</file>\n\n";
    // Passing the storage allows the call to wipe the texts as it goes, so input must not be laid
    // out again. The byte checked afterwards lies in the middle of the first text, far from pages
    // shared with a neighbour, and the text holds no NUL of its own, so a zero there can come only
    // from the release.
    const auto block = generate::format_compat(input, false, records::OutputFormat::Xml,
                                               records::CompressionLevel::None, &storage);
    ASSERT_TRUE(block.ok());
    EXPECT_TRUE(*block == expected) << "shift " << shift;
    // The large texts' memory went back to the system: it reads as zero bytes now.
    EXPECT_EQ(input.files[0].content[5'000'000], '\0');
  }
}

// A large input of small files, spread over several storages as the reading threads leave them
// (and one text stored out of order), goes back by whole mappings as the block is written: the
// block is the same as one laid out from an input that is kept, and the mappings whose files are
// all written read as zero bytes afterwards.
TEST(FormatCompat, ManySmallFilesGivenBackByTheMappingAreLaidOutWhole) {
  // 3000 texts of at least 46,000 bytes make 138,000,000 bytes or more, which is above the 128 MiB
  // (134,217,728 bytes) asserted below. With fewer or shorter files that assertion would stop the
  // test.
  constexpr size_t kFiles = 3000;
  std::vector<support::TextArena> storage(5);
  generate::CompatInput input;
  std::vector<std::string> texts;
  for (size_t i = 0; i < kFiles; ++i) {
    // The file's number stands in its first line and in the repeated ones, so two texts swapped or
    // taken from the wrong storage cannot compare equal.
    std::string text = "// file " + std::to_string(i) + " <&>\n";
    while (text.size() < 46'000 + i % 7)
      text += "int value_" + std::to_string(i) + " = a < b && c > d;\n";
    texts.push_back(std::move(text));
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < kFiles; ++i)
    names.push_back("src/f" + std::to_string(i) + ".c");
  // The files are dealt out in turn: file 0 goes to storage 0, file 1 to storage 1, file 5 to
  // storage 0 again. Neighbours in the block are thus far apart in memory, and one storage holds
  // files from the start to the end of the list.
  for (size_t i = 0; i < kFiles; ++i) {
    // File 7's text is stored last, as a text redacted after every file was read is.
    if (i != 7)
      input.files.push_back({names[i], storage[i % storage.size()].copy(texts[i])});
    else
      input.files.push_back({names[i], ""});
  }
  // By the rule above file 7 would be in storage 2, as 7 % 5 is 2. It is copied to the end of
  // storage 0 instead, behind the texts of files written much later, so that memory must not be
  // released just because an early file in it has been written.
  input.files[7].content = storage[0].copy(texts[7]);
  generate::CompatInput kept;
  kept.files = input.files;
  // This rendering has to come first: kept refers to the same stored texts as input, and the next
  // call wipes them.
  const auto expected = generate::format_compat(kept, false, records::OutputFormat::Xml,
                                                records::CompressionLevel::None);
  ASSERT_TRUE(expected.ok());
  // Makes sure the case really is a large one, so that an edit to the sizes above cannot quietly
  // turn it into another test.
  ASSERT_GT(expected->size(), size_t{128} << 20);
  const auto block = generate::format_compat(input, false, records::OutputFormat::Xml,
                                             records::CompressionLevel::None, &storage);
  ASSERT_TRUE(block.ok());
  EXPECT_TRUE(*block == *expected);
  // The first files' mappings went back; file 7's, which holds the last text, did too, once the
  // last file was written.
  EXPECT_EQ(input.files[0].content[100], '\0');
  EXPECT_EQ(input.files[7].content[100], '\0');
}

TEST(CompatLoader, BinaryBoundaryPlaceholdersAndFormats) {
  TempDir dir;
  // The loader looks for a NUL in the first 8192 bytes. Here it sits at index 8191, the last one
  // looked at, and the file is binary; in the next string it sits at index 8192 and the file is a
  // text that keeps its NUL.
  std::string nul_at_last_sniffed(8192, 'a');
  nul_at_last_sniffed[8191] = '\0';
  std::string nul_after(8193, 'a');
  nul_after[8192] = '\0';
  dir.write("bin.dat", nul_at_last_sniffed);
  dir.write("text.dat", nul_after);
  // The literal is split because \"\\xffb\" would be read as one hex escape. The byte 0xFF cannot
  // occur in UTF-8 and is expected as U+FFFD, the bytes EF BF BD.
  dir.write("bad.txt",
            "a\xff"
            "b");
  dir.write("empty.txt", "");
  // A folder in the list is treated like the missing gone.txt: it keeps its place, with the read
  // error placeholder as content, and the load as a whole still succeeds.
  dir.mkdir("folder");
  generate::ContextRequest request{
      dir.path(), {"bad.txt", "bin.dat", "empty.txt", "folder", "gone.txt", "text.dat"}};
  auto input = generate::load_compat_files(request, options_for(records::OutputFormat::Markdown));
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(input->binary_paths, std::vector<std::string>{"bin.dat"});
  // Six paths less the binary one. The order is bad.txt, empty.txt, folder, gone.txt, text.dat,
  // and the indexes below rely on it.
  ASSERT_EQ(input->files.size(), 5u);
  EXPECT_EQ(input->files[0].content,
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(input->files[1].content, "");
  EXPECT_EQ(input->files[2].content, generate::kReadErrorPlaceholder);
  EXPECT_EQ(input->files[3].content, generate::kReadErrorPlaceholder);
  EXPECT_EQ(input->files[4].content, nul_after);
  EXPECT_TRUE(input->findings.empty());

  // Loading refuses these formats for the request as a whole, unlike format_compat, which accepts
  // Toon as long as there is no file to lay out.
  for (records::OutputFormat format : {records::OutputFormat::Html, records::OutputFormat::Text,
                                       records::OutputFormat::Toon, records::OutputFormat::Json}) {
    auto refused = generate::load_compat_files(request, options_for(format));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "Internal compat mode only supports XML <file> and Markdown output right now.");
  }
}

// Files are loaded on several threads once there are many of them: every list must still keep
// the request's order, whichever thread read which file.
TEST(CompatLoader, ManyFilesKeepTheRequestOrder) {
  TempDir dir;
  // The prefix is joined from two parts at run time, so the source text itself holds no complete
  // token.
  const std::string token = fake_keys::join("gh", "p_") + fake_keys::mixed(36);
  generate::ContextRequest request{dir.path(), {}};
  std::vector<std::string> texts;
  std::vector<std::string> binaries;
  std::vector<std::string> secret_paths;
  for (int i = 0; i < 600; ++i) {
    char name[32];
    // Four digits with leading zeros give names that sort in the order of their numbers.
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    request.paths.push_back(name);
    // The five kinds take turns, 120 files of each: plain text, binary, invalid UTF-8, a secret,
    // and a file that is never written. The lists filled here are the expected results, in request
    // order.
    switch (i % 5) {
      case 0:
        // The length grows with the number, from an empty file at 0 to 22,015 bytes at 595, so
        // threads finish their files at uneven times.
        dir.write(name, std::string(static_cast<size_t>(i) * 37, static_cast<char>('a' + i % 26)));
        texts.push_back(std::string(static_cast<size_t>(i) * 37, static_cast<char>('a' + i % 26)));
        break;
      case 1:
        dir.write(name, std::string("\0bin", 4));
        binaries.push_back(name);
        break;
      case 2:
        dir.write(name, std::string("x\xffy", 3));
        texts.push_back("x\xEF\xBF\xBDy");
        break;
      case 3:
        dir.write(name, "key = \"" + token + "\"\n");
        // The text is expected with its token intact, because this test turns on the check and not
        // the redaction.
        texts.push_back("key = \"" + token + "\"\n");
        secret_paths.push_back(name);
        break;
      default:
        texts.push_back(generate::kReadErrorPlaceholder);
        break;
    }
  }
  records::ReportOptions options = options_for(records::OutputFormat::Xml);
  options.security_check = true;
  auto input = generate::load_compat_files(request, options);
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(input->binary_paths, binaries);
  ASSERT_EQ(input->files.size(), texts.size());
  size_t text_index = 0;
  // Binary files have no entry in input->files, so they are passed over without moving text_index.
  // The other 480 paths must match one by one, unreadable files included.
  for (const std::string& path : request.paths) {
    if (std::find(binaries.begin(), binaries.end(), path) != binaries.end())
      continue;
    ASSERT_EQ(input->files[text_index].path, path);
    ASSERT_EQ(input->files[text_index].content, texts[text_index]) << path;
    ++text_index;
  }
  std::vector<std::string> finding_paths;
  // One token can give several rows, so only a change of path is recorded. If rows of two files
  // were interleaved, a path would be recorded twice and the comparison would fail.
  for (const auto& row : input->findings) {
    if (finding_paths.empty() || finding_paths.back() != row.path)
      finding_paths.push_back(row.path);
  }
  EXPECT_EQ(finding_paths, secret_paths);
}

// A file that cannot be held in memory is unreadable, not a crash; one whose first bytes hold a
// NUL is binary without being read any further. Sparse files stand in for huge ones.
TEST(CompatLoader, HugeFilesNeverCrashTheLoad) {
  TempDir dir;
  // The cast comes before the shift, as a plain int cannot hold 2 to the power of 40.
  const off_t kOneTebibyte = off_t(1) << 40;
  // The file is empty before it is extended, so it reads as zeros from its first byte and counts
  // as binary at once.
  std::filesystem::path image = dir.write("disk.img", "");
  // 9000 characters cover the 8192 bytes checked for a NUL. The zeros behind them go unnoticed
  // there, so the loader takes the file for text and tries to read all of it.
  std::filesystem::path log = dir.write("huge.log", std::string(9000, 'x'));
  if (::truncate(image.c_str(), kOneTebibyte) != 0 || ::truncate(log.c_str(), kOneTebibyte) != 0)
    GTEST_SKIP() << "the temp folder holds no sparse file of 1 TiB";
  // The binary file is requested on its own, so this half is checked even where the other one is
  // skipped further down.
  generate::ContextRequest request{dir.path(), {"disk.img"}};
  auto input = generate::load_compat_files(request, options_for(records::OutputFormat::Xml));
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(input->binary_paths, std::vector<std::string>{"disk.img"});
  EXPECT_TRUE(input->files.empty());

  // With overcommit on, a 1 TiB buffer would be granted and filled page by page.
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  // Stays -1 where the setting cannot be opened, and the test then goes on.
  int mode = -1;
  overcommit >> mode;
  // In mode 1 Linux grants an allocation of any size without checking it against memory, so the
  // failure this test waits for would not come at the allocation.
  if (mode == 1)
    GTEST_SKIP() << "memory overcommit is on: a 1 TiB read would be attempted";
  request.paths = {"huge.log"};
  input = generate::load_compat_files(request, options_for(records::OutputFormat::Xml));
  ASSERT_TRUE(input.ok());
  ASSERT_EQ(input->files.size(), 1u);
  EXPECT_EQ(input->files[0].content, generate::kReadErrorPlaceholder);
}

// Findings come from readable text files only; redaction changes the loaded text, the check
// alone does not.
TEST(CompatLoader, SecretsAreFoundAndMaskedOnlyWhenAsked) {
  TempDir dir;
  const std::string token = fake_keys::join("gh", "p_") + fake_keys::mixed(36);
  const std::string text = "let t = \"" + token + "\";\n";
  dir.write("a.rs", text);
  // The same token behind a leading NUL: the file is binary, so it is not scanned, and a row for
  // b.bin would fail the path check below.
  dir.write("b.bin", std::string("\0", 1) + token);
  generate::ContextRequest request{dir.path(), {"a.rs", "b.bin", "gone.rs"}};
  records::ReportOptions options = options_for(records::OutputFormat::Xml);
  options.security_check = true;
  auto checked = generate::load_compat_files(request, options);
  ASSERT_TRUE(checked.ok());
  ASSERT_FALSE(checked->findings.empty());
  // Lines are counted from 1, and the token stands in the first one. gone.rs must add no row
  // either, as its placeholder is not searched for secrets.
  for (const auto& row : checked->findings) {
    EXPECT_EQ(row.path, "a.rs");
    EXPECT_EQ(row.line, 1u);
  }
  EXPECT_EQ(checked->files[0].content, text);

  options.security_check = false;
  options.redact_secrets = true;
  auto redacted = generate::load_compat_files(request, options);
  ASSERT_TRUE(redacted.ok());
  // Redaction alone finds the same number of secrets as the check alone, so the rows must not be
  // lost when the text is masked.
  EXPECT_EQ(redacted->findings.size(), checked->findings.size());
  EXPECT_EQ(redacted->files[0].content.find(token), std::string::npos);
  // Redaction alone collects findings but writes no Security Check section.
  auto block = generate::format_compat(*redacted, false, records::OutputFormat::Xml,
                                       records::CompressionLevel::None);
  // The block must start with the metadata line, which means nothing stands before it, although
  // the input carries findings.
  EXPECT_EQ(block->rfind(kMeta, 0), 0u);

  // With both options off there is no scan, although the file still holds the token.
  options.redact_secrets = false;
  EXPECT_TRUE(generate::load_compat_files(request, options)->findings.empty());
}

// Tokens after a key and keys at the end of a line, through the whole generation in both
// layouts: each secret line comes out masked as a whole, every other line as it was written, and
// no line is lost or joined. The expected block is the block of files already holding the masks.
TEST(CompatLoader, RedactedBlocksMaskTokensAfterKeysAndKeepEveryLine) {
  // The custom pattern written below covers just the first 13 characters, \"internal-1234\". The
  // expected line masks the token as a whole, so the mask has to reach past the match to the
  // token's end.
  const std::string token = "internal-1234" + fake_keys::mixed(30);
  std::vector<std::pair<std::string, std::string>> lines = testing_support::tokens_after_keys();
  // These lines must come out unchanged. The first three are keys with nothing behind them, each
  // followed by another line, so a scan that took the next line for the value would mask or join
  // lines that have to stay.
  for (const char* kept : {"GITHUB_API_KEY=", "DYNATRACE_API_KEY=", "STRIPE_SECRET_KEY=",
                           "LOG_LEVEL=info", "Authorization: Bearer"})
    lines.emplace_back(kept, kept);
  lines.emplace_back(token, condensa::mask_secret(token));
  lines.emplace_back("<done & kept>", "<done & kept>");
  TempDir home;
  // HOME points to an empty folder while the test runs, so nothing kept in the real home folder
  // can change the result.
  testing_support::ScopedEnv home_env("HOME", home.path().c_str());
  TempDir given;
  TempDir expected;
  // The pattern file lies only in the folder that is redacted. The other folder needs none, as its
  // run does not look for secrets.
  given.write(".prcl/secret_patterns.json", R"({"custom_patterns": ["internal-[0-9]{4}"]})");
  // Both kinds of line end are tried, because a mask that took in the carriage return would change
  // a Windows file while the Unix one still passed.
  for (const std::string end : {"\n", "\r\n"}) {
    std::string text;
    std::string masked;
    for (const auto& [line, redacted] : lines) {
      text += line + end;
      masked += redacted + end;
    }
    const std::string name = end.size() == 1 ? "unix.env" : "windows.env";
    given.write(name, text);
    expected.write(name, masked);
  }
  for (const auto format : {records::OutputFormat::Xml, records::OutputFormat::Markdown}) {
    records::ReportOptions options = options_for(format);
    options.redact_secrets = true;
    auto redacted =
        generate::generate_with_engine({given.path(), {"unix.env", "windows.env"}}, options);
    options.redact_secrets = false;
    // The files that already hold the masks go through the same generation with redaction off. The
    // names are the same in both folders, so the file headings match and any difference lies in
    // the contents.
    auto wanted =
        generate::generate_with_engine({expected.path(), {"unix.env", "windows.env"}}, options);
    ASSERT_TRUE(redacted.ok() && wanted.ok());
    EXPECT_EQ(redacted->text, wanted->text);
    // Looks for the token from its 41st character on, since a mask that stopped too early would
    // leave such a tail while the start of the token was gone.
    EXPECT_EQ(redacted->text.find(fake_keys::jwt().substr(40)), std::string::npos);
  }
}

// Large files, read in parts by several threads after the small files beside them, come out
// whole and in order; a part's end that falls inside a code point or beside a bad byte gives the
// text one check of the whole file gives (valid as it is, else made valid).
TEST(CompatLoader, LargeFilesReadInPartsAreWhole) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Cuts the text to exactly the size asked for, even within a line, so the positions in the table
  // below can be worked out from the size.
  auto lines = [](std::size_t size) {
    std::string text;
    for (unsigned line = 0; text.size() < size; ++line)
      text += "line " + std::to_string(line) + " of a file read in parts\n";
    return text.substr(0, size);
  };
  // Overwrites bytes in place and keeps the length, so a second put can still use offsets into the
  // original text.
  auto put = [](std::string text, std::size_t at, std::string_view bytes) {
    text.replace(at, bytes.size(), bytes);
    return text;
  };
  // The positions are set around multiples of 1 MiB. In straddling.txt the three-byte character
  // starts at 1,048,575, with one byte before the boundary and two after it, and the four-byte one
  // starts two bytes before 2 MiB. Both are valid and must come out unchanged. The other odd files
  // hold an invalid byte right after a boundary, a character cut short by the end of the file, a
  // lead byte followed by plain text across a boundary, and continuation bytes with no lead.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"long.txt", lines(41'000'000)},
      {"straddling.txt",
       put(put(lines(3 * kMiB), kMiB - 1, "\xE2\x82\xAC"), 2 * kMiB - 2, "\xF0\x9F\x98\x80")},
      {"bad_after_cut.txt", put(lines(2 * kMiB + 100), kMiB + 1, "\xFF")},
      {"cut_sequence_at_end.txt", lines(kMiB + 7) + "\xE2\x82"},
      {"lead_before_cut.txt", put(lines(kMiB + 5), kMiB - 1, "\xE2")},
      {"continuation_first.txt", "\x80\x81" + lines(2 * kMiB)},
      {"small.txt", "a small file between large ones\n"},
      {"just_large.txt", lines((768 << 10) + 1)},
  };
  TempDir dir;
  generate::ContextRequest request{dir.path(), {}};
  for (const auto& [name, text] : files) {
    dir.write(name, text);
    request.paths.push_back(name);
  }
  auto input = generate::load_compat_files(request, options_for(records::OutputFormat::Xml));
  ASSERT_TRUE(input.ok());
  ASSERT_EQ(input->files.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& text = files[i].second;
    // The expected text treats the file as one piece. A part checked on its own would take the
    // halves of a split character for errors and put replacement characters into a valid file.
    const std::string wanted = support::is_valid_utf8(text) ? text : support::to_utf8_lossy(text);
    EXPECT_EQ(input->files[i].path, files[i].first);
    // Compared inside EXPECT_TRUE so that a failure prints the name and not up to 41 MB of text.
    EXPECT_TRUE(input->files[i].content == wanted) << files[i].first;
  }
}

// Files large enough to be scanned in parts on several threads give the texts and findings one
// scan of each whole file gives, with secrets whose matches run over line feeds among them.
TEST(CompatLoader, LargeFilesScannedInPartsMatchOneWholeScan) {
  using fake_keys::join;
  using fake_keys::mixed;
  // One line of a key block: 64 characters and a line feed.
  const std::string body = mixed(64, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef0123456789+/") + "\n";
  // Several pieces can be judged only together with the lines after them: the bearer token and the
  // quoted key stand on the line below their label, and the key blocks span several lines, one of
  // them with no end marker. If a part ended inside such a piece and was scanned alone, the secret
  // could be missed or reported differently.
  const std::vector<std::string> pieces = {
      "int x = 1;\n",
      "Authorization: Bearer\n" + mixed(30) + "\n",
      "OPENAI_API_KEY =\n  '" + mixed(20) + "';\n",
      "key = \"" + join("gh", "p_") + mixed(36) + "\";\n",
      "-----BEGIN RSA " + std::string("PRIVATE KEY-----\n") + body + body +
          "-----END RSA PRIVATE KEY-----\n",
      "-----BEGIN " + std::string("PRIVATE KEY-----\n") + body + "}\n",
      "call(a, b);\r\n",
  };
  TempDir dir;
  std::vector<std::string> texts;
  for (unsigned file = 0; file < 3; ++file) {
    std::string text;
    // There are seven pieces, so i * 7 drops out of the remainder and i / 5 + file decides: a
    // piece is repeated five times before the next one follows. File 0 starts with five times
    // piece 0, then five times piece 1, while file 1 starts with piece 1. File 1 stays near
    // 100,000 bytes, between two files of about 5,000,000.
    for (std::size_t i = 0; text.size() < (file == 1 ? 100'000u : 5'000'000u); ++i)
      text += pieces[(i * 7 + i / 5 + file) % pieces.size()];
    texts.push_back(text);
    dir.write("f" + std::to_string(file) + ".txt", text);
  }
  generate::ContextRequest request{dir.path(), {"f0.txt", "f1.txt", "f2.txt"}};
  for (const bool redact : {true, false}) {
    SCOPED_TRACE(redact);
    records::ReportOptions options = options_for(records::OutputFormat::Xml);
    // Exactly one of the two options is on in each round. Both must give the findings; only
    // redaction may change the text.
    options.security_check = !redact;
    options.redact_secrets = redact;
    auto input = generate::load_compat_files(request, options);
    ASSERT_TRUE(input.ok());
    const secrets::SecretDetector detector = secrets::load_secret_pattern_config(dir.path());
    std::vector<secrets::SecretFindingRow> rows;
    // Rows are gathered file by file in request order, so the comparison also checks the order of
    // the findings across files and not just their number.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto [text, file_rows] =
          secrets::scan_text_for_secrets(detector, texts[i], request.paths[i], redact);
      EXPECT_TRUE(input->files[i].content == text) << request.paths[i];
      rows.insert(rows.end(), file_rows.begin(), file_rows.end());
    }
    // Guards against two short or empty lists that agree without having tested anything.
    EXPECT_GT(rows.size(), 50'000u);
    EXPECT_TRUE(input->findings == rows);
  }
}

// The total counts all three rows, while the two severity counts ignore case: \"HIGH\" counts as
// high. The third severity belongs to neither and is still listed, with its quote escaped. The
// rows show the severity as it was given, and the last one ends without a newline.
TEST(SecuritySection, CountsAndFindingLines) {
  std::vector<secrets::SecretFindingRow> rows(3);
  rows[0].path = "a.env";
  rows[0].rule = "AWS Access Key";
  rows[0].severity = "Critical";
  rows[0].masked_preview = "AKIA****";
  rows[0].line = 3;
  rows[1] = rows[0];
  rows[1].severity = "HIGH";
  rows[1].line = 4;
  rows[2] = rows[0];
  rows[2].severity = "Me\"d";
  EXPECT_EQ(generate::write_security_checks(rows),
            "Security Check\n==============\nFound 3 potential secrets (1 critical, 1 high "
            "severity)\n\nFindings:\n"
            "- AWS Access Key \"Critical\" in a.env:3 (AKIA****)\n"
            "- AWS Access Key \"HIGH\" in a.env:4 (AKIA****)\n"
            "- AWS Access Key \"Me\\\"d\" in a.env:3 (AKIA****)");
}

TEST(ContextSummary, TreeLinesLabelsAndSecurityLine) {
  records::ReportOptions options = options_for(records::OutputFormat::Xml);
  options.include_stats = true;
  // A folder's files counted together wherever they stand in the list.
  generate::ContextRequest request{
      "/home/u/proj", {"README.md", "src.rs", "src/lib.rs", "src\\main.rs", "src/z.rs"}};
  EXPECT_EQ(generate::add_context_summary(request, options, "BODY"),
            "Context Summary\n===============\nRoot: proj\nSelected files: 5\nCompression: "
            "None\nFormat: XML (.xml)\nToken budget: none\nTop level:\nproj\n|-- README.md\n|-- "
            "src.rs\n|-- src/ (2 files)\n`-- src\\main.rs\n\nBODY");

  options.redact_secrets = true;
  options.max_tokens = 8000;
  options.format = records::OutputFormat::Json;
  options.convert_json_to_toon = true;
  // The root \"/\" has no last name to show, so the summary falls back to \"workspace\". JSON that
  // is to be converted is named by its result, TOON, and the Security line appears because
  // redaction is on.
  generate::ContextRequest single{"/", {"docs/a.md"}};
  EXPECT_EQ(generate::add_context_summary(single, options, ""),
            "Context Summary\n===============\nRoot: workspace\nSelected files: 1\nCompression: "
            "None\nFormat: TOON (.toon)\nToken budget: 8000 tokens hard cap\nSecurity: check "
            "off, redaction on\nTop level:\nworkspace\n`-- docs/ (1 files)\n\n");

  // Without stats the text is handed back untouched, whatever the other options say.
  options.include_stats = false;
  EXPECT_EQ(generate::add_context_summary(single, options, "same"), "same");
}

TEST(PromptWrapper, PlacementsAndEscapes) {
  records::ReportOptions xml = options_for(records::OutputFormat::Xml);
  xml.include_prompt_below = true;
  // The prompt is trimmed first, then < and & are escaped while quotes stay. The upper block ends
  // with a blank line and the lower one starts with one, so both are set off from the text.
  EXPECT_EQ(generate::wrap_with_prompt("T", "  a < b & \"c\"\n", xml),
            "<prompt>\na &lt; b &amp; \"c\"\n</prompt>\n\nT\n\n<prompt>\na &lt; b &amp; "
            "\"c\"\n</prompt>");
  // A prompt of nothing but white space is empty once trimmed, and no empty prompt blocks are
  // written.
  EXPECT_EQ(generate::wrap_with_prompt("T", " \n\t ", xml), "T");

  records::ReportOptions html = options_for(records::OutputFormat::Html);
  EXPECT_EQ(generate::wrap_with_prompt("", "it's", html),
            "<section class=\"prcl-prompt\"><h2>User Prompt</h2><pre>it&#39;s</pre></section>\n\n");

  records::ReportOptions md = options_for(records::OutputFormat::Markdown);
  md.include_prompt_above = false;
  md.include_prompt_below = true;
  // Markdown leaves < as it is. The text's own final newline is kept and the separator's two come
  // after it, which makes three in a row.
  EXPECT_EQ(generate::wrap_with_prompt("T\n", "a<b", md), "T\n\n\nUser Prompt:\na<b");
  md.include_prompt_below = false;
  EXPECT_EQ(generate::wrap_with_prompt("T", "p", md), "T");
}

TEST(Comparison, SevenRowsMeasuredOnWrappedText) {
  // A final newline ends the last line and does not open another, so \"a\\nb\\n\" and \"a\\nb\"
  // both count as two lines.
  EXPECT_EQ(generate::count_lines("a\nb\n"), 2u);
  EXPECT_EQ(generate::count_lines("a\nb"), 2u);
  EXPECT_EQ(generate::count_lines("\n"), 1u);
  EXPECT_EQ(generate::count_lines(""), 0u);

  Fixture f;
  records::ReportOptions options = options_for(records::OutputFormat::Markdown);
  options.max_tokens = 1;  // ignored by the comparison
  auto rows = generate::compare_compression_levels(f.request, options, "prompt");
  ASSERT_TRUE(rows.ok()) << rows.error().render();
  ASSERT_EQ(rows->size(), 7u);
  for (size_t i = 0; i < rows->size(); ++i) {
    const generate::CompressionRow& row = (*rows)[i];
    // The rows come in the order of the level values, None being 0 and Semantic 6. Other tests
    // here also cast indexes to levels, so reordering the enum would break them.
    EXPECT_EQ(static_cast<size_t>(row.level), i);
    records::ReportOptions level_options = options;
    level_options.max_tokens.reset();
    level_options.compression = row.level;
    auto generated = generate::generate_with_engine(f.request, level_options);
    ASSERT_TRUE(generated.ok());
    // The sizes are taken after the prompt has been added, so the numbers describe the text that
    // is handed out and not the bare block.
    std::string wrapped = generate::wrap_with_prompt(generated->text, "prompt", level_options);
    EXPECT_EQ(row.bytes, wrapped.size());
    EXPECT_EQ(row.lines, generate::count_lines(wrapped));
    EXPECT_EQ(row.tokens, generate::count_generated_tokens(wrapped, level_options.model)) << i;
  }
  // Rows 3 and 4 are Aggressive and Extreme, which give the fixture's files the same bodies, as in
  // level_cases().
  EXPECT_EQ((*rows)[3].bytes, (*rows)[4].bytes);

  options.format = records::OutputFormat::Toon;
  EXPECT_FALSE(generate::compare_compression_levels(f.request, options, "").ok());
}

// One Rust file holding "x\n": the levels give "x\n" (None, Balanced, Semantic: a text under 10
// bytes is never cut) or "x" (Minimal, Aggressive, Extreme, Focused); the prompt block comes
// first. Bytes and lines worked out by hand.
TEST(Comparison, ExactRowsForAOneLineFile) {
  TempDir dir;
  dir.write("a.rs", "x\n");
  generate::ContextRequest request{dir.path(), {"a.rs"}};
  records::ReportOptions options = options_for(records::OutputFormat::Markdown);
  options.max_tokens = 1;
  auto rows = generate::compare_compression_levels(request, options, " P ");
  ASSERT_TRUE(rows.ok()) << rows.error().render();
  struct Row {
    const char* content;
    uint64_t bytes;
    uint64_t lines;
  };
  // For \"x\\n\" the bytes are 16 for the prompt block, 27 for the start heading with its newline,
  // 2 for the content and 27 from the newline before the end heading to the blank line after it:
  // 72. The block holds 8 newlines, so 8 lines. Dropping the content's newline takes one off each,
  // giving 71 and 7.
  const Row expected[7] = {{"x\n", 72, 8}, {"x", 71, 7}, {"x\n", 72, 8}, {"x", 71, 7},
                           {"x", 71, 7},   {"x", 71, 7}, {"x\n", 72, 8}};
  ASSERT_EQ(rows->size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    std::string text = std::string("User Prompt:\nP\n\n### START OF FILE a.rs ###\n") +
                       expected[i].content + "\n### END OF FILE a.rs ###\n\n";
    EXPECT_EQ((*rows)[i].level, static_cast<records::CompressionLevel>(i));
    EXPECT_EQ((*rows)[i].bytes, expected[i].bytes) << i;
    // Checks the hand-counted table against the text built here, so a slip in the table can be
    // told from a wrong row.
    EXPECT_EQ(text.size(), expected[i].bytes) << i;
    EXPECT_EQ((*rows)[i].lines, expected[i].lines) << i;
    EXPECT_EQ((*rows)[i].tokens, generate::count_generated_tokens(text, options.model)) << i;
  }
}

// Equal counts keep the lower level: None's block ends its content with "\n\n", Focused's with
// "\n", and the tokenizer counts both runs as one token.
// A count that passes the cache by gives what the cached count gives, on a text large enough to be
// counted in parts on several threads and on a small one.
TEST(BudgetFitting, CountPassingTheCacheByIsTheSame) {
  // At 5 MiB the text is long enough to be split, and its two three-byte characters per line make
  // it possible for a split to fall inside a character.
  std::string large;
  while (large.size() < (5u << 20))
    large += "int main(void) { return strcmp(\"\xe6\x97\xa5\xe6\x9c\xac\", x) < 0; }\n";
  for (const std::string& text : {large, std::string("fn main() {}\n")}) {
    for (const records::TokenizerModel model :
         {records::TokenizerModel::Gpt5, records::TokenizerModel::Claude}) {
      // Counted first in the ordinary way, so a cached value may already be there when the next
      // call passes the cache by; both ways have to agree for both tokenizers.
      const uint32_t cached = generate::count_generated_tokens(text, model);
      EXPECT_EQ(generate::count_generated_tokens_in_background(text, model,
                                                               generate::TokenCacheUse::PassBy)
                    .get(),
                cached);
      EXPECT_EQ(generate::count_generated_tokens_in_background(text, model).get(), cached);
    }
  }
}

TEST(BudgetFitting, EqualCountsKeepTheLowerLevel) {
  TempDir dir;
  std::string words;
  for (int i = 0; i < 100; ++i)
    words += (i ? " w" : "w") + std::to_string(i);
  dir.write("a.rs", words + "\n");
  generate::ContextRequest request{dir.path(), {"a.rs"}};
  records::ReportOptions options = options_for(records::OutputFormat::Markdown);
  auto input = generate::load_compat_files(request, options);
  ASSERT_TRUE(input.ok());
  std::string none = "### START OF FILE a.rs ###\n" + words + "\n\n### END OF FILE a.rs ###\n\n";
  std::string focused = "### START OF FILE a.rs ###\n" + words + "\n### END OF FILE a.rs ###\n\n";
  // Pins down the only difference between the two blocks: the file's own newline, which None keeps
  // and Focused trims.
  ASSERT_EQ(*generate::format_compat(*input, false, records::OutputFormat::Markdown,
                                     records::CompressionLevel::None),
            none);
  ASSERT_EQ(*generate::format_compat(*input, false, records::OutputFormat::Markdown,
                                     records::CompressionLevel::Focused),
            focused);
  const uint32_t count = generate::count_generated_tokens(none, options.model);
  // The test needs this tie between level 0 and level 5, and Semantic below it, or the choice
  // checked further down would not be between equal counts. If a tokenizer change breaks that, the
  // test stops here and does not pass by accident.
  ASSERT_EQ(generate::count_generated_tokens(focused, options.model), count);
  ASSERT_LT(generate::count_generated_tokens(
                *generate::format_compat(*input, false, records::OutputFormat::Markdown,
                                         records::CompressionLevel::Semantic),
                options.model),
            count);
  // A budget equal to the count already fits, and room to spare, as in the second case, must not
  // change the choice.
  options.max_tokens = count;
  EXPECT_EQ(*generate::fit_token_budget(request, *input, options), none);
  options.max_tokens = count + 100;
  EXPECT_EQ(*generate::fit_token_budget(request, *input, options), none);
}

// Small files gain a truncation note under Semantic, so its block is the largest; a budget that
// holds the uncut block still keeps every file whole.
TEST(BudgetFitting, ABudgetThatHoldsEveryFileWholeCutsNone) {
  TempDir dir;
  generate::ContextRequest request{dir.path(), {}};
  for (int i = 0; i < 5; ++i) {
    const std::string name = "src/part_" + std::to_string(i) + ".py";
    dir.write(name,
              "def part_" + std::to_string(i) + "():\n    return " + std::to_string(i) + " * 2\n");
    request.paths.push_back(name);
  }
  records::ReportOptions options = options_for(records::OutputFormat::Xml);
  auto input = generate::load_compat_files(request, options);
  ASSERT_TRUE(input.ok());
  auto rendered = [&](records::CompressionLevel level) {
    return *generate::format_compat(*input, false, records::OutputFormat::Xml, level);
  };
  const std::string none = rendered(records::CompressionLevel::None);
  const uint32_t none_tokens = generate::count_generated_tokens(none, options.model);
  // Confirms the premise: each file is just 31 bytes, so the truncation note adds more than the
  // cut removes. Picking simply the largest count within 8000 tokens would choose Semantic and cut
  // files that fit whole.
  ASSERT_GT(generate::count_generated_tokens(rendered(records::CompressionLevel::Semantic),
                                             options.model),
            none_tokens);
  // The exact count is the tightest budget that holds None, and 8000 leaves room for the larger
  // Semantic block as well.
  for (const uint32_t budget : {none_tokens, uint32_t{8000}}) {
    options.max_tokens = budget;
    EXPECT_EQ(*generate::fit_token_budget(request, *input, options), none) << budget;
  }
}

TEST(BudgetFitting, LargestFittingLevelThenTruncation) {
  Fixture f;
  records::ReportOptions options = options_for(records::OutputFormat::Markdown);
  auto input = generate::load_compat_files(f.request, options);
  ASSERT_TRUE(input.ok());
  std::vector<std::string> renderings;
  std::vector<uint32_t> tokens;
  for (int level = 0; level < 7; ++level) {
    renderings.push_back(*generate::format_compat(*input, false, records::OutputFormat::Markdown,
                                                  static_cast<records::CompressionLevel>(level)));
    tokens.push_back(generate::count_generated_tokens(renderings.back(), options.model));
  }
  // Works on a copy of the options, so one budget does not carry over to the next call or to the
  // zero budget case at the end.
  auto fitted_with = [&](uint32_t budget) {
    records::ReportOptions budgeted = options;
    budgeted.max_tokens = budget;
    budgeted.compression = records::CompressionLevel::Aggressive;  // ignored under a budget
    return *generate::fit_token_budget(f.request, *input, budgeted);
  };
  // A budget that holds None keeps every file whole; any other budget at or above some level's
  // count picks the largest count within it, the lower level on ties; a budget equal to a count
  // fits.
  for (uint32_t budget : tokens) {
    // 7 means that no level has been found yet. The budget is itself one of the counts, so at
    // least one level fits and best ends as a valid index. The strict comparison keeps the lower
    // level on a tie, and None overrides the result whenever it fits, even if a higher level has a
    // larger count.
    size_t best = 7;
    for (size_t i = 0; i < 7; ++i) {
      if (tokens[i] <= budget && (best == 7 || tokens[i] > tokens[best]))
        best = i;
    }
    if (tokens[0] <= budget)
      best = 0;
    EXPECT_EQ(fitted_with(budget), renderings[best]) << "budget " << budget;
  }
  // Below every count: the smallest rendering, cut to the budget at a newline or space.
  uint32_t smallest = *std::min_element(tokens.begin(), tokens.end());
  // min_element returns the first of equal counts, so here too a tie goes to the lower level.
  size_t smallest_level = std::min_element(tokens.begin(), tokens.end()) - tokens.begin();
  std::string cut = fitted_with(smallest - 1);
  EXPECT_LT(cut.size(), renderings[smallest_level].size());
  // Searching backwards from position 0 can match only at the start, so this checks that the cut
  // text is an unchanged beginning of the rendering, with no note added.
  EXPECT_EQ(renderings[smallest_level].rfind(cut, 0), 0u);
  // The cut text is counted again as a whole, since the token count of a shortened text cannot be
  // read off the count of the full one.
  EXPECT_LE(generate::count_generated_tokens(cut, options.model), smallest - 1);

  // Zero budget: nothing fits, the cut leaves nothing; the summary stays outside the budget.
  options.max_tokens = 0;
  options.include_stats = true;
  auto zero = generate::generate_with_engine(f.request, options);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->text.rfind("Context Summary", 0), 0u);
  // The summary ends with a blank line, and nothing may follow it once the block has been cut down
  // to nothing.
  EXPECT_EQ(zero->text.substr(zero->text.size() - 2), "\n\n");
  EXPECT_EQ(zero->text.find("START OF FILE"), std::string::npos);
}

}  // namespace
}  // namespace zarovadav2::report
