#pragma once

// A TextMate grammar compiled into its rule table: the rules reachable from the grammar's top
// level, with the grammars it includes by scope name, as numbered rules; and the scanners of those
// rules (their patterns compiled for Oniguruma), made the first time a rule is searched and shared
// afterwards.
//
// Thread rules: a CompiledGrammar is read-only apart from its scanner cache, which locks; any
// number of line highlighters on any threads may use one at once.

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/scope_selector.hpp"
#include "highlight/search/regex.hpp"

namespace zarovadav2::highlight {

class GrammarSet;

inline constexpr int kEndRuleId = -1;
inline constexpr int kWhileRuleId = -2;

// One pattern source of a rule, with its \A / \G variants: where \A or \G may not match (not the
// first line, not the anchor position) they become a character that never occurs.
struct RegexSource {
  std::string source;
  bool has_anchor = false;
  bool has_back_references = false;
  std::array<std::string, 4> variants;  // index: allow_a * 2 + allow_g

  static RegexSource make(std::string text);
  const std::string& resolve(bool allow_a, bool allow_g) const {
    return has_anchor ? variants[allow_a * 2 + allow_g] : source;
  }
  // `source` with \1... replaced by the escaped text of the begin match's groups.
  std::string with_back_references(std::string_view line,
                                   const std::vector<search::Capture>& captures) const;
};

// The variants of an arbitrary source (an end pattern with its back-references resolved).
std::string resolve_anchors(const std::string& source, bool allow_a, bool allow_g);

// A scope name that may name capture groups ("entity.name.$1", "${2:/downcase}").
struct ScopeName {
  std::optional<std::string> text;
  bool has_captures = false;

  static ScopeName make(const std::string* text);
  // The name with its group references filled in from the match; none stays none.
  std::optional<std::string> resolve(std::string_view line,
                                     const std::vector<search::Capture>* captures) const;
};

struct CaptureRule {
  bool present = false;
  ScopeName name;
  ScopeName content_name;
  int retokenize = 0;  // a rule that tokenizes the captured text again, or 0
};

enum class RuleKind { Match, IncludeOnly, BeginEnd, BeginWhile };

struct Rule {
  RuleKind kind = RuleKind::IncludeOnly;
  int id = 0;
  ScopeName name;
  ScopeName content_name;
  RegexSource begin;                        // `match` of a match rule
  RegexSource end;                          // `end`, or `while`
  std::vector<CaptureRule> begin_captures;  // `captures` of a match rule
  std::vector<CaptureRule> end_captures;    // `endCaptures` or `whileCaptures`
  bool apply_end_pattern_last = false;
  std::vector<int> patterns;
  bool has_missing_patterns = false;

  mutable std::array<std::atomic<const search::Scanner*>, 4> scanners{};
  mutable std::array<std::atomic<const search::Scanner*>, 4> while_scanners{};
};

struct Injection {
  ScopeSelector selector;
  int rule = 0;
};

class CompiledGrammar {
 public:
  // Compiles the grammar at `index` of `set` with the grammars it includes.
  static std::unique_ptr<CompiledGrammar> compile(const GrammarSet& set, std::size_t index);

  int root_rule() const { return root_; }
  const Rule& rule(int id) const { return *rules_[id]; }
  const std::vector<Injection>& injections() const { return injections_; }
  std::size_t rule_count() const { return rules_.size() - 1; }

  // The scanner of a rule's patterns (with its end pattern for a begin/end rule), for the given
  // anchor allowances; `end_source` replaces the end pattern of a rule whose end refers back to
  // its begin match, and such scanners go to `private_regexes`, owned by the caller.
  const search::Scanner& scanner(const Rule& rule, bool allow_a, bool allow_g) const;
  search::Scanner scanner_with_end(const Rule& rule, bool allow_a, bool allow_g,
                                   const std::string& end_source,
                                   search::RegexCache& private_regexes) const;
  const search::Scanner& while_scanner(const Rule& rule, bool allow_a, bool allow_g) const;

 private:
  friend class RuleCompiler;
  struct Collected {
    const RegexSource* source;
    int id;
  };
  const std::vector<Collected>& collected(const Rule& rule) const;  // caller holds mutex_
  void collect(const Rule& rule, std::vector<Collected>& out) const;

  std::vector<std::unique_ptr<Rule>> rules_;  // index = rule id; 0 unused
  int root_ = 0;
  std::vector<Injection> injections_;
  search::RegexCache* regexes_ = nullptr;

  mutable std::mutex mutex_;
  mutable std::deque<search::Scanner> scanner_storage_;
  mutable std::vector<std::unique_ptr<std::vector<Collected>>> collected_;  // by rule id
};

}  // namespace zarovadav2::highlight
