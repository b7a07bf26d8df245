/*
 * Saves a project's selection, prompt and report options as JSON under its root folder and
 * restores them later. Saving turns the record into text, checks the size, then opens the folder
 * and replaces the file; loading checks for the file, reads and parses it, then tidies the
 * selection. Failures travel back as Result errors, while an absent file is an ordinary empty
 * result. Loading does not apply the redaction rule, so a caller restoring options has to run
 * keep_settings_redaction on them itself.
 */
#include "records/project_state.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "records/prcl_folder.hpp"
#include "support/atomic_file.hpp"
#include "support/json.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "support/time.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::records {

namespace {

constexpr support::log::Logger kLog("zarovadav2::project_state");

}  // namespace

std::filesystem::path project_state_path(const std::filesystem::path& root) {
  return root / ".prcl" / "project_state.json";
}

// The initializer is positional, so its order must follow the fields of ProjectState. The
// selection and prompt are taken over unchecked; text that is not UTF-8 is refused only when the
// record is serialized.
ProjectState new_project_state(const std::filesystem::path& root,
                               std::vector<std::string> selected_files, std::string prompt_text,
                               ReportOptions report_options) {
  return ProjectState{std::string(kAppVersion),
                      support::format_rfc3339_local(std::chrono::system_clock::now()),
                      support::path_to_text_lossy(root),
                      std::move(selected_files),
                      std::move(prompt_text),
                      report_options};
}

// Checks the record's own texts before the writer starts, so one bad file name fails the whole
// record instead of yielding partial JSON.
support::Result<std::string> serialize_project_state(const ProjectState& state) {
  auto valid = [](const std::string& text) { return support::is_valid_utf8(text); };
  if (!valid(state.app_version) || !valid(state.saved_at) || !valid(state.root_path) ||
      !valid(state.prompt_text) ||
      !std::all_of(state.selected_files.begin(), state.selected_files.end(), valid))
    return support::Error("Failed to serialize project state")
        .with_cause("text is not valid UTF-8");
  support::json::Writer writer(support::json::Style::Pretty);
  // The prompt may be as large as a context block: room for all of it is taken once.
  std::size_t texts =
      support::json::string_size(state.prompt_text) + support::json::string_size(state.root_path);
  // The 8 bytes per entry allow for the layout around it, so three files add 24 bytes to their
  // text sizes. The 4096 below leaves room for the keys, the options and the two short fields not
  // counted here.
  for (const std::string& file : state.selected_files)
    texts += support::json::string_size(file) + 8;
  writer.reserve(texts + 4096);
  writer.begin_object();
  writer.member("app_version", state.app_version);
  writer.member("saved_at", state.saved_at);
  writer.member("root_path", state.root_path);
  writer.member("selected_files", state.selected_files);
  writer.member("prompt_text", state.prompt_text);
  // The key must be followed directly by its value, which write_report_options supplies as a
  // nested record.
  writer.key("report_options");
  write_report_options(writer, state.report_options);
  writer.end_object();
  return writer.take();
}

// Fields are filled in place while the text is read, so a failure midway leaves the state half
// filled; it is then dropped and only the error is returned.
support::Result<ProjectState> parse_project_state(std::string_view text) {
  ProjectState state;
  auto error = support::json::parse(
      text, support::json::Source::Text, [&state](support::json::Reader& reader) {
        return reader.read_record(
            "ProjectState",
            {
                support::json::field("app_version", state.app_version),
                support::json::field("saved_at", state.saved_at),
                support::json::field("root_path", state.root_path),
                support::json::field("selected_files", state.selected_files),
                support::json::field("prompt_text", state.prompt_text),
                support::json::Field{"report_options", support::json::Presence::Required,
                                     [&state](support::json::Reader& r) {
                                       // The options have their own reader, so this field is bound
                                       // through a callback. It is marked required: a file without
                                       // the key is rejected rather than given default options.
                                       return read_report_options(r, state.report_options);
                                     }},
            });
      });
  if (error)
    return error->to_error();
  return state;
}

// Does everything that can fail without touching the disk. The limit is inclusive: a text of
// exactly kStoredRecordCap bytes passes and one byte more is refused.
support::Result<std::string> project_state_file_bytes(const std::filesystem::path& root,
                                                      const ProjectState& state) {
  support::Result<std::string> bytes = serialize_project_state(state);
  if (!bytes)
    return std::move(bytes).error();
  // The escapes can make the file much larger than the prompt: a file past the reader's cap would
  // fail every later run that reads it, so the old file stays instead.
  if (bytes->size() > support::kStoredRecordCap)
    return support::Error(
               fmt::format("Project state of {} bytes is larger than the 64 MiB ({} bytes) "
                           "that can be read back",
                           bytes->size(), support::kStoredRecordCap))
        .context(fmt::format("Failed to write {}",
                             support::path_to_text_lossy(project_state_path(root))));
  return bytes;
}

// Writes the bytes as given, without checking size or content, so they should come from
// project_state_file_bytes.
support::Result<std::filesystem::path> save_project_state_file(const std::filesystem::path& root,
                                                               std::string_view bytes) {
  support::Result<support::WriteFolder> folder = ensure_prcl_folder(root);
  if (!folder)
    return std::move(folder).error();
  // Must stay equal to the last part of project_state_path, which loading uses to find the file.
  constexpr std::string_view kName = "project_state.json";
  std::filesystem::path path = folder->path() / kName;
  // The write goes through the opened folder and the bare name; the full path serves only for the
  // log line and the return value.
  support::Result<void> written = support::write_file_atomically(*folder, kName, bytes);
  if (!written)
    return std::move(written).error();
  kLog.info("Project state saved successfully to {}", support::path_to_text_lossy(path));
  return path;
}

// The bytes are made first, so a record that cannot be stored neither creates the folder nor
// disturbs an earlier file.
support::Result<std::filesystem::path> save_project_state(const std::filesystem::path& root,
                                                          const ProjectState& state) {
  support::Result<std::string> bytes = project_state_file_bytes(root, state);
  if (!bytes)
    return std::move(bytes).error();
  return save_project_state_file(root, *bytes);
}

// Has three outcomes: an empty optional when there is no state, an error when the file cannot be
// read or parsed, and otherwise the state with its selection sorted and free of repeats.
support::Result<std::optional<ProjectState>> load_project_state(const std::filesystem::path& root) {
  std::filesystem::path path = project_state_path(root);
  std::string shown = support::path_to_text_lossy(path);
  struct stat info {};
  // Whatever makes stat fail counts as no saved state. It follows links, so a link whose target is
  // gone gives the empty result too.
  if (::stat(path.c_str(), &info) != 0) {
    kLog.debug("No project state found at {}", shown);
    return std::optional<ProjectState>();
  }
  kLog.info("Attempting to load project state from {}", shown);
  support::Result<std::string> text = support::read_stored_record_utf8(path);
  if (!text)
    return std::move(text).error();
  support::Result<ProjectState> state = parse_project_state(*text);
  if (!state)
    return std::move(state).error().context(fmt::format("Failed to parse {}", shown));
  std::vector<std::string>& files = state->selected_files;
  // unique drops only neighbouring repeats, so the sort has to come first: b, a, b becomes a, b, b
  // and then a, b. The count logged below is taken after this.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  kLog.info("Project state loaded successfully from {} ({} selected files).", shown, files.size());
  return std::optional<ProjectState>(std::move(state).value());
}

// Acts only when the settings redact and the restored options do not. Settings with redaction off
// leave the restored value alone, so a saved state can switch redaction on but not off.
void keep_settings_redaction(ReportOptions& restored, bool settings_redact,
                             const std::filesystem::path& root) {
  if (!settings_redact || restored.redact_secrets)
    return;
  restored.redact_secrets = true;
  kLog.warn(
      "Keeping secret redaction on: {} switches it off, and a folder's saved state cannot "
      "override the settings (switch it off there, or pass --no-redact-secrets)",
      support::path_to_text_lossy(project_state_path(root)));
}

}  // namespace zarovadav2::records
