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

namespace zarovadav2::secret_detection {
namespace {

const log::Logger& logger() {
  static const log::Logger* instance = new log::Logger("zarovadav2::secret_detection");
  return *instance;
}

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
  message.replace(
      start, end - start,
      redaction::mask_secret_value(std::string_view(message).substr(start, end - start)));
  return message;
}

// Adds one file's lists, or logs why it adds nothing; a missing file is silently skipped.
void read_candidate(const std::filesystem::path& file, SecretPatternConfig& gathered) {
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(file, status_error);
  if (status.type() == std::filesystem::file_type::not_found ||
      status_error == std::errc::no_such_file_or_directory)
    return;
  const std::string shown = support::path_to_text_lossy(file);
  Result<std::string> text = support::read_file_utf8(file);
  if (!text.ok()) {
    logger().warn("Failed to read secret pattern config '{}': {}", shown,
                  text.error().root_cause());
    return;
  }
  Result<SecretPatternConfig> parsed = parse_secret_pattern_config(*text);
  if (!parsed.ok()) {
    logger().warn("Failed to parse secret pattern config '{}': {}", shown,
                  without_quoted_value(parsed.error().message()));
    return;
  }
  for (std::string& pattern : parsed->custom_patterns)
    gathered.custom_patterns.push_back(std::move(pattern));
  for (std::string& entry : parsed->allowlist_contains)
    gathered.allowlist_contains.push_back(std::move(entry));
}

void sort_unique(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace

Result<SecretPatternConfig> parse_secret_pattern_config(std::string_view text) {
  SecretPatternConfig config;
  json::Reader reader(text);
  const bool ok =
      reader.read_record("SecretPatternConfig",
                         {
                             {"custom_patterns", json::Presence::Optional,
                              [&](json::Reader& r) { return r.read(config.custom_patterns); }},
                             {"allowlist_contains", json::Presence::Optional,
                              [&](json::Reader& r) { return r.read(config.allowlist_contains); }},
                         }) &&
      reader.finish();
  if (!ok)
    return reader.error().to_error();
  return config;
}

SecretDetector load_secret_pattern_config(const std::filesystem::path& root) {
  SecretPatternConfig gathered;
  // Without a settings folder that candidate is dropped without a message.
  if (const Result<std::filesystem::path> folder = config::config_path(); folder.ok())
    read_candidate(*folder / "secret_patterns.json", gathered);
  read_candidate(root / ".prcl" / "secret_patterns.json", gathered);
  sort_unique(gathered.custom_patterns);
  sort_unique(gathered.allowlist_contains);

  SecretDetector detector;
  for (const std::string& entry : gathered.allowlist_contains) {
    detector.scanner.add_allowlist_entry(entry);
    detector.allowlist_lower.push_back(support::ascii_lower(entry));
  }
  for (const std::string& pattern : gathered.custom_patterns) {
    condensa::CustomPatternError error;
    if (!detector.scanner.add_custom_pattern(pattern, &error)) {
      logger().warn("Failed to load one or more custom secret patterns: {}", error.text());
      break;
    }
  }
  return detector;
}

}  // namespace zarovadav2::secret_detection
