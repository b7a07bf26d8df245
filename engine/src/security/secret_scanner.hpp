#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "security/pattern.hpp"

namespace condensa {

enum class Severity : std::uint8_t { Low = 0, Medium = 1, High = 2, Critical = 3 };

// "Low", "Medium", "High" or "Critical".
std::string_view severity_name(Severity severity);

enum class SecretKind : std::uint8_t {
  ApiKey = 0,
  AccessToken = 1,
  PrivateKey = 2,
  Password = 3,
  ConnectionString = 4,
  AwsCredential = 5,
  GitHubToken = 6,
  GenericSecret = 7,
};

// "API Key", "Access Token", ... as users see the kind.
std::string_view secret_kind_display_name(SecretKind kind);

// One built-in rule: a reference to its process-wide pattern and what a hit means.
struct SecretRule {
  const LazyPattern* pattern = nullptr;
  SecretKind kind = SecretKind::GenericSecret;
  Severity severity = Severity::High;
};

struct CustomSecretRule {
  std::shared_ptr<const Pattern> pattern;
  Severity severity = Severity::High;
};

struct CustomPatternError {
  std::string pattern;
  std::string message;
  // "Invalid regex pattern '{pattern}': {message}"
  std::string text() const;
};

// One hit. `masked` is the masked form of the match; the matched text itself is never kept.
struct SecretFinding {
  std::string file;
  std::string masked;
  std::uint32_t line = 0;
  Severity severity = Severity::High;
  SecretKind kind = SecretKind::GenericSecret;

  bool operator==(const SecretFinding&) const = default;
};

// One rule match as the scanner walks a text; `text` points into the scanned text and lives only
// for the call of the visitor.
struct SecretMatch {
  std::uint32_t line = 0;
  std::size_t start = 0;  // byte offset into the whole text
  std::size_t end = 0;
  std::string_view text;
  Severity severity = Severity::High;
  SecretKind kind = SecretKind::GenericSecret;
};

// Whether lines that look like comments ("//", "#", "/*", "*" after trimming) are searched.
enum class CommentLines { Skip, Search };

// The rule set of one scan root: the 21 built-in rules, the user's rules and an allow-list.
// Built once, then only read; a built scanner may be used from several threads at once.
class SecretScanner {
 public:
  SecretScanner();

  // Compiles the pattern (white-space escapes given their Unicode meaning) and appends a rule of
  // severity High; on failure the scanner is left as it was.
  bool add_custom_pattern(std::string_view pattern, CustomPatternError* error = nullptr);
  // Stored as given; a match containing an entry (exact bytes) is not reported.
  void add_allowlist_entry(std::string entry);

  // Findings by line, then rule order (built-in rules, then user rules), then position.
  std::vector<SecretFinding> scan_secrets(std::string_view text, std::string_view file) const;

  // The walk behind `scan_secrets`: every rule match that is not allow-listed, in the same order,
  // on the lines that pass the line filters (the comment test only with CommentLines::Skip).
  void for_each_match(std::string_view text, CommentLines comments,
                      const std::function<void(const SecretMatch&)>& visit) const;

  const std::vector<SecretRule>& rules() const { return rules_; }
  const std::vector<CustomSecretRule>& custom_rules() const { return custom_rules_; }
  const std::unordered_set<std::string>& allowlist() const { return allowlist_; }

 private:
  bool is_allowlisted(std::string_view match) const;

  std::vector<SecretRule> rules_;
  std::vector<CustomSecretRule> custom_rules_;
  std::unordered_set<std::string> allowlist_;
};

// The engine's mask: fewer than 9 characters become as many asterisks; longer values keep
// min(4, n / 4) characters at each end around asterisks. Counts characters, not bytes.
std::string mask_secret(std::string_view value);

// True when the line filters skip this (already trimmed) line apart from the comment test: it
// holds the word example, the word placeholder in any case, or five lower-case x.
bool is_example_or_placeholder_line(std::string_view trimmed_line);
bool is_comment_line(std::string_view trimmed_line);

}  // namespace condensa
