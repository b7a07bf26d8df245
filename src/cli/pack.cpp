#include "cli/pack.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "condensa/walk.hpp"
#include "generate/budget_fitting.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"
#include "metrics/client.hpp"
#include "metrics/upload.hpp"
#include "platform/clipboard.hpp"
#include "records/agent_file_list.hpp"
#include "records/prcl_folder.hpp"
#include "records/project_state.hpp"
#include "scan/path_filters.hpp"
#include "scan/smart_default.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "tree/selection.hpp"

namespace zarovadav2::pack {
namespace {

const log::Logger& logger() {
  static const auto* instance = new log::Logger("zarovadav2::cli");
  return *instance;
}

void sort_unique(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

std::string forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

condensa::WalkOptions pack_walk_options(const ReportOptions& options) {
  condensa::WalkOptions walk;
  if (options.use_default_ignores)
    walk.excludes = fs::default_scan_excludes();
  walk.max_file_size = condensa::kDefaultMaxFileSize;
  walk.include_hidden = options.include_hidden;
  walk.respect_gitignore = options.respect_gitignore;
  return walk;
}

// Walks `root` and keeps, sorted and unique, the forward-slash relative paths that `keep` accepts.
template <typename Keep>
Result<std::vector<std::string>> walk_and_keep(const std::filesystem::path& root,
                                               const ReportOptions& options, Keep keep) {
  std::vector<std::string> paths;
  for (const auto& file : condensa::scan_repository(root, pack_walk_options(options))) {
    std::string rel = forward_slashes(file.relative_path);
    if (keep(rel, file))
      paths.push_back(std::move(rel));
  }
  sort_unique(paths);
  return paths;
}

Result<std::vector<std::string>> smart_default_files(const std::filesystem::path& root,
                                                     const ReportOptions& options) {
  return walk_and_keep(root, options,
                       [](const std::string& rel, const condensa::ScannedFile& file) {
                         return fs::is_smart_default_file(rel, file.size.value_or(0));
                       });
}

Result<PackFiles> file_list_source(const std::filesystem::path& root,
                                   const std::filesystem::path& list_path) {
  auto list = agent_file_list::read_file_list(list_path);
  if (!list.ok())
    return std::move(list).error();
  std::vector<std::string> entries;
  for (const std::string& entry : list->files) {
    std::string normalized = agent_file_list::normalize_list_entry(entry);
    if (!normalized.empty())
      entries.push_back(std::move(normalized));
  }
  sort_unique(entries);
  auto valid = validate_file_list(root, std::move(entries));
  if (!valid.ok())
    return std::move(valid).error();
  return PackFiles{std::move(valid).value(), std::nullopt, list->prompt};
}

std::future<uint32_t> count_in_background(const std::string& text, TokenizerModel model) {
  auto count = [&text, model] { return report::count_generated_tokens(text, model); };
  try {
    return std::async(std::launch::async, count);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, count);
  }
}

}  // namespace

std::filesystem::path default_output_path(const std::filesystem::path& root) {
  return root / ".prcl" / "context_block.md";
}

Result<std::vector<std::string>> validate_file_list(const std::filesystem::path& root,
                                                    std::vector<std::string> entries) {
  std::vector<std::string> kept;
  kept.reserve(entries.size());
  support::WithinRootCheck within(root);
  for (const std::string& entry : entries) {
    std::string n = agent_file_list::normalize_list_entry(entry);
    if (n.empty() || !support::relative_path_is_safe(n)) {
      return Error::format("Invalid relative file path in file list: {}", entry);
    }
    const std::filesystem::path full = root / n;
    struct stat info {};
    const bool listed = ::lstat(full.c_str(), &info) == 0;
    const bool is_link = listed && S_ISLNK(info.st_mode);
    if (!listed || (is_link && ::stat(full.c_str(), &info) != 0) || !S_ISREG(info.st_mode)) {
      return Error::format("File list entry does not exist or is not a file: {}", n);
    }
    // A link inside the folder must not pull in a file from outside it.
    if (!within.contains(n, is_link)) {
      return Error::format("Invalid relative file path in file list: {}", entry);
    }
    kept.push_back(std::move(n));
  }
  sort_unique(kept);
  return kept;
}

Result<std::vector<std::string>> build_pack_scan(const std::filesystem::path& root,
                                                 const ReportOptions& options) {
  return walk_and_keep(root, options, [&options](const std::string& rel, const auto&) {
    // The folder's own `.prcl` holds the previous block: packing it again would nest the old
    // output inside the new one on every fresh scan.
    if (rel.rfind(".prcl/", 0) == 0)
      return false;
    if (options.use_default_ignores && fs::is_generated_or_binary(rel))
      return false;
    if (!options.include_tests && fs::is_test_path(rel))
      return false;
    return options.include_docs || !fs::is_doc_path(rel);
  });
}

Result<PackFiles> choose_pack_files(const std::filesystem::path& root,
                                    const cli::PackOptions& pack_options,
                                    const ReportOptions& working_options) {
  if (pack_options.file_list)
    return file_list_source(root, *pack_options.file_list);
  if (pack_options.selection_file) {
    auto paths = selection::load_selection_paths(root, *pack_options.selection_file);
    if (!paths.ok())
      return std::move(paths).error();
    return PackFiles{std::move(paths).value(), std::nullopt, std::nullopt};
  }
  if (pack_options.auto_add) {
    auto paths = smart_default_files(root, working_options);
    if (!paths.ok())
      return std::move(paths).error();
    return PackFiles{std::move(paths).value(), std::nullopt, std::nullopt};
  }
  if (!pack_options.ignore_project_state) {
    auto state = project_state::load_project_state(root);
    if (!state.ok())
      return std::move(state).error();
    if (state->has_value()) {
      project_state::ProjectState& saved = **state;
      auto paths = validate_file_list(root, saved.selected_files);
      if (!paths.ok())
        return std::move(paths).error();
      return PackFiles{std::move(paths).value(), saved.report_options, saved.prompt_text};
    }
  }
  auto paths = build_pack_scan(root, working_options);
  if (!paths.ok())
    return std::move(paths).error();
  return PackFiles{std::move(paths).value(), std::nullopt, std::nullopt};
}

Result<PackOutcome> run_pack(cli::PackOptions pack_options) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(pack_options.folder, ec);
  if (ec) {
    return Error(fmt::format("Failed to canonicalize {}", pack_options.folder),
                 {system_error_text(ec.value())});
  }
  if (pack_options.write_skill) {
    auto written = agent_file_list::write_agent_skill(root);
    if (!written.ok())
      return std::move(written).error();
    std::string note =
        fmt::format("Wrote agent file-list skill to {}\n", support::path_to_text_lossy(*written));
    std::fputs(note.c_str(), stderr);
  }
  ReportOptions options = pack_options.base_options;
  std::optional<std::string> prompt = pack_options.prompt;

  auto chosen = choose_pack_files(root, pack_options, options);
  if (!chosen.ok())
    return std::move(chosen).error();
  if (chosen->replacement_options)
    options = *chosen->replacement_options;
  if (!prompt && chosen->prompt)
    prompt = chosen->prompt;

  cli::apply_overrides(pack_options.overrides, options);
  options.backend = ContextBackend::Condensa;
  options.execution_mode = ExecutionMode::Internal;
  options.include_contents = false;

  if (chosen->paths.empty())
    return Error("No files matched the pack request.");
  report::ContextRequest request{root, chosen->paths};
  const std::string prompt_text = prompt.value_or("");

  PackOutcome outcome;
  if (pack_options.compare_compression) {
    auto rows = report::compare_compression_levels(request, options, prompt_text);
    if (!rows.ok())
      return std::move(rows).error();
    outcome.rows = std::move(rows).value();
  }
  auto generated = report::generate_with_engine(request, options);
  if (!generated.ok())
    return std::move(generated).error();
  const std::string text =
      report::wrap_with_prompt(std::move(generated->text), prompt_text, options);
  // The count only reads the block, so it runs while the block is copied and written; every road
  // out of this function waits for it first.
  std::future<uint32_t> counting = count_in_background(text, options.model);

  if (pack_options.copy_to_clipboard) {
    auto copied = platform::copy_generated_context_to_clipboard(text);
    if (!copied.ok())
      return std::move(copied).error();
    outcome.copied = true;
  }

  outcome.output_path = pack_options.output ? *pack_options.output : default_output_path(root);
  std::filesystem::path parent = outcome.output_path.parent_path();
  if (!pack_options.output) {
    // The folder may come from anywhere: a `.prcl` link in it must not carry the block elsewhere.
    auto prcl = ensure_prcl_folder(root);
    if (!prcl.ok())
      return std::move(prcl).error();
  } else if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      return Error(fmt::format("Failed to create {}", support::path_to_text_lossy(parent)),
                   {system_error_text(ec.value())});
    }
  }
  auto written = support::write_file_atomically(outcome.output_path, text);
  if (!written.ok())
    return std::move(written).error();
  outcome.file_count = request.paths.size();
  outcome.output_bytes = text.size();
  outcome.token_count = counting.get();

  auto state = project_state::new_project_state(root, request.paths, prompt_text, options);
  auto saved = project_state::save_project_state(root, state);
  if (!saved.ok())
    return std::move(saved).error();

  auto skill = agent_file_list::write_agent_skill(root);
  if (!skill.ok()) {
    logger().warn("Failed to write agent file-list skill: {}", skill.error().message());
  }
  return outcome;
}

void print_pack_summary(const PackOutcome& outcome) {
  std::string out =
      fmt::format("Generated {} selected files to {} ({} bytes)\n", outcome.file_count,
                  support::path_to_text_lossy(outcome.output_path), outcome.output_bytes);
  if (!outcome.rows.empty()) {
    out += "Compression token comparison:\n";
    out += fmt::format("{:<12} {:>12} {:>12} {:>10}\n", "Level", "Tokens", "Bytes", "Lines");
    for (const auto& row : outcome.rows) {
      out += fmt::format("{:<12} {:>12} {:>12} {:>10}\n", variant_name(row.level), row.tokens,
                         row.bytes, row.lines);
    }
  }
  if (outcome.copied)
    out += "Copied generated context to clipboard.\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zarovadav2::pack

namespace zarovadav2 {
namespace {

std::string selection_source(const cli::PackOptions& options) {
  if (options.file_list)
    return "file_list";
  if (options.selection_file)
    return "saved_selection";
  if (options.auto_add)
    return "auto_add";
  if (options.ignore_project_state)
    return "fresh_scan";
  return "project_state_or_scan";
}

metrics::MetricDetails base_details(const cli::PackOptions& options) {
  const ReportOptions& base = options.base_options;
  metrics::MetricDetails details;
  details["selection_source"] = selection_source(options);
  details["prompt_present"] = options.prompt.has_value() && !options.prompt->empty();
  details["format"] = lower_case_word(base.format);
  details["compression"] = lower_case_word(base.compression);
  details["model"] = lower_case_word(base.model);
  details["token_cap"] =
      base.max_tokens ? nlohmann::json(*base.max_tokens) : nlohmann::json(nullptr);
  details["security_check"] = base.security_check;
  details["redact_secrets"] = base.redact_secrets;
  details["clipboard_requested"] = options.copy_to_clipboard;
  return details;
}

}  // namespace

Result<void> run_pack_command(cli::PackOptions pack_options, const AppConfig& settings) {
  auto client = metrics::init_metrics(metrics::kCliUiMode, settings.analytics_enabled);
  metrics::record_metric(client, "app_launch", std::nullopt, {});
  auto start = std::chrono::steady_clock::now();
  auto details = base_details(pack_options);
  auto outcome = pack::run_pack(std::move(pack_options));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  details["duration_ms"] = static_cast<uint64_t>(elapsed.count());
  if (!outcome.ok()) {
    details["error_category"] = "pack";
    metrics::record_metric(client, "context_generation_failed", std::nullopt, details);
    if (client->enabled)
      (void)metrics::flush_metrics(*client, metrics::FINAL_FLUSH_BUDGET);
    return std::move(outcome).error();
  }
  details["selected_file_count"] = outcome->file_count;
  details["output_bytes"] = outcome->output_bytes;
  details["clipboard_succeeded"] = outcome->copied;
  metrics::record_metric(client, "context_generated", outcome->token_count, details);
  pack::print_pack_summary(*outcome);
  if (client->enabled)
    (void)metrics::flush_metrics(*client, metrics::FINAL_FLUSH_BUDGET);
  return {};
}

}  // namespace zarovadav2
