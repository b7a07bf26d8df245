#include "cli/pack.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "condensa/walk.hpp"
#include "generate/budget_fitting.hpp"
#include "generate/compat_loader.hpp"
#include "generate/compression_comparison.hpp"
#include "generate/entry_tokens.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"
#include "metrics/client.hpp"
#include "metrics/report_options_details.hpp"
#include "metrics/upload.hpp"
#include "platform/clipboard.hpp"
#include "records/agent_file_list.hpp"
#include "records/prcl_folder.hpp"
#include "records/project_state.hpp"
#include "scan/path_filters.hpp"
#include "scan/smart_default.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/parallel_for.hpp"
#include "support/parallel_sort.hpp"
#include "support/paths.hpp"
#include "support/synced_file_write.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"
#include "tree/selection.hpp"

namespace zarovadav2::cli {
namespace {

constexpr support::log::Logger kLog("zarovadav2::cli");

void sort_unique(std::vector<std::string>& paths) {
  support::sort_on_threads(paths, std::less<>());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

condensa::WalkOptions pack_walk_options(const records::ReportOptions& options) {
  condensa::WalkOptions walk;
  if (options.use_default_ignores)
    walk.excludes = scan::default_scan_excludes();
  walk.max_file_size = condensa::kDefaultMaxFileSize;
  walk.include_hidden = options.include_hidden;
  walk.respect_gitignore = options.respect_gitignore;
  return walk;
}

// A walked file's name as the file system's bytes, relative to the walk's root `prefix`.
std::string_view name_bytes(const condensa::ScannedFile& file, std::string_view prefix) {
  std::string_view bytes = file.path;
  if (bytes.starts_with(prefix))
    bytes.remove_prefix(prefix.size());
  while (bytes.starts_with('/'))
    bytes.remove_prefix(1);
  return bytes;
}

// Files of a walk judged per block, the blocks handed out to every core: the filters lower-case
// each path several times over, which for a large tree took longer than the walk itself on one
// thread, and a folder of a few thousand files takes a few milliseconds on one.
constexpr std::size_t kFilesPerJudgedBlock = 512;

// Walks `root` and keeps, sorted and unique, the relative paths that `keep` accepts, with the
// files' own bytes where a name is not UTF-8: such a file is opened by its real name, and shown
// and saved under its lossy text.
template <typename Keep>
support::Result<PackFiles> walk_and_keep(const std::filesystem::path& root,
                                         const records::ReportOptions& options, Keep keep) {
  std::vector<condensa::ScannedFile> walked =
      condensa::scan_repository(root, pack_walk_options(options));
  const std::string& prefix = root.native();
  // Per file: whether it is kept and whether its name's bytes differ from its text. On Linux `\`
  // is part of a name, never a separator: the walk's own text is the path.
  enum Judged : char { Dropped, Kept, KeptLossy };
  std::vector<Judged> judged(walked.size(), Dropped);
  const std::size_t blocks = (walked.size() + kFilesPerJudgedBlock - 1) / kFilesPerJudgedBlock;
  support::parallel_for_each_index(
      blocks, support::worker_threads(blocks, 1), "pack_keep", [&](std::size_t block, unsigned) {
        const std::size_t end = std::min(walked.size(), (block + 1) * kFilesPerJudgedBlock);
        for (std::size_t i = block * kFilesPerJudgedBlock; i < end; ++i) {
          const condensa::ScannedFile& file = walked[i];
          if (keep(file.relative_path, file))
            judged[i] = name_bytes(file, prefix) == file.relative_path ? Kept : KeptLossy;
        }
      });
  const bool any_lossy = std::find(judged.begin(), judged.end(), KeptLossy) != judged.end();
  const std::size_t kept_count =
      walked.size() - static_cast<std::size_t>(std::count(judged.begin(), judged.end(), Dropped));
  PackFiles files;
  if (!any_lossy) {
    // Every name is its text (the usual case): the texts are sorted alone, each half the size of
    // a pair below, and the list is made without regrowing.
    files.paths.reserve(kept_count);
    for (std::size_t i = 0; i < walked.size(); ++i) {
      if (judged[i] != Dropped)
        files.paths.push_back(std::move(walked[i].relative_path));
    }
    std::vector<condensa::ScannedFile>().swap(walked);
    sort_unique(files.paths);
    return files;
  }
  std::vector<std::pair<std::string, std::string>> kept;
  kept.reserve(kept_count);
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (judged[i] == Dropped)
      continue;
    kept.emplace_back(std::move(walked[i].relative_path),
                      std::string(name_bytes(walked[i], prefix)));
  }
  std::vector<condensa::ScannedFile>().swap(walked);
  // The text first, then the bytes: one comparison of each, where std::pair's makes two.
  support::sort_on_threads(kept, [](const auto& a, const auto& b) {
    const int by_text = a.first.compare(b.first);
    return by_text != 0 ? by_text < 0 : a.second < b.second;
  });
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  files.paths.reserve(kept.size());
  files.file_names.reserve(kept.size());
  for (auto& [text, bytes] : kept) {
    files.paths.push_back(std::move(text));
    files.file_names.push_back(std::move(bytes));
  }
  return files;
}

support::Result<PackFiles> smart_default_files(const std::filesystem::path& root,
                                               const records::ReportOptions& options) {
  return walk_and_keep(root, options,
                       [](const std::string& rel, const condensa::ScannedFile& file) {
                         return scan::is_smart_default_file(rel, file.size.value_or(0));
                       });
}

support::Result<PackFiles> file_list_source(const std::filesystem::path& root,
                                            const std::filesystem::path& list_path) {
  auto list = records::read_file_list(list_path);
  if (!list.ok())
    return std::move(list).error();
  std::vector<std::string> entries;
  for (const std::string& entry : list->files) {
    std::string normalized = records::normalize_list_entry(entry);
    if (!normalized.empty())
      entries.push_back(std::move(normalized));
  }
  sort_unique(entries);
  auto valid = validate_file_list(root, std::move(entries));
  if (!valid.ok())
    return std::move(valid).error();
  return PackFiles{std::move(valid).value(), {}, std::nullopt, list->prompt};
}

void warn_vanished_state_entries(const std::filesystem::path& root,
                                 const std::vector<std::string>& vanished) {
  const std::string& shown = vanished.front();
  const std::string others =
      vanished.size() == 1 ? std::string() : fmt::format(" and {} more", vanished.size() - 1);
  kLog.warn(
      "Skipped {}{} listed in {} but no longer a file in the folder; run with "
      "--ignore-project-state to pack a fresh scan instead",
      shown, others, support::path_to_text_lossy(records::project_state_path(root)));
}

// The run's own output is never packed: a block written inside the folder would otherwise be
// nested inside the next one.
void drop_output_file(const std::filesystem::path& root, const std::filesystem::path& output,
                      PackFiles& files) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(output, ec);
  if (ec)
    return;
  const std::string& text = resolved.native();
  const std::string& folder = root.native();
  if (text.size() <= folder.size() + 1 || !text.starts_with(folder) || text[folder.size()] != '/')
    return;
  const std::string relative = text.substr(folder.size() + 1);
  for (size_t i = files.paths.size(); i-- > 0;) {
    const std::string& name = files.file_names.empty() ? files.paths[i] : files.file_names[i];
    if (name != relative)
      continue;
    files.paths.erase(files.paths.begin() + static_cast<std::ptrdiff_t>(i));
    if (!files.file_names.empty())
      files.file_names.erase(files.file_names.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

std::filesystem::path default_output_path(const std::filesystem::path& root) {
  return root / ".prcl" / "context_block.md";
}

namespace {

enum class ListedFile { Regular, Missing, Link };

ListedFile look_up_listed_file(const std::filesystem::path& root, const std::string& relative) {
  const std::filesystem::path full = root / relative;
  struct stat info {};
  if (::lstat(full.c_str(), &info) != 0)
    return ListedFile::Missing;
  const bool is_link = S_ISLNK(info.st_mode);
  if ((is_link && ::stat(full.c_str(), &info) != 0) || !S_ISREG(info.st_mode))
    return ListedFile::Missing;
  return is_link ? ListedFile::Link : ListedFile::Regular;
}

// The entry as the saved record wrote it when a file of that exact name exists (a Linux name may
// hold `\`), else its normalised form.
std::string saved_entry_name(const std::filesystem::path& root, const std::string& entry) {
  if (!entry.empty() && support::relative_path_is_safe(entry) &&
      look_up_listed_file(root, entry) != ListedFile::Missing)
    return entry;
  return records::normalize_list_entry(entry);
}

}  // namespace

namespace {

// One block of a list's entries, checked on its own: the entries kept, the ones no longer a
// file (when the source skips them) and the block's first bad entry.
struct CheckedEntries {
  std::vector<std::string> kept;
  std::vector<std::string> vanished;
  std::optional<support::Error> error;
};

// Entries per block of a long list: each block is checked on a thread of its own, with its own
// folder resolutions (a sorted list keeps a block's files in few folders).
constexpr std::size_t kEntriesPerBlock = 2048;

void check_entries(const std::filesystem::path& root, std::span<const std::string> entries,
                   ListedEntries source, bool skip_vanished, CheckedEntries& out) {
  support::WithinRootCheck within(root);
  out.kept.reserve(entries.size());
  for (const std::string& entry : entries) {
    std::string n = source == ListedEntries::SavedState ? saved_entry_name(root, entry)
                                                        : records::normalize_list_entry(entry);
    if (n.empty() || !support::relative_path_is_safe(n)) {
      out.error = support::Error::format("Invalid relative file path in file list: {}", entry);
      return;
    }
    const ListedFile found = look_up_listed_file(root, n);
    if (found == ListedFile::Missing) {
      if (skip_vanished) {
        out.vanished.push_back(std::move(n));
        continue;
      }
      out.error = support::Error::format("File list entry does not exist or is not a file: {}", n);
      return;
    }
    // A link inside the folder must not pull in a file from outside it.
    if (!within.contains(n, found == ListedFile::Link)) {
      out.error = support::Error::format("Invalid relative file path in file list: {}", entry);
      return;
    }
    out.kept.push_back(std::move(n));
  }
}

}  // namespace

support::Result<std::vector<std::string>> validate_file_list(const std::filesystem::path& root,
                                                             std::vector<std::string> entries,
                                                             ListedEntries source,
                                                             std::vector<std::string>* vanished) {
  // The checks of one entry don't depend on the others: blocks run side by side, and the first
  // bad entry in the list's order is the one reported.
  const std::size_t blocks = (entries.size() + kEntriesPerBlock - 1) / kEntriesPerBlock;
  std::vector<CheckedEntries> checked(blocks);
  support::parallel_for_each_index(
      blocks, support::worker_threads(blocks, 1), "pack_list_check",
      [&](std::size_t block, unsigned) {
        const std::size_t first = block * kEntriesPerBlock;
        const std::size_t count = std::min(kEntriesPerBlock, entries.size() - first);
        try {
          check_entries(root, std::span<const std::string>(entries).subspan(first, count), source,
                        vanished != nullptr, checked[block]);
        } catch (const std::exception& error) {
          checked[block].error =
              support::Error(error.what());  // a block left unchecked fails the list
        }
      });
  std::vector<std::string> kept;
  kept.reserve(entries.size());
  for (CheckedEntries& block : checked) {
    for (std::string& name : block.vanished)
      vanished->push_back(std::move(name));
    if (block.error)
      return std::move(*block.error);
    for (std::string& name : block.kept)
      kept.push_back(std::move(name));
  }
  sort_unique(kept);
  return kept;
}

support::Result<PackFiles> build_pack_scan(const std::filesystem::path& root,
                                           const records::ReportOptions& options) {
  return walk_and_keep(root, options, [&options](const std::string& rel, const auto&) {
    // The folder's own `.prcl` holds the previous block: packing it again would nest the old
    // output inside the new one on every fresh scan.
    if (rel.rfind(".prcl/", 0) == 0)
      return false;
    if (options.use_default_ignores && scan::is_generated_or_binary(rel))
      return false;
    if (!options.include_tests && scan::is_test_path(rel))
      return false;
    return options.include_docs || !scan::is_doc_path(rel);
  });
}

support::Result<PackFiles> choose_pack_files(const std::filesystem::path& root,
                                             const cli::PackOptions& pack_options,
                                             const records::ReportOptions& working_options) {
  if (pack_options.file_list)
    return file_list_source(root, *pack_options.file_list);
  if (pack_options.selection_file) {
    auto paths = tree::load_selection_paths(root, *pack_options.selection_file);
    if (!paths.ok())
      return std::move(paths).error();
    return PackFiles{std::move(paths).value(), {}, std::nullopt, std::nullopt};
  }
  if (pack_options.auto_add)
    return smart_default_files(root, working_options);
  if (!pack_options.ignore_project_state) {
    auto state = records::load_project_state(root);
    if (!state.ok())
      return std::move(state).error();
    if (state->has_value()) {
      records::ProjectState& saved = **state;
      // Files of a saved selection are deleted and renamed in the normal course of work: they are
      // skipped, not a reason for every later run to fail.
      std::vector<std::string> vanished;
      auto paths =
          validate_file_list(root, saved.selected_files, ListedEntries::SavedState, &vanished);
      if (!paths.ok())
        return std::move(paths).error();
      if (!vanished.empty())
        warn_vanished_state_entries(root, vanished);
      return PackFiles{std::move(paths).value(), {}, saved.report_options, saved.prompt_text};
    }
  }
  return build_pack_scan(root, working_options);
}

namespace {

// Makes the folder the output goes in, cleared of a killed run's temporary file: the project's
// `.prcl`, opened once so that the block is written inside it whatever is swapped in at its path
// (never through a link, since the folder may come from anywhere), or the one `--output` names,
// whose file is written by its path (none comes back).
support::Result<std::optional<support::WriteFolder>> make_output_folder(
    const std::filesystem::path& root, const cli::PackOptions& pack_options,
    const std::filesystem::path& output_path) {
  if (!pack_options.output) {
    auto prcl = records::ensure_prcl_folder(root);
    if (!prcl.ok())
      return std::move(prcl).error();
    return std::optional<support::WriteFolder>(std::move(prcl).value());
  }
  const std::filesystem::path parent = output_path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      return support::Error(fmt::format("Failed to create {}", support::path_to_text_lossy(parent)),
                            {support::system_error_text(ec.value())});
    }
  }
  // A run killed while it wrote here left its temporary file; no other run looks in this folder.
  support::remove_stale_temp_files_beside(output_path);
  return std::optional<support::WriteFolder>();
}

// The output file's name in the folder `make_output_folder` opened.
std::string output_name(const std::filesystem::path& output_path) {
  return output_path.filename().native();
}

// The output file written front to back as the block is laid out, never held whole: staged on the
// block's first bytes (a run that fails before them has made nothing). Where staging fails, the
// bytes are dropped and `finish` reports the failure.
class OutputFileSink final : public generate::BlockSink {
 public:
  OutputFileSink(const std::filesystem::path& root, const cli::PackOptions& pack_options,
                 const std::filesystem::path& output_path)
      : root_(root), pack_options_(pack_options), output_path_(output_path) {}

  char* room(size_t size) override {
    stage();
    if (appender_)
      return appender_->room(size);
    // Two buffers in turn: the bytes taken last stay readable until the next take.
    Dropped& dropped = dropped_[dropping_];
    if (dropped.size < size)
      dropped = {std::make_unique<char[]>(size), size};
    return dropped.bytes.get();
  }

  void take(size_t size) override {
    if (appender_)
      appender_->take(size);
    dropping_ ^= 1;
  }

  // Writes what is left, syncs the file and puts it in place, running `meanwhile` beside the last
  // two: they wait on the disk, which frees every block of the file replaced (a quarter of a
  // second for the Linux tree's block). Errors: staging's, or "Failed to write {path}" with the
  // system's error text.
  support::Result<void> finish(const std::function<void()>& meanwhile) {
    stage();
    if (!file_)
      return std::move(*failure_);
    if (!appender_->finish()) {
      return support::Error(support::system_error_text(errno))
          .context(fmt::format("Failed to write {}", support::path_to_text_lossy(output_path_)));
    }
    appender_.reset();
    auto put_in_place = [file = &*file_] { return file->finish_written(); };
    std::future<support::Result<void>> placed;
    try {
      placed = std::async(std::launch::async, put_in_place);
    } catch (const std::system_error&) {
      placed = std::async(std::launch::deferred, put_in_place);
    }
    // Should `meanwhile` throw, the future's end still waits for the file.
    meanwhile();
    return placed.get();
  }

 private:
  void stage() {
    if (tried_)
      return;
    tried_ = true;
    auto folder = make_output_folder(root_, pack_options_, output_path_);
    if (!folder.ok()) {
      failure_ = std::move(folder).error();
      return;
    }
    auto staged = *folder ? support::OpenStagedFile::open(**folder, output_name(output_path_))
                          : support::OpenStagedFile::open(output_path_);
    if (!staged.ok()) {
      failure_ = std::move(staged).error();
      return;
    }
    file_.emplace(std::move(staged).value());
    appender_.emplace(file_->fd());
  }

  const std::filesystem::path& root_;
  const cli::PackOptions& pack_options_;
  const std::filesystem::path& output_path_;
  bool tried_ = false;
  std::optional<support::OpenStagedFile> file_;
  std::optional<support::FileAppender> appender_;
  std::optional<support::Error> failure_;
  struct Dropped {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };
  Dropped dropped_[2];
  unsigned dropping_ = 0;
};

// The block's token count, running while the block is written: the comparison's count of the
// block's level when there is no budget (its row's text is the block), else counted now.
// Otherwise the layout's count of its files' entries leaves only the text around them (the
// summary and the prompt) to count, else the whole block is counted.
std::future<uint32_t> counted_block_tokens(const std::vector<generate::CompressionRow>& rows,
                                           const records::ReportOptions& options,
                                           std::string_view text,
                                           const std::optional<generate::BlockTokens>& tokens,
                                           size_t block_offset) {
  if (!options.max_tokens) {
    for (const generate::CompressionRow& row : rows) {
      if (row.level == options.compression && row.bytes == text.size()) {
        std::promise<uint32_t> counted;
        counted.set_value(static_cast<uint32_t>(row.tokens));
        return counted.get_future();
      }
    }
  }
  if (tokens) {
    auto count = [text, tokens, block_offset, model = options.model] {
      return generate::count_block_tokens(text, block_offset, tokens, model);
    };
    try {
      return std::async(std::launch::async, count);
    } catch (const std::system_error&) {
      return std::async(std::launch::deferred, count);
    }
  }
  return generate::count_generated_tokens_in_background(text, options.model,
                                                        generate::TokenCacheUse::PassBy);
}

// The project's state for the next run, as its file's bytes.
support::Result<std::string> pack_state_bytes(const std::filesystem::path& root,
                                              std::vector<std::string> paths,
                                              std::string prompt_text,
                                              const records::ReportOptions& options) {
  return records::project_state_file_bytes(
      root, records::new_project_state(root, std::move(paths), std::move(prompt_text), options));
}

// Saves the project's state for the next run and the agent's file-list skill once the block is in
// place.
support::Result<PackOutcome> save_pack_records(const std::filesystem::path& root,
                                               const support::Result<std::string>& state_bytes,
                                               PackOutcome outcome) {
  if (!state_bytes.ok())
    return state_bytes.error();
  auto saved = records::save_project_state_file(root, *state_bytes);
  if (!saved.ok())
    return std::move(saved).error();
  auto skill = records::write_agent_skill(root);
  if (!skill.ok()) {
    kLog.warn("Failed to write agent file-list skill: {}", skill.error().message());
  }
  return outcome;
}

// Whether the block goes to the output file as it is laid out, never held whole: a regular file
// (or a new one) with no prompt above the block, no copy for the clipboard and no budget to fit,
// counted exactly. Otherwise the block is made whole, then written.
bool streams_whole_block(const std::filesystem::path& output_path, std::string_view prompt_text,
                         const records::ReportOptions& options,
                         const cli::PackOptions& pack_options) {
  struct stat info {};
  if (::stat(output_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return false;
  const bool prompt_above = !support::trim(prompt_text).empty() && options.include_prompt_above;
  return !prompt_above && !pack_options.copy_to_clipboard && !options.max_tokens &&
         generate::entry_encoder(options.model) != nullptr;
}

// Lays the block out into the output file, with the prompt's block below it when asked, and
// counts it on the way; sets the outcome's size and count. `meanwhile` runs once the block is
// written, while the file is put in place (the request and the prompt are no longer read then):
// on every road that succeeds, and on none that fails before the file is complete.
support::Result<void> pack_into_output(const std::filesystem::path& root,
                                       const cli::PackOptions& pack_options,
                                       const generate::ContextRequest& request,
                                       const records::ReportOptions& options,
                                       std::string_view prompt_text, generate::CompatInput* loaded,
                                       PackOutcome& outcome,
                                       const std::function<void()>& meanwhile) {
  OutputFileSink sink(root, pack_options, outcome.output_path);
  // With no prompt above the block, what the prompt adds comes after it.
  const std::string after = generate::wrap_with_prompt(std::string(), prompt_text, options);
  auto streamed = generate::stream_with_engine(request, options, after, sink, loaded);
  if (!streamed.ok())
    return std::move(streamed).error();
  auto finished = sink.finish(meanwhile);
  if (!finished.ok())
    return finished;
  outcome.output_bytes = streamed->bytes;
  if (streamed->tokens) {
    outcome.token_count = static_cast<uint32_t>(
        std::min<uint64_t>(*streamed->tokens, std::numeric_limits<uint32_t>::max()));
    return {};
  }
  // An entry the encoder failed on: the file is counted whole, which gives the estimate where the
  // encoder fails again, as every count does.
  auto text = support::read_file_bytes(outcome.output_path);
  if (!text.ok())
    return std::move(text).error();
  outcome.token_count =
      generate::count_generated_tokens(*text, options.model, generate::TokenCacheUse::PassBy);
  return {};
}

}  // namespace

support::Result<PackOutcome> run_pack(cli::PackOptions pack_options) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(pack_options.folder, ec);
  if (ec) {
    return support::Error(fmt::format("Failed to canonicalize {}", pack_options.folder),
                          {support::system_error_text(ec.value())});
  }
  if (pack_options.write_skill) {
    auto written = records::write_agent_skill(root);
    if (!written.ok())
      return std::move(written).error();
    std::string note =
        fmt::format("Wrote agent file-list skill to {}\n", support::path_to_text_lossy(*written));
    std::fputs(note.c_str(), stderr);
  }
  records::ReportOptions options = pack_options.base_options;
  // A prompt may be as large as the block: it is moved along, never copied, and the block is
  // released before the project state holds the prompt a second time in its file's form.
  std::optional<std::string> prompt = std::move(pack_options.prompt);

  auto chosen = choose_pack_files(root, pack_options, options);
  if (!chosen.ok())
    return std::move(chosen).error();
  if (pack_options.output)
    drop_output_file(root, *pack_options.output, *chosen);
  if (chosen->replacement_options) {
    // Before the replacement the options are the settings' with the explicit flags applied.
    const bool settings_redact = options.redact_secrets;
    options = *chosen->replacement_options;
    records::keep_settings_redaction(options, settings_redact, root);
  }
  if (!prompt && chosen->prompt) {
    // A cloned folder's saved state chooses the text wrapped around its block: the user is told.
    if (chosen->replacement_options && !chosen->prompt->empty())
      kLog.info("Using the prompt saved in .prcl/project_state.json ({} characters)",
                support::count_code_points(*chosen->prompt));
    prompt = std::move(chosen->prompt);
  }

  cli::apply_overrides(pack_options.overrides, options);
  options.backend = records::ContextBackend::Condensa;
  options.execution_mode = records::ExecutionMode::Internal;
  options.include_contents = false;

  if (chosen->paths.empty())
    return support::Error("No files matched the pack request.");
  // A folder of a million files has a million names: they move, never copied.
  generate::ContextRequest request{root, std::move(chosen->paths), std::move(chosen->file_names)};
  std::string prompt_text = prompt ? std::move(*prompt) : std::string();
  prompt.reset();

  PackOutcome outcome;
  // The comparison and the block render the same files, read and scanned once.
  std::optional<generate::CompatInput> loaded;
  if (pack_options.compare_compression) {
    // Counted as read: the comparison's uncompressed row and the block then take the counts.
    auto input = generate::load_compat_files(request, options, true);
    if (!input.ok())
      return std::move(input).error();
    loaded = std::move(input).value();
    auto rows = generate::compare_compression_levels(request, *loaded, options, prompt_text);
    if (!rows.ok())
      return std::move(rows).error();
    outcome.rows = std::move(rows).value();
  }
  outcome.output_path = pack_options.output ? *pack_options.output : default_output_path(root);
  outcome.file_count = request.paths.size();
  if (streams_whole_block(outcome.output_path, prompt_text, options, pack_options)) {
    // The state's file is made while the block's is put in place, and written once that is done.
    std::optional<support::Result<std::string>> state_bytes;
    auto make_state = [&] {
      state_bytes =
          pack_state_bytes(root, std::move(request.paths), std::move(prompt_text), options);
    };
    auto packed = pack_into_output(root, pack_options, request, options, prompt_text,
                                   loaded ? &*loaded : nullptr, outcome, make_state);
    if (!packed.ok())
      return std::move(packed).error();
    return save_pack_records(root, *state_bytes, std::move(outcome));
  }
  auto generated = generate::generate_with_engine(request, options, loaded ? &*loaded : nullptr);
  if (!generated.ok())
    return std::move(generated).error();
  std::string text = generate::wrap_with_prompt(std::move(generated->text), prompt_text, options);
  // The count only reads the block, so it runs while the block is copied and written; every road
  // out of this function waits for it first. Without a budget the block is the comparison's row
  // of its level, counted there already.
  std::future<uint32_t> counting =
      counted_block_tokens(outcome.rows, options, text, generated->tokens,
                           generate::wrapped_text_offset(prompt_text, options));

  if (pack_options.copy_to_clipboard) {
    auto copied = platform::copy_generated_context_to_clipboard(text);
    if (!copied.ok())
      return std::move(copied).error();
    outcome.copied = true;
  }

  auto folder = make_output_folder(root, pack_options, outcome.output_path);
  if (!folder.ok())
    return std::move(folder).error();
  auto written = *folder
                     ? support::write_output_file(**folder, output_name(outcome.output_path), text)
                     : support::write_output_file(outcome.output_path, text);
  if (!written.ok())
    return std::move(written).error();
  outcome.output_bytes = text.size();
  outcome.token_count = counting.get();
  std::string().swap(text);
  return save_pack_records(
      root, pack_state_bytes(root, std::move(request.paths), std::move(prompt_text), options),
      std::move(outcome));
}

void print_pack_summary(const PackOutcome& outcome) {
  std::string out =
      fmt::format("Generated {} selected files to {} ({} bytes)\n", outcome.file_count,
                  support::path_to_text_lossy(outcome.output_path), outcome.output_bytes);
  if (!outcome.rows.empty()) {
    out += "Compression token comparison:\n";
    out += fmt::format("{:<12} {:>12} {:>12} {:>10}\n", "Level", "Tokens", "Bytes", "Lines");
    for (const auto& row : outcome.rows) {
      out += fmt::format("{:<12} {:>12} {:>12} {:>10}\n", records::variant_name(row.level),
                         row.tokens, row.bytes, row.lines);
    }
  }
  if (outcome.copied)
    out += "Copied generated context to clipboard.\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zarovadav2::cli

namespace zarovadav2::cli {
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
  metrics::MetricDetails details = metrics::report_options_details(options.base_options);
  details["selection_source"] = selection_source(options);
  details["prompt_present"] = options.prompt.has_value() && !options.prompt->empty();
  details["clipboard_requested"] = options.copy_to_clipboard;
  return details;
}

}  // namespace

support::Result<void> run_pack_command(cli::PackOptions pack_options, const AppConfig& settings) {
  auto client = metrics::init_metrics(metrics::kCliUiMode, settings.analytics_enabled);
  metrics::record_metric(client, "app_launch", std::nullopt, {});
  auto start = std::chrono::steady_clock::now();
  auto details = base_details(pack_options);
  auto outcome = cli::run_pack(std::move(pack_options));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  details["duration_ms"] = static_cast<uint64_t>(elapsed.count());
  if (!outcome.ok()) {
    details["error_category"] = "pack";
    metrics::record_metric(client, "context_generation_failed", std::nullopt, details);
    if (client->enabled)
      metrics::flush_metrics_before_exit(client);
    return std::move(outcome).error();
  }
  details["selected_file_count"] = outcome->file_count;
  details["output_bytes"] = outcome->output_bytes;
  details["clipboard_succeeded"] = outcome->copied;
  metrics::record_metric(client, "context_generated", outcome->token_count, details);
  cli::print_pack_summary(*outcome);
  if (client->enabled)
    metrics::flush_metrics_before_exit(client);
  return {};
}

}  // namespace zarovadav2::cli
