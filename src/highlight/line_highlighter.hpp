#pragma once

// The line highlighter: tokenizes a text line by line with one grammar, carrying its rule stack
// from each line to the next, and styles each token with one theme. Tokens carry their whole
// scope stack, so the same run serves the preview (styles) and the grammar checks (scopes).
//
// Errors of `highlight_line` (the line is left unhighlighted and the state stays as before it):
//   "a pattern search gave up at its retry limit of {} steps"   a search hit its retry limit
//   "the line took longer than {} ms"                           the per-line budget ran out
//   "captures nested deeper than {}"
//   "pattern search failed"                                     any other Oniguruma failure
//
// Past either bound of the whole text, the line it is met on and every line after it are plain
// (one token in the grammar's own scope) and `plain_rest` tells where and why:
//   "rules nested deeper than {}"                 the rule stack would grow past kMaxRuleDepth
//   "highlighting took longer than {} ms of CPU"  the text budget ran out
//
// Thread rules: one highlighter belongs to one thread (the text budget is that thread's CPU
// time); the grammar set and the theme it reads are shared read-only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "highlight/grammar.hpp"
#include "highlight/grammar_set.hpp"
#include "highlight/line_memo.hpp"
#include "highlight/search/regex.hpp"
#include "highlight/theme.hpp"
#include "support/error.hpp"

namespace zarovadav2::highlight {

inline constexpr std::chrono::milliseconds kLineBudget{1500};
// Longer lines (minified code, data dumps) are not tokenized: the grammars' patterns look ahead to
// the line's end, which makes such a line cost seconds to minutes. The line becomes one token in
// the scopes open at its start and the rule stack carries on unchanged, as in common code editors.
inline constexpr std::size_t kMaxTokenizedLineLength = 20'000;
// Every line copies and hashes the whole rule stack (kept to restore it after a failed line, and
// the line memo's key), so a text of unclosed nesting, several rules deeper each line, cost time
// in the square of its length: 7.6 s for 1 MB of C++. Real code stays a few dozen rules deep;
// deeper, the rest of the text is plain.
inline constexpr std::size_t kMaxRuleDepth = 1'000;
inline constexpr int kMaxCaptureDepth = 32;
// The CPU time for a whole text, from its first line on (what the caller does between lines
// included): kTextBudgetBase, for a grammar's first use and its patterns' compiling, and
// kTextBudgetPerMiB for each MiB of lines given so far. A MiB of ordinary C++ takes 0.45 s warm
// and about 1 s as a process's first file, half as much again on a loaded machine; past the
// budget the rest of the text is plain, so that no text under the preview's 1 MiB limit keeps
// its thread for more than 2.5 s, whatever its lines cost one by one.
inline constexpr std::chrono::milliseconds kTextBudgetBase{1500};
inline constexpr std::chrono::milliseconds kTextBudgetPerMiB{1000};

// The per-line limits and the text budget; the product keeps the defaults (benchmarks lift them
// to measure the engine itself on overlong lines, tests shrink the budget).
struct LineLimits {
  std::size_t max_tokenized_length = kMaxTokenizedLineLength;
  std::chrono::milliseconds budget = kLineBudget;
  std::chrono::milliseconds text_budget_base = kTextBudgetBase;
  std::chrono::milliseconds text_budget_per_mib = kTextBudgetPerMiB;
};

// Where a text went plain: its line, counted from 1, and why (see the header comment).
struct PlainRest {
  std::size_t line = 0;
  std::string reason;
};

// One scope stack element: its scope, its parent and the style the theme gives the whole stack.
struct ScopeNode {
  ScopePath path;
  const ScopeNode* parent = nullptr;
  Style style;
  // The highlighter's own: nodes made on this one for a rule's fixed name, found again by a scan
  // of a few neighbouring entries rather than a lookup in a large table.
  mutable std::vector<std::pair<const ScopeName*, const ScopeNode*>> named_children;
};

// A token: from `start` to the next token's start (the last one to the line's end).
struct Token {
  int start = 0;
  const ScopeNode* scopes = nullptr;
};

// A styled piece of a line, byte offsets into the line as given (its ending included).
struct StyledPiece {
  std::size_t start = 0;
  std::size_t end = 0;
  Style style;
};

// The scope names of a stack, outermost first.
std::vector<std::string_view> scope_names(const ScopeNode* node);

class LineHighlighter {
 public:
  LineHighlighter(const GrammarSet& grammars, std::size_t grammar, const Theme& theme);

  // Tokenizes one line given without its line ending; the tokens cover the line and may reach one
  // byte past it (the line feed every line is matched with). A line longer than
  // kMaxTokenizedLineLength is one token in the scopes open at its start.
  support::Result<void> tokenize_line(std::string_view line, std::vector<Token>& tokens);

  // Highlights one line given with its ending ("\n", "\r\n" or none); the pieces together are
  // exactly the line.
  support::Result<void> highlight_line(std::string_view line, std::vector<StyledPiece>& pieces);

  std::uint64_t search_count() const { return search_.search_count(); }
  // Set from the line on which the text went plain; none while it is highlighted.
  const std::optional<PlainRest>& plain_rest() const { return plain_rest_; }
  void set_limits(const LineLimits& limits) { limits_ = limits; }
  // Off, every line is tokenized afresh even when it was seen before in the same state; for checks
  // that the memo changes no result.
  void set_line_memo(bool enabled) { memo_enabled_ = enabled; }

 private:
  struct Frame {
    int rule = 0;
    int enter_pos = -1;
    int anchor_pos = -1;
    bool begin_captured_eol = false;
    bool has_end_rule = false;
    std::string end_rule;
    const ScopeNode* name_scopes = nullptr;
    const ScopeNode* content_scopes = nullptr;
    bool operator==(const Frame&) const = default;
  };
  // Hashes the rule stack at a line start (where every frame's positions are -1).
  struct StackHash {
    std::size_t operator()(const std::vector<Frame>& stack) const;
    static std::size_t bytes(const std::vector<Frame>& stack);
  };
  struct Tokens {
    std::vector<Token>* out;
    int last_end = 0;
    void produce(const ScopeNode* scopes, int end) {
      if (last_end >= end)
        return;
      out->push_back(Token{last_end, scopes});
      last_end = end;
    }
  };
  enum class Stop { Done, Error };

  const ScopeNode* push_scope(const ScopeNode* parent, std::string_view scope);
  const ScopeNode* push_scopes(const ScopeNode* parent, const std::optional<std::string>& scopes);
  // The scopes of a rule's name (space-separated), with group references filled in from the
  // match only when it has any.
  const ScopeNode* push_name(const ScopeNode* parent, const ScopeName& name, std::string_view line,
                             const std::vector<search::Capture>& captures);
  const ScopeNode* push_scope_list(const ScopeNode* parent, std::string_view scopes);

  bool tokenize_string(const char* text, int length, bool first_line, int line_pos, Tokens& tokens,
                       bool check_while, int depth);
  bool check_while_conditions(const char* text, bool& first_line, int& line_pos, int& anchor,
                              Tokens& tokens);
  bool find(const Rule& rule, const Frame& frame, bool allow_a, bool allow_g, int pos,
            search::ScanMatch& out, bool& matched);
  bool find_while(const Rule& rule, const Frame& frame, bool allow_a, bool allow_g, int pos,
                  search::ScanMatch& out, bool& matched);
  bool match_rule_or_injections(bool first_line, int line_pos, int anchor, search::ScanMatch& out,
                                bool& matched);
  bool handle_captures(const char* text, bool first_line, std::size_t frame_index,
                       const std::vector<CaptureRule>& rules,
                       const std::vector<search::Capture>& captures, Tokens& tokens, int depth);
  // Tokenizes the line in line_ from the current stack; on failure the stack is as before.
  bool tokenize_fresh(std::string_view line, bool first_line, std::vector<Token>& tokens,
                      std::chrono::steady_clock::time_point now);
  // The line as one token in the grammar's own scope, for the plain rest of a text.
  support::Result<void> plain_line(std::vector<Token>& tokens);
  bool scan_status(search::ScanStatus status);
  bool over_budget();
  // Whether the text budget is spent; reads the thread's CPU clock only when the steady clock
  // says it could be.
  bool text_budget_spent(std::chrono::steady_clock::time_point now);
  std::chrono::nanoseconds text_budget() const;  // for the lines given so far
  std::chrono::steady_clock::time_point text_budget_check_time() const;
  std::string text_budget_reason() const;
  bool fail(support::Error error);
  // Ends the line as `fail` does and makes it and the rest of the text plain.
  bool go_plain(std::string reason);

  const GrammarSet& grammars_;
  const CompiledGrammar& grammar_;
  const Theme& theme_;
  search::SearchContext search_;
  search::RegexCache private_regexes_{true};
  std::unordered_map<std::string, search::Scanner> end_scanners_;
  std::vector<Frame> stack_;
  std::vector<Frame> saved_stack_;  // the stack before the line being tokenized
  // Per capture depth, kept so their room is reused line after line (a capture's text is
  // tokenized one depth further): the scopes of the captures open at a place, the frames set
  // aside while a capture's text is tokenized on the stack below them, and the match found.
  struct CaptureScope {
    const ScopeNode* scopes;
    int end;
  };
  struct DepthBuffers {
    std::vector<CaptureScope> scopes;
    std::vector<Frame> above;
    search::ScanMatch match;
  };
  DepthBuffers& depth_buffers(int depth);
  std::deque<DepthBuffers> depth_buffers_;  // a deque: growing keeps references valid
  bool started_ = false;
  std::string line_;  // the line with its line feed, the subject of every search
  std::vector<Token> token_buffer_;
  LineMemo<std::vector<Frame>, StackHash, Token> memo_;
  // The memo's id of the stack at the next line's start; none before the first line or with a
  // memo that is off or full.
  std::optional<std::uint32_t> state_id_;
  bool memo_enabled_ = true;

  std::deque<ScopeNode> nodes_;
  // Looked up by string_view, so a scope name already seen costs no allocation.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
  struct NodeKey {
    const ScopeNode* parent;
    const std::string* name;
    bool operator==(const NodeKey&) const = default;
  };
  struct NodeKeyHash {
    std::size_t operator()(const NodeKey& key) const {
      return std::hash<const void*>()(key.parent) * 31 + std::hash<const void*>()(key.name);
    }
  };
  std::unordered_map<NodeKey, const ScopeNode*, NodeKeyHash> children_;
  // A rule's fixed name (no group references) pushed on a stack: the same node every time, found
  // without splitting and hashing the name's text again.
  struct NamedKey {
    const ScopeNode* parent;
    const ScopeName* name;
    bool operator==(const NamedKey&) const = default;
  };
  struct NamedKeyHash {
    std::size_t operator()(const NamedKey& key) const {
      auto mixed = reinterpret_cast<std::uintptr_t>(key.parent) * 0x9e3779b97f4a7c15ULL ^
                   reinterpret_cast<std::uintptr_t>(key.name);
      return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }
  };
  std::unordered_map<NamedKey, const ScopeNode*, NamedKeyHash> named_children_;

  LineLimits limits_;
  std::optional<support::Error> error_;
  std::optional<std::string> plain_reason_;  // set by go_plain on the line being tokenized
  std::optional<PlainRest> plain_rest_;
  // The earlier of the line's deadline and the next look at the text budget.
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::time_point line_deadline_;
  std::uint32_t steps_ = 0;
  std::size_t line_count_ = 0;
  std::size_t text_bytes_ = 0;  // of the lines given so far, line feeds included
  // The thread's CPU time used on the text at the last reading, and when that was.
  std::chrono::nanoseconds text_cpu_start_{0};
  std::chrono::nanoseconds text_cpu_used_{0};
  std::chrono::steady_clock::time_point text_cpu_read_at_;
};

}  // namespace zarovadav2::highlight
