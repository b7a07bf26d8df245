#pragma once

// The secret scanner: the pattern dialect of its rules, the literal prefilter that finds the lines
// worth searching, the line walk, and the scanner with its built-in rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "condensa/substring_set.hpp"
#include "condensa/text_list.hpp"

namespace condensa {

// The Unicode White_Space property as a character class of the pattern dialect; the engine's own
// `\s` is ASCII only.
extern const std::string_view kWhiteSpaceClass;
// The same class without the line feed and the carriage return: white space that keeps a match
// on its line.
extern const std::string_view kInlineWhiteSpaceClass;

// "[Aa][Pp][Ii]": a word that matches in any ASCII letter case and in nothing else.
std::string any_ascii_case(std::string_view word);

// Where a pattern needs a Unicode word boundary that the pattern engine cannot test itself: at
// the start and/or at the end of every match. The pattern text holds the engine's own ASCII `\b`
// there, which every Unicode boundary also passes, so these checks only narrow its matches.
struct WordBoundaries {
  bool at_start = false;
  bool at_end = false;
};

// One match or group: byte offsets into the searched text, `end` exclusive. A group that took no
// part in the match has both offsets at `kNoOffset`.
struct MatchSpan {
  static constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);
  std::size_t start = kNoOffset;
  std::size_t end = kNoOffset;
  std::size_t length() const { return end - start; }
};

// A compiled pattern in the secret-pattern dialect: Perl-style syntax, leftmost-first matching,
// linear-time search (no pattern can make a search run away).
class Pattern {
 public:
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // A second form of a pattern, searched instead of it on texts holding bytes beyond ASCII, where
  // the pattern engine's own word boundary (ASCII only) can differ from the Unicode one: the
  // pattern with its `\b` at the start or end taken out and those boundaries tested on the
  // neighbouring code points instead.
  struct BeyondAsciiForm {
    std::string text;
    WordBoundaries boundaries;
  };

  // Null with `error` set when the pattern does not compile. A second form that does not compile
  // is left out.
  static std::unique_ptr<Pattern> compile(std::string_view text, WordBoundaries boundaries,
                                          std::string& error,
                                          const BeyondAsciiForm* beyond_ascii = nullptr);

  const std::string& text() const;
  // What a combined search of many patterns looks for: every match of this pattern, in either
  // form, is also a match of this text.
  const std::string& search_text() const;
  int group_count() const;
  // The size of the compiled program in instructions of the pattern engine: what a search may
  // cost per byte of text.
  std::size_t program_size() const;

  // Every non-overlapping match from left to right; after a match the search goes on at its end.
  // An empty match right where the previous match ended is passed over (the search moves on by
  // one code point), so empty matches are reported but never twice at one place.
  // `groups` holds the whole match and then `group_count` groups.
  using MatchVisitor = std::function<void(const MatchSpan* groups)>;
  void for_each_match(std::string_view text, int group_count, const MatchVisitor& visit) const;
  void for_each_match(std::string_view text, const std::function<void(MatchSpan)>& visit) const;
  // The matches of `for_each_match` for a caller that knows every match starts at one of
  // `starts` (offsets into `text` where code points start, increasing): only those positions are
  // tried, so the text between them is never searched. Where a match could start elsewhere, it
  // is missed.
  void for_each_match_starting_at(std::string_view text, const std::vector<std::size_t>& starts,
                                  int group_count, const MatchVisitor& visit) const;

  bool matches_anywhere(std::string_view text) const;

 private:
  struct Compiled;
  explicit Pattern(std::unique_ptr<Compiled> compiled);
  struct Form;
  const Form& form_for(std::string_view text) const;
  static bool boundaries_hold(const Form& form, std::string_view text, MatchSpan match);
  std::unique_ptr<Compiled> compiled_;
};

// A process-wide pattern compiled on first use by any thread (the others wait for it). A fixed
// pattern that fails to compile is a defect: the program stops with "<name>: invalid regex
// pattern".
class LazyPattern {
 public:
  LazyPattern(const char* name, std::string text, WordBoundaries boundaries = {});
  const Pattern& get() const;
  const char* name() const { return name_; }

 private:
  const char* name_;
  std::string text_;
  WordBoundaries boundaries_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<Pattern> pattern_;
};

// One set of byte values, for one position of an anchor.
struct ByteSet {
  std::array<std::uint64_t, 4> words{};
  void add(unsigned char byte) { words[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
  bool contains(unsigned char byte) const { return (words[byte >> 6] >> (byte & 63)) & 1; }
};

// A short run of byte sets that every match of some patterns must contain, tagged with the bits
// of those patterns.
struct Anchor {
  std::vector<ByteSet> positions;
  std::uint32_t pattern_bits = 0;
};

// Builds an anchor from literal text; ASCII letters match in either case when asked.
Anchor literal_anchor(std::string_view text, bool ascii_case_insensitive,
                      std::uint32_t pattern_bits);
// Appends one position that accepts every byte of `members` (ranges written as "a-z").
void append_byte_class(Anchor& anchor, std::string_view members);

// Where anchors occur in a text: the byte offset and the bits of every anchor starting there.
struct AnchorHit {
  std::size_t offset = 0;
  std::uint32_t pattern_bits = 0;
};

// Which loop of `LiteralPrefilter` runs a scan (security/literal_prefilter_paths.hpp).
enum class ScanPath : std::uint8_t;

// Finds every occurrence of a fixed set of anchors in one pass. Candidate positions come from a
// fingerprint of the first bytes of each anchor (eight buckets of anchors grouped so that typical
// text rarely passes a bucket's fingerprint, compared 64 or 32 bytes at a time where the
// processor allows); each candidate is then checked byte by byte, so the hits are exact.
//
// Read-only once built; may be used from several threads at once.
class LiteralPrefilter {
 public:
  explicit LiteralPrefilter(std::vector<Anchor> anchors);

  // Hits in increasing offset order, at most one per offset.
  std::vector<AnchorHit> find_all(std::string_view text) const;

 private:
  friend std::vector<AnchorHit> find_all_on_path(const LiteralPrefilter& prefilter,
                                                 std::string_view text, ScanPath path);

  static constexpr std::size_t kFingerprintLength = 6;
  static constexpr std::size_t kBucketCount = 8;

  std::vector<AnchorHit> find_all(std::string_view text, ScanPath path) const;
  std::uint32_t verify(std::string_view text, std::size_t offset, std::uint8_t buckets) const;
  // Verifies the candidates at `offset` plus each set bit of `positions`, whose buckets are at
  // `buckets[bit]`, adding the hits in order.
  void verify_candidates(std::string_view text, std::size_t offset, std::uint64_t positions,
                         const std::uint8_t* buckets, std::vector<AnchorHit>& hits) const;
  std::uint8_t fingerprint(std::string_view text, std::size_t offset) const;
  void scan_scalar(std::string_view text, std::size_t begin, std::vector<AnchorHit>& hits) const;
  // Both return where they stopped: the scalar loop does the rest.
  std::size_t scan_avx2(std::string_view text, std::size_t begin,
                        std::vector<AnchorHit>& hits) const;
  std::size_t scan_avx512(std::string_view text, std::size_t begin,
                          std::vector<AnchorHit>& hits) const;

  // Distinct anchors: ones with the same byte sets are one, with their bits joined.
  std::vector<Anchor> anchors_;
  // Per anchor, its first eight bytes where each position is one byte or one letter in either
  // case, as a masked word: a candidate whose bytes differ there is no match, found with one
  // compare instead of a walk over the anchor's byte sets. When the word holds every position of
  // the anchor, the compare decides.
  struct QuickCheck {
    std::uint64_t value = 0;
    std::uint64_t mask = 0;
    std::uint32_t pattern_bits = 0;
    std::uint32_t length = 0;
    bool decides = false;
  };
  std::vector<QuickCheck> quick_checks_;
  // Per bucket and first byte, the bucket's anchors whose first position takes that byte: the
  // anchors of bucket `b` for a text at byte `c` are `by_first_byte_[first_byte_start_[b][c]]` up
  // to `[first_byte_start_[b][c + 1]]`, so that a candidate is checked against few of them.
  std::array<std::array<std::uint32_t, 257>, kBucketCount> first_byte_start_{};
  std::vector<std::uint16_t> by_first_byte_;
  // Per fingerprint position: bucket bits by byte (the exact fingerprint, for the scalar and the
  // 64-byte loops), and by low nibble and by high nibble (a looser one, for the 32-byte loop).
  alignas(64) std::array<std::array<std::uint8_t, 256>, kFingerprintLength> byte_buckets_{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, kFingerprintLength> low_nibble_{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, kFingerprintLength> high_nibble_{};
};

// One line of a text: split at each line feed, without a carriage return right before it; a last
// line without a line feed counts when it is not empty. Lines are numbered from 1.
struct TextLine {
  std::string_view text;
  std::size_t offset = 0;  // of the line's first byte in the whole text
  std::uint32_t number = 0;
  std::uint32_t pattern_bits = 0;  // the bits of every anchor hit inside the line
};

// Visits lines in order, each with the bits of the anchor hits inside it (`hits` sorted by
// offset). With `every_line` false only lines holding a hit are visited; the numbering still
// counts every line.
void for_each_line(std::string_view text, const std::vector<AnchorHit>& hits, bool every_line,
                   const std::function<void(const TextLine&)>& visit);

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

// Which part of a match is the secret's value, for allow-list entries that name one value.
enum class MatchValue : std::uint8_t {
  Whole,
  // A key name, an optional quote, optional white space, ':' or '=', optional white space and an
  // optional quote, then the value.
  Assignment,
  // A URL with credentials: the password between the ':' of its user information and the '@'.
  UrlPassword,
  // A word, white space, then the value (the Bearer form).
  AfterWhiteSpace,
};

// The value of `match` in the given form, a part of it; empty when the match has none (a URL
// without a password).
std::string_view match_value(std::string_view match, MatchValue form);

// One built-in rule: a reference to its process-wide pattern and what a hit means.
struct SecretRule {
  const LazyPattern* pattern = nullptr;
  SecretKind kind = SecretKind::GenericSecret;
  Severity severity = Severity::High;
  MatchValue value = MatchValue::Whole;
};

// The 21 built-in rules in their fixed order; their patterns compile on first use.
const std::vector<SecretRule>& builtin_rules();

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

// A user's pattern compiled as a user rule compiles it (white-space escapes given their Unicode
// meaning, and a `\b` at the pattern's start or end the Unicode word boundary; a `\b` elsewhere and
// `\B` keep the pattern engine's ASCII meaning); null with `error` filled when it does not compile.
std::shared_ptr<const Pattern> compile_custom_pattern(std::string_view pattern,
                                                      CustomPatternError* error = nullptr);

// Finds which user rules can match a line with one combined search, so that only those run.
class UserRuleSet;
struct UserRuleSetSlot;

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
  bool user_rule = false;  // a user rule's match, not a built-in rule's
  // On a line that looks like a comment: never so with CommentLines::Skip, and with
  // CommentLines::Search exactly the matches that CommentLines::Skip leaves out.
  bool comment_line = false;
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
  // Appends a rule of severity High for a pattern from `compile_custom_pattern`.
  void add_custom_rule(std::shared_ptr<const Pattern> pattern);
  // Stored as given; a match containing an entry (exact bytes) is not reported.
  void add_allowlist_entry(std::string_view entry);
  // Adds each entry as `add_allowlist_entry` does, and starts building the set that tests them
  // on a thread of its own: the build overlaps whatever the caller does before the first test,
  // which waits for it. Without a thread the first test builds it.
  void add_allowlist_entries(TextList entries);
  // Stored as given; a match is not reported when its whole text or its value (the rule's
  // `MatchValue`; user rules have only the whole text) equals an entry (exact bytes).
  void add_allowlist_value(std::string entry);

  // Findings by line, then rule order (built-in rules, then user rules), then position.
  std::vector<SecretFinding> scan_secrets(std::string_view text, std::string_view file) const;

  // The walk behind `scan_secrets`: every rule match that is not allow-listed, in the same order,
  // on the lines that pass the line filters (the comment test only with CommentLines::Skip).
  // With allow-list entries the visits come once every rule has run over the whole text: the
  // matches are tested together, and the set that tests them may still be building meanwhile.
  void for_each_match(std::string_view text, CommentLines comments,
                      const std::function<void(const SecretMatch&)>& visit) const;

  const std::vector<SecretRule>& rules() const { return rules_; }
  const std::vector<CustomSecretRule>& custom_rules() const { return custom_rules_; }
  // The distinct entries, gathered anew on each call.
  std::unordered_set<std::string> allowlist() const;
  const std::unordered_set<std::string>& allowlist_values() const { return allowlist_values_; }

  // True when the ASCII lower-case form of `text` contains the ASCII lower-case form of an entry
  // of `allowlist()`; linear in the text's length whatever the number of entries.
  bool allowlist_lowered_in(std::string_view text) const;
  // `allowlist_lowered_in` of each text, in `held` (1 or 0 a text): the texts are searched side
  // by side, which takes less time than one by one.
  void allowlist_lowered_in_each(std::span<const std::string_view> texts,
                                 std::vector<char>& held) const;

 private:
  // Linear in the match's length whatever the number of entries.
  bool is_allowlisted(std::string_view match, MatchValue value) const;
  // Built on the first scan after the last added rule; shared by copies of the scanner.
  const UserRuleSet& user_rule_set() const;
  bool has_allowlist() const { return !pending_allowlist_.empty() || shared_allowlist_ != nullptr; }
  // The entries, those shared first.
  std::vector<std::string_view> allowlist_views() const;
  // The entries searched at once, built on first use after the last added entry: their ASCII
  // lower-case forms serve the case-blind test and, first, the exact one, which needs a set of
  // its own only when an entry holds an upper-case letter and the first test passes.
  struct AllowlistSets {
    AllowlistSets() = default;
    AllowlistSets(const AllowlistSets&) = delete;
    AllowlistSets& operator=(const AllowlistSets&) = delete;
    // Waits for `builder`, which holds no reference to the sets.
    ~AllowlistSets();
    // Fills `lowered` and `lowered_is_exact`; run under `lowered_once`.
    void build_lowered(std::vector<std::string_view> entries);

    // Set when the lower-case set is first asked for or its build started, before any other.
    bool built = false;
    std::once_flag lowered_once;
    SubstringSet lowered;
    bool lowered_is_exact = false;
    std::once_flag exact_once;
    SubstringSet exact;
    // Builds `lowered` from the shared entries, started by `add_allowlist_entries`.
    std::thread builder;
  };
  const SubstringSet& lowered_allowlist_set() const;
  bool allowlist_holds(std::string_view match) const;
  // `allowlist_holds` for a match whose lower-case form holds an entry's.
  bool allowlist_holds_lowered(std::string_view match) const;
  // Whether the whole match or its value is one of `allowlist_values_`.
  bool allowlist_value_holds(std::string_view match, MatchValue value) const;

  std::vector<SecretRule> rules_;
  std::vector<CustomSecretRule> custom_rules_;
  // The entries: those given at once, never changed once there (a builder and copies of the
  // scanner read them), then those added one by one since.
  std::shared_ptr<const TextList> shared_allowlist_;
  TextList pending_allowlist_;
  std::unordered_set<std::string> allowlist_values_;
  std::shared_ptr<UserRuleSetSlot> user_rule_set_;
  std::shared_ptr<AllowlistSets> allowlist_sets_;
};

// The engine's mask: fewer than 9 characters become as many asterisks; longer values keep
// min(4, n / 4) characters at each end around asterisks. Counts characters, not bytes.
std::string mask_secret(std::string_view value);

// True when the line filters skip this (already trimmed) line apart from the comment test: it
// holds the word example, the word placeholder in any case, or five lower-case x.
bool is_example_or_placeholder_line(std::string_view trimmed_line);
bool is_comment_line(std::string_view trimmed_line);

}  // namespace condensa
