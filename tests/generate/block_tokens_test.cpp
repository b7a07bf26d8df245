#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "engine/security/fake_keys.hpp"
#include "generate/budget_fitting.hpp"
#include "generate/compat_format.hpp"
#include "generate/compat_loader.hpp"
#include "generate/compression_comparison.hpp"
#include "generate/context_summary.hpp"
#include "generate/entry_tokens.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"
#include "support/escape.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::report {
namespace {

using testing_support::TempDir;

// Files whose first and last bytes meet their entry's lines in every way the pre-tokenizer can
// join across: blank lines, indents, slashes, CR, escapes, non-ASCII bytes, no final line feed,
// an empty file, a name with a line feed, a secret, a binary file, a file that cannot be read,
// and long files counted in the block (one with no cut point in it at all).
struct JunctionFolder {
  TempDir dir;
  generate::ContextRequest request;

  JunctionFolder() {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "\n\nstarts with blank lines\n"},
        {"b.txt", "   indented start\n  \n"},
        {"c.js", "// comment first\n/* x */\n//"},
        {"d.txt", ""},
        {"e.txt", "no line feed at the end"},
        {"f.txt", "ends with spaces   "},
        {"g.txt", "\r\nCRLF\r\n\r\n"},
        {"h.txt", "\xc3\xa9 accented start\n\xe6\x9d\xb1"},
        {"i.xml", "<tag a=\"1\">&amp; < > ' \"</tag>\n"},
        {"j.txt", "/slash start\n\n\n"},
        {"k.txt", "\t\ttabs\t\n\t\n "},
        {"l\nname.txt", "a name with a line feed\n"},
        {"m.rs", "let t = \"" + fake_keys::join("gh", "p_") + fake_keys::mixed(36) + "\";\n"},
        {"n.bin", std::string("\0\x01", 2)},
        {"y_long.c", long_text("int value_", ";\n", 900 << 10)},
        {"z_uncut.c", long_text("    x", "\n", 800 << 10)},
    };
    for (const auto& [path, content] : files) {
      dir.write(path, content);
      request.paths.push_back(path);
    }
    request.paths.push_back("o_missing.txt");
    std::sort(request.paths.begin(), request.paths.end());
    request.root = dir.path();
  }

  static std::string long_text(const std::string& head, const std::string& tail, size_t bytes) {
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
      text += head + std::to_string(i) + tail;
    return text;
  }
};

// A sink that keeps what it is given, lending two buffers in turn as the pack's output file
// does, and checking that the bytes taken last are still in place when more are asked for.
class KeptSink final : public generate::BlockSink {
 public:
  char* room(size_t size) override {
    check_last();
    largest_room = std::max(largest_room, size);
    std::string& buffer = buffers_[turn_];
    buffer.assign(size, '\0');
    return buffer.data();
  }
  void take(size_t size) override {
    check_last();
    kept += std::string_view(buffers_[turn_]).substr(0, size);
    last_ = {buffers_[turn_].data(), size};
    last_copy_ = std::string(last_);
    turn_ ^= 1;
  }
  std::string kept;
  bool moved = false;
  size_t largest_room = 0;

 private:
  void check_last() {
    if (last_ != last_copy_)
      moved = true;
  }
  std::string buffers_[2];
  unsigned turn_ = 0;
  std::string_view last_;
  std::string last_copy_;
};

// The sink holds `text`, never moved while it was read, and the streamed block's size and count
// are those of `text` (no count for an estimate-only model).
void expect_streamed(const KeptSink& sink, const generate::StreamedBlock& streamed,
                     const std::string& text, records::TokenizerModel model) {
  EXPECT_TRUE(sink.kept == text);
  EXPECT_FALSE(sink.moved);
  EXPECT_EQ(streamed.bytes, text.size());
  EXPECT_EQ(streamed.tokens.has_value(), model != records::TokenizerModel::Claude);
  if (streamed.tokens) {
    EXPECT_EQ(*streamed.tokens, generate::count_generated_tokens(text, model));
  }
}

// A block streamed as it is laid out is the laid-out block with the text after it, and its count
// is that of the whole text; an estimate-only model gives no count.
// With `consumed`, the input's own storage, it is streamed from `input` as it goes back. Returns
// the largest room the sink lent.
size_t expect_streamed_as_laid_out(generate::CompatInput& input, bool security_check,
                                   records::OutputFormat format, records::CompressionLevel level,
                                   records::TokenizerModel model, const std::string& opening,
                                   const std::string& after, bool consumed = false) {
  auto laid_out = generate::format_compat(input, security_check, format, level, nullptr, opening);
  EXPECT_TRUE(laid_out.ok());
  KeptSink sink;
  auto streamed =
      generate::stream_compat(input, security_check, format, level,
                              consumed ? &input.storage : nullptr, model, opening, after, sink);
  EXPECT_TRUE(streamed.ok());
  if (laid_out.ok() && streamed.ok())
    expect_streamed(sink, *streamed, *laid_out + after, model);
  return sink.largest_room;
}

// The layout's count of a generated block, with the prompt around it, is the count of the whole
// text, in both layouts, uncompressed and compressed, with and without a budget and the Security
// Check, for both exact encodings; an estimate-only model counts the whole text.
TEST(BlockTokens, LayoutCountEqualsTheWholeCount) {
  JunctionFolder folder;
  struct Prompt {
    std::string text;
    bool above;
    bool below;
  };
  const std::vector<Prompt> prompts = {
      {"", true, true}, {"Review this.\n", true, true}, {"  ends low\n\n", false, true}};
  for (records::TokenizerModel model :
       {records::TokenizerModel::Gpt5, records::TokenizerModel::Gpt4o,
        records::TokenizerModel::Claude}) {
    for (records::OutputFormat format :
         {records::OutputFormat::Xml, records::OutputFormat::Markdown}) {
      for (records::CompressionLevel level :
           {records::CompressionLevel::None, records::CompressionLevel::Balanced,
            records::CompressionLevel::Semantic}) {
        for (std::optional<uint32_t> budget :
             {std::optional<uint32_t>{}, std::optional<uint32_t>{100000000}}) {
          for (bool security_check : {false, true}) {
            for (const Prompt& prompt : prompts) {
              records::ReportOptions options;
              options.model = model;
              options.format = format;
              options.compression = level;
              options.max_tokens = budget;
              options.security_check = security_check;
              options.include_prompt_above = prompt.above;
              options.include_prompt_below = prompt.below;
              SCOPED_TRACE(testing::Message()
                           << "model " << static_cast<int>(model) << " format "
                           << static_cast<int>(format) << " level " << static_cast<int>(level)
                           << " budget " << budget.has_value() << " security " << security_check
                           << " prompt '" << prompt.text << "'");
              auto generated = generate::generate_with_engine(folder.request, options);
              ASSERT_TRUE(generated.ok());
              const bool exact = model != records::TokenizerModel::Claude;
              EXPECT_EQ(generated->tokens.has_value(), exact);
              if (generated->tokens) {
                // The stretch the entries' counts cover is the one named, between cut points.
                const generate::BlockTokens& tokens = *generated->tokens;
                const std::string_view block = generated->text;
                ASSERT_LE(tokens.first_entry, tokens.last_close);
                ASSERT_LT(tokens.last_close, block.size());
                EXPECT_TRUE(tokens.first_entry == 0 ||
                            condensa::is_count_cut_point(block, tokens.first_entry));
                EXPECT_TRUE(condensa::is_count_cut_point(block, tokens.last_close));
                // With the long files' contents, left to count in the block.
                uint64_t uncounted = 0;
                for (const generate::BlockTokens::Stretch& stretch : tokens.uncounted) {
                  EXPECT_TRUE(condensa::is_count_cut_point(block, stretch.end));
                  uncounted += generate::count_generated_tokens(
                      block.substr(stretch.start, stretch.end - stretch.start), model);
                }
                EXPECT_EQ(
                    tokens.between + uncounted,
                    generate::count_generated_tokens(
                        block.substr(tokens.first_entry, tokens.last_close - tokens.first_entry),
                        model));
              }
              const std::string text =
                  generate::wrap_with_prompt(generated->text, prompt.text, options);
              if (!budget) {
                // Measured file by file, the block with its prompt is as laid out.
                auto input = generate::load_compat_files(folder.request, options);
                ASSERT_TRUE(input.ok());
                const std::string around =
                    generate::wrap_with_prompt(std::string(), prompt.text, options);
                const size_t offset = generate::wrapped_text_offset(prompt.text, options);
                const std::optional<generate::BlockMeasure> measured =
                    generate::measure_compat(*input, security_check, format, level, model,
                                             generate::context_summary(folder.request, options),
                                             std::string_view(around).substr(0, offset),
                                             std::string_view(around).substr(offset));
                // Laid out with each entry counted as it is laid out, or left to the block.
                for (bool defer : {false, true}) {
                  generate::BlockCounting counting{model, defer};
                  auto block = generate::format_compat(*input, security_check, format, level,
                                                       nullptr, {}, &counting);
                  ASSERT_TRUE(block.ok());
                  EXPECT_EQ(counting.tokens.has_value(), exact);
                  EXPECT_EQ(generate::count_block_tokens(*block, 0, counting.tokens, model),
                            generate::count_generated_tokens(*block, model));
                }
                expect_streamed_as_laid_out(*input, security_check, format, level, model,
                                            generate::context_summary(folder.request, options),
                                            std::string(std::string_view(around).substr(offset)));
                EXPECT_EQ(measured.has_value(), exact);
                if (measured) {
                  EXPECT_EQ(measured->bytes, text.size());
                  EXPECT_EQ(measured->lines, generate::count_lines(text));
                  EXPECT_EQ(measured->tokens, generate::count_generated_tokens(text, model));
                }
              }
              EXPECT_EQ(generate::count_block_tokens(
                            text, generate::wrapped_text_offset(prompt.text, options),
                            generated->tokens, model),
                        generate::count_generated_tokens(text, model));
            }
          }
        }
      }
    }
  }
}

// A block of many rounds, with contents long enough to be written in segments and counted in
// parts, some of slowly counted text, some escaped, some counted by the reading threads.
TEST(BlockTokens, AStreamedBlockOfManyRoundsIsTheLaidOutOne) {
  TempDir dir;
  generate::ContextRequest request;
  request.root = dir.path();
  auto add = [&](const std::string& path, const std::string& content) {
    dir.write(path, content);
    request.paths.push_back(path);
  };
  std::string wide;
  while (wide.size() < (3 << 20))
    wide += "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87 & <b>\n";
  add("a_wide.txt", wide);
  add("b_long.c", JunctionFolder::long_text("int value_", " < 1;\n", 9 << 20));
  add("c_uncut.c", JunctionFolder::long_text("    x", "\n", 5 << 20));
  for (int i = 0; i < 300; ++i)
    add("d/" + std::to_string(1000 + i) + ".txt", JunctionFolder::long_text("line ", "\n", 3000));
  std::sort(request.paths.begin(), request.paths.end());
  for (std::optional<uint32_t> budget : {std::optional<uint32_t>{}, std::optional<uint32_t>{1u}}) {
    records::ReportOptions options;
    // With a budget the reading threads count the short entries.
    options.max_tokens = budget;
    auto input = generate::load_compat_files(request, options);
    ASSERT_TRUE(input.ok());
    for (records::OutputFormat format :
         {records::OutputFormat::Xml, records::OutputFormat::Markdown}) {
      for (records::CompressionLevel level :
           {records::CompressionLevel::None, records::CompressionLevel::Minimal}) {
        SCOPED_TRACE(testing::Message()
                     << "format " << static_cast<int>(format) << " level "
                     << static_cast<int>(level) << " budget " << budget.has_value());
        // A round ends between a long file's segments: no room is as long as that file.
        EXPECT_LT(expect_streamed_as_laid_out(*input, true, format, level, options.model, "",
                                              "\n\nafter"),
                  size_t{5} << 20);
      }
    }
  }
  // The input's large texts go back as they are written: the block is still the same.
  for (records::CompressionLevel level :
       {records::CompressionLevel::None, records::CompressionLevel::Minimal}) {
    auto input = generate::load_compat_files(request, records::ReportOptions{});
    ASSERT_TRUE(input.ok());
    expect_streamed_as_laid_out(*input, false, records::OutputFormat::Xml, level,
                                records::TokenizerModel::Gpt5, "", "", true);
  }
}

// A folder read a window at a time: the junctions, then more files than the first window holds,
// with secrets (one masked shorter), a binary file, a file that cannot be read and a long file
// past the first window.
struct WindowedFolder : JunctionFolder {
  WindowedFolder() {
    for (int i = 0; i < 400; ++i) {
      const std::string path = "w/" + std::to_string(1000 + i) + ".txt";
      std::string content = JunctionFolder::long_text("row ", " & <x>\n", 100 + 37 * (i % 50));
      if (i == 300)
        content += "token = \"" + fake_keys::join("gh", "p_") + fake_keys::mixed(36) + "\"\n";
      if (i == 305)  // redacted to a shorter text
        content += "Authorization: Bearer " + fake_keys::mixed(40) + " & <done>\n";
      if (i == 310)
        content = std::string("\0binary", 7);
      if (i == 320) {
        content = JunctionFolder::long_text("int later_", ";\n", 1 << 20) + "key = \"" +
                  fake_keys::join("gh", "p_") + fake_keys::mixed(36) + "\"\n";
      }
      if (i != 330)
        dir.write(path, content);
      request.paths.push_back(path);
    }
  }
};

void expect_measured_as_escaped(const generate::CompatFile& file) {
  if (file.xml_escaped_size) {
    EXPECT_EQ(*file.xml_escaped_size, support::escaped_xml_text_size(file.content)) << file.path;
  }
}

// Read and laid out a window at a time, the block and its count are those of the files read
// whole, in both layouts, uncompressed and compressed, with redaction on and off; the windows
// together hold the files, binary paths and findings of the whole read.
TEST(BlockTokens, ABlockReadInWindowsIsTheBlockReadWhole) {
  WindowedFolder folder;
  for (bool redact : {true, false}) {
    records::ReportOptions options;
    options.redact_secrets = redact;
    auto whole = generate::load_compat_files(folder.request, options);
    ASSERT_TRUE(whole.ok());
    // The reading threads measure the texts as they are laid out (after redaction), which the
    // layout places them by: all but the two files that cannot be read and the three long ones,
    // scanned in parts, which the layout measures.
    size_t measured = 0;
    for (const generate::CompatFile& read : whole->files) {
      expect_measured_as_escaped(read);
      measured += read.xml_escaped_size ? 1 : 0;
    }
    EXPECT_EQ(measured, whole->files.size() - 5);
    // Windows of a few files each, ended by their text, and windows of 256 files.
    for (size_t window_bytes : {size_t{20000}, size_t{32} << 20}) {
      SCOPED_TRACE(testing::Message() << "redact " << redact << " window " << window_bytes);
      auto reader = generate::CompatWindowReader::open(folder.request, options, window_bytes);
      ASSERT_TRUE(reader.ok());
      support::WorkerPool pool(4, "test_windows");
      size_t windows = 0;
      size_t file = 0;
      std::vector<std::string> binary_paths;
      std::vector<secrets::SecretFindingRow> findings;
      while (std::optional<generate::CompatInput> window = reader->next(pool)) {
        ++windows;
        EXPECT_TRUE(window->storage.empty());
        for (const generate::CompatFile& read : window->files) {
          ASSERT_LT(file, whole->files.size());
          EXPECT_EQ(read.path, whole->files[file].path);
          EXPECT_TRUE(read.content == whole->files[file].content) << read.path;
          expect_measured_as_escaped(read);
          ++file;
        }
        binary_paths.insert(binary_paths.end(), window->binary_paths.begin(),
                            window->binary_paths.end());
        findings.insert(findings.end(), window->findings.begin(), window->findings.end());
      }
      EXPECT_GE(windows, window_bytes < 100000 ? 10u : 2u);
      EXPECT_EQ(file, whole->files.size());
      EXPECT_EQ(binary_paths, whole->binary_paths);
      EXPECT_EQ(findings, whole->findings);
      EXPECT_EQ(findings.empty(), !redact);
    }
  }

  for (records::TokenizerModel model :
       {records::TokenizerModel::Gpt5, records::TokenizerModel::Claude}) {
    for (records::OutputFormat format :
         {records::OutputFormat::Xml, records::OutputFormat::Markdown}) {
      for (records::CompressionLevel level :
           {records::CompressionLevel::None, records::CompressionLevel::Balanced}) {
        for (bool redact : {true, false}) {
          SCOPED_TRACE(testing::Message() << "model " << static_cast<int>(model) << " format "
                                          << static_cast<int>(format) << " level "
                                          << static_cast<int>(level) << " redact " << redact);
          records::ReportOptions options;
          options.model = model;
          options.format = format;
          options.compression = level;
          options.redact_secrets = redact;
          auto generated = generate::generate_with_engine(folder.request, options);
          ASSERT_TRUE(generated.ok());
          KeptSink sink;
          auto streamed = generate::stream_with_engine(folder.request, options, "\nafter\n", sink);
          ASSERT_TRUE(streamed.ok());
          expect_streamed(sink, *streamed, generated->text + "\nafter\n", model);
        }
      }
    }
  }
}

// Every level measured in one pass, where a level takes an earlier level's count for the same
// contents, is each level measured alone.
TEST(BlockTokens, LevelsMeasuredTogetherAreEachMeasuredAlone) {
  JunctionFolder folder;
  for (records::OutputFormat format :
       {records::OutputFormat::Xml, records::OutputFormat::Markdown}) {
    records::ReportOptions options;
    options.format = format;
    auto input = generate::load_compat_files(folder.request, options, true);
    ASSERT_TRUE(input.ok());
    std::vector<generate::MeasuredLevel> levels;
    for (int i = 0; i <= static_cast<int>(records::CompressionLevel::Semantic); ++i)
      levels.push_back({static_cast<records::CompressionLevel>(i), "Summary\n", "", "\nafter"});
    const auto together =
        generate::measure_compat_levels(*input, false, format, levels, options.model);
    ASSERT_EQ(together.size(), levels.size());
    for (size_t k = 0; k < levels.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << " level " << k);
      const auto alone = generate::measure_compat(*input, false, format, levels[k].level,
                                                  options.model, "Summary\n", "", "\nafter");
      ASSERT_TRUE(alone.has_value());
      ASSERT_TRUE(together[k].has_value());
      EXPECT_EQ(together[k]->tokens, alone->tokens);
      EXPECT_EQ(together[k]->bytes, alone->bytes);
      EXPECT_EQ(together[k]->lines, alone->lines);
    }
  }
}

// A budget that no level meets cuts the block: its count is made whole, and is still exact.
TEST(BlockTokens, ATruncatedBlockIsCountedWhole) {
  JunctionFolder folder;
  records::ReportOptions options;
  options.max_tokens = 50;
  auto generated = generate::generate_with_engine(folder.request, options);
  ASSERT_TRUE(generated.ok());
  EXPECT_FALSE(generated->tokens.has_value());
  EXPECT_EQ(generate::count_block_tokens(generated->text, 0, generated->tokens, options.model),
            generate::count_generated_tokens(generated->text, options.model));
}

// Counts that do not meet at cut points in the text given are not used: the text is counted
// whole.
TEST(BlockTokens, EndsThatAreNotCutPointsFallBackToTheWholeCount) {
  const std::string text = "<file path=\"a\">\n  x\n</file>\n\n";
  const uint32_t whole = generate::count_generated_tokens(text, records::TokenizerModel::Gpt5);
  for (generate::BlockTokens wrong :
       {generate::BlockTokens{1, 20, 0, {}}, generate::BlockTokens{0, 17, 0, {}},
        generate::BlockTokens{0, 500, 0, {}}, generate::BlockTokens{0, 20, 0, {{1, 20}}},
        generate::BlockTokens{0, 20, 0, {{0, 18}}}}) {
    EXPECT_EQ(generate::count_block_tokens(text, 0, wrong, records::TokenizerModel::Gpt5), whole);
  }
}

}  // namespace
}  // namespace zarovadav2::report
