/*
 * Turns the arguments of the pack command into a PackOptions, using tables that pair option names
 * with member pointers or store functions. parse_pack_args walks the list once; explicit report
 * settings are noted in PackOverrides during the walk, and apply_overrides lays them over the
 * config-derived starting options when it ends. The notes stay in the result beside the merged
 * options, so the same overlay can be applied to another set of options. The first refused
 * argument ends the parse with its error, and whether the folder exists is tested only after the
 * walk.
 */
#include "cli/pack_arguments.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "generate/options_from_config.hpp"
#include "support/ascii.hpp"
#include "support/atomic_file.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::cli {

// Written by hand, not built from the option tables, so a new table row needs its own line here.
// Some accepted spellings are not listed, such as --hidden, md and gpt-5.
const char* const USAGE_TEXT =
    "Parcelon Zidi\n"
    "\n"
    "USAGE:\n"
    "  parcelon-fast ui [folder]\n"
    "  parcelon-fast pack <folder> [options]\n"
    "\n"
    "PACK OPTIONS:\n"
    "  -o, --output <path>      Write context somewhere other than "
    "<folder>/.prcl/context_block.md\n"
    "  --selection <path>       Use a saved selection JSON written by the desktop window\n"
    "  --file-list <path>       Use a JSON array or {\"files\":[...]} file list\n"
    "  --auto-add               Re-select files using Parcelon smart defaults\n"
    "  --ignore-project-state   Ignore <folder>/.prcl/project_state.json and scan fresh\n"
    "  --write-agent-skill      Write <folder>/.prcl/SKILL.md with file-list instructions\n"
    "  -f, --format <xml|markdown>\n"
    "                           Output format (fresh-install default: xml)\n"
    "  -m, --model <gpt5|claude|gpt4o>\n"
    "                           Tokenizer used for token counting and truncation\n"
    "  -c, --compression <level>\n"
    "                           none, minimal, balanced, aggressive, extreme, focused, or "
    "semantic\n"
    "  --compare-compression    Generate every compression level and print final token counts\n"
    "  -t, --max-tokens <n>     Truncate generated context to this token budget\n"
    "  --no-max-tokens          Disable a saved token budget\n"
    "  --prompt <text>          Use prompt text for the context wrapper\n"
    "  --prompt-file <path>     Read prompt text from a file\n"
    "  --[no-]prompt-above      Put/omit the prompt above the context\n"
    "  --[no-]prompt-below      Put/omit the prompt below the context\n"
    "  --include-stats | --no-stats\n"
    "  --include-hidden | --no-hidden\n"
    "  --gitignore | --no-gitignore\n"
    "  --default-ignores | --no-default-ignores\n"
    "  --include-tests | --no-tests\n"
    "  --include-docs | --no-docs\n"
    "  --security-check | --no-security-check\n"
    "  --redact-secrets | --no-redact-secrets\n"
    "                           Explicit flags override saved per-project options\n"
    "  --copy                   Copy generated context to the clipboard too\n"
    "  -h, --help               Show this help\n";

namespace {

// One on/off option pair: the override it sets, and the field of the options that override sets.
struct FlagOption {
  const char* on;
  // A second spelling of the on form, or nullptr. It must be tested before the comparison, because
  // comparing a std::string with a null pointer is undefined.
  const char* on_alias;
  const char* off;
  bool records::ReportOptions::*field;
  // The tri-state that parsing writes; apply_overrides later copies it into `field` unless it is
  // still NotGiven.
  FlagOverride PackOverrides::*override_field;
};

// Both apply_flag_option and apply_overrides loop over this table, so one row makes a flag parsed
// and merged. The two member pointers of a row must name the same setting, or the flag would
// change a different option from the one it names.
const FlagOption kFlagOptions[] = {
    {"--prompt-above", nullptr, "--no-prompt-above", &records::ReportOptions::include_prompt_above,
     &PackOverrides::include_prompt_above},
    {"--prompt-below", nullptr, "--no-prompt-below", &records::ReportOptions::include_prompt_below,
     &PackOverrides::include_prompt_below},
    {"--include-stats", nullptr, "--no-stats", &records::ReportOptions::include_stats,
     &PackOverrides::include_stats},
    {"--include-hidden", "--hidden", "--no-hidden", &records::ReportOptions::include_hidden,
     &PackOverrides::include_hidden},
    {"--gitignore", nullptr, "--no-gitignore", &records::ReportOptions::respect_gitignore,
     &PackOverrides::respect_gitignore},
    {"--default-ignores", nullptr, "--no-default-ignores",
     &records::ReportOptions::use_default_ignores, &PackOverrides::use_default_ignores},
    {"--include-tests", nullptr, "--no-tests", &records::ReportOptions::include_tests,
     &PackOverrides::include_tests},
    {"--include-docs", nullptr, "--no-docs", &records::ReportOptions::include_docs,
     &PackOverrides::include_docs},
    {"--security-check", nullptr, "--no-security-check", &records::ReportOptions::security_check,
     &PackOverrides::security_check},
    {"--redact-secrets", nullptr, "--no-redact-secrets", &records::ReportOptions::redact_secrets,
     &PackOverrides::redact_secrets},
};

// Returns false when the argument is no flag, which lets the caller go on to its other cases. A
// repeated flag overwrites the earlier one: "--no-tests --include-tests" ends as On.
bool apply_flag_option(const std::string& arg, PackOverrides& overrides) {
  for (const FlagOption& flag : kFlagOptions) {
    bool on = arg == flag.on || (flag.on_alias != nullptr && arg == flag.on_alias);
    bool off = arg == flag.off;
    if (!on && !off)
      continue;
    overrides.*flag.override_field = on ? FlagOverride::On : FlagOverride::Off;
    return true;
  }
  return false;
}

// store_word lower-cases the text first, so "XML" matches here, and a refused value appears in
// lower case in the error.
support::Result<records::OutputFormat> parse_format(const std::string& value) {
  if (value == "md" || value == "markdown")
    return records::OutputFormat::Markdown;
  if (value == "xml")
    return records::OutputFormat::Xml;
  return support::Error::format("Unsupported CLI pack format: {}. Use markdown or xml.", value);
}

support::Result<records::TokenizerModel> parse_model(const std::string& value) {
  if (value == "gpt5" || value == "gpt-5")
    return records::TokenizerModel::Gpt5;
  if (value == "claude")
    return records::TokenizerModel::Claude;
  if (value == "gpt4o" || value == "gpt-4o")
    return records::TokenizerModel::Gpt4o;
  return support::Error::format("Unsupported model: {}. Use gpt5, claude, or gpt4o.", value);
}

support::Result<records::CompressionLevel> parse_compression(const std::string& value) {
  // Walks the enumerators by number, which needs them to run without gaps from 0 with Semantic
  // last. A level added after Semantic would never be matched, and the word list in the error
  // below has to be kept in step by hand.
  for (int i = 0; i <= static_cast<int>(records::CompressionLevel::Semantic); ++i) {
    auto level = static_cast<records::CompressionLevel>(i);
    if (value == records::lower_case_word(level))
      return level;
  }
  return support::Error::format(
      "Unsupported compression: {}. Use none, minimal, balanced, aggressive, extreme, focused, or "
      "semantic.",
      value);
}

// An option that takes the next argument as its value: its names and where the value goes. A
// value that is refused leaves its error, which ends the parse.
struct ValueOption {
  const char* name;   // the long name, the one its errors give
  const char* alias;  // the short name, or nullptr
  support::Result<void> (*store)(const std::string& value, PackOptions& options);
};

// The member pointer is a template argument, so each path option gets its own plain function that
// fits ValueOption::store. The path is only stored here, with no test that it exists.
template <std::optional<std::filesystem::path> PackOptions::*field>
support::Result<void> store_path(const std::string& value, PackOptions& options) {
  options.*field = std::filesystem::path(value);
  return {};
}

// One of a set of words, in any case, kept as an override.
template <auto parse, auto field>
support::Result<void> store_word(const std::string& value, PackOptions& options) {
  // Lower-casing before the parse is what lets the word parsers compare against lower-case
  // spellings only.
  auto word = parse(support::ascii_lower(value));
  if (!word.ok())
    return std::move(word).error();
  options.overrides.*field = *word;
  return {};
}

support::Result<void> store_max_tokens(const std::string& value, PackOptions& options) {
  auto budget = parse_token_budget(value);
  if (!budget.ok())
    return max_tokens_error(budget.error().message());
  // --no-max-tokens writes this same field, so whichever of the two comes last on the command line
  // wins.
  options.overrides.max_tokens = {BudgetOverride::Kind::Budget, *budget};
  return {};
}

// Shares its target with --prompt-file; the later of the two options replaces the text of the
// earlier.
support::Result<void> store_prompt(const std::string& value, PackOptions& options) {
  options.prompt = value;
  return {};
}

// The file is read when the option is met, so that its error comes before the folder's.
support::Result<void> store_prompt_file(const std::string& value, PackOptions& options) {
  auto text = support::read_named_input_utf8(value);
  if (!text.ok())
    return std::move(text).error();
  options.prompt = std::move(text).value();
  return {};
}

const ValueOption kValueOptions[] = {
    {"--output", "-o", store_path<&PackOptions::output>},
    {"--selection", nullptr, store_path<&PackOptions::selection_file>},
    {"--file-list", nullptr, store_path<&PackOptions::file_list>},
    {"--format", "-f", store_word<parse_format, &PackOverrides::format>},
    {"--model", "-m", store_word<parse_model, &PackOverrides::model>},
    {"--compression", "-c", store_word<parse_compression, &PackOverrides::compression>},
    {"--max-tokens", "-t", store_max_tokens},
    {"--prompt", nullptr, store_prompt},
    {"--prompt-file", nullptr, store_prompt_file},
};

// Matches whole arguments only, so "--output=x" is not found here and ends as an unknown option.
// The pointer returned refers to the static table and stays valid; nullptr means the argument
// takes no value.
const ValueOption* find_value_option(const std::string& arg) {
  for (const ValueOption& option : kValueOptions) {
    if (arg == option.name || (option.alias != nullptr && arg == option.alias))
      return &option;
  }
  return nullptr;
}

// The options without a value that each turn one part of the command on.
struct SwitchOption {
  const char* name;
  bool PackOptions::*field;
};

const SwitchOption kSwitchOptions[] = {
    {"--auto-add", &PackOptions::auto_add},
    {"--ignore-project-state", &PackOptions::ignore_project_state},
    {"--write-agent-skill", &PackOptions::write_skill},
    {"--compare-compression", &PackOptions::compare_compression},
    {"--copy", &PackOptions::copy_to_clipboard},
};

// Switches can only be turned on, so repeating one changes nothing.
bool apply_switch_option(const std::string& arg, PackOptions& options) {
  for (const SwitchOption& option : kSwitchOptions) {
    if (arg == option.name) {
      options.*option.field = true;
      return true;
    }
  }
  return false;
}

bool is_directory(const std::string& path) {
  // With the error_code overload a failed file system query gives false instead of throwing, so a
  // path that cannot be examined is reported like a missing folder.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

records::ReportOptions starting_options(const AppConfig& settings) {
  records::ReportOptions options = generate::report_options_from_config(settings);
  // These three settings are fixed for pack whatever the config holds, and apply_overrides touches
  // none of them.
  options.backend = records::ContextBackend::Condensa;
  options.execution_mode = records::ExecutionMode::Internal;
  options.include_contents = false;
  if (options.format != records::OutputFormat::Markdown &&
      options.format != records::OutputFormat::Xml) {
    // Pack writes only Markdown or XML, so any other format saved in the config falls back to XML.
    // An explicit --format is applied later and still wins.
    options.format = records::OutputFormat::Xml;
  }
  return options;
}

}  // namespace

support::Error max_tokens_error(std::string parse_failure) {
  return support::Error("--max-tokens must be a positive integer token budget",
                        {std::move(parse_failure)});
}

support::Result<uint32_t> parse_token_budget(const std::string& text) {
  std::string_view digits = text;
  // One leading plus is allowed: "+42" gives 42, while "++1" fails on the second plus and a lone
  // "+" is an invalid digit. A minus sign is never accepted.
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  if (text.empty())
    return support::Error("cannot parse integer from empty string");
  if (digits.empty())
    return support::Error("invalid digit found in string");
  // Digit by digit, as the standard number parser reports: the first wrong character or the
  // first overflow, whichever comes first, names the failure.
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return support::Error("invalid digit found in string");
    // The check after every digit keeps the value within 32 bits before the next step, so the
    // 64-bit product cannot overflow. For "4294967296", nine digits give 429496729 and the tenth
    // gives 4294967296, one over the limit. "99999999999x" therefore reports the overflow, not the
    // x.
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull)
      return support::Error("number too large to fit in target type");
  }
  return static_cast<uint32_t>(value);
}

// Moves the cursor onto the value, so the caller's loop increment then steps past it; on failure
// the cursor stays put. The value is taken whatever it looks like: "--prompt --copy" makes
// "--copy" the prompt. Errors give the long name even if the short one was typed.
support::Result<std::string> next_option_value(const std::vector<std::string>& arguments,
                                               size_t& cursor, const char* long_name) {
  if (cursor + 1 >= arguments.size())
    return support::Error::format("{} requires a value", long_name);
  ++cursor;
  return arguments[cursor];
}

// Changes only what was explicitly given and leaves every other option as it came in.
void apply_overrides(const PackOverrides& overrides, records::ReportOptions& options) {
  if (overrides.format)
    options.format = *overrides.format;
  if (overrides.model)
    options.model = *overrides.model;
  if (overrides.compression)
    options.compression = *overrides.compression;
  // Three states are needed because removing a budget differs from not mentioning one. With 8000
  // in the options, NotGiven keeps 8000, NoBudget empties it and Budget with 500 makes it 500.
  switch (overrides.max_tokens.kind) {
    case BudgetOverride::Kind::NoBudget:
      options.max_tokens.reset();
      break;
    case BudgetOverride::Kind::Budget:
      options.max_tokens = overrides.max_tokens.tokens;
      break;
    case BudgetOverride::Kind::NotGiven:
      break;
  }
  for (const FlagOption& flag : kFlagOptions) {
    FlagOverride value = overrides.*flag.override_field;
    if (value != FlagOverride::NotGiven)
      options.*flag.field = value == FlagOverride::On;
  }
}

// Has three outcomes: filled options, an error, or a successful but empty optional when help was
// printed and there is nothing to run. Callers must test for the empty case before using the
// options.
support::Result<std::optional<PackOptions>> parse_pack_args(
    const std::vector<std::string>& arguments, const AppConfig& settings) {
  PackOptions options;
  options.base_options = starting_options(settings);
  bool have_folder = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (const ValueOption* option = find_value_option(arg)) {
      auto value = next_option_value(arguments, i, option->name);
      if (!value.ok())
        return std::move(value).error();
      auto stored = option->store(*value, options);
      if (!stored.ok())
        return std::move(stored).error();
    } else if (arg == "--no-max-tokens") {
      options.overrides.max_tokens = {BudgetOverride::Kind::NoBudget, 0};
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE_TEXT, stdout);
      std::fflush(stdout);
      // Returns before the folder checks, so help works without a folder; a bad argument placed
      // earlier still fails first.
      return std::optional<PackOptions>();
    } else if (apply_switch_option(arg, options) || apply_flag_option(arg, options.overrides)) {
      // The matching function has already stored the setting while the condition was evaluated.
      continue;
    } else if (!arg.empty() && arg.front() == '-') {
      // A lone "-" also lands here, and a folder whose name starts with a dash has to be written
      // like "./-name".
      return support::Error::format("Unknown pack option: {}", arg);
    } else {
      if (have_folder)
        return support::Error("Only one pack folder can be provided in this version.");
      options.folder = arg;
      // Tracked apart from the text because an empty argument also counts as a folder; it then
      // fails the directory test below instead of being reported as missing.
      have_folder = true;
    }
  }
  // The explicit options are kept once, as overrides, and the starting options take them here.
  apply_overrides(options.overrides, options.base_options);
  if (!have_folder)
    return support::Error("Missing folder. Usage: parcelon-fast pack <folder>");
  if (!is_directory(options.folder)) {
    return support::Error::format("Pack folder does not exist or is not a directory: {}",
                                  options.folder);
  }
  return std::optional<PackOptions>(std::move(options));
}

}  // namespace zarovadav2::cli
