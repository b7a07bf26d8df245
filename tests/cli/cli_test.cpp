/*
 * Runs the command-line program with given arguments, folder and environment, and checks its exit
 * status, stderr and stdout. A table of failing `pack` calls is compared with exact error texts,
 * and the other tests cover the help output, the environment variables that steer logging, and
 * starting the window with no display. Log lines share stdout with the program's real output, so
 * they are stripped with without_log_lines before that output is judged.
 */
#include <gtest/gtest.h>

#include "cli/run_binary.hpp"
#include "common/temp_dir.hpp"

namespace {

using testing_support::run_parcelon;
using testing_support::TempDir;
using testing_support::without_log_lines;

struct ErrorCase {
  std::vector<std::string> args;
  std::string stderr_text;
};

TEST(PackParseErrors, ExactMessagesOnStderrAndStatusOne) {
  TempDir dir;
  dir.mkdir("proj");
  dir.mkdir("other");
  // The byte 0xE9 would open a three-byte UTF-8 sequence, but a newline follows it, so the file is
  // not valid UTF-8.
  dir.write("latin1.txt", "caf\xe9\n");
  // Several rows fix the order of the checks. `missing-dir -t x` reports the budget and not the
  // folder, so options are parsed before the folder is looked at. A value may start with a dash:
  // `-t -5` fails as a number, not as an unknown option. 4294967296 is one more than a 32-bit
  // unsigned integer holds. Refused names are echoed in lower case, as GPT4 becomes gpt4.
  const std::vector<ErrorCase> cases = {
      {{"pack", "proj", "-f", "html"},
       "Error: Unsupported CLI pack format: html. Use markdown or xml.\n"},
      {{"pack", "proj", "-m", "GPT4"},
       "Error: Unsupported model: gpt4. Use gpt5, claude, or gpt4o.\n"},
      {{"pack", "proj", "-c", "max"},
       "Error: Unsupported compression: max. Use none, minimal, balanced, aggressive, extreme, "
       "focused, or semantic.\n"},
      {{"pack", "proj", "-t", "4294967296"},
       "Error: --max-tokens must be a positive integer token budget\n\nCaused by:\n    number too "
       "large to fit in target type\n"},
      {{"pack", "proj", "-t", "-5"},
       "Error: --max-tokens must be a positive integer token budget\n\nCaused by:\n    invalid "
       "digit found in string\n"},
      {{"pack", "proj", "-t", "+"},
       "Error: --max-tokens must be a positive integer token budget\n\nCaused by:\n    invalid "
       "digit found in string\n"},
      {{"pack", "proj", "-t", ""},
       "Error: --max-tokens must be a positive integer token budget\n\nCaused by:\n    cannot "
       "parse integer from empty string\n"},
      {{"pack", "proj", "-t"}, "Error: --max-tokens requires a value\n"},
      {{"pack", "proj", "--output"}, "Error: --output requires a value\n"},
      {{"pack", "proj", "--output=x"}, "Error: Unknown pack option: --output=x\n"},
      {{"pack", "proj", "other"}, "Error: Only one pack folder can be provided in this version.\n"},
      {{"pack", "--bogus"}, "Error: Unknown pack option: --bogus\n"},
      {{"pack", "-"}, "Error: Unknown pack option: -\n"},
      {{"pack"}, "Error: Missing folder. Usage: parcelon-fast pack <folder>\n"},
      {{"pack", "missing-dir", "-t", "x"},
       "Error: --max-tokens must be a positive integer token budget\n\nCaused by:\n    invalid "
       "digit found in string\n"},
      {{"pack", "missing-dir"},
       "Error: Pack folder does not exist or is not a directory: missing-dir\n"},
      {{"pack", "proj", "--prompt-file", "nope.txt"},
       "Error: Failed to read nope.txt\n\nCaused by:\n    No such file or directory\n"},
      {{"pack", "proj", "--prompt-file", "latin1.txt"},
       "Error: Failed to read latin1.txt\n\nCaused by:\n    stream did not contain valid UTF-8\n"},
      {{"pack", "proj", "--prompt-file", "other"},
       "Error: Failed to read other\n\nCaused by:\n    Is a directory\n"},
      // The prompt file is read when the option is met, before the folder is checked.
      {{"pack", "missing-dir", "--prompt-file", "nope.txt"},
       "Error: Failed to read nope.txt\n\nCaused by:\n    No such file or directory\n"},
  };
  for (const ErrorCase& c : cases) {
    // The temporary directory is the working folder, so relative names such as proj and nope.txt
    // resolve there and appear in the messages just as typed.
    auto run = run_parcelon(c.args, dir.path().string());
    std::string joined;
    for (const auto& a : c.args)
      joined += a + " ";
    EXPECT_EQ(run.status, 1) << joined;
    EXPECT_EQ(run.err, c.stderr_text) << joined;
    // A failed call must leave nothing on stdout besides log lines.
    EXPECT_EQ(without_log_lines(run.out), "") << joined;
  }
}

TEST(Entry, HelpRoadsPrintTheUsageAndExitZero) {
  // Help is reached from the first argument with anything after it, and also from inside `pack`
  // after a folder was given.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"help", "more", "words"},
                                        {"-h"},
                                        {"pack", ".", "-h"}}) {
    auto run = run_parcelon(args);
    EXPECT_EQ(run.status, 0);
    std::string usage = without_log_lines(run.out);
    // Searching backwards from position 0 can match at the start alone, so this is a starts-with
    // test.
    EXPECT_EQ(usage.rfind("Parcelon Zidi\n\nUSAGE:\n", 0), 0u);
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 37);
  }
}

TEST(Entry, LoggingFilterAndStartLine) {
  // An empty SPDLOG_LEVEL silences the start line, while a value that makes no sense as a filter
  // still lets INFO through.
  auto silent = run_parcelon({"--help"}, ".", {"SPDLOG_LEVEL="});
  EXPECT_EQ(silent.out.find("Starting"), std::string::npos);
  auto info = run_parcelon({"--help"}, ".", {"SPDLOG_LEVEL=nonsense=loud", "NO_COLOR=1"});
  EXPECT_NE(info.out.find(" INFO zarovadav2: Starting parcelon-fast v2.0.1\n"), std::string::npos);
  EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
  // An empty NO_COLOR counts as not set: the escape byte that opens colour codes is back, whereas
  // NO_COLOR=1 removed it.
  auto coloured = run_parcelon({"--help"}, ".", {"NO_COLOR="});
  EXPECT_NE(coloured.out.find('\x1b'), std::string::npos);
}

// Without a display the window road ends with the toolkit's own text after "Error: ".
TEST(Entry, WindowRoadWithoutDisplayReportsTheToolkitError) {
  // Blanking both variables leaves the toolkit no display to open, even when the tests run on a
  // desktop.
  auto run = run_parcelon({}, ".", {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("Error: X11: ", 0), 0u) << run.err;
  // These lines are present although the run fails, so loading the icon and the highlighting
  // assets does not need a display.
  EXPECT_NE(run.out.find("Taskbar icon loaded: "), std::string::npos);
  EXPECT_NE(run.out.find("Syntax highlighting assets loaded."), std::string::npos);
}

}  // namespace
