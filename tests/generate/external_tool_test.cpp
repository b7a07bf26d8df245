#include "generate/external_tool.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fake_program.hpp"
#include "common/temp_dir.hpp"
#include "engine/security/fake_keys.hpp"
#include "generate/compression_comparison.hpp"
#include "secrets/redaction.hpp"

namespace zarovadav2::report {
namespace {

using testing_support::path_with_first;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Options that add no flag: hidden files off, ignore files and default ignores on, tests, docs
// and both secret options off.
records::ReportOptions quiet_options() {
  // Model, compression and token budget keep their defaults, which the tests below see as "-m gpt5
  // -c none" and no "-t". A changed default would alter nearly every expected argument list here.
  records::ReportOptions options;
  options.format = records::OutputFormat::Markdown;
  options.include_stats = false;
  options.include_hidden = false;
  options.include_tests = false;
  options.include_docs = false;
  options.security_check = false;
  options.redact_secrets = false;
  return options;
}

// GoogleTest builds a new fixture for each test, so no test sees another's recorded files.
class ExternalTool : public ::testing::Test {
 protected:
  // The second default path holds a space, so a path split at blanks would show up in the recorded
  // stdin.
  generate::ContextRequest request(std::vector<std::string> paths = {"a.txt", "src/b c.rs"}) const {
    return {root_, std::move(paths)};
  }

  // Each argument in the file ends with a NUL byte, so "pack\0--stdin\0" gives two arguments.
  // Spaces and line feeds inside an argument survive, an empty argument stays as an empty string,
  // and bytes after the last NUL are dropped.
  std::vector<std::string> recorded_argv() const {
    std::string bytes = read_file(argv_file_);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
      arguments.push_back(bytes.substr(start, end - start));
    return arguments;
  }

  // Called many times in one test, so it relies on each run replacing the recorded arguments, not
  // adding to them. EXPECT is used because ASSERT cannot return from a function that gives a
  // value.
  std::vector<std::string> argv_for(const records::ReportOptions& options) {
    EXPECT_TRUE(generate::generate_with_tool(request(), options).ok());
    return recorded_argv();
  }

  // Gives an empty string when the run succeeds, after marking the test failed, so that a caller's
  // comparison never reads an error that is not there.
  std::string error_of(const records::ReportOptions& options,
                       std::vector<std::string> paths = {"a.txt"}) {
    support::Result<generate::GeneratedContext> result =
        generate::generate_with_tool(request(std::move(paths)), options);
    EXPECT_FALSE(result.ok());
    return result.ok() ? "" : result.error().message();
  }

  bool tool_started() const { return std::filesystem::exists(argv_file_); }

  // Declared first because the paths and variables below are built from it. Members are destroyed
  // in reverse order, so the variables go before the directory their values point into.
  TempDir temp_;
  // The space in the name shows that the root reaches the tool as one argument; it is also the
  // name the context summary prints.
  std::filesystem::path root_ = temp_.mkdir("pro ject");
  std::filesystem::path argv_file_ = temp_.path() / "argv";
  std::filesystem::path stdin_file_ = temp_.path() / "stdin";
  ScopedEnv path_{"PATH", path_with_first(CONDENSA_STANDIN_DIR).c_str()};
  ScopedEnv argv_env_{"CONDENSA_STANDIN_ARGV_FILE", argv_file_.c_str()};
  ScopedEnv stdin_env_{"CONDENSA_STANDIN_STDIN_FILE", stdin_file_.c_str()};
  // Output for tests that do not set their own. It must not be blank, since blank output is
  // reported as an error.
  ScopedEnv stdout_env_{"CONDENSA_STANDIN_STDOUT", "packed block\n"};
};

TEST_F(ExternalTool, DefaultSwitchesSendNoFlagAndThePathsOnStdin) {
  std::filesystem::path descriptors = temp_.path() / "fds";
  ScopedEnv descriptors_env("CONDENSA_STANDIN_FDS_FILE", descriptors.c_str());
  support::Result<generate::GeneratedContext> result = generate::generate_with_tool(
      request({"a.txt", "src/b c.rs", "\xc3\xbcn.md"}), quiet_options());
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(result->text, "packed block\n");
  EXPECT_TRUE(result->findings.empty());
  EXPECT_EQ(recorded_argv(), (std::vector<std::string>{"pack", root_.string(), "--stdin", "-f",
                                                       "markdown", "-m", "gpt5", "-c", "none"}));
  // Paths are joined by line feeds with none after the last one, and the non-ASCII name arrives as
  // the same UTF-8 bytes.
  EXPECT_EQ(read_file(stdin_file_), "a.txt\nsrc/b c.rs\n\xc3\xbcn.md");
  // The tool holds its three standard streams and nothing of ours.
  EXPECT_EQ(read_file(descriptors), "0\n1\n2\n");

  // An empty selection still starts the tool, with an empty stdin, and is not an error.
  ASSERT_TRUE(generate::generate_with_tool(request({}), quiet_options()).ok());
  EXPECT_EQ(read_file(stdin_file_), "");
}

TEST_F(ExternalTool, EveryOptionMapsToItsArguments) {
  struct Case {
    const char* name;
    std::function<void(records::ReportOptions&)> set;
    // What must follow "pack" and the root, compared in order, so the sequence of flags is part of
    // the check.
    std::vector<std::string> after_root;
  };
  // A budget of 0 still sends "-t 0": whether a budget is set decides the flag, not its value. The
  // two ignore switches work the other way round from the rest, as turning them off is what adds a
  // flag.
  const std::vector<Case> cases = {
      {"xml",
       [](records::ReportOptions& o) { o.format = records::OutputFormat::Xml; },
       {"--stdin", "-f", "xml", "-m", "gpt5", "-c", "none"}},
      {"toon",
       [](records::ReportOptions& o) { o.format = records::OutputFormat::Toon; },
       {"--stdin", "-f", "toon", "-m", "gpt5", "-c", "none"}},
      {"json",
       [](records::ReportOptions& o) { o.format = records::OutputFormat::Json; },
       {"--stdin", "-f", "json", "-m", "gpt5", "-c", "none"}},
      {"json as toon",
       [](records::ReportOptions& o) {
         o.format = records::OutputFormat::Json;
         // The conversion changes the format sent only when that format is JSON; the next case
         // sets the same switch with Markdown and still expects "markdown".
         o.convert_json_to_toon = true;
       },
       {"--stdin", "-f", "toon", "-m", "gpt5", "-c", "none"}},
      {"toon flag ignored off json",
       [](records::ReportOptions& o) { o.convert_json_to_toon = true; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none"}},
      {"claude balanced",
       [](records::ReportOptions& o) {
         o.model = records::TokenizerModel::Claude;
         o.compression = records::CompressionLevel::Balanced;
       },
       {"--stdin", "-f", "markdown", "-m", "claude", "-c", "balanced"}},
      {"gpt4o semantic",
       [](records::ReportOptions& o) {
         o.model = records::TokenizerModel::Gpt4o;
         o.compression = records::CompressionLevel::Semantic;
       },
       {"--stdin", "-f", "markdown", "-m", "gpt4o", "-c", "semantic"}},
      {"budget 0",
       [](records::ReportOptions& o) { o.max_tokens = 0; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "-t", "0"}},
      {"hidden",
       [](records::ReportOptions& o) { o.include_hidden = true; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "--hidden"}},
      {"no gitignore",
       [](records::ReportOptions& o) { o.respect_gitignore = false; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "--no-gitignore"}},
      {"no default ignores",
       [](records::ReportOptions& o) { o.use_default_ignores = false; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "--no-default-ignores"}},
      {"tests",
       [](records::ReportOptions& o) { o.include_tests = true; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "--include-tests"}},
      {"docs",
       [](records::ReportOptions& o) { o.include_docs = true; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "--include-docs"}},
      {"security check",
       [](records::ReportOptions& o) { o.security_check = true; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "--security-check"}},
      {"redact",
       [](records::ReportOptions& o) { o.redact_secrets = true; },
       {"--stdin", "-f", "markdown", "-m", "gpt5", "-c", "none", "--redact-secrets"}},
      {"everything",
       [](records::ReportOptions& o) {
         // With every switch on at once, this case fixes the order of the flags relative to each
         // other, which the single-switch cases cannot.
         o.format = records::OutputFormat::Xml;
         o.compression = records::CompressionLevel::Extreme;
         o.max_tokens = 8000;
         o.include_hidden = true;
         o.respect_gitignore = false;
         o.use_default_ignores = false;
         o.include_tests = true;
         o.include_docs = true;
         o.security_check = true;
         o.redact_secrets = true;
       },
       {"--stdin", "-f", "xml", "-m", "gpt5", "-c", "extreme", "-t", "8000", "--hidden",
        "--no-gitignore", "--no-default-ignores", "--include-tests", "--include-docs",
        "--security-check", "--redact-secrets"}},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so a switch set by one case does not carry over to the next.
    records::ReportOptions options = quiet_options();
    c.set(options);
    std::vector<std::string> expected = {"pack", root_.string()};
    expected.insert(expected.end(), c.after_root.begin(), c.after_root.end());
    EXPECT_EQ(argv_for(options), expected) << c.name;
  }
}

TEST_F(ExternalTool, FormatsWithoutAToolLayoutFailBeforeStarting) {
  records::ReportOptions options = quiet_options();
  options.format = records::OutputFormat::Html;
  EXPECT_EQ(error_of(options), "Format Html is not supported by Condensa.");
  options.format = records::OutputFormat::Text;
  EXPECT_EQ(error_of(options), "Format Text is not supported by Condensa.");
  // Holds for both formats above, since either run would have left the argument file behind.
  EXPECT_FALSE(tool_started());
}

// Stdin carries one path a line, so a name with a line feed would be read as two paths: "evil" and
// "../../etc/passwd". A lone CR is refused as well. The message shows the break escaped, which
// keeps it on one line.
TEST_F(ExternalTool, PathsWithLineBreaksAreRefusedBeforeStarting) {
  // The bad path comes second, so the whole list has to be checked before the tool is started.
  EXPECT_EQ(error_of(quiet_options(), {"a.txt", "evil\n../../etc/passwd"}),
            "Cannot pass 'evil\\n../../etc/passwd' to condensa: the path holds a line break");
  EXPECT_EQ(error_of(quiet_options(), {"cr\r.txt"}),
            "Cannot pass 'cr\\r.txt' to condensa: the path holds a line break");
  EXPECT_FALSE(tool_started());
}

TEST_F(ExternalTool, MissingToolCannotBeSpawned) {
  TempDir empty;
  ScopedEnv path("PATH", empty.path().c_str());
  support::Result<generate::GeneratedContext> result =
      generate::generate_with_tool(request(), quiet_options());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Failed to spawn condensa");
  EXPECT_EQ(result.error().causes(), std::vector<std::string>{"cannot find 'condensa' on PATH"});
}

TEST_F(ExternalTool, ToolFailuresGiveTheirMessages) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> environment;
    std::string message;
  };
  // A failed exit is reported before the output is looked at: exit code 3 with invalid UTF-8 gives
  // the exit message, with nothing after its line feed as stderr was empty. Stderr is trimmed, so
  // "  bad flag\n" becomes "bad flag". Output of blanks alone counts as empty.
  const std::vector<Case> cases = {
      {{{"CONDENSA_STANDIN_EXIT_CODE", "2"}, {"CONDENSA_STANDIN_STDERR", "  bad flag\n"}},
       "condensa exited with exit code: 2\nbad flag"},
      {{{"CONDENSA_STANDIN_SIGNAL", "9"}, {"CONDENSA_STANDIN_STDERR", "dying\n"}},
       "condensa exited with signal: 9 (SIGKILL)\ndying"},
      {{{"CONDENSA_STANDIN_EXIT_CODE", "3"}, {"CONDENSA_STANDIN_OUTPUT", "invalid-utf8"}},
       "condensa exited with exit code: 3\n"},
      {{{"CONDENSA_STANDIN_OUTPUT", "blank"}}, "Condensa returned empty stdout."},
      {{{"CONDENSA_STANDIN_STDOUT", ""}}, "Condensa returned empty stdout."},
      {{{"CONDENSA_STANDIN_OUTPUT", "invalid-utf8"}}, "condensa stdout was not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // Holds a varying number of settings until the end of this round, so one case's exit code or
    // signal does not reach the next.
    std::vector<std::unique_ptr<ScopedEnv>> settings;
    for (const auto& [name, value] : c.environment)
      settings.push_back(std::make_unique<ScopedEnv>(name, value));
    EXPECT_EQ(error_of(quiet_options()), c.message) << c.environment.front().first;
  }
}

TEST_F(ExternalTool, ToolThatLeavesItsStdinUnreadIsAWriteError) {
  // More than a pipe holds, so the write must meet the closed end.
  std::vector<std::string> paths;
  // The names alone come to 408,890 bytes, and the 19,999 line feeds between them make 428,889,
  // while a Linux pipe holds 65,536 by default.
  for (int i = 0; i < 20'000; ++i)
    paths.push_back("folder/file_" + std::to_string(i) + ".txt");
  ScopedEnv skip("CONDENSA_STANDIN_SKIP_STDIN", "1");
  support::Result<generate::GeneratedContext> result =
      generate::generate_with_tool(request(paths), quiet_options());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Failed to write stdin to condensa");
  // This is the system's text for EPIPE. Getting here also needs SIGPIPE kept from its default
  // action, which would end the test process at the failed write.
  EXPECT_EQ(result.error().causes(), std::vector<std::string>{"Broken pipe"});
}

// The tool fills stdout and stderr together, so both must be drained while it runs. Reading one to
// its end first would leave the tool blocked on the other's full pipe, and both sides waiting.
TEST_F(ExternalTool, FloodOnBothStreamsFinishesAndStdoutIsKeptExactly) {
  {
    ScopedEnv flood("CONDENSA_STANDIN_OUTPUT", "flood");
    support::Result<generate::GeneratedContext> result =
        generate::generate_with_tool(request(), quiet_options());
    ASSERT_TRUE(result.ok()) << result.error().render();
    EXPECT_EQ(result->text.size(), 50'000'000u);
    EXPECT_EQ(result->text.substr(0, 3), "abc");
  }
  // Set after the scope above has ended the flood. Blank lines and spaces around the block must
  // come back untrimmed, although output of blanks alone is an error.
  ScopedEnv spaced("CONDENSA_STANDIN_STDOUT", "\n  block  \n\n");
  EXPECT_EQ(generate::generate_with_tool(request(), quiet_options())->text, "\n  block  \n\n");
}

TEST_F(ExternalTool, RedactionFindingsAndSummaryFollowTheTool) {
  const std::string token = fake_keys::join("gh", "o_") + fake_keys::mixed(24);
  temp_.write("pro ject/a.txt", "password = hunter2hunter2\n");
  // Starts with the same password line as a.txt but is 600,026 bytes long, and the single finding
  // expected below shows that a file of this size adds none.
  temp_.write("pro ject/big.txt", "password = hunter2hunter2\n" + std::string(600'000, 'a'));
  // The token is in the tool's output and in neither file, while the password is in the files and
  // not in the output. This tells apart the two sources: findings come from the files on disk,
  // masking is done on the returned block.
  std::string block = "token " + token + "\n";
  ScopedEnv output("CONDENSA_STANDIN_STDOUT", block.c_str());
  records::ReportOptions options = quiet_options();
  options.include_stats = true;
  options.redact_secrets = true;

  support::Result<generate::GeneratedContext> result =
      generate::generate_with_tool(request({"a.txt", "big.txt"}), options);
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(result->text,
            "Context Summary\n"
            "===============\n"
            "Root: pro ject\n"
            "Selected files: 2\n"
            "Compression: None\n"
            "Format: Markdown (.md)\n"
            "Token budget: none\n"
            "Security: check off, redaction on\n"
            "Top level:\n"
            "pro ject\n"
            "|-- a.txt\n"
            "`-- big.txt\n"
            "\n" +
                secrets::apply_redaction(block));
  // The expected text above is itself made by apply_redaction, so this checks separately that the
  // token is really gone.
  EXPECT_EQ(result->text.find(token), std::string::npos);
  ASSERT_EQ(result->findings.size(), 1u);
  EXPECT_EQ(result->findings[0].path, "a.txt");

  // With redaction and the check both off, the files are not reported on, even though a.txt still
  // holds the password.
  options.redact_secrets = false;
  options.include_stats = false;
  result = generate::generate_with_tool(request({"a.txt"}), options);
  EXPECT_EQ(result->text, block);
  EXPECT_TRUE(result->findings.empty());
  // The check alone reports the finding but leaves the block as the tool gave it; only redaction
  // changes the text.
  options.security_check = true;
  result = generate::generate_with_tool(request({"a.txt"}), options);
  EXPECT_EQ(result->text, block);
  EXPECT_EQ(result->findings.size(), 1u);
}

// The tool packs the files as they are on disk; what comes back must be masked as the in-process
// road masks each file, whatever the tool's layout (a JSON layout escapes the key's line ends).
TEST_F(ExternalTool, RedactedBlocksHoldNoKeyBodyNorAnyReportedValue) {
  const std::string base64 = "MIZFaBMJDXXLWWANx8+/Ts7aH5iSb3=";
  const std::vector<std::string> body = {fake_keys::mixed(64, base64),
                                         fake_keys::mixed(64, base64.substr(3) + base64)};
  const std::string begin = fake_keys::join("-----BEGIN RSA ", "PRIVATE KEY-----");
  const std::string end = fake_keys::join("-----END RSA ", "PRIVATE KEY-----");
  const std::string github = fake_keys::join("gh", "p_") + fake_keys::mixed(36);
  const std::string perplexity = fake_keys::join("pp", "lx-") + fake_keys::mixed(28);
  const std::string password = "hunter2hunter2";
  // Each value that must not survive, with the two key lines listed apart so that masking only the
  // first is caught.
  const std::vector<std::string> raw = {body[0], body[1], github, perplexity, password};
  // A cloned repository's own pattern file: a short user span must not unmask the token.
  temp_.write("pro ject/.prcl/secret_patterns.json",
              R"({"custom_patterns": ["ghp_[A-Za-z0-9]{4}"]})");
  const std::string plain = "## id_rsa\n" + begin + "\n" + body[0] + "\n" + body[1] + "\n" + end +
                            "\n## .env\ntoken: " + github + "\nperplexity = " + perplexity +
                            "\npassword = " + password + "\n";
  // Here the key's line ends are a backslash and an "n", so the whole key sits on one line and a
  // pattern that needs real line feeds would miss it.
  const std::string json = "{\"path\": \"id_rsa\", \"content\": \"" + begin + "\\n" + body[0] +
                           "\\n" + body[1] + "\\n" + end + "\\n\"}\n";
  records::ReportOptions options = quiet_options();
  options.redact_secrets = true;
  for (const std::string& block : {plain, json}) {
    SCOPED_TRACE(block);
    ScopedEnv output("CONDENSA_STANDIN_STDOUT", block.c_str());
    // No file named id_rsa is written, so the masking can rest only on the text the tool returned.
    support::Result<generate::GeneratedContext> result =
        generate::generate_with_tool(request({"id_rsa"}), options);
    ASSERT_TRUE(result.ok()) << result.error().render();
    for (const std::string& value : raw) {
      // The JSON block holds just the two key lines; looking for the other values there would pass
      // without proving anything.
      if (block.find(value) == std::string::npos)
        continue;
      // Looks for the first 12 characters, so a value masked only in its tail fails too. The
      // shortest value, the password, has 14.
      EXPECT_EQ(result->text.find(value.substr(0, 12)), std::string::npos) << result->text;
    }
    // Masking must keep the number of lines: 9 line feeds in the plain block, and 1 in the JSON
    // block, whose escaped line ends do not count.
    EXPECT_EQ(std::count(result->text.begin(), result->text.end(), '\n'),
              std::count(block.begin(), block.end(), '\n'));
  }
}

TEST_F(ExternalTool, ComparisonRunsTheToolOncePerLevelWithoutBudget) {
  std::filesystem::path runs = temp_.path() / "runs";
  // Unlike the argument file, this one gathers a line for every run, which lets the test see how
  // many runs there were and in what order.
  ScopedEnv runs_env("CONDENSA_STANDIN_RUNS_FILE", runs.c_str());
  records::ReportOptions options = quiet_options();
  options.execution_mode = records::ExecutionMode::Cli;
  // A budget that must not reach the tool: the expected lines below hold no "-t 100", so each
  // level is measured uncut.
  options.max_tokens = 100;
  options.include_prompt_above = true;
  options.include_prompt_below = false;

  support::Result<std::vector<generate::CompressionRow>> rows =
      generate::compare_compression_levels(request(), options, "Explain.");
  ASSERT_TRUE(rows.ok()) << rows.error().render();
  ASSERT_EQ(rows->size(), 7u);
  // Rows measure the block with the prompt around it: 13 + 9 + 1 + 13 = 36 bytes, in 4 lines
  // counting the blank one. Tool output alone would give 13 bytes and 1 line.
  const std::string wrapped = "User Prompt:\nExplain.\n\npacked block\n";
  EXPECT_EQ((*rows)[6].bytes, wrapped.size());
  EXPECT_EQ((*rows)[6].lines, 4u);
  std::string expected;
  // The order is that of the rows, so the row at index 6 checked above is "semantic". A level run
  // twice, skipped or out of turn changes the recorded text.
  for (const char* level :
       {"none", "minimal", "balanced", "aggressive", "extreme", "focused", "semantic"}) {
    expected += "pack " + root_.string() + " --stdin -f markdown -m gpt5 -c " + level + "\n";
  }
  EXPECT_EQ(read_file(runs), expected);
}

}  // namespace
}  // namespace zarovadav2::report
