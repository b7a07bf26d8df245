#include "cli/pack_arguments.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "generate/options_from_config.hpp"
#include "support/ascii.hpp"
#include "support/atomic_file.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::cli {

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

// One on/off option pair: the field of the options and of the overrides it sets.
struct FlagOption {
  const char* on;
  const char* on_alias;
  const char* off;
  bool records::ReportOptions::*field;
  FlagOverride PackOverrides::*override_field;
};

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

bool apply_flag_option(const std::string& arg, PackOptions& options) {
  for (const FlagOption& flag : kFlagOptions) {
    bool on = arg == flag.on || (flag.on_alias != nullptr && arg == flag.on_alias);
    bool off = arg == flag.off;
    if (!on && !off)
      continue;
    options.base_options.*flag.field = on;
    options.overrides.*flag.override_field = on ? FlagOverride::On : FlagOverride::Off;
    return true;
  }
  return false;
}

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

bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

records::ReportOptions starting_options(const AppConfig& settings) {
  records::ReportOptions options = generate::report_options_from_config(settings);
  options.backend = records::ContextBackend::Condensa;
  options.execution_mode = records::ExecutionMode::Internal;
  options.include_contents = false;
  if (options.format != records::OutputFormat::Markdown &&
      options.format != records::OutputFormat::Xml) {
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
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull)
      return support::Error("number too large to fit in target type");
  }
  return static_cast<uint32_t>(value);
}

support::Result<std::string> next_option_value(const std::vector<std::string>& arguments,
                                               size_t& cursor, const char* long_name) {
  if (cursor + 1 >= arguments.size())
    return support::Error::format("{} requires a value", long_name);
  ++cursor;
  return arguments[cursor];
}

void apply_overrides(const PackOverrides& overrides, records::ReportOptions& options) {
  if (overrides.format)
    options.format = *overrides.format;
  if (overrides.model)
    options.model = *overrides.model;
  if (overrides.compression)
    options.compression = *overrides.compression;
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

support::Result<std::optional<PackOptions>> parse_pack_args(
    const std::vector<std::string>& arguments, const AppConfig& settings) {
  PackOptions options;
  options.base_options = starting_options(settings);
  bool have_folder = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    auto value_of = [&](const char* long_name) {
      return next_option_value(arguments, i, long_name);
    };
    if (arg == "-o" || arg == "--output" || arg == "--selection" || arg == "--file-list") {
      const char* long_name = (arg == "-o" || arg == "--output") ? "--output" : arg.c_str();
      auto value = value_of(long_name);
      if (!value.ok())
        return std::move(value).error();
      std::filesystem::path path(*value);
      if (std::string_view(long_name) == "--output") {
        options.output = path;
      } else if (std::string_view(long_name) == "--selection") {
        options.selection_file = path;
      } else {
        options.file_list = path;
      }
    } else if (arg == "--auto-add") {
      options.auto_add = true;
    } else if (arg == "--ignore-project-state") {
      options.ignore_project_state = true;
    } else if (arg == "--write-agent-skill") {
      options.write_skill = true;
    } else if (arg == "--compare-compression") {
      options.compare_compression = true;
    } else if (arg == "--copy") {
      options.copy_to_clipboard = true;
    } else if (arg == "-f" || arg == "--format") {
      auto value = value_of("--format");
      if (!value.ok())
        return std::move(value).error();
      auto format = parse_format(support::ascii_lower(*value));
      if (!format.ok())
        return std::move(format).error();
      options.base_options.format = *format;
      options.overrides.format = *format;
    } else if (arg == "-m" || arg == "--model") {
      auto value = value_of("--model");
      if (!value.ok())
        return std::move(value).error();
      auto model = parse_model(support::ascii_lower(*value));
      if (!model.ok())
        return std::move(model).error();
      options.base_options.model = *model;
      options.overrides.model = *model;
    } else if (arg == "-c" || arg == "--compression") {
      auto value = value_of("--compression");
      if (!value.ok())
        return std::move(value).error();
      auto level = parse_compression(support::ascii_lower(*value));
      if (!level.ok())
        return std::move(level).error();
      options.base_options.compression = *level;
      options.overrides.compression = *level;
    } else if (arg == "-t" || arg == "--max-tokens") {
      auto value = value_of("--max-tokens");
      if (!value.ok())
        return std::move(value).error();
      auto budget = parse_token_budget(*value);
      if (!budget.ok())
        return max_tokens_error(budget.error().message());
      options.base_options.max_tokens = *budget;
      options.overrides.max_tokens = {BudgetOverride::Kind::Budget, *budget};
    } else if (arg == "--no-max-tokens") {
      options.base_options.max_tokens.reset();
      options.overrides.max_tokens = {BudgetOverride::Kind::NoBudget, 0};
    } else if (arg == "--prompt") {
      auto value = value_of("--prompt");
      if (!value.ok())
        return std::move(value).error();
      options.prompt = *value;
    } else if (arg == "--prompt-file") {
      auto value = value_of("--prompt-file");
      if (!value.ok())
        return std::move(value).error();
      auto text = support::read_named_input_utf8(*value);
      if (!text.ok())
        return std::move(text).error();
      options.prompt = std::move(text).value();
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE_TEXT, stdout);
      std::fflush(stdout);
      return std::optional<PackOptions>();
    } else if (apply_flag_option(arg, options)) {
      continue;
    } else if (!arg.empty() && arg.front() == '-') {
      return support::Error::format("Unknown pack option: {}", arg);
    } else {
      if (have_folder)
        return support::Error("Only one pack folder can be provided in this version.");
      options.folder = arg;
      have_folder = true;
    }
  }
  if (!have_folder)
    return support::Error("Missing folder. Usage: parcelon-fast pack <folder>");
  if (!is_directory(options.folder)) {
    return support::Error::format("Pack folder does not exist or is not a directory: {}",
                                  options.folder);
  }
  return std::optional<PackOptions>(std::move(options));
}

}  // namespace zarovadav2::cli
