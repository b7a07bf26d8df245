/*
 * Loads, changes and saves the user's settings, kept as JSON in config.json in a folder under the
 * home folder. visit_keys binds key names to members for both directions: parse_app_config builds
 * its reader fields from it and serialize_app_config writes by it. load_config never reports
 * failure to its caller; it logs the trouble and returns defaults. A later save would then
 * overwrite the file it could not read, so save_config first keeps the original beside it. The
 * remaining public functions change only the AppConfig in memory, and save_config must be called
 * for that to last.
 */
#include "records/config.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::records {

namespace {

constexpr support::log::Logger kLog("zarovadav2::config");

constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

// Calls `visit(key, member)` for every key in file order, shared by the reader and the writer.
template <typename Config, typename Visit>
void visit_keys(Config& c, Visit&& visit) {
  // Config is deduced as const for writing and non-const for reading, so one list serves both. A
  // setting missing here is neither loaded nor saved, and renaming a key makes existing files lose
  // that value. The order of these lines is the order in the saved file.
  visit("theme", c.theme);
  visit("ui_scale_percent", c.ui_scale_percent);
  visit("ui_contrast_percent", c.ui_contrast_percent);
  visit("analytics_enabled", c.analytics_enabled);
  visit("auto_expand_limit", c.auto_expand_limit);
  visit("max_file_size_preview", c.max_file_size_preview);
  visit("show_hidden_files", c.show_hidden_files);
  visit("respect_gitignore", c.respect_gitignore);
  visit("use_default_ignores", c.use_default_ignores);
  visit("include_tests", c.include_tests);
  visit("include_docs", c.include_docs);
  visit("respect_wbtignore", c.respect_wbtignore);
  visit("export_format", c.export_format);
  visit("export_include_stats", c.export_include_stats);
  visit("export_include_contents", c.export_include_contents);
  visit("context_backend", c.context_backend);
  visit("context_execution_mode", c.context_execution_mode);
  visit("context_model", c.context_model);
  visit("context_compression", c.context_compression);
  visit("context_max_tokens", c.context_max_tokens);
  visit("context_security_check", c.context_security_check);
  visit("context_redact_secrets", c.context_redact_secrets);
  visit("show_secret_findings_window", c.show_secret_findings_window);
  visit("write_secret_findings_file", c.write_secret_findings_file);
  visit("show_secret_indicators_in_tree", c.show_secret_indicators_in_tree);
  visit("context_include_prompt_above", c.context_include_prompt_above);
  visit("context_include_prompt_below", c.context_include_prompt_below);
  visit("context_convert_json_to_toon", c.context_convert_json_to_toon);
  visit("context_live_mode", c.context_live_mode);
  visit("context_auto_copy_to_clipboard", c.context_auto_copy_to_clipboard);
  visit("context_open_generated_output_window", c.context_open_generated_output_window);
  visit("recent_projects", c.recent_projects);
  visit("external_scan_cli_path", c.external_scan_cli_path);
}

// Paths are written as text, so each must be UTF-8.
bool write_member(support::json::Writer& writer, std::string_view key,
                  const std::vector<std::filesystem::path>& paths) {
  // On a bad path this returns with the array still open, so the writer's output must be thrown
  // away after a false result.
  writer.key(key).begin_array();
  for (const std::filesystem::path& path : paths) {
    if (!support::is_valid_utf8(path.native()))
      return false;
    writer.write(path.native());
  }
  writer.end_array();
  return true;
}

// An absent path is written as null, so the key is in the file either way. The check comes before
// the key is written.
bool write_member(support::json::Writer& writer, std::string_view key,
                  const std::optional<std::filesystem::path>& path) {
  if (path && !support::is_valid_utf8(path->native()))
    return false;
  writer.key(key);
  if (path)
    writer.write(path->native());
  else
    writer.write(nullptr);
  return true;
}

// Takes the members whose types have no overload of their own. The two path overloads win for
// their types because a plain function is preferred to an equally good template; without them,
// paths would skip the UTF-8 check.
template <typename T>
bool write_member(support::json::Writer& writer, std::string_view key, const T& value) {
  writer.member(key, value);
  return true;
}

// The path's components as the platform compares them: repeated separators and inner "."
// components do not count, a trailing separator neither.
std::vector<std::string_view> path_components(const std::string& path) {
  // The parts are views into the given string, so it must outlive them. "/a//b/./c/" gives "/",
  // "a", "b", "c", and "./a" gives ".", "a". A ".." is kept as a part of its own, so "/a/../b"
  // does not equal "/b".
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  // The root is a part of its own, which keeps "/a" and "a" different. It also means that the list
  // is not empty when an absolute path's "." is tested below, so that "." is dropped.
  if (!rest.empty() && rest.front() == '/')
    parts.emplace_back("/");
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Only a relative path's first component may be ".".
    if (!part.empty() && (part != "." || parts.empty()))
      parts.push_back(part);
  }
  return parts;
}

// Compares text only and does not touch the disk, so it also works for recent projects that have
// been deleted. A link and its target count as different.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a.native()) == path_components(b.native());
}

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; otherwise the settings folder would become a path relative to
  // the working directory.
  if (home && *home)
    return std::filesystem::path(home);
  long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when it has no fixed limit, hence the fallback size.
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit, so the buffer doubles and the call is repeated. From 16384
  // bytes it can grow six times to 1 MiB; that size is still tried once, and then the loop ends.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // When no entry exists the call can succeed and still leave the pointer null, so the pointer is
  // tested and not the return code. The strings live in the local buffer, which is why the path is
  // built before returning.
  if (found && found->pw_dir && *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

// The whole file through a descriptor, so that failing to open and failing to read stay apart.
struct FileRead {
  // Complete only when both error numbers are 0 and there is no refusal; after a read error it may
  // hold just the first part of the file.
  std::string bytes;
  int open_errno = 0;
  int read_errno = 0;
  const char* refusal = nullptr;  // the file is there but is no settings file to read
};

FileRead read_whole_file(const std::filesystem::path& path) {
  FileRead result;
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
  // below is reached. O_NOCTTY keeps a terminal device from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.open_errno = errno;
    return result;
  }
  // A FIFO or a device in the settings file's place would hang the run or fill memory.
  struct stat info {};
  // Checked on the open descriptor, so the file examined is the one that is read. A directory is
  // let through on purpose: reading it fails, and the system's own error is reported through
  // read_errno.
  if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode) &&
      (!S_ISREG(info.st_mode) ||
       static_cast<std::uint64_t>(info.st_size) > support::kStoredRecordCap)) {
    result.refusal = !S_ISREG(info.st_mode) ? "Not a regular file" : "File is larger than 64 MiB";
    ::close(fd);
    return result;
  }
  char chunk[8192];
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal that interrupts the read is no failure, so the read is tried again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      result.read_errno = errno;
      break;
    }
    if (n == 0)
      break;
    result.bytes.append(chunk, static_cast<std::size_t>(n));
    // Checked again while reading, because the file may grow after its size was taken. A file of
    // exactly 64 MiB is still accepted.
    if (result.bytes.size() > support::kStoredRecordCap) {
      result.refusal = "File is larger than 64 MiB";
      break;
    }
  }
  ::close(fd);
  return result;
}

// A name beside `name` in `folder` that is not taken yet:
// "config.json.unreadable-20261216T112000Z", with "-2", "-3", ... after it when that exists.
std::string unused_backup_name(const support::WriteFolder& folder, std::string_view name) {
  // The stamp is in UTC and counts whole seconds, so two backups within one second would get the
  // same name; the counter below separates them.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = std::string(name) + ".unreadable-" + stamp;
  std::string candidate = base;
  struct stat info {};
  // Links are not followed, so a dangling link also counts as a taken name. The numbering starts
  // at 2 because the name without a number is the first.
  for (int n = 2; ::fstatat(folder.fd(), candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0; ++n)
    candidate = base + "-" + std::to_string(n);
  return candidate;
}

// True when the file at `path` is a regular file whose content the reader could not take in:
// the next save would otherwise replace it and lose what the user wrote.
bool holds_unreadable_settings(const std::filesystem::path& path, FileRead& file) {
  // Fills the caller's FileRead as well, so the bytes can be used for a copy without a second
  // read. A missing file or a symbolic link gives false, and then no backup is made.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  file = read_whole_file(path);
  // A file that exists but cannot be read, for lack of permission say, counts as unreadable even
  // though its content may be good settings.
  if (file.open_errno != 0 || file.read_errno != 0)
    return true;
  // Uses the same parser and source kind as load_config, so the two agree on which files count as
  // readable.
  return !parse_app_config(file.bytes, support::json::Source::Stream).ok();
}

// Keeps the original bytes of an unreadable settings file beside it before a save replaces it:
// a hard link where the folder allows one (it needs no read access), else a copy.
support::Result<void> keep_unreadable_original(const support::WriteFolder& folder,
                                               const std::string& name) {
  const std::filesystem::path path = folder.path() / name;
  FileRead file;
  if (!holds_unreadable_settings(path, file))
    return {};
  const std::string backup_name = unused_backup_name(folder, name);
  const std::filesystem::path backup = folder.path() / backup_name;
  // The link is a second name for the same file, so the content survives when config.json is
  // replaced by a new file. Saving by writing into the existing file would change the backup too.
  bool kept = ::linkat(folder.fd(), name.c_str(), folder.fd(), backup_name.c_str(), 0) == 0;
  if (!kept && file.open_errno == 0 && file.read_errno == 0)
    kept = support::write_file_atomically(folder, backup_name, file.bytes).ok();
  // Without a backup the save is refused, since going on would destroy the only copy of the user's
  // file.
  if (!kept)
    return support::Error::format("Failed to keep a copy of the unreadable settings file {}",
                                  support::path_to_text_lossy(path));
  kLog.warn("Settings file {} could not be read; its content is kept in {} before it is replaced.",
            support::path_to_text_lossy(path), support::path_to_text_lossy(backup));
  return {};
}

}  // namespace

// Starts from the defaults, and the keys are optional, so a file that lacks some of them still
// loads and the missing ones keep their default values. On an error the partly filled config is
// dropped.
support::Result<AppConfig> parse_app_config(std::string_view text, support::json::Source source) {
  AppConfig config;
  std::vector<support::json::Field> fields;
  // One place for each of the 33 keys in visit_keys. The number only avoids regrowth; a further
  // key would still be added correctly.
  fields.reserve(33);
  // The fields are tied to members of the local config, which must stay in place until the parse
  // has finished.
  visit_keys(config, [&fields](std::string_view key, auto& member) {
    fields.push_back(support::json::optional_field(key, member));
  });
  auto error = support::json::parse(text, source, [&fields](support::json::Reader& reader) {
    return reader.read_record("AppConfig", fields);
  });
  if (error)
    return error->to_error();
  return config;
}

support::Result<std::string> serialize_app_config(const AppConfig& config) {
  support::json::Writer writer(support::json::Style::Pretty);
  writer.begin_object();
  bool ok = true;
  visit_keys(config, [&](std::string_view key, const auto& member) {
    // After the first failure the short circuit stops further writing. The remaining keys are
    // still visited but do nothing, and the unfinished output is never taken.
    ok = ok && write_member(writer, key, member);
  });
  if (!ok)
    return support::Error(std::string(kInvalidPathText));
  writer.end_object();
  return writer.take();
}

// Puts the folder at the front of the list, newest first. With A, B, C in the list, adding B again
// gives B, A, C, as the old entry is removed before the new one goes in. A folder that cannot be
// added is logged and leaves the list unchanged.
void add_recent_project(AppConfig& config, const std::filesystem::path& folder) {
  std::error_code error;
  // Resolves links and dots so that different spellings of one folder end up as one entry. It
  // fails when the folder does not exist, and then only an absolute path is taken, since a
  // relative one would change meaning with the working directory.
  std::filesystem::path path = std::filesystem::canonical(folder, error);
  if (error) {
    kLog.warn("Failed to canonicalize path '{}': {}. Using original path if absolute.",
              support::path_to_text_lossy(folder), support::system_error_text(error.value()));
    if (!folder.is_absolute()) {
      kLog.error("Cannot add relative path to recent projects: {}",
                 support::path_to_text_lossy(folder));
      return;
    }
    path = folder;
  }
  // One path that is not UTF-8 would make serialize_app_config fail, and with it each later save
  // of all the settings, so it is kept out here.
  if (!support::is_valid_utf8(path.native())) {
    kLog.warn("Not adding {} to recent projects: the path is not valid UTF-8.",
              support::path_to_text_lossy(path));
    return;
  }
  kLog.debug("Adding recent project: {}", path.native());
  std::erase_if(config.recent_projects,
                [&path](const std::filesystem::path& entry) { return same_path(entry, path); });
  config.recent_projects.insert(config.recent_projects.begin(), path);
  // Cuts from the back, where the projects added longest ago stand.
  if (config.recent_projects.size() > kMaxRecentProjects)
    config.recent_projects.resize(kMaxRecentProjects);
}

void clear_recent_projects(AppConfig& config) {
  if (config.recent_projects.empty())
    return;
  config.recent_projects.clear();
  kLog.info("Recent projects list cleared.");
}

// Returns the settings folder, not the file; callers add "config.json" themselves. Nothing is
// created here.
support::Result<std::filesystem::path> config_path() {
  std::optional<std::filesystem::path> home = home_folder();
  if (!home)
    return support::Error("Could not determine user home directory");
  return *home / ".zarovadav2";
}

AppConfig load_config() {
  support::Result<std::filesystem::path> folder = config_path();
  if (!folder) {
    kLog.error("Failed to determine config file path: {}. Using defaults.",
               folder.error().message());
    return {};
  }
  std::filesystem::path path = *folder / "config.json";
  std::string shown = support::path_to_text_lossy(path);
  struct stat info {};
  // Follows links, so a linked settings file is loaded too. Whatever makes stat fail is logged as
  // a missing file and leads to defaults.
  if (::stat(path.c_str(), &info) != 0) {
    kLog.info("Config file not found at {}. Using defaults.", shown);
    return {};
  }
  kLog.info("Attempting to load configuration from {}", shown);
  FileRead file = read_whole_file(path);
  // Open errors and refusals are handled before the parse, because in those cases the bytes do not
  // hold the whole file.
  if (file.open_errno != 0 || file.refusal != nullptr) {
    kLog.error(
        "Failed to open config file {}: {}. Using defaults.", shown,
        file.refusal ? std::string(file.refusal) : support::system_error_text(file.open_errno));
    return {};
  }
  if (file.read_errno != 0) {
    kLog.error("Failed to parse config file {}: {}. Using defaults.", shown,
               support::system_error_text(file.read_errno));
    return {};
  }
  support::Result<AppConfig> config = parse_app_config(file.bytes, support::json::Source::Stream);
  if (!config) {
    kLog.error("Failed to parse config file {}: {}. Using defaults.", shown,
               config.error().message());
    return {};
  }
  kLog.info("Configuration loaded successfully.");
  return std::move(config).value();
}

// The steps that can fail without touching config.json come first: finding the folder, opening it,
// and turning the settings into text. Only then is an unreadable original kept and the file
// replaced, so an error in an earlier step leaves the old settings in place.
support::Result<void> save_config(const AppConfig& config) {
  support::Result<std::filesystem::path> folder = config_path();
  if (!folder)
    return std::move(folder).error();
  const std::string name = "config.json";
  std::filesystem::path path = *folder / name;
  kLog.info("Attempting to save configuration to {}", support::path_to_text_lossy(path));
  // Opened once: every step of the save stays in this folder, whatever is swapped in at its path.
  support::Result<support::WriteFolder> settings =
      support::create_folder_for_writing(*folder, support::FolderLink::Follow);
  if (!settings)
    return support::Error::format("Failed to create config directory {}: {}",
                                  support::path_to_text_lossy(path.parent_path()),
                                  settings.error().root_cause());
  support::Result<std::string> bytes = serialize_app_config(config);
  if (!bytes)
    return support::Error::format("Failed to serialize or write config: {}",
                                  bytes.error().message());
  if (support::Result<void> kept = keep_unreadable_original(*settings, name); !kept.ok())
    return kept;
  // Filled in by the write to tell which step failed. It is read only after a failure, to choose
  // between the two messages below.
  support::AtomicWriteStep failed_step = support::AtomicWriteStep::Create;
  support::Result<void> written =
      support::write_file_atomically(*settings, name, *bytes, failed_step);
  if (!written) {
    const std::string& cause = written.error().root_cause();
    if (failed_step == support::AtomicWriteStep::Create)
      return support::Error::format("Failed to create config file {}: {}",
                                    support::path_to_text_lossy(path), cause);
    return support::Error::format("Failed to serialize or write config: {}", cause);
  }
  kLog.info("Configuration saved successfully.");
  return {};
}

// Copies the options of a report run into the settings so that they can serve as the next
// defaults. Settings that the options do not cover, such as the theme, the UI scale and the recent
// projects, stay as they are. The enum values are stored as lower-case words. A new report option
// has to be added here as well as in visit_keys to be remembered.
void store_context_settings(AppConfig& config, const ReportOptions& options) {
  config.export_format = lower_case_word(options.format);
  config.export_include_stats = options.include_stats;
  config.export_include_contents = options.include_contents;
  // Hidden files, ignore rules, tests, docs and the preview size limit share one setting with the
  // rest of the program, so a report run with other values changes those too.
  config.show_hidden_files = options.include_hidden;
  config.respect_gitignore = options.respect_gitignore;
  config.use_default_ignores = options.use_default_ignores;
  config.include_tests = options.include_tests;
  config.include_docs = options.include_docs;
  config.max_file_size_preview = options.max_file_size_preview;
  config.context_backend = lower_case_word(options.backend);
  config.context_execution_mode = lower_case_word(options.execution_mode);
  config.context_model = lower_case_word(options.model);
  config.context_compression = lower_case_word(options.compression);
  config.context_max_tokens = options.max_tokens;
  config.context_security_check = options.security_check;
  config.context_redact_secrets = options.redact_secrets;
  config.show_secret_findings_window = options.show_secret_findings_window;
  config.write_secret_findings_file = options.write_secret_findings_file;
  config.show_secret_indicators_in_tree = options.show_secret_indicators_in_tree;
  config.context_include_prompt_above = options.include_prompt_above;
  config.context_include_prompt_below = options.include_prompt_below;
  config.context_convert_json_to_toon = options.convert_json_to_toon;
  config.context_live_mode = options.live_mode;
  config.context_auto_copy_to_clipboard = options.auto_copy_to_clipboard;
  config.context_open_generated_output_window = options.open_generated_output_window;
}

}  // namespace zarovadav2::records
