/*
 * Has a child process pack the requested files and turns its stdout into a finished context. The
 * format's name is settled and paths with line breaks are refused before a process exists; then
 * the tool is started, fed the joined paths on stdin, and judged by how it ended and what it
 * wrote. Only a block that passes those checks goes on to masking, the scan of the files on disk
 * and the summary. Errors come back as results, and the first one ends the run.
 */
#include "generate/external_tool.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "generate/context_summary.hpp"
#include "platform/process.hpp"
#include "secrets/detection.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::generate {
namespace {

constexpr std::string_view kToolProgram = "condensa";
// Bounds the scan of the files on disk only; the masking of the tool's block does not take it.
constexpr std::uint64_t kFindingsScanLimit = 524'288;

// The switch to Toon happens before the check and touches Json alone: Json with
// `convert_json_to_toon` set goes out as Toon, while Html with the same option is still refused.
support::Result<std::string_view> tool_format_name(const records::ReportOptions& options) {
  records::OutputFormat format = options.format;
  if (format == records::OutputFormat::Json && options.convert_json_to_toon)
    format = records::OutputFormat::Toon;
  switch (format) {
    case records::OutputFormat::Markdown:
    case records::OutputFormat::Xml:
    case records::OutputFormat::Toon:
    case records::OutputFormat::Json:
      return records::lower_case_word(format);
    case records::OutputFormat::Html:
    case records::OutputFormat::Text:
      break;
  }
  return unsupported_format_error(format);
}

// The tool reads one path a line, so a line break inside a path would hand it two other paths.
support::Result<void> refuse_line_breaks(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.find_first_of("\n\r") == std::string::npos)
      continue;
    // The breaks are spelled out so that the message stays on one line and shows where they are.
    // The path is made valid UTF-8 first, since its bytes need not be; only this shown copy is
    // changed.
    std::string shown;
    for (char c : support::to_utf8_lossy(path)) {
      if (c == '\n')
        shown += "\\n";
      else if (c == '\r')
        shown += "\\r";
      else
        shown += c;
    }
    return support::Error::format("Cannot pass '{}' to condensa: the path holds a line break",
                                  shown);
  }
  return {};
}

std::vector<std::string> tool_arguments(const ContextRequest& request,
                                        const records::ReportOptions& options,
                                        std::string_view format_name) {
  // The folder goes as its own bytes: a lossy text could name another folder.
  std::vector<std::string> arguments = {
      "pack",
      request.root.native(),
      "--stdin",
      "-f",
      std::string(format_name),
      "-m",
      std::string(records::lower_case_word(options.model)),
      "-c",
      std::string(records::lower_case_word(options.compression)),
  };
  // Tests whether a budget is present, not its value: a budget of 0 is still passed as "-t 0", and
  // only an absent one leaves the flag out.
  if (options.max_tokens) {
    arguments.emplace_back("-t");
    arguments.push_back(std::to_string(*options.max_tokens));
  }
  auto add_flag = [&](bool on, const char* flag) {
    if (on)
      arguments.emplace_back(flag);
  };
  add_flag(options.include_hidden, "--hidden");
  // This flag and the next are negative: they are added when the option is off, so an option left
  // on adds nothing to the command line.
  add_flag(!options.respect_gitignore, "--no-gitignore");
  add_flag(!options.use_default_ignores, "--no-default-ignores");
  add_flag(options.include_tests, "--include-tests");
  add_flag(options.include_docs, "--include-docs");
  add_flag(options.security_check, "--security-check");
  add_flag(options.redact_secrets, "--redact-secrets");
  return arguments;
}

// Puts the line feed between paths and none after the last: "a" and "b" become "a\nb", and an
// empty list gives an empty stdin. It relies on `refuse_line_breaks` having run, as nothing is
// escaped here.
std::string joined_paths(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) {
    if (!joined.empty())
      joined += '\n';
    joined += path;
  }
  return joined;
}

// Exit codes with the highest bit set are Windows status values, read best in hexadecimal.
std::string exit_text(const platform::ProcessExit& exit) {
  // The cast makes a negative code comparable as its bit pattern: -1073741819 becomes 0xc0000005
  // and is shown that way. Smaller codes, and an exit without a code, get the platform's own
  // description.
  if (exit.exit_code && static_cast<std::uint32_t>(*exit.exit_code) >= 0x80000000u)
    return fmt::format("exit code: 0x{:x}", static_cast<std::uint32_t>(*exit.exit_code));
  return platform::describe_exit(exit);
}

// The order of the checks decides which error is reported when several things went wrong: start,
// wait, stdin, exit status, encoding, then empty output.
support::Result<std::string> run_tool(const ContextRequest& request,
                                      const records::ReportOptions& options,
                                      std::string_view format_name) {
  platform::ProcessRequest process;
  process.program = std::string(kToolProgram);
  process.arguments = tool_arguments(request, options, format_name);
  process.stdin_bytes = joined_paths(request.paths);

  support::Result<platform::ChildProcess> child = platform::start_process(process);
  if (!child)
    return std::move(child).error().context("Failed to spawn condensa");
  support::Result<platform::ProcessOutput> output = child->wait();
  if (!output)
    return std::move(output).error().context("Failed to wait for condensa output");
  // Comes before the exit status, so a tool that stops before reading all its paths is reported
  // with the write error, not with its exit code. A block made from part of the list is never
  // accepted.
  if (!output->stdin_fully_written)
    return support::Error("Failed to write stdin to condensa").with_cause(output->stdin_error);
  if (!output->exit.success()) {
    // Converted leniently, unlike stdout below: a stray byte in the diagnostics must not hide the
    // failure they explain.
    std::string diagnostics = support::to_utf8_lossy(output->stderr_bytes);
    return support::Error::format("condensa exited with {}\n{}", exit_text(output->exit),
                                  support::trim(diagnostics));
  }
  // The length of the valid prefix is also the index of the first bad byte: if bytes 0 to 3 are
  // valid and byte 4 is not, the result is 4 and the message names index 4.
  std::size_t valid = support::valid_utf8_prefix_length(output->stdout_bytes);
  if (valid != output->stdout_bytes.size()) {
    return support::Error("condensa stdout was not valid UTF-8")
        .with_cause(fmt::format("invalid utf-8 sequence from index {}", valid));
  }
  // Output of nothing but whitespace counts as empty too. The trimming serves this test only; the
  // block is returned with its whitespace as the tool wrote it.
  if (support::trim(output->stdout_bytes).empty())
    return support::Error("Condensa returned empty stdout.");
  return std::move(output->stdout_bytes);
}

// What follows the tool on this road, as it follows the formatter in process.
GeneratedContext finish_tool_block(const ContextRequest& request,
                                   const records::ReportOptions& options, std::string block) {
  GeneratedContext generated;
  // The tool's block gets the masking the in-process road gives each file: engine spans (with
  // the folder's own patterns, never weakening the built-in ones), private-key bodies, the
  // redaction passes and every value the scan reports.
  if (options.redact_secrets) {
    const secrets::SecretDetector detector = secrets::load_secret_pattern_config(request.root);
    // Only the masked text is kept from the result; the findings reported to the caller come from
    // the file scan below.
    block = secrets::scan_text_for_secrets(detector, block, "", true).first;
  }
  // Either option asks for the findings, but only redaction changes the block. They are read from
  // the requested files themselves, so their positions refer to those files and not to the packed
  // block.
  if (options.redact_secrets || options.security_check) {
    generated.findings =
        secrets::scan_files_for_secrets(request.root, request.paths, kFindingsScanLimit, nullptr)
            .findings;
  }
  generated.text = add_context_summary(request, options, std::move(block));
  return generated;
}

}  // namespace

support::Error unsupported_format_error(records::OutputFormat format) {
  return support::Error::format("Format {} is not supported by Condensa.", format);
}

support::Result<GeneratedContext> generate_with_tool(const ContextRequest& request,
                                                     const records::ReportOptions& options) {
  support::Result<std::string_view> format_name = tool_format_name(options);
  if (!format_name)
    return format_name.error();
  if (support::Result<void> checked = refuse_line_breaks(request.paths); !checked)
    return std::move(checked).error();
  support::Result<std::string> block = run_tool(request, options, *format_name);
  if (!block)
    return std::move(block).error();
  return finish_tool_block(request, options, std::move(block).value());
}

}  // namespace zarovadav2::generate
