#include <algorithm>
#include <system_error>

#include "records/config.hpp"
#include "secrets/detection.hpp"
#include "secrets/redaction.hpp"
#include "support/ascii.hpp"
#include "support/atomic_file.hpp"
#include "support/json.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::secrets {
namespace {

constexpr support::log::Logger kLog("zarovadav2::secret_detection");

// A reader message may quote the text it found ("invalid type: string \"...\", expected a
// sequence"); that text may be a secret someone meant to allow-list, so it is masked.
std::string without_quoted_value(std::string message) {
  static constexpr std::string_view kOpening = "string \"";
  static constexpr std::string_view kClosing = "\", expected ";
  const std::size_t opening = message.find(kOpening);
  if (opening == std::string::npos)
    return message;
  const std::size_t start = opening + kOpening.size();
  const std::size_t end = message.rfind(kClosing);
  if (end == std::string::npos || end < start)
    return message;
  message.replace(start, end - start,
                  secrets::mask_secret_value(std::string_view(message).substr(start, end - start)));
  return message;
}

// What one pattern file may hold. The user patterns are searched together, so what they cost per
// line grows with the size of their programs more than with their number; these keep a file that
// comes with a cloned folder to a small multiple of the built-in scan.
constexpr std::size_t kMaxCustomPatternsPerFile = 1000;
constexpr std::size_t kMaxCustomPatternBytesPerFile = 64 * 1024;
constexpr std::size_t kMaxProgramSizePerPattern = 10'000;
constexpr std::size_t kMaxProgramSizePerFile = 100'000;

// The shortest allow-list entry the project's own pattern file may hold, in characters.
constexpr std::size_t kMinProjectAllowlistEntry = 8;
// The most allow-list entries of the project's own pattern file that count; a clone's file must
// not make loading it or scanning with it costly.
constexpr std::size_t kMaxProjectAllowlistEntries = 10'000;

// The two candidate files. The project's own file arrives with a clone of the folder, so it is
// held to rules that keep it from weakening what the user's own rules redact.
enum class PatternFile : std::uint8_t { Settings, Project };

// The patterns gathered from the candidate files, each with the file it came from.
struct GatheredPatterns {
  std::vector<std::string> files;                             // as displayed
  std::vector<PatternFile> origins;                           // one per entry of `files`
  std::vector<std::pair<std::string, std::size_t>> patterns;  // text, index into `files`
  condensa::TextList allowlist;                               // the user's: substrings
  std::vector<std::string> allowlist_values;                  // the project's: whole values
};

// The first patterns of a file up to the count and size caps; the rest are refused.
void take_patterns(std::vector<std::string>& patterns, std::size_t file,
                   GatheredPatterns& gathered) {
  std::size_t bytes = 0;
  std::size_t taken = 0;
  for (; taken < patterns.size() && taken < kMaxCustomPatternsPerFile; ++taken) {
    if (bytes + patterns[taken].size() > kMaxCustomPatternBytesPerFile)
      break;
    bytes += patterns[taken].size();
    gathered.patterns.emplace_back(std::move(patterns[taken]), file);
  }
  if (taken < patterns.size()) {
    kLog.warn(
        "Ignoring {} of the {} custom patterns in secret pattern config '{}': a file may hold at "
        "most {} patterns of {} bytes in all",
        patterns.size() - taken, patterns.size(), gathered.files[file], kMaxCustomPatternsPerFile,
        kMaxCustomPatternBytesPerFile);
  }
}

// An empty entry is contained in every match and would switch the allow-listed rules off.
void take_allowlist(condensa::TextList& entries, const std::string& shown,
                    GatheredPatterns& gathered) {
  std::size_t empty = 0;
  for (std::size_t i = 0; i < entries.size(); ++i)
    empty += entries[i].empty() ? 1 : 0;
  if (empty == 0 && gathered.allowlist.empty()) {
    gathered.allowlist = std::move(entries);
    return;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].empty())
      gathered.allowlist.push_back(entries[i]);
  }
  if (empty > 0)
    kLog.warn("Ignoring {} empty allow-list entr{} in secret pattern config '{}'", empty,
              empty == 1 ? "y" : "ies", shown);
}

// An entry of the project's own file names one known value, such as a fixture key or a
// documented example token, and exempts only a match whose whole text or value it is. A single
// character, a piece of syntax ("=", "://") or a word that every secret line holds ("password")
// names no value.
bool names_a_specific_value(std::string_view entry) {
  const bool letter = std::any_of(entry.begin(), entry.end(), [](char c) {
    return support::ascii_lower(c) >= 'a' && support::ascii_lower(c) <= 'z';
  });
  const bool digit =
      std::any_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; });
  return letter && digit && support::count_code_points(entry) >= kMinProjectAllowlistEntry;
}

void take_project_allowlist(condensa::TextList& entries, const std::string& shown,
                            GatheredPatterns& gathered) {
  if (entries.size() > kMaxProjectAllowlistEntries) {
    kLog.warn(
        "Ignoring {} of the {} allow-list entries in secret pattern config '{}': a folder's own "
        "pattern file may hold at most {} entries",
        entries.size() - kMaxProjectAllowlistEntries, entries.size(), shown,
        kMaxProjectAllowlistEntries);
    entries.truncate(kMaxProjectAllowlistEntries);
  }
  std::size_t refused = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (names_a_specific_value(entries[i]))
      gathered.allowlist_values.emplace_back(entries[i]);
    else
      ++refused;
  }
  if (refused > 0)
    kLog.warn(
        "Ignoring {} allow-list entr{} in secret pattern config '{}': an entry of a folder's own "
        "pattern file must be at least {} characters long and hold a letter and a digit",
        refused, refused == 1 ? "y" : "ies", shown, kMinProjectAllowlistEntry);
}

// Adds one file's lists, or logs why it adds nothing; a missing file is silently skipped.
void read_candidate(const std::filesystem::path& file, PatternFile origin,
                    GatheredPatterns& gathered) {
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(file, status_error);
  if (status.type() == std::filesystem::file_type::not_found ||
      status_error == std::errc::no_such_file_or_directory)
    return;
  const std::string shown = support::path_to_text_lossy(file);
  support::Result<std::string> text = support::read_stored_record_utf8(file);
  if (!text.ok()) {
    kLog.warn("Failed to read secret pattern config '{}': {}", shown, text.error().root_cause());
    return;
  }
  support::Result<SecretPatternConfig> parsed = parse_secret_pattern_config(*text);
  if (!parsed.ok()) {
    kLog.warn("Failed to parse secret pattern config '{}': {}", shown,
              without_quoted_value(parsed.error().message()));
    return;
  }
  gathered.files.push_back(shown);
  gathered.origins.push_back(origin);
  take_patterns(parsed->custom_patterns, gathered.files.size() - 1, gathered);
  if (origin == PatternFile::Project)
    take_project_allowlist(parsed->allowlist_contains, shown, gathered);
  else
    take_allowlist(parsed->allowlist_contains, shown, gathered);
}

void sort_unique(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace

support::Result<SecretPatternConfig> parse_secret_pattern_config(std::string_view text) {
  SecretPatternConfig config;
  support::json::Reader reader(text);
  const bool ok =
      reader.read_record(
          "SecretPatternConfig",
          {
              {"custom_patterns", support::json::Presence::Optional,
               [&](support::json::Reader& r) { return r.read(config.custom_patterns); }},
              {"allowlist_contains", support::json::Presence::Optional,
               [&](support::json::Reader& r) { return r.read(config.allowlist_contains); }},
          }) &&
      reader.finish();
  if (!ok)
    return reader.error().to_error();
  return config;
}

SecretDetector load_secret_pattern_config(const std::filesystem::path& root) {
  GatheredPatterns gathered;
  SecretDetector detector;
  // Without a settings folder that candidate is dropped without a message.
  if (const support::Result<std::filesystem::path> folder = records::config_path(); folder.ok())
    read_candidate(*folder / "secret_patterns.json", PatternFile::Settings, gathered);
  // Only the user's own file adds entries that a match may contain. Their automaton is built on a
  // thread from here on, while the folder's file is read and the folder's files are loaded; the
  // scanner drops their repeats.
  detector.scanner.add_allowlist_entries(std::move(gathered.allowlist));
  read_candidate(root / ".prcl" / "secret_patterns.json", PatternFile::Project, gathered);
  // A pattern in both files counts as the first file's.
  std::sort(gathered.patterns.begin(), gathered.patterns.end());
  gathered.patterns.erase(
      std::unique(gathered.patterns.begin(), gathered.patterns.end(),
                  [](const auto& a, const auto& b) { return a.first == b.first; }),
      gathered.patterns.end());
  sort_unique(gathered.allowlist_values);
  for (const std::string& entry : gathered.allowlist_values)
    detector.add_allowlist_value(entry);
  std::vector<std::size_t> program_size(gathered.files.size(), 0);
  // A pattern that does not compile stops the patterns after it. One of the project's own file
  // stops only that file's: a clone must not switch off the user's own patterns by holding one
  // that sorts before them.
  bool project_stopped = false;
  for (const auto& [pattern, file] : gathered.patterns) {
    const bool from_project = gathered.origins[file] == PatternFile::Project;
    if (from_project && project_stopped)
      continue;
    condensa::CustomPatternError error;
    std::shared_ptr<const condensa::Pattern> compiled =
        condensa::compile_custom_pattern(pattern, &error);
    if (!compiled) {
      kLog.warn("Failed to load one or more custom secret patterns: {}", error.text());
      if (!from_project)
        break;
      project_stopped = true;
      continue;
    }
    const std::size_t size = compiled->program_size();
    if (size > kMaxProgramSizePerPattern || program_size[file] + size > kMaxProgramSizePerFile) {
      kLog.warn(
          "Ignoring a custom pattern of {} bytes in secret pattern config '{}': its program has {} "
          "instructions, and a pattern may have at most {}, the patterns of a file {} in all",
          pattern.size(), gathered.files[file], size, kMaxProgramSizePerPattern,
          kMaxProgramSizePerFile);
      continue;
    }
    program_size[file] += size;
    detector.scanner.add_custom_rule(std::move(compiled));
  }
  return detector;
}

}  // namespace zarovadav2::secrets
