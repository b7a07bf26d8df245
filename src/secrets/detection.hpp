#pragma once

// Secret detection: the pattern files and the rule set of a folder, the finding rows, the scan of
// one text (redacting it when asked) and the scan of a folder's files.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "condensa/secrets.hpp"
#include "condensa/text_list.hpp"
#include "secrets/redaction.hpp"
#include "support/error.hpp"

namespace zarovadav2::secrets {

// The content of one `secret_patterns.json`.
struct SecretPatternConfig {
  std::vector<std::string> custom_patterns;
  condensa::TextList allowlist_contains;
};

// Reads a pattern file's text: an object with the two optional keys (others ignored, a repeated
// key refused) or an array of up to two elements read by position.
support::Result<SecretPatternConfig> parse_secret_pattern_config(std::string_view text);

// The rule set of one scan root. Filled before its first scan, then only read; a built detector
// may be used from several threads at once.
struct SecretDetector {
  // Holds the user's own allow-list entries: a line holding one in any case has no supplemental
  // rows (its `allowlist_lowered_in` tests them all at once).
  condensa::SecretScanner scanner;
  // The folder's own entries in ASCII lower case: a supplemental match whose value equals one, in
  // any case, gives no row.
  std::unordered_set<std::string> allowlist_values_lower;

  // A user's entry: it exempts every engine match holding it and every line holding it.
  void add_allowlist_entry(std::string entry);
  // An entry of the folder's own file: it exempts only matches whose whole text or value it is.
  void add_allowlist_value(const std::string& entry);
};

// Builds the rule set for `root` from the built-in rules, the settings folder's
// secret_patterns.json and `<root>/.prcl/secret_patterns.json`. Never fails: a bad file is logged
// and skipped. An allow-list entry of the user's own file exempts every engine match holding it
// and every line holding it (in any case) from the supplemental rows. The folder's own file comes
// with a clone, so it cannot weaken redaction:
// - Its entry exempts only a match whose whole text or value (for an assignment the text after
//   the separator and an opening quote, for a URL with credentials the password) equals it:
//   exactly for an engine match, in any ASCII case for a supplemental one.
// - Only its first 10000 entries count; past that one warning names the file ("Ignoring {n} of
//   the {total} allow-list entries in secret pattern config '{file}': a folder's own pattern file
//   may hold at most 10000 entries").
// - Its entries of fewer than 8 characters, or without both a letter and a digit, are refused with
//   one warning ("Ignoring {n} allow-list entr{y|ies} in secret pattern config '{file}': an entry
//   of a folder's own pattern file must be at least 8 characters long and hold a letter and a
//   digit").
// - A pattern of it that does not compile stops only its own patterns, never the user's.
SecretDetector load_secret_pattern_config(const std::filesystem::path& root);

// One supplemental pattern, process-wide.
struct SecretPattern {
  std::string name;
  std::string severity;
  const condensa::LazyPattern* pattern = nullptr;
};

const std::vector<SecretPattern>& builtin_secret_patterns();

// One reported finding; no raw secret is kept.
struct SecretFindingRow {
  std::string path;
  std::string rule;
  std::string severity;
  std::string masked_preview;
  std::string source;  // "engine" or "supplemental"
  std::uint32_t line = 0;

  bool operator==(const SecretFindingRow&) const = default;
};

struct RedactionSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string replacement;
};

// Scans one text with the engine and the supplemental patterns; rows de-duplicated by
// (path, rule, line, masked preview) in order of first appearance. The returned text is the input
// unchanged, or redacted when `redact` is set.
std::pair<std::string, std::vector<SecretFindingRow>> scan_text_for_secrets(
    const SecretDetector& detector, std::string_view text, std::string_view path, bool redact);

// The rows of `scan_text_for_secrets` without the returned text, for callers that would drop it.
std::vector<SecretFindingRow> find_secret_rows(const SecretDetector& detector,
                                               std::string_view text, std::string_view path);

// The rows and the redacted text of `scan_text_for_secrets`, the rows left in `rows` and the text
// written into `buffers`: `text` itself when nothing was redacted, otherwise a view into
// `buffers`, valid until they are used again. For a thread that scans text after text; the rules
// walk the text once for both.
std::string_view find_and_redact_secrets(const SecretDetector& detector, std::string_view text,
                                         std::string_view path, std::vector<SecretFindingRow>& rows,
                                         secrets::RedactionBuffers& buffers);

// Replaces each engine match (comment lines included, the other line filters applied) by its
// engine mask. Of two matches one inside the other, the inner one wins where the outer one starts
// (a token in an assignment keeps the key name readable); matches that only partly overlap are
// masked as one, from the first start to the last end. No mask takes the place of a line feed or
// a carriage return.
std::string redact_secret_spans(const condensa::SecretScanner& scanner, std::string_view text);

struct SecretScanResult {
  std::vector<SecretFindingRow> findings;
  std::set<std::string> flagged_paths;
  std::size_t files_scanned = 0;
};

inline constexpr std::uint64_t kDefaultSecretScanLimit = 1'048'576;

// Scans files of `root` (paths relative to it, either separator) that are at most `limit` bytes
// (1 MiB when absent) and not binary. Stops before the next file once `cancel` is set.
SecretScanResult scan_files_for_secrets(const std::filesystem::path& root,
                                        const std::vector<std::string>& paths,
                                        std::optional<std::uint64_t> limit,
                                        const std::shared_ptr<std::atomic<bool>>& cancel);

}  // namespace zarovadav2::secrets
