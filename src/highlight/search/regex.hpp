#pragma once

// Oniguruma patterns of the highlighter: compiled once per distinct source and shared, searched
// with a retry limit so no pattern can hang a preview job.
//
// Thread rules: a RegexCache may be used from any thread (it locks); a CompiledRegex is read-only
// once made and may be searched from several threads at once, each with its own SearchContext.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "highlight/search/first_bytes.hpp"
#include "highlight/search/literal_pattern.hpp"
#include "highlight/search/start_filter.hpp"

struct re_pattern_buffer;
struct re_registers;
struct OnigMatchParamStruct;

namespace zarovadav2::highlight::search {

// A search gives up after this many backtracking steps at one position, or after
// max(kRetryLimitInSearch, kRetryStepsPerByte * subject length) over all its positions; a pattern
// that needs more fails the line.
inline constexpr unsigned long kRetryLimitInMatch = 10'000'000;
inline constexpr unsigned long kRetryLimitInSearch = 50'000'000;
inline constexpr unsigned long kRetryStepsPerByte = 200;

// One pattern of a grammar: what its text tells of its matches, and its Oniguruma form, compiled
// on need. A source that does not compile never matches (logged once, when first compiled).
struct CompiledRegex {
  // The Oniguruma pattern, compiled on the first search that needs it: nearly half the patterns
  // of a scanner are ruled out on every line by their required bytes and never are. Null when
  // the source does not compile (logged once, then) or Oniguruma is not loaded.
  re_pattern_buffer* compiled() const;
  // Known never to match: the source did not compile, or Oniguruma is not loaded.
  bool inert() const { return inert_.load(std::memory_order_acquire); }
  std::string_view source;    // the cache's key, which lives as long as the pattern
  std::uint32_t slot = 0;     // index of this pattern's result in a SearchContext
  bool has_g_anchor = false;  // \G: a result holds only for the position it was searched from
  // Every match starts at a line start (^), at U+FFFF, the stand-in for an anchor that may not
  // match, or at the search start (\G): only those places are tried, each with one anchored match.
  bool starts_at_line_start = false;
  bool is_private = false;  // from a private cache (slots counted apart)
  // The bytes a match can start with; a line without any of them past the position is not searched.
  std::optional<FirstBytes> first_bytes;
  // A pattern that is one literal string, or a look-ahead for one: found as a string, never
  // compiled.
  std::optional<LiteralPattern> literal;
  // For a pattern without first bytes (one that can match the empty string), where its matches
  // can start, when the pattern tells: only those places are tried, each with one anchored match.
  std::optional<StartBytes> start_bytes;
  // Byte sets a match must take a byte of at or after its start; a line whose rest misses one of
  // them is not searched. Each has a key shared by every pattern with the same set (a scanner
  // checks each set once for all its patterns), and so do the strings below (where on a subject
  // one of them occurs last is worked out once for all).
  struct RequiredSet {
    FirstBytes bytes;
    std::uint32_t key = 0;
  };
  std::vector<RequiredSet> required_bytes;
  // Strings one of which a match contains at or after its start, for the same use.
  std::vector<std::string> required_strings;
  std::uint32_t required_strings_key = 0;
  // Where a match can start at all: Oniguruma is tried only there (a \G pattern, whose matches
  // depend on where the search starts, is not searched when there is no such place). Made on
  // the first need: many patterns never get past their required and first bytes.
  const StartFilter* start_filter() const;
  bool has_filter = false;  // long enough to be worth a filter
  mutable std::once_flag filter_made;
  mutable std::unique_ptr<StartFilter> filter;

 private:
  friend class RegexCache;
  void compile() const;
  mutable std::once_flag compile_made_;
  mutable std::atomic<re_pattern_buffer*> regex_{nullptr};
  mutable std::atomic<bool> inert_{false};
};

// Patterns shorter than this get no start filter: Oniguruma searches them quickly on its own
// (most are a literal or a short list), and the filter would only add its own search.
inline constexpr std::size_t kMinFilteredPatternLength = 64;

// Compiled patterns by source text. Never frees a pattern while it lives.
class RegexCache {
 public:
  explicit RegexCache(bool is_private = false,
                      std::size_t min_filtered_length = kMinFilteredPatternLength)
      : is_private_(is_private), min_filtered_length_(min_filtered_length) {}
  ~RegexCache();
  RegexCache(const RegexCache&) = delete;
  RegexCache& operator=(const RegexCache&) = delete;

  const CompiledRegex* get(std::string_view source);
  std::size_t size() const;
  // Drops every pattern; only for a private cache, whose searches then start afresh.
  void clear();

 private:
  bool is_private_;
  std::size_t min_filtered_length_;
  std::uint32_t next_slot_ = 0;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<CompiledRegex>> patterns_;
};

// An ordered list of patterns searched together: the earliest match wins, ties go to the lower
// index. `ids` are the rule ids the patterns stand for.
struct Scanner {
  std::vector<const CompiledRegex*> regexes;
  std::vector<int> ids;
  // Tells scanners apart for the search state kept per scanner; 0: none is kept.
  std::uint32_t key = 0;
  // Each byte set some of the patterns require, with which patterns do (one word for each 64
  // patterns, bit i for pattern i, one set after the other): on a subject without any byte of
  // the set, none of them is visited at all.
  std::vector<FirstBytes> requirements{};
  std::vector<std::uint64_t> requirement_patterns{};
};

// Fills `scanner.requirements` from its patterns; called once its patterns are final.
void index_requirements(Scanner& scanner);

// A process-wide key for a new scanner, never 0.
std::uint32_t new_scanner_key();

// Capture positions of one match, byte offsets; -1 for a group that took no part.
struct Capture {
  int start = -1;
  int end = -1;
  int length() const { return end - start; }
};

struct ScanMatch {
  int id = 0;  // the rule id of the winning pattern
  std::vector<Capture> captures;
};

enum class ScanStatus { Matched, NoMatch, RetryLimit, Failed };

// Per-highlighter search state: the match parameters with the retry limits and each pattern's
// last result on the current string, so a long pattern list is not searched anew at every step.
class SearchContext {
 public:
  SearchContext();
  ~SearchContext();
  SearchContext(const SearchContext&) = delete;
  SearchContext& operator=(const SearchContext&) = delete;

  // Starts a new subject string; results cached for earlier subjects no longer count.
  void set_subject(const char* text, int length);
  // The current subject, to come back to it after searching another one: its cached results that
  // the other searches left alone count again.
  struct Subject {
    const char* text;
    int length;
    std::uint64_t id;
  };
  Subject current_subject() const { return Subject{text_, length_, subject_id_}; }
  void restore_subject(const Subject& subject);
  const char* subject() const { return text_; }
  int subject_length() const { return length_; }

  ScanStatus find(const Scanner& scanner, int position, ScanMatch& out);
  // With the filters off, every pattern is searched by Oniguruma even where its first or
  // required bytes rule a match out; for checks that the filters change no result.
  void set_prefilters(bool enabled) { prefilters_ = enabled; }

  std::uint64_t search_count() const { return searches_; }
  // Forgets the results of private patterns (after their cache was cleared).
  void clear_private();

 private:
  // A pattern's last result on the subject: searched from `from`, its first match starts at
  // `start` (-1: no match).
  struct Slot {
    std::uint64_t subject = 0;
    int from = -1;
    int start = -1;
    re_registers* region = nullptr;
    // On subject `bound_subject` no match starts in [bound_from, bound): no byte there can open
    // one, or the start filter has none there and Oniguruma failed at each of its starts
    // (`tries` of them). With `bound_filtered`, `bound` is a start of the filter not yet tried.
    std::uint64_t bound_subject = 0;
    int bound_from = -1;
    int bound = 0;
    bool bound_filtered = false;
    int tries = 0;
    // How many filter searches in a row gave the start the first bytes had already given (every
    // time, for an identifier), and how many were left out since: past kFilterAgreements the
    // filter tells nothing new and Oniguruma is asked directly, with one filter search now and
    // then to see whether that still holds.
    std::uint8_t filter_agreements = 0;
    std::uint8_t filter_skips = 0;
  };
  static constexpr std::uint8_t kFilterAgreements = 16;
  static constexpr std::uint8_t kFilterSkipsBetweenChecks = 255;
  bool skips_filter(const Slot& slot) const { return slot.filter_agreements >= kFilterAgreements; }
  Slot& slot_for(const CompiledRegex& regex) {
    std::vector<Slot>& slots = regex.is_private ? private_slots_ : shared_slots_;
    if (regex.slot >= slots.size())
      slots.resize(regex.slot + 1);
    return slots[regex.slot];
  }
  // What is known of a pattern's first match from `position`: settled (Found, NoMatch), or, short
  // of running Oniguruma, only that it starts at `at` or later (NotBefore); or the search that
  // was to settle it gave up (RetryLimit) or failed (Failed). The two failures come last, so
  // `failed()` is one comparison.
  enum class ProbeStatus : std::uint8_t { Found, NoMatch, NotBefore, RetryLimit, Failed };
  struct Probe {
    ProbeStatus status;
    int at;  // Found: the match start; NotBefore: the earliest place it can start; else -1
    bool failed() const { return status >= ProbeStatus::RetryLimit; }
  };
  // A result kept in a slot: the match start, -1 for none.
  static Probe kept(int start) {
    return Probe{start >= 0 ? ProbeStatus::Found : ProbeStatus::NoMatch, start};
  }
  // What Oniguruma's return code tells of a search: a match start, ONIG_MISMATCH, or an error
  // (its retry limits, or any other).
  static Probe probe_of(int onig_status);
  // Keeps an Oniguruma search result as the slot's result from `position` (a failure keeps
  // nothing), and returns its probe.
  Probe settle(Slot& slot, int position, int onig_status);
  // The probe of a pattern whose slot holds no result for `position`: no match possible by its
  // required or first bytes, else the earliest place one can start.
  Probe probe_afresh(const CompiledRegex& regex, Slot& slot, int position);
  // Whether the slot's result still holds from `position`: found from an earlier position and
  // starting at or after `position` (the first match from there too), or "no match", unless the
  // pattern anchors at the search start (\G).
  bool holds(const CompiledRegex& regex, const Slot& slot, int position) const {
    return slot.subject == subject_id_ && slot.from <= position &&
           (slot.from == position || !regex.has_g_anchor) &&
           (slot.start == -1 || slot.start >= position);
  }
  // The pattern's first match from `position` after a probe found it starts at `bound` or later,
  // settled (never NotBefore).
  Probe search_past(const CompiledRegex& regex, Slot& slot, int position, int bound);
  // Whether a pattern's search from `position` can go a start of its filter at a time.
  bool steps_by_filter(const CompiledRegex& regex, const Slot& slot, int position);
  // One step of such a search, from the slot's bound: the filter's next start, or one anchored
  // try at a start; the slot's bound moves on (NotBefore), or its result is settled.
  Probe step(const CompiledRegex& regex, Slot& slot, int position);
  // Records that no match starts in [position, bound) on the subject.
  void set_bound(Slot& slot, int position, int bound, bool filtered, int tries);
  // The first match of a pattern that starts only at line starts, tried there one by one; the
  // match start or an Oniguruma status.
  int match_at_line_starts(const CompiledRegex& regex, re_registers* region, int from);
  // Oniguruma's search from `from` to the end: the match start or its status.
  int search_from(const CompiledRegex& regex, re_registers* region, int from);
  // One anchored try at `at`: `at` when the pattern matches there, else Oniguruma's status.
  int match_at(const CompiledRegex& regex, re_registers* region, int at);
  // The same two for a literal pattern.
  int search_literal(const LiteralPattern& literal, int from) const;
  bool literal_at(const LiteralPattern& literal, int at) const;
  // The first match of a pattern tried at the places `next_start(from)` gives, one by one.
  template <typename NextStart>
  int match_at_starts(const CompiledRegex& regex, re_registers* region, int from,
                      NextStart&& next_start);
  // The first match of a pattern with a start filter: tried at the filter's starts one by one.
  int match_at_filtered_starts(const CompiledRegex& regex, re_registers* region, int from);
  // The same for a pattern with start bytes, tried at the places they allow.
  int match_at_start_bytes(const CompiledRegex& regex, re_registers* region, int from);
  // The first place at or after `from` where a match of `regex` can start by its start bytes
  // (a character boundary of the subject, which is valid UTF-8); -1 for none.
  int next_start_by_bytes(const CompiledRegex& regex, int from) const;
  // Whether the subject is valid UTF-8, which the start filters need (they start only at
  // character boundaries); `subject_is_ascii_` then tells whether it is all ASCII.
  bool subject_is_utf8();
  // Whether `at` starts a character of the subject, which is valid UTF-8.
  bool starts_character(int at);
  // Whether a match of `regex` can start at `position` or later on the subject, by its required
  // bytes and strings.
  bool may_start_from(const CompiledRegex& regex, int position);
  // Whether a byte of `set` occurs at `position` or later on the subject (byte table made).
  bool occurs_from(const FirstBytes& set, int position) const;
  // Makes the table of the subject's bytes (present_bytes_, last_byte_at_) if it is not made.
  void make_byte_table();
  // The scanner's patterns that can match somewhere on the subject, by its requirements.
  void list_live_patterns(const Scanner& scanner, std::vector<std::uint64_t>& live);
  // Where on the subject one of the pattern's required strings occurs last (-1 for nowhere),
  // remembered per subject for every pattern with the same strings.
  int last_of_required_strings(const CompiledRegex& regex);
  // Where on the subject one of `strings` occurs last (-1 for nowhere).
  int last_of_strings(const std::vector<std::string>& strings);

  OnigMatchParamStruct* param_ = nullptr;
  const char* text_ = nullptr;
  int length_ = 0;
  std::uint64_t subject_id_ = 0;
  std::uint64_t last_subject_id_ = 0;
  std::uint64_t searches_ = 0;
  bool prefilters_ = true;
  // Which bytes occur in the subject and where each of them occurs last (other entries are
  // stale); made on the first need per subject.
  std::uint64_t byte_table_subject_ = 0;
  std::uint64_t utf8_checked_subject_ = 0;
  bool subject_is_utf8_ = false;
  bool subject_is_ascii_ = false;
  std::array<int, 256> last_byte_at_{};
  FirstBytes present_bytes_;
  // Which pairs of adjacent bytes occur in subject `pair_table_subject_` (bit `first * 256 +
  // second`), and the pairs set, to clear them again: a required string whose first two bytes
  // never meet is absent without a search. Made on the first need per subject.
  std::uint64_t pair_table_subject_ = 0;
  std::vector<std::uint64_t> present_pairs_ = std::vector<std::uint64_t>(1024);
  std::vector<std::uint16_t> pairs_set_;
  // Per required-strings key: the subject it was worked out on and where one of them occurs last.
  struct RequirementLast {
    std::uint64_t subject = 0;
    int last = -1;
  };
  std::vector<RequirementLast> requirement_last_;
  // Per scanner: its patterns that may still match on subject `subject` from `position` on, one
  // bit each (bit i of word i / 64 for pattern i); a pattern with no match left there is not
  // visited again. Direct-mapped by the scanner's key, so a collision only costs a rebuild.
  struct LivePatterns {
    std::uint32_t scanner = 0;
    std::uint64_t subject = 0;
    int position = 0;
    std::vector<std::uint64_t> patterns;
  };
  static constexpr std::size_t kLivePatternSets = 256;
  std::vector<LivePatterns> live_ = std::vector<LivePatterns>(kLivePatternSets);
  // The same for a scanner without a key, made afresh for each search.
  std::vector<std::uint64_t> unkept_;
  // Patterns of the current find() not settled yet: index and where their match can start at
  // the earliest; ordered as the heap of pending_ keeps them (the least bound on top).
  struct Pending {
    int index;
    int bound;
    bool operator<(const Pending& other) const {
      return bound != other.bound ? bound > other.bound : index > other.index;
    }
  };
  std::vector<Pending> pending_;
  std::vector<Slot> shared_slots_;
  std::vector<Slot> private_slots_;
};

}  // namespace zarovadav2::highlight::search
