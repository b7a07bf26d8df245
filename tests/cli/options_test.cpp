/*
 * Checks the command line's parsing and printing by calling the functions directly instead of
 * starting the program. Several tests are tables whose rows hold arguments and the expected
 * outcome, and one loop feeds them to the parser. parse_pack_args can return an error or an
 * optional that may be empty, so both layers are checked before the options are read. Many
 * settings land in two places, `base_options` with the starting value and `overrides` with what
 * was asked for explicitly, and the two must agree.
 */
#include <algorithm>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "cli/entry.hpp"
#include "cli/pack.hpp"
#include "cli/pack_arguments.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2 {
namespace {

using testing_support::TempDir;

// The whole text, as a user sees it: the description column starts at column 28, and an option
// too long for it has its description on the next line.
TEST(UsageText, ThirtySevenLinesWithTheDescriptionColumn) {
  // The raw string starts right after the parenthesis and ends with a newline, so it has as many
  // newlines as lines. Spaces inside it count: reindenting this block or letting an editor trim it
  // changes the expected text.
  constexpr std::string_view kExpected = R"(Parcelon Zidi

USAGE:
  parcelon-fast ui [folder]
  parcelon-fast pack <folder> [options]

PACK OPTIONS:
  -o, --output <path>      Write context somewhere other than <folder>/.prcl/context_block.md
  --selection <path>       Use a saved selection JSON written by the desktop window
  --file-list <path>       Use a JSON array or {"files":[...]} file list
  --auto-add               Re-select files using Parcelon smart defaults
  --ignore-project-state   Ignore <folder>/.prcl/project_state.json and scan fresh
  --write-agent-skill      Write <folder>/.prcl/SKILL.md with file-list instructions
  -f, --format <xml|markdown>
                           Output format (fresh-install default: xml)
  -m, --model <gpt5|claude|gpt4o>
                           Tokenizer used for token counting and truncation
  -c, --compression <level>
                           none, minimal, balanced, aggressive, extreme, focused, or semantic
  --compare-compression    Generate every compression level and print final token counts
  -t, --max-tokens <n>     Truncate generated context to this token budget
  --no-max-tokens          Disable a saved token budget
  --prompt <text>          Use prompt text for the context wrapper
  --prompt-file <path>     Read prompt text from a file
  --[no-]prompt-above      Put/omit the prompt above the context
  --[no-]prompt-below      Put/omit the prompt below the context
  --include-stats | --no-stats
  --include-hidden | --no-hidden
  --gitignore | --no-gitignore
  --default-ignores | --no-default-ignores
  --include-tests | --no-tests
  --include-docs | --no-docs
  --security-check | --no-security-check
  --redact-secrets | --no-redact-secrets
                           Explicit flags override saved per-project options
  --copy                   Copy generated context to the clipboard too
  -h, --help               Show this help
)";
  // Guards the expected text itself; the test of the printed help counts the same 37 newlines.
  EXPECT_EQ(std::count(kExpected.begin(), kExpected.end(), '\n'), 37);
  EXPECT_EQ(cli::USAGE_TEXT, kExpected);
}

TEST(PackOptions, TokenBudgetNumberForms) {
  // A row with a value must parse to it; a row with nullopt must fail with exactly the text in
  // `failure`.
  struct Case {
    std::string text;
    std::optional<uint32_t> value;
    std::string failure;
  };
  // The value decides overflow, not the number of digits: 0004294967295 has thirteen digits yet is
  // the largest 32-bit value. In 4294967295x the ten digits still fit, so the parser reaches the x
  // and reports a wrong character. In 42949672960x the tenth digit already makes 4294967296, so it
  // stops there and does not get to the x. Spaces are not trimmed on either side, and one leading
  // plus is allowed but not two.
  const Case cases[] = {
      {"1500", 1500, ""},
      {"+1500", 1500, ""},
      {"0", 0, ""},
      {"0004294967295", 4294967295u, ""},
      {"", std::nullopt, "cannot parse integer from empty string"},
      {"+", std::nullopt, "invalid digit found in string"},
      {"-", std::nullopt, "invalid digit found in string"},
      {"-5", std::nullopt, "invalid digit found in string"},
      {"++5", std::nullopt, "invalid digit found in string"},
      {" 5", std::nullopt, "invalid digit found in string"},
      {"5 ", std::nullopt, "invalid digit found in string"},
      {"1e3", std::nullopt, "invalid digit found in string"},
      {"4294967296", std::nullopt, "number too large to fit in target type"},
      // The number parser stops at whichever comes first, a wrong character or the overflow.
      {"4294967295x", std::nullopt, "invalid digit found in string"},
      {"42949672960x", std::nullopt, "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    auto parsed = cli::parse_token_budget(c.text);
    if (c.value) {
      // The ASSERT forms end the whole test at the first wrong row, because reading a value from a
      // failed result, or an error from a good one, makes no sense.
      ASSERT_TRUE(parsed.ok()) << c.text;
      EXPECT_EQ(*parsed, *c.value) << c.text;
    } else {
      ASSERT_FALSE(parsed.ok()) << c.text;
      EXPECT_EQ(parsed.error().message(), c.failure) << c.text;
    }
  }
}

// Value parsing, aliases and last-wins, each checked in both the options and the overrides.
TEST(PackOptions, ValuesAliasesAndLastWins) {
  TempDir dir;
  // The leading space and the final newline are there to show that prompt text from a file is kept
  // untrimmed.
  dir.write("p.txt", " from file\n");
  const std::string folder = dir.path().string();
  // An absolute path, since the parser runs in the test's own process and reads the file relative
  // to whatever folder that was started in.
  const std::string prompt_file = (dir.path() / "p.txt").string();
  using Check = std::function<void(const cli::PackOptions&)>;
  struct Case {
    std::vector<std::string> args;
    // The rows pass generic lambdas; their `auto&` becomes a const PackOptions reference, so a
    // check can read the options but not change them.
    Check check;
  };
  // Names of formats, models and levels are matched without regard to case, and some have short
  // forms: Md stands for markdown, and GPT-4O for gpt4o. When an option is repeated, the last one
  // counts even if the two use different spellings, as with `--model gpt-5 -m Claude`.
  const std::vector<Case> cases = {
      {{"-f", "XML"},
       [](auto& o) {
         EXPECT_EQ(o.base_options.format, records::OutputFormat::Xml);
         EXPECT_EQ(o.overrides.format, records::OutputFormat::Xml);
       }},
      {{"--format", "Md"},
       [](auto& o) {
         EXPECT_EQ(o.base_options.format, records::OutputFormat::Markdown);
         EXPECT_EQ(o.overrides.format, records::OutputFormat::Markdown);
       }},
      {{"-m", "GPT-4O"},
       [](auto& o) {
         EXPECT_EQ(o.base_options.model, records::TokenizerModel::Gpt4o);
         EXPECT_EQ(o.overrides.model, records::TokenizerModel::Gpt4o);
       }},
      {{"--model", "gpt-5", "-m", "Claude"},
       [](auto& o) { EXPECT_EQ(o.overrides.model, records::TokenizerModel::Claude); }},
      {{"-c", "SEMANTIC"},
       [](auto& o) {
         EXPECT_EQ(o.base_options.compression, records::CompressionLevel::Semantic);
         EXPECT_EQ(o.overrides.compression, records::CompressionLevel::Semantic);
       }},
      {{"--include-hidden", "--no-hidden"},
       [](auto& o) {
         EXPECT_FALSE(o.base_options.include_hidden);
         // Off is not the same as NotGiven: the user did ask for this, so the override must record
         // it.
         EXPECT_EQ(o.overrides.include_hidden, cli::FlagOverride::Off);
       }},
      {{"--no-hidden", "--hidden"},
       [](auto& o) {
         // `--hidden` works as another name for `--include-hidden`, and here it undoes the flag
         // before it.
         EXPECT_TRUE(o.base_options.include_hidden);
         EXPECT_EQ(o.overrides.include_hidden, cli::FlagOverride::On);
       }},
      {{"--no-stats", "--no-gitignore", "--no-default-ignores", "--no-tests", "--no-docs",
        "--no-security-check", "--no-redact-secrets", "--no-prompt-above", "--no-prompt-below"},
       [](auto& o) {
         const records::ReportOptions& b = o.base_options;
         // One false result from the chain of ORs means every flag in it is off, so a single flag
         // left on fails the row.
         EXPECT_FALSE(b.include_stats || b.respect_gitignore || b.use_default_ignores ||
                      b.include_tests || b.include_docs || b.security_check || b.redact_secrets ||
                      b.include_prompt_above || b.include_prompt_below);
         // The overrides are checked one by one, as each has to be an explicit Off.
         for (cli::FlagOverride f :
              {o.overrides.include_stats, o.overrides.respect_gitignore,
               o.overrides.use_default_ignores, o.overrides.include_tests, o.overrides.include_docs,
               o.overrides.security_check, o.overrides.redact_secrets,
               o.overrides.include_prompt_above, o.overrides.include_prompt_below})
           EXPECT_EQ(f, cli::FlagOverride::Off);
       }},
      {{"--include-stats", "--gitignore", "--default-ignores", "--include-tests", "--include-docs",
        "--security-check", "--redact-secrets", "--prompt-above", "--prompt-below"},
       [](auto& o) {
         const records::ReportOptions& b = o.base_options;
         // The mirror of the row above: the chain of ANDs is true just when all the flags are on.
         EXPECT_TRUE(b.include_stats && b.respect_gitignore && b.use_default_ignores &&
                     b.include_tests && b.include_docs && b.security_check && b.redact_secrets &&
                     b.include_prompt_above && b.include_prompt_below);
         EXPECT_EQ(o.overrides.redact_secrets, cli::FlagOverride::On);
         // An option missing from the arguments stays NotGiven even when many others are set,
         // which is how a later step can tell silence from a choice.
         EXPECT_EQ(o.overrides.include_hidden, cli::FlagOverride::NotGiven);
       }},
      {{"-t", "+1500"},
       [](auto& o) {
         EXPECT_EQ(o.base_options.max_tokens, 1500u);
         // The override carries a kind beside the number, because an optional number alone could
         // not tell "no budget wanted" from "nothing said".
         EXPECT_EQ(o.overrides.max_tokens.kind, cli::BudgetOverride::Kind::Budget);
         EXPECT_EQ(o.overrides.max_tokens.tokens, 1500u);
       }},
      {{"--max-tokens", "1500", "--no-max-tokens"},
       [](auto& o) {
         // The later `--no-max-tokens` clears the 1500 in the starting options and turns the
         // override into NoBudget, not back to NotGiven.
         EXPECT_FALSE(o.base_options.max_tokens.has_value());
         EXPECT_EQ(o.overrides.max_tokens.kind, cli::BudgetOverride::Kind::NoBudget);
       }},
      {{"--prompt", "a", "--prompt-file", prompt_file},
       [](auto& o) { EXPECT_EQ(o.prompt, " from file\n"); }},
      {{"--prompt-file", prompt_file, "--prompt", " a "},
       [](auto& o) { EXPECT_EQ(o.prompt, " a "); }},
      {{"-o", "--copy"},
       [](auto& o) {
         // An option that needs a value takes the next argument whatever it looks like, so
         // `--copy` becomes the file name and copying stays off.
         EXPECT_EQ(o.output, std::filesystem::path("--copy"));
         EXPECT_FALSE(o.copy_to_clipboard);
       }},
      {{"--output", "a.md", "-o", "b.md", "--selection", "s.json", "--file-list", "", "--auto-add",
        "--ignore-project-state", "--write-agent-skill", "--compare-compression", "--copy"},
       [](auto& o) {
         EXPECT_EQ(o.output, std::filesystem::path("b.md"));
         EXPECT_EQ(o.selection_file, std::filesystem::path("s.json"));
         // An empty value still counts as given: the path is present and empty, which differs from
         // an absent option.
         EXPECT_EQ(o.file_list, std::filesystem::path(""));
         EXPECT_TRUE(o.auto_add && o.ignore_project_state && o.write_skill &&
                     o.compare_compression && o.copy_to_clipboard);
       }},
      {{},
       [](auto& o) {
         // With the folder alone, options without a default stay absent and the overrides say that
         // nothing was given.
         EXPECT_FALSE(o.prompt.has_value());
         EXPECT_FALSE(o.output.has_value());
         EXPECT_EQ(o.base_options.backend, records::ContextBackend::Condensa);
         EXPECT_EQ(o.base_options.execution_mode, records::ExecutionMode::Internal);
         EXPECT_FALSE(o.base_options.include_contents);
         EXPECT_FALSE(o.overrides.format.has_value());
         EXPECT_EQ(o.overrides.max_tokens.kind, cli::BudgetOverride::Kind::NotGiven);
       }},
  };
  records::AppConfig settings;
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The folder goes in front of the row's own arguments, so the rows need not repeat it; the
    // copy is needed because the table is const.
    args.insert(args.begin(), folder);
    auto parsed = cli::parse_pack_args(args, settings);
    ASSERT_TRUE(parsed.ok()) << parsed.error().render();
    // Success alone does not promise options: the result holds an optional, and `**parsed` below
    // goes through both layers.
    ASSERT_TRUE(parsed->has_value());
    EXPECT_EQ((*parsed)->folder, folder);
    // Adds the row's arguments to the report when an expectation inside its lambda fails, since
    // the loop runs them all from one place.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    c.check(**parsed);
  }
}

// Every option that takes a value, by each of its names: the value where the command reads it
// (for those a project state could undo, in the starting options and in the overrides both), the
// error without a value, which gives the long name, and the error for a refused value.
TEST(PackOptions, EveryValueOptionByEachName) {
  TempDir dir;
  dir.write("p.txt", "from file\n");
  const std::string folder = dir.path().string();
  const std::string prompt_file = (dir.path() / "p.txt").string();
  // This file is not created, so reading it must fail.
  const std::string no_file = (dir.path() / "none.txt").string();
  using Check = std::function<void(const cli::PackOptions&)>;
  struct Case {
    std::vector<std::string> names;  // the long name first
    std::string value;
    Check check;
    std::string refused = {};  // empty: every value is taken
    std::string refusal = {};
  };
  // render() joins the message and its cause, but without the "Error: " in front and the final
  // newline that the program's stderr shows.
  const std::string max_tokens_refusal =
      "--max-tokens must be a positive integer token budget\n\nCaused by:\n    ";
  // Values are written in mixed case where the option accepts that, and the refusals show the name
  // in lower case: Toon is reported as toon, MAX as max. The values `--copy` and `-t` look like
  // options on purpose, since they must be taken as plain text.
  const std::vector<Case> cases = {
      {{"--output", "-o"},
       "--copy",
       [](auto& o) {
         EXPECT_EQ(o.output, std::filesystem::path("--copy"));
         EXPECT_FALSE(o.copy_to_clipboard);
       }},
      {{"--selection"},
       "s.json",
       [](auto& o) { EXPECT_EQ(o.selection_file, std::filesystem::path("s.json")); }},
      {{"--file-list"}, "", [](auto& o) { EXPECT_EQ(o.file_list, std::filesystem::path("")); }},
      {{"--format", "-f"},
       "MarkDown",
       [](auto& o) {
         EXPECT_EQ(o.base_options.format, records::OutputFormat::Markdown);
         EXPECT_EQ(o.overrides.format, records::OutputFormat::Markdown);
       },
       "Toon",
       "Unsupported CLI pack format: toon. Use markdown or xml."},
      {{"--model", "-m"},
       "Claude",
       [](auto& o) {
         EXPECT_EQ(o.base_options.model, records::TokenizerModel::Claude);
         EXPECT_EQ(o.overrides.model, records::TokenizerModel::Claude);
       },
       "GPT4",
       "Unsupported model: gpt4. Use gpt5, claude, or gpt4o."},
      {{"--compression", "-c"},
       "Extreme",
       [](auto& o) {
         EXPECT_EQ(o.base_options.compression, records::CompressionLevel::Extreme);
         EXPECT_EQ(o.overrides.compression, records::CompressionLevel::Extreme);
       },
       "MAX",
       "Unsupported compression: max. Use none, minimal, balanced, aggressive, extreme, focused, "
       "or semantic."},
      {{"--max-tokens", "-t"},
       "42",
       [](auto& o) {
         EXPECT_EQ(o.base_options.max_tokens, 42u);
         EXPECT_EQ(o.overrides.max_tokens.kind, cli::BudgetOverride::Kind::Budget);
         EXPECT_EQ(o.overrides.max_tokens.tokens, 42u);
       },
       "4294967296",
       max_tokens_refusal + "number too large to fit in target type"},
      {{"--prompt"}, "-t", [](auto& o) { EXPECT_EQ(o.prompt, "-t"); }},
      {{"--prompt-file"},
       prompt_file,
       [](auto& o) { EXPECT_EQ(o.prompt, "from file\n"); },
       no_file,
       "Failed to read " + no_file + "\n\nCaused by:\n    No such file or directory"},
  };
  records::AppConfig settings;
  for (const Case& c : cases) {
    for (const std::string& name : c.names) {
      SCOPED_TRACE(name);
      // Each spelling goes through the same check, so a short name that set a different field
      // would fail here.
      auto parsed = cli::parse_pack_args({folder, name, c.value}, settings);
      ASSERT_TRUE(parsed.ok()) << parsed.error().render();
      ASSERT_TRUE(parsed->has_value());
      EXPECT_EQ((*parsed)->folder, folder);
      c.check(**parsed);

      // With the option as the last argument there is nothing left to take as its value.
      auto missing = cli::parse_pack_args({folder, name}, settings);
      ASSERT_FALSE(missing.ok());
      // The message gives the long name even when the short one was typed: `-o` yields "--output
      // requires a value".
      EXPECT_EQ(missing.error().render(), c.names.front() + " requires a value");

      // An empty string here means there is nothing to refuse, so a row cannot use it as its bad
      // value; the empty budget is covered by the number test above.
      if (c.refused.empty())
        continue;
      auto refused = cli::parse_pack_args({folder, name, c.refused}, settings);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().render(), c.refusal);
    }
  }
}

TEST(PackOptions, SettingsFormatOutsideTheLayoutsBecomesXml) {
  TempDir dir;
  // A format that comes from the settings and is neither markdown nor xml falls back to Xml
  // without an error. The same word on the command line is refused, as `-f toon` is in the test
  // above.
  for (const char* format : {"html", "text", "toon", "json", "markdown"}) {
    records::AppConfig settings;
    settings.export_format = format;
    // Set in each round to show that replacing the format does not disturb the other settings
    // carried into the options.
    settings.context_include_prompt_above = true;
    auto parsed = cli::parse_pack_args({dir.path().string()}, settings);
    ASSERT_TRUE(parsed.ok() && parsed->has_value());
    EXPECT_EQ((*parsed)->base_options.format, std::string(format) == "markdown"
                                                  ? records::OutputFormat::Markdown
                                                  : records::OutputFormat::Xml)
        << format;
    EXPECT_TRUE((*parsed)->base_options.include_prompt_above);
  }
}

TEST(Entry, DispatchOnTheFirstArgument) {
  TempDir dir;
  // An existing file that is not a folder; the rows use it to show that existing is not enough to
  // be opened.
  dir.write("file.txt", "x");
  dir.mkdir("sub");
  const std::string file = (dir.path() / "file.txt").string();
  const std::string sub = (dir.path() / "sub").string();
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> window_folder;  // nullopt with `help` set: the help road
    bool help = false;
  };
  // After `ui` the first argument that is an existing folder is used: the file and the missing
  // name are passed over, and sub wins over the "." behind it. Without `ui` the first argument
  // itself may be the folder. The words are case-sensitive, so Pack and HELP are not commands, and
  // like `--version` they open the window with no folder, even though a real folder follows Pack.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"ui", file, "missing", sub, "."}, sub},
      {{"ui", file}, std::nullopt},
      {{"ui"}, std::nullopt},
      {{sub, "more"}, sub},
      {{"."}, "."},
      {{"--version"}, std::nullopt},
      {{"Pack", sub}, std::nullopt},
      {{"HELP"}, std::nullopt},
      {{"help", "pack"}, std::nullopt, true},
      {{"-h"}, std::nullopt, true},
      {{"--help", "--bogus"}, std::nullopt, true},
  };
  records::AppConfig settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto command = cli::parse_command(c.args, settings);
    // Arguments that match nothing are not an error at this level; each row has to give a command.
    ASSERT_TRUE(command.ok());
    if (c.help) {
      EXPECT_TRUE(std::holds_alternative<cli::HelpCommand>(*command));
      continue;
    }
    // get_if returns null when the result holds another kind of command, so the check after it
    // must come before any use of the pointer.
    auto* window = std::get_if<cli::WindowCommand>(&*command);
    ASSERT_NE(window, nullptr);
    if (c.window_folder) {
      EXPECT_EQ(window->folder, std::filesystem::path(*c.window_folder));
    } else {
      EXPECT_FALSE(window->folder.has_value());
    }
  }
}

TEST(PackSummary, ColumnsAndCopyLine) {
  cli::PackOutcome outcome;
  outcome.output_path = "/p/.prcl/context_block.md";
  outcome.file_count = 3;
  outcome.output_bytes = 1234;
  // Output is captured around one call at a time; a capture must be read, which also ends it,
  // before the next one starts.
  testing::internal::CaptureStdout();
  cli::print_pack_summary(outcome);
  // With no rows and no copy the summary is this single line, with no table heading.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Generated 3 selected files to /p/.prcl/context_block.md (1234 bytes)\n");

  // The middle row is wider than its columns on purpose. The line count has 11 digits in a column
  // ten wide, so it is printed whole after one space instead of being cut, and the row simply runs
  // past the heading. The rows of small numbers show the normal right alignment, and zeros are
  // printed, not left blank.
  outcome.rows = {
      {12, 345, 6, records::CompressionLevel::None},
      {1234567890123, 98765432101234, 12345678901, records::CompressionLevel::Aggressive},
      {0, 0, 0, records::CompressionLevel::Semantic}};
  outcome.copied = true;
  testing::internal::CaptureStdout();
  cli::print_pack_summary(outcome);
  // The rows come out in the order they were stored, and the copy message follows the table.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Generated 3 selected files to /p/.prcl/context_block.md (1234 bytes)\n"
            "Compression token comparison:\n"
            "Level              Tokens        Bytes      Lines\n"
            "None                   12          345          6\n"
            "Aggressive   1234567890123 98765432101234 12345678901\n"
            "Semantic                0            0          0\n"
            "Copied generated context to clipboard.\n");
}

}  // namespace
}  // namespace zarovadav2
