/*
 * Finds secrets in a text line by line, using built-in and user-supplied patterns, and passes on
 * the matches that no line filter and no allow-list rules out. A scan first collects the places
 * where a rule could match, runs the rules on those lines, and tests a line's filters only once
 * something matches. The allow-list has two parts: entries that may stand anywhere inside a match,
 * and values that must equal the match or its secret part. The substring sets over the entries,
 * like the set of user rules, are built once behind shared slots, and changing their input
 * installs a new slot. So all additions have to come before the scanner is used from several
 * threads.
 */
#include "condensa/secrets.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "security/builtin_rules.hpp"
#include "security/pattern.hpp"
#include "security/pattern_syntax.hpp"
#include "security/unicode_text.hpp"
#include "security/user_rule_set.hpp"

namespace condensa {
namespace {

// `substr` clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of failing.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Low:
      return "Low";
    case Severity::Medium:
      return "Medium";
    case Severity::High:
      return "High";
    case Severity::Critical:
      return "Critical";
  }
  // Reached only for a value outside the enumerators.
  return "High";
}

std::string_view secret_kind_display_name(SecretKind kind) {
  switch (kind) {
    case SecretKind::ApiKey:
      return "API Key";
    case SecretKind::AccessToken:
      return "Access Token";
    case SecretKind::PrivateKey:
      return "Private Key";
    case SecretKind::Password:
      return "Password";
    case SecretKind::ConnectionString:
      return "Connection String";
    case SecretKind::AwsCredential:
      return "AWS Credential";
    case SecretKind::GitHubToken:
      return "GitHub Token";
    case SecretKind::GenericSecret:
      return "Generic Secret";
  }
  return "Generic Secret";
}

std::string CustomPatternError::text() const {
  return "Invalid regex pattern '" + pattern + "': " + message;
}

// Expects leading white space to be gone. The lone "*" catches the inner lines of a block comment,
// but also any other line that begins with an asterisk.
bool is_comment_line(std::string_view trimmed_line) {
  return starts_with(trimmed_line, "//") || starts_with(trimmed_line, "#") ||
         starts_with(trimmed_line, "/*") || starts_with(trimmed_line, "*");
}

bool is_example_or_placeholder_line(std::string_view trimmed_line) {
  // The word test needs the pattern only when the letters are there at all.
  if (unicode_text::ascii_case_insensitive_contains(trimmed_line, "example") &&
      example_word_pattern().get().matches_anywhere(trimmed_line))
    return true;
  if (unicode_text::lower_case_contains(trimmed_line, "placeholder"))
    return true;
  // Case-sensitive, unlike the two tests above; a longer run of x holds these five too.
  return trimmed_line.find("xxxxx") != std::string_view::npos;
}

// Returns null on failure. `error` may be null and is written only on failure.
std::shared_ptr<const Pattern> compile_custom_pattern(std::string_view pattern,
                                                      CustomPatternError* error) {
  std::string message;
  const std::string text = rewrite_white_space_escapes(pattern);
  // The pattern engine's `\b` is ASCII only; at the pattern's edges it gets its Unicode meaning.
  const std::optional<Pattern::BeyondAsciiForm> form = edge_word_boundary_form(text);
  std::shared_ptr<const Pattern> compiled =
      Pattern::compile(text, {}, message, form ? &*form : nullptr);
  // The error quotes the pattern as the caller wrote it, not the rewritten text that was compiled.
  if (!compiled && error != nullptr)
    *error = CustomPatternError{std::string(pattern), message};
  return compiled;
}

SecretScanner::SecretScanner() : rules_(builtin_rules()) {}

bool SecretScanner::add_custom_pattern(std::string_view pattern, CustomPatternError* error) {
  std::shared_ptr<const Pattern> compiled = compile_custom_pattern(pattern, error);
  if (!compiled)
    return false;
  add_custom_rule(std::move(compiled));
  return true;
}

void SecretScanner::add_custom_rule(std::shared_ptr<const Pattern> pattern) {
  // The position in `custom_rules_` is the rule's identity: the candidates in `for_each_match` are
  // indexes into it.
  custom_rules_.push_back({std::move(pattern), Severity::High});
  // A once flag cannot be reset, so a new slot is the only way to have the set rebuilt with this
  // rule.
  user_rule_set_ = std::make_shared<UserRuleSetSlot>();
}

// The first caller builds the set while others wait. If building throws, the flag stays unset and
// the next call tries again. The reference lasts only as long as the slot, which `add_custom_rule`
// replaces.
const UserRuleSet& SecretScanner::user_rule_set() const {
  UserRuleSetSlot& slot = *user_rule_set_;
  std::call_once(slot.once, [&] { slot.set = std::make_unique<UserRuleSet>(custom_rules_); });
  return *slot.set;
}

void SecretScanner::add_allowlist_entry(std::string_view entry) {
  // Sets already built, or shared with a copy, stay as they are and the next test builds new
  // ones; unbuilt sets of this scanner alone are kept, so that adding many entries allocates
  // nothing beside them.
  pending_allowlist_.push_back(entry);
  // The once flags of a built set have fired, so an entry added to it would never be seen.
  if (allowlist_sets_.use_count() != 1 || allowlist_sets_->built)
    allowlist_sets_ = std::make_shared<AllowlistSets>();
}

// Shared entries come first, then pending ones, duplicates included. The views point into the two
// lists, so they must not outlive a change to either.
std::vector<std::string_view> SecretScanner::allowlist_views() const {
  std::vector<std::string_view> views;
  views.reserve((shared_allowlist_ ? shared_allowlist_->size() : 0) + pending_allowlist_.size());
  if (shared_allowlist_) {
    for (std::size_t i = 0; i < shared_allowlist_->size(); ++i)
      views.push_back((*shared_allowlist_)[i]);
  }
  for (std::size_t i = 0; i < pending_allowlist_.size(); ++i)
    views.push_back(pending_allowlist_[i]);
  return views;
}

// Builds a new set on each call. Values given to `add_allowlist_value` are not among its entries.
std::unordered_set<std::string> SecretScanner::allowlist() const {
  std::unordered_set<std::string> distinct;
  for (const std::string_view entry : allowlist_views())
    distinct.emplace(entry);
  return distinct;
}

// Compared by equality in `allowlist_value_holds`, so no substring set has to be renewed here.
void SecretScanner::add_allowlist_value(std::string entry) {
  allowlist_values_.insert(std::move(entry));
}

// Merges everything into one new list and starts building its lower-case set in the background.
// Each call copies the entries gathered before it, so one call with many entries costs less than
// many calls with few.
void SecretScanner::add_allowlist_entries(TextList entries) {
  if (entries.empty())
    return;
  // The builder reads entries that nothing changes while it runs: the scanner may be moved,
  // copied or given more entries meanwhile.
  auto all = std::make_shared<TextList>();
  if (shared_allowlist_ == nullptr && pending_allowlist_.empty()) {
    *all = std::move(entries);
  } else {
    if (shared_allowlist_)
      all->append(*shared_allowlist_);
    all->append(pending_allowlist_);
    all->append(entries);
  }
  // Its entries are in the merged list now; left here, they would be listed twice.
  pending_allowlist_ = TextList();
  shared_allowlist_ = all;
  // If this drops the last reference to the old sets, their destructor waits here for their
  // builder to end.
  allowlist_sets_ = std::make_shared<AllowlistSets>();
  // A plain pointer, because the destructor joins the thread and so the sets outlive it. A shared
  // pointer held by the thread could make the thread run that destructor and join itself.
  AllowlistSets* sets = allowlist_sets_.get();
  // Set before the thread starts, so `add_allowlist_entry` sees it without racing the builder and
  // turns to new sets.
  sets->built = true;
  try {
    // The captured list keeps the entries alive even if the scanner replaces its own reference.
    sets->builder = std::thread([sets, list = shared_allowlist_] {
      try {
        std::vector<std::string_view> views;
        views.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
          views.push_back((*list)[i]);
        // The same flag as in `lowered_allowlist_set`: a test that comes during the build waits
        // for it, and if a test came first, the builder does nothing.
        std::call_once(sets->lowered_once, [&] { sets->build_lowered(std::move(views)); });
      } catch (...) {
        // The first test builds the set again and meets the failure there.
      }
    });
  } catch (const std::system_error&) {
    // No thread: the first test builds the set.
  }
}

// Destroying a joinable thread would end the program, and the builder still writes to these
// members. Without a started builder there is nothing to join.
SecretScanner::AllowlistSets::~AllowlistSets() {
  if (builder.joinable())
    builder.join();
}

void SecretScanner::AllowlistSets::build_lowered(std::vector<std::string_view> entries) {
  // With no capital in any entry, folding changes nothing and the lower-case set also serves for
  // exact tests. This must run before the entries are moved away below.
  lowered_is_exact = std::none_of(entries.begin(), entries.end(), [](std::string_view e) {
    return std::any_of(e.begin(), e.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  });
  lowered = SubstringSet(std::move(entries), SubstringSet::Fold::AsciiLower);
}

const SubstringSet& SecretScanner::lowered_allowlist_set() const {
  AllowlistSets& sets = *allowlist_sets_;
  std::call_once(sets.lowered_once, [&] {
    sets.built = true;
    sets.build_lowered(allowlist_views());
  });
  return sets.lowered;
}

bool SecretScanner::allowlist_lowered_in(std::string_view text) const {
  return has_allowlist() && lowered_allowlist_set().found_in_ascii_lowered(text);
}

// `held[i]` answers for `texts[i]`; earlier contents are overwritten in both branches.
void SecretScanner::allowlist_lowered_in_each(std::span<const std::string_view> texts,
                                              std::vector<char>& held) const {
  if (!has_allowlist()) {
    held.assign(texts.size(), 0);
    return;
  }
  lowered_allowlist_set().found_in_each_ascii_lowered(texts, held);
}

bool SecretScanner::allowlist_holds(std::string_view match) const {
  // A text holding an entry holds its lower-case form once lower-cased, so most matches are
  // settled by the first test.
  return allowlist_lowered_in(match) && allowlist_holds_lowered(match);
}

// Call only after the lower-case set was built, since `lowered_is_exact` is written by that build.
// It settles the letter case: entry "AbC" and match "xabcx" pass the lower-case test but fail
// here.
bool SecretScanner::allowlist_holds_lowered(std::string_view match) const {
  AllowlistSets& sets = *allowlist_sets_;
  // `found_in` does not fold the match, so entry "abc" is not found in "xABCx" although the
  // lower-case test found it.
  if (sets.lowered_is_exact)
    return sets.lowered.found_in(match);
  std::call_once(sets.exact_once, [&] { sets.exact = SubstringSet(allowlist_views()); });
  return sets.exact.found_in(match);
}

bool SecretScanner::allowlist_value_holds(std::string_view match, MatchValue value) const {
  if (allowlist_values_.empty())
    return false;
  // Heterogeneous lookup needs C++20 transparent hashing, which the set does not declare.
  if (allowlist_values_.count(std::string(match)) > 0)
    return true;
  const std::string_view part = match_value(match, value);
  // A part as long as the match is the match itself, which was looked up above.
  return !part.empty() && part.size() != match.size() &&
         allowlist_values_.count(std::string(part)) > 0;
}

// `for_each_match` makes this same decision in two steps for gathered matches; a change to one has
// to be made in the other.
bool SecretScanner::is_allowlisted(std::string_view match, MatchValue value) const {
  return allowlist_value_holds(match, value) || allowlist_holds(match);
}

// Without an allow-list `visit` runs during the walk, otherwise after it, in the same order.
// `SecretMatch::text` points into `text`.
void SecretScanner::for_each_match(std::string_view text, CommentLines comments,
                                   const std::function<void(const SecretMatch&)>& visit) const {
  std::vector<AnchorHit> hits = builtin_rule_prefilter().find_all(text);
  const UserRuleSet* user_rules = custom_rules_.empty() ? nullptr : &user_rule_set();
  UserRuleSet::Cursor cursor;
  bool every_line = false;
  if (user_rules != nullptr) {
    cursor = user_rules->start(text);
    every_line = user_rules->searches_every_line();
    // When every line is visited anyway, the user rules need not add their candidate lines to the
    // hits.
    if (!every_line)
      UserRuleSet::add_cursor_lines(text, cursor, hits);
  }
  std::vector<std::size_t> candidates;
  // With an allow-list the matches are gathered and tested once the rules are done: the set that
  // tests them may still be building on its own thread, and the rules' work overlaps that.
  struct Gathered {
    SecretMatch match;
    MatchValue value;
  };
  const bool gather = has_allowlist();
  std::vector<Gathered> gathered;
  for_each_line(text, hits, every_line, [&](const TextLine& line) {
    // The line filters only matter once a rule matches, so they are tested then, once: a line that
    // no rule matches costs no filter work.
    enum class Filter { Untested, Pass, Skip } filter = Filter::Untested;
    // Holds the answer only after `line_is_skipped` has run.
    bool comment_line = false;
    const auto line_is_skipped = [&] {
      if (filter == Filter::Untested) {
        const std::string_view trimmed = unicode_text::trim_white_space(line.text);
        comment_line = is_comment_line(trimmed);
        const bool skip = (comments == CommentLines::Skip && comment_line) ||
                          is_example_or_placeholder_line(trimmed);
        filter = skip ? Filter::Skip : Filter::Pass;
      }
      return filter == Filter::Skip;
    };
    const auto report = [&](const Pattern& pattern, SecretKind kind, Severity severity,
                            MatchValue value, bool user_rule) {
      pattern.for_each_match(line.text, [&](MatchSpan span) {
        // Has to precede building the match, because it also fills `comment_line`.
        if (line_is_skipped())
          return;
        const std::string_view matched = line.text.substr(span.start, span.length());
        // Spans count from the line's start: with the line at offset 100, span 5 to 25 becomes 105
        // to 125.
        const SecretMatch match{line.number,
                                line.offset + span.start,
                                line.offset + span.end,
                                matched,
                                severity,
                                kind,
                                user_rule,
                                comment_line};
        if (gather)
          gathered.push_back({match, value});
        else if (!is_allowlisted(matched, value))
          visit(match);
      });
    };
    // Once a match has shown that the line is skipped, no further rule could report anything in
    // it.
    for (std::size_t i = 0; i < rules_.size() && filter != Filter::Skip; ++i) {
      // Bit i stands for `rules_[i]`, so the order of the rules must agree with the prefilter's
      // numbering.
      if ((line.pattern_bits >> i) & 1)
        report(rules_[i].pattern->get(), rules_[i].kind, rules_[i].severity, rules_[i].value,
               false);
    }
    if (user_rules == nullptr || filter == Filter::Skip)
      return;
    // Only the user rules that match somewhere in the line can report a match in it.
    user_rules->rules_matching(line, cursor, candidates);
    for (std::size_t k = 0; k < candidates.size() && filter != Filter::Skip; ++k) {
      const CustomSecretRule& rule = custom_rules_[candidates[k]];
      report(*rule.pattern, SecretKind::GenericSecret, rule.severity, MatchValue::Whole, true);
    }
  });
  if (gathered.empty())
    return;
  // The first test of every match at once, the searches side by side.
  std::vector<std::string_view> texts;
  texts.reserve(gathered.size());
  for (const Gathered& found : gathered)
    texts.push_back(found.match.text);
  std::vector<char> lowered_found;
  // Waits for the builder thread if it is still at work.
  lowered_allowlist_set().found_in_each_ascii_lowered(texts, lowered_found);
  for (std::size_t k = 0; k < gathered.size(); ++k) {
    const Gathered& found = gathered[k];
    // A zero from the first test already proves that no entry is held, so the exact search runs
    // only for the rest.
    if (allowlist_value_holds(found.match.text, found.value) ||
        (lowered_found[k] != 0 && allowlist_holds_lowered(found.match.text)))
      continue;
    visit(found.match);
  }
}

std::vector<SecretFinding> SecretScanner::scan_secrets(std::string_view text,
                                                       std::string_view file) const {
  std::vector<SecretFinding> findings;
  // Masking happens before anything is stored, so findings hold no view into the scanned text.
  for_each_match(text, CommentLines::Skip, [&](const SecretMatch& match) {
    findings.push_back(SecretFinding{std::string(file), mask_secret(match.text), match.line,
                                     match.severity, match.kind});
  });
  return findings;
}

// Returns a view into `match`. When the form's separator is missing the result is empty, which
// `allowlist_value_holds` takes as no part to look up.
std::string_view match_value(std::string_view match, MatchValue form) {
  switch (form) {
    case MatchValue::Whole:
      return match;
    case MatchValue::Assignment: {
      // A key name holds neither separator, so the first one is the assignment's.
      const std::size_t separator = match.find_first_of(":=");
      if (separator == std::string_view::npos)
        return {};
      std::string_view value = unicode_text::trim_white_space(match.substr(separator + 1));
      // Drops one opening quote: `key = "abc123` gives `abc123`.
      if (!value.empty() && (value.front() == '"' || value.front() == '\''))
        value.remove_prefix(1);
      return value;
    }
    case MatchValue::UrlPassword: {
      // The user information is the authority's part before its last '@'; the authority ends at
      // the first '/', '?' or '#' after "://".
      const std::size_t scheme_end = match.find("://");
      if (scheme_end == std::string_view::npos)
        return {};
      std::string_view authority = match.substr(scheme_end + 3);
      authority = authority.substr(0, authority.find_first_of("/?#"));
      const std::size_t at = authority.rfind('@');
      if (at == std::string_view::npos)
        return {};
      const std::string_view user_information = authority.substr(0, at);
      const std::size_t colon = user_information.find(':');
      return colon == std::string_view::npos ? std::string_view{}
                                             : user_information.substr(colon + 1);
    }
    case MatchValue::AfterWhiteSpace: {
      std::size_t offset = 0;
      bool seen_white_space = false;
      // Stops at the first character after the first run of white space: "Bearer  abc" gives
      // "abc". Without white space, or with nothing after it, the offset reaches the end and the
      // result is empty. Steps go by code point because Unicode white space can take several
      // bytes.
      while (offset < match.size()) {
        const unicode_text::CodePoint point = unicode_text::code_point_at(match, offset);
        const bool white = unicode_text::is_white_space(point.value);
        if (seen_white_space && !white)
          break;
        seen_white_space = seen_white_space || white;
        offset += point.length;
      }
      return match.substr(offset);
    }
  }
  return match;
}

std::string mask_secret(std::string_view value) {
  const std::size_t count = unicode_text::code_point_count(value);
  if (count < 9)
    return std::string(count, '*');
  // Nine characters keep 2 at each end around 5 asterisks; 40 keep 4 around 32. As `kept` is at
  // most a quarter of the count, at least half is masked and the subtraction below cannot wrap.
  const std::size_t kept = std::min<std::size_t>(4, count / 4);
  std::size_t head_end = 0;
  for (std::size_t i = 0; i < kept; ++i)
    head_end = unicode_text::next_code_point_offset(value, head_end);
  std::size_t tail_start = value.size();
  // Walks back by whole code points, so that the cut never splits a multi-byte character.
  for (std::size_t i = 0; i < kept; ++i)
    tail_start -= unicode_text::code_point_before(value, tail_start).length;
  std::string masked(value.substr(0, head_end));
  masked.append(count - 2 * kept, '*');
  masked.append(value.substr(tail_start));
  return masked;
}

}  // namespace condensa
