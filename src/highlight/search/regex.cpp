#include "highlight/search/regex.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "highlight/search/emphasis_pattern.hpp"
#include "highlight/search/line_start_pattern.hpp"
#include "highlight/search/literal_alternation.hpp"
#include "highlight/search/oniguruma_api.hpp"

#include "support/ascii.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::highlight::search {
namespace {

// Patterns are compiled while a preview loads, so a pattern that does not compile is reported
// under the preview's target, beside the load it belongs to.
constexpr support::log::Logger kPreviewLog("zarovadav2::preview");

// A pattern tried at more of its filter's starts on one line than this is searched by Oniguruma
// from there on: each filter search reads the rest of the line, so a long line with many
// candidates would otherwise cost time in the square of its length.
constexpr int kMaxFilteredStarts = 64;

// A scanner's requirement index holds at most this many byte sets.
constexpr std::size_t kMaxIndexedRequirements = 24;

bool has_g_anchor(std::string_view source) {
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] == '\\') {
      if (source[i + 1] == 'G')
        return true;
      ++i;
    }
  }
  return false;
}

// In `...|(?<=\W)|(?=\W)|^|...` the three alternatives match nothing and capture nothing, so
// whichever of them holds leaves the same state; retrying the next one after the rest of the
// pattern failed fails again. Grouping them atomically drops only those retries, which the C++
// grammar's long patterns repeat for every way their earlier groups matched.
std::string with_atomic_boundary_tests(std::string source) {
  static constexpr std::string_view kTests = "|(?<=\\W)|(?=\\W)|^|";
  static constexpr std::string_view kAtomic = "|(?>(?<=\\W)|(?=\\W)|^)|";
  if (source.find("(?#") != std::string::npos || source.find("(?x") != std::string::npos)
    return source;
  bool in_class = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      if (i + 1 < source.size() && source[i + 1] == ']')
        ++i;
    } else if (c == '|' && source.compare(i, kTests.size(), kTests) == 0) {
      source.replace(i, kTests.size(), kAtomic);
      i += kAtomic.size() - 2;
    }
  }
  return source;
}

// The C-family grammars spell an identifier's rest `(?:[0-9A-Z_a-z]|\\(?:u\h{4}|U\h{8}))*` and end
// it with `(?!\w)` or `\b`: Oniguruma keeps a way back for every character, and backtracking
// through them costs the C++ grammar's long patterns much of their time. Where the identifier is
// followed by such an end (with only group ends between, no repeat after it), a way back that
// stops inside a run of [0-9A-Z_a-z] leaves a word character next, which the end rejects at
// once: taking each run whole (possessively) drops only those ways back, and tries the others
// in the same order.
std::string with_possessive_identifier_runs(std::string source) {
  static constexpr std::string_view kRest = "(?:[0-9A-Z_a-z]|\\\\(?:u\\h{4}|U\\h{8}))*";
  static constexpr std::string_view kPossessive = "(?:[0-9A-Z_a-z]++|\\\\(?:u\\h{4}|U\\h{8}))*";
  if (source.find("(?#") != std::string::npos || source.find("(?x") != std::string::npos)
    return source;
  for (std::size_t at = source.find(kRest); at != std::string::npos;
       at = source.find(kRest, at + 1)) {
    std::size_t backslashes = 0;
    while (backslashes < at && source[at - 1 - backslashes] == '\\')
      ++backslashes;
    std::size_t end = at + kRest.size();
    while (end < source.size() && source[end] == ')')
      ++end;
    std::string_view after = std::string_view(source).substr(end);
    std::size_t test = after.starts_with("(?!\\w)") ? 6 : after.starts_with("\\b") ? 2 : 0;
    if (backslashes % 2 != 0 || test == 0)
      continue;
    if (test < after.size() && std::strchr("*+?{", after[test]) != nullptr)
      continue;
    source.replace(at, kRest.size(), kPossessive);
  }
  return source;
}

// Where `needle` starts last in `subject`, -1 for nowhere.
int last_occurrence(std::string_view subject, std::string_view needle) {
  if (needle.empty() || needle.size() > subject.size())
    return -1;
  std::size_t candidates = subject.size() - needle.size() + 1;
  while (candidates > 0) {
    const void* hit = memrchr(subject.data(), needle[0], candidates);
    if (hit == nullptr)
      return -1;
    auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - subject.data());
    if (std::memcmp(subject.data() + at + 1, needle.data() + 1, needle.size() - 1) == 0)
      return static_cast<int>(at);
    candidates = at;
  }
  return -1;
}

// The first place from `at` (at least 1) where `^` or the U+FFFF stand-in can start a match:
// after a line feed inside the subject (`^` never holds at the end after the final one) or at a
// U+FFFF; `length` + 1 for none.
int next_line_start(const char* text, int length, int at) {
  int next = length + 1;
  if (at < length) {
    const void* feed = std::memchr(text + at - 1, '\n', static_cast<std::size_t>(length - at));
    if (feed != nullptr)
      next = static_cast<int>(static_cast<const char*>(feed) - text) + 1;
  }
  const char* limit = text + std::min(next, length - 2);
  for (const char* p = text + at; p < limit; ++p) {
    p = static_cast<const char*>(std::memchr(p, '\xEF', static_cast<std::size_t>(limit - p)));
    if (p == nullptr)
      break;
    if (std::memcmp(p, "\xEF\xBF\xBF", 3) == 0)
      return static_cast<int>(p - text);
  }
  return next;
}

// Keys for required byte sets and string lists, the same for equal ones across every cache of the
// process, so a SearchContext can keep one result per key and subject.
class RequirementKeys {
 public:
  std::uint32_t of(const FirstBytes& set) {
    std::string key(1, 'b');
    for (std::uint64_t word : set.words())
      key.append(reinterpret_cast<const char*>(&word), sizeof word);
    return key_of(std::move(key));
  }
  std::uint32_t of(const std::vector<std::string>& strings) {
    std::string key(1, 's');
    for (const std::string& string : strings) {
      key += std::to_string(string.size());
      key += ':';
      key += string;
    }
    return key_of(std::move(key));
  }

 private:
  std::uint32_t key_of(std::string key) {
    std::lock_guard lock(mutex_);
    auto [found, added] =
        keys_.try_emplace(std::move(key), static_cast<std::uint32_t>(keys_.size()));
    return found->second;
  }
  std::mutex mutex_;
  std::unordered_map<std::string, std::uint32_t> keys_;
};

RequirementKeys& requirement_keys() {
  static RequirementKeys keys;
  return keys;
}

}  // namespace

RegexCache::~RegexCache() {
  clear();
}

void RegexCache::clear() {
  std::lock_guard lock(mutex_);
  for (auto& [source, pattern] : patterns_) {
    if (re_pattern_buffer* regex = pattern->regex_.load(std::memory_order_acquire))
      oniguruma().free(regex);
  }
  patterns_.clear();
  next_slot_ = 0;
}

const CompiledRegex* RegexCache::get(std::string_view source) {
  std::lock_guard lock(mutex_);
  auto [entry, added] = patterns_.try_emplace(std::string(source));
  if (!added)
    return entry->second.get();
  auto pattern = std::make_unique<CompiledRegex>();
  pattern->source = entry->first;
  pattern->slot = next_slot_++;
  pattern->is_private = is_private_;
  pattern->has_g_anchor = has_g_anchor(source);
  pattern->starts_at_line_start = starts_at_line_start(source);
  PatternFacts facts = facts_of(source);
  pattern->literal = literal_pattern_of(source);
  pattern->first_bytes = facts.first_bytes;
  pattern->start_bytes = facts.start_bytes;
  for (const FirstBytes& set : facts.requirements.bytes)
    pattern->required_bytes.push_back(CompiledRegex::RequiredSet{set, requirement_keys().of(set)});
  pattern->required_strings = std::move(facts.requirements.strings);
  if (!pattern->required_strings.empty())
    pattern->required_strings_key = requirement_keys().of(pattern->required_strings);
  pattern->has_filter = source.size() >= min_filtered_length_;
  if (!oniguruma().loaded)
    pattern->inert_.store(true, std::memory_order_release);
  entry->second = std::move(pattern);
  return entry->second.get();
}

re_pattern_buffer* CompiledRegex::compiled() const {
  if (re_pattern_buffer* regex = regex_.load(std::memory_order_acquire))
    return regex;
  if (inert())
    return nullptr;
  std::call_once(compile_made_, [this] { compile(); });
  return regex_.load(std::memory_order_acquire);
}

void CompiledRegex::compile() const {
  const OnigurumaApi& onig = oniguruma();
  OnigErrorInfo info;
  re_pattern_buffer* regex = nullptr;
  auto compile_text = [&](std::string_view text) {
    const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
    return onig.compile(&regex, begin, begin + text.size(), ONIG_OPTION_CAPTURE_GROUP, onig.utf8,
                        onig.syntax, &info);
  };
  // The rewritten form is the same pattern, only faster; should it ever not compile, the
  // pattern as written still does.
  std::string factored = with_possessive_identifier_runs(
      with_atomic_boundary_tests(factor_literal_alternations(with_emphasis_fast_path(source))));
  int status = compile_text(factored);
  if (status != ONIG_NORMAL && factored != source)
    status = compile_text(source);
  if (status != ONIG_NORMAL) {
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig.error_text(message, status, &info);
    kPreviewLog.warn("Grammar pattern does not compile, its rule never matches: {} ({})", source,
                     reinterpret_cast<const char*>(message));
    inert_.store(true, std::memory_order_release);
    return;
  }
  regex_.store(regex, std::memory_order_release);
}

std::size_t RegexCache::size() const {
  std::lock_guard lock(mutex_);
  return patterns_.size();
}

const StartFilter* CompiledRegex::start_filter() const {
  std::call_once(filter_made, [this] {
    if (has_filter)
      filter = StartFilter::make(source);
  });
  return filter.get();
}

std::uint32_t new_scanner_key() {
  static std::atomic<std::uint32_t> last{0};
  std::uint32_t key = ++last;
  return key != 0 ? key : ++last;
}

SearchContext::SearchContext() {
  const OnigurumaApi& onig = oniguruma();
  if (!onig.loaded)
    return;
  param_ = onig.match_param_new();
  onig.match_param_init(param_);
  onig.set_search_limit(param_, kRetryLimitInSearch);
  onig.set_match_limit(param_, kRetryLimitInMatch);
}

SearchContext::~SearchContext() {
  for (std::vector<Slot>* slots : {&shared_slots_, &private_slots_}) {
    for (Slot& slot : *slots) {
      if (slot.region != nullptr)
        oniguruma().region_free(slot.region, 1);
    }
  }
  if (param_ != nullptr)
    oniguruma().match_param_free(param_);
}

void SearchContext::clear_private() {
  for (Slot& slot : private_slots_)
    slot.subject = 0;
}

void SearchContext::set_subject(const char* text, int length) {
  text_ = text;
  length_ = length;
  subject_id_ = ++last_subject_id_;
  if (param_ != nullptr) {
    unsigned long limit = std::max<unsigned long>(
        kRetryLimitInSearch, kRetryStepsPerByte * static_cast<unsigned long>(length));
    oniguruma().set_search_limit(param_, limit);
  }
}

void SearchContext::restore_subject(const Subject& subject) {
  text_ = subject.text;
  length_ = subject.length;
  subject_id_ = subject.id;
  if (param_ != nullptr) {
    unsigned long limit = std::max<unsigned long>(
        kRetryLimitInSearch, kRetryStepsPerByte * static_cast<unsigned long>(length_));
    oniguruma().set_search_limit(param_, limit);
  }
}

// Past its required bytes a pattern cannot match, and before the first byte that can open a match
// none starts; a bound learnt earlier on the subject still holds until `position` passes it.
SearchContext::Probe SearchContext::probe_afresh(const CompiledRegex& regex, Slot& slot,
                                                 int position) {
  auto none = [&] {
    slot.subject = subject_id_;
    slot.from = position;
    slot.start = -1;
    return Probe{ProbeStatus::NoMatch, -1};
  };
  if (prefilters_ && (!regex.required_bytes.empty() || !regex.required_strings.empty()) &&
      !may_start_from(regex, position))
    return none();
  if (!prefilters_)
    return Probe{ProbeStatus::NotBefore, position};
  if (slot.bound_subject == subject_id_ && slot.bound_from <= position && position <= slot.bound &&
      !regex.has_g_anchor) {
    if (position < slot.bound || slot.bound_filtered)
      return Probe{ProbeStatus::NotBefore, slot.bound};
  }
  if (!regex.first_bytes) {
    int start = position;
    // From a place inside a character Oniguruma tries the places inside it too.
    if (regex.start_bytes && starts_character(position)) {
      start = next_start_by_bytes(regex, position);
      if (start < 0)
        return none();
    }
    set_bound(slot, position, start, false, 0);
    return Probe{ProbeStatus::NotBefore, start};
  }
  const char* candidate = regex.first_bytes->find_in(text_ + position, text_ + length_);
  if (candidate == text_ + length_)
    return none();
  set_bound(slot, position, static_cast<int>(candidate - text_), false, 0);
  return Probe{ProbeStatus::NotBefore, slot.bound};
}

void SearchContext::set_bound(Slot& slot, int position, int bound, bool filtered, int tries) {
  slot.bound_subject = subject_id_;
  slot.bound_from = position;
  slot.bound = bound;
  slot.bound_filtered = filtered;
  slot.tries = tries;
}

bool SearchContext::steps_by_filter(const CompiledRegex& regex, const Slot& slot, int position) {
  return prefilters_ && !regex.has_g_anchor && !regex.starts_at_line_start &&
         slot.bound_subject == subject_id_ && slot.bound_from <= position &&
         slot.bound >= position && starts_character(slot.bound) && regex.start_filter() != nullptr;
}

SearchContext::Probe SearchContext::step(const CompiledRegex& regex, Slot& slot, int position) {
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  // A settled search leaves no bound to go on from.
  auto settle_here = [&](int status) {
    slot.bound_subject = 0;
    return settle(slot, position, status);
  };
  if (slot.region == nullptr)
    slot.region = oniguruma().region_new();
  // A try or search writes the region, which a result kept for another subject (one this
  // subject was cut from, to be restored) would still point to: that result is dropped first.
  bool skipped = false;
  if (!slot.bound_filtered) {
    ++searches_;
    if (skips_filter(slot)) {
      if (++slot.filter_skips == kFilterSkipsBetweenChecks) {
        slot.filter_skips = 0;
        slot.filter_agreements = kFilterAgreements - 1;
      }
      // Taken as the filter's start, and tried as one below.
      slot.bound_filtered = true;
      skipped = true;
    } else {
      int at = regex.start_filter()->next_start(subject, slot.bound, subject_is_ascii_);
      if (at == slot.bound) {
        if (slot.filter_agreements < kFilterAgreements)
          ++slot.filter_agreements;
      } else {
        slot.filter_agreements = 0;
      }
      if (at == StartFilter::kCannotTell) {
        slot.subject = 0;
        return settle_here(search_from(regex, slot.region, slot.bound));
      }
      if (at < 0)
        return settle_here(ONIG_MISMATCH);
      set_bound(slot, slot.bound_from, at, true, slot.tries);
      return Probe{ProbeStatus::NotBefore, at};
    }
  }
  // As a search would try every place, the first start where Oniguruma matches is the result;
  // past kMaxFilteredStarts tries Oniguruma searches the rest itself.
  slot.subject = 0;
  if (slot.tries == kMaxFilteredStarts)
    return settle_here(search_from(regex, slot.region, slot.bound));
  int status = match_at(regex, slot.region, slot.bound);
  if (status != ONIG_MISMATCH)
    return settle_here(status);
  // The first bytes' place, taken without the filter, was no start: the filter goes on.
  if (skipped)
    slot.filter_agreements = 0;
  int next = static_cast<int>(
      support::ceil_char_boundary(subject, static_cast<std::size_t>(slot.bound) + 1));
  if (next > length_)
    return settle_here(ONIG_MISMATCH);
  set_bound(slot, slot.bound_from, next, false, slot.tries + 1);
  return Probe{ProbeStatus::NotBefore, next};
}

SearchContext::Probe SearchContext::probe_of(int onig_status) {
  if (onig_status >= 0)
    return Probe{ProbeStatus::Found, onig_status};
  if (onig_status == ONIG_MISMATCH)
    return Probe{ProbeStatus::NoMatch, -1};
  if (onig_status == ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER ||
      onig_status == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER)
    return Probe{ProbeStatus::RetryLimit, -1};
  return Probe{ProbeStatus::Failed, -1};
}

SearchContext::Probe SearchContext::settle(Slot& slot, int position, int onig_status) {
  Probe probe = probe_of(onig_status);
  if (probe.failed()) {
    slot.subject = 0;
    return probe;
  }
  slot.subject = subject_id_;
  slot.from = position;
  slot.start = probe.at;
  return probe;
}

SearchContext::Probe SearchContext::search_past(const CompiledRegex& regex, Slot& slot,
                                                int position, int bound) {
  // A \G pattern still starts at `position`, which \G means.
  int from = regex.has_g_anchor ? position : bound;
  ++searches_;
  if (slot.region == nullptr)
    slot.region = oniguruma().region_new();
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  bool at_character = starts_character(from);
  bool filtered = prefilters_ && regex.start_filter() != nullptr && at_character;
  int status;
  if (prefilters_ && regex.starts_at_line_start) {
    status = match_at_line_starts(regex, slot.region, from);
  } else if (filtered && !regex.has_g_anchor) {
    status = match_at_filtered_starts(regex, slot.region, from);
  } else if (filtered && regex.start_filter()->next_start(subject, from, subject_is_ascii_) == -1) {
    // A \G pattern holds \G only where the search starts, which an anchored match elsewhere
    // would not: its filter only tells when there is no match at all.
    status = ONIG_MISMATCH;
  } else if (prefilters_ && regex.start_bytes && !regex.has_g_anchor && at_character) {
    // Oniguruma has no first bytes to skip to for such a pattern and tries every place.
    status = match_at_start_bytes(regex, slot.region, from);
  } else {
    status = search_from(regex, slot.region, from);
  }
  return settle(slot, position, status);
}

// Oniguruma's search tries every position for such a pattern; only line starts, the U+FFFF
// stand-in and, for a \G pattern, the search start can start a match, so only they are tried, in
// order, as a search would.
int SearchContext::match_at_line_starts(const CompiledRegex& regex, re_registers* region,
                                        int from) {
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  bool filtered = regex.start_filter() != nullptr && starts_character(from);
  // The filter's first start at or after the last place asked about.
  int filter_start = -1;
  int at = from == 0 || regex.has_g_anchor ? from : next_line_start(text_, length_, from);
  for (; at <= length_; at = next_line_start(text_, length_, at + 1)) {
    if (regex.has_g_anchor && at != from) {
      // Past the search start \G must fail, and an anchored match there would let it hold.
      return search_from(regex, region, from);
    }
    // Every match is non-empty and opens with one of the first bytes, when the pattern has them.
    if (regex.first_bytes &&
        (at == length_ || !regex.first_bytes->contains(static_cast<unsigned char>(text_[at]))))
      continue;
    if (filtered) {
      if (filter_start < at) {
        filter_start = regex.start_filter()->next_start(subject, at, subject_is_ascii_);
        if (filter_start == StartFilter::kCannotTell)
          filtered = false;
        else if (filter_start < 0)
          return ONIG_MISMATCH;
      }
      if (filter_start > at)
        continue;
    }
    int status = match_at(regex, region, at);
    if (status != ONIG_MISMATCH)
      return status;
  }
  return ONIG_MISMATCH;
}

int SearchContext::search_from(const CompiledRegex& regex, re_registers* region, int from) {
  if (regex.literal)
    return search_literal(*regex.literal, from);
  const auto* text = reinterpret_cast<const OnigUChar*>(text_);
  re_pattern_buffer* compiled = regex.compiled();
  if (compiled == nullptr)
    return ONIG_MISMATCH;
  return oniguruma().search(compiled, text, text + length_, text + from, text + length_, region,
                            ONIG_OPTION_NONE, param_);
}

int SearchContext::match_at(const CompiledRegex& regex, re_registers* region, int at) {
  if (regex.literal)
    return literal_at(*regex.literal, at) ? at : ONIG_MISMATCH;
  const auto* text = reinterpret_cast<const OnigUChar*>(text_);
  re_pattern_buffer* compiled = regex.compiled();
  if (compiled == nullptr)
    return ONIG_MISMATCH;
  int status = oniguruma().match(compiled, text, text + length_, text + at, region,
                                 ONIG_OPTION_NONE, param_);
  return status >= 0 ? at : status;
}

int SearchContext::search_literal(const LiteralPattern& literal, int from) const {
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  std::size_t at = subject.find(literal.text, static_cast<std::size_t>(from));
  return at == std::string_view::npos ? ONIG_MISMATCH : static_cast<int>(at);
}

bool SearchContext::literal_at(const LiteralPattern& literal, int at) const {
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  return subject.substr(static_cast<std::size_t>(at)).starts_with(literal.text);
}

// Only the places `next_start` gives can start a match, so Oniguruma is tried there, in order,
// each time anchored, as its search would try every place; the first success is the search's
// result. Past kMaxFilteredStarts tries, or where `next_start` cannot tell, Oniguruma searches
// the rest itself.
template <typename NextStart>
int SearchContext::match_at_starts(const CompiledRegex& regex, re_registers* region, int from,
                                   NextStart&& next_start) {
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  for (int tried = 0; from <= length_; ++tried) {
    int at = next_start(from);
    if (at == StartFilter::kCannotTell)
      return search_from(regex, region, from);
    if (at < 0)
      return ONIG_MISMATCH;
    if (tried == kMaxFilteredStarts)
      return search_from(regex, region, at);
    int status = match_at(regex, region, at);
    if (status != ONIG_MISMATCH)
      return status;
    from = static_cast<int>(support::ceil_char_boundary(subject, static_cast<std::size_t>(at) + 1));
  }
  return ONIG_MISMATCH;
}

int SearchContext::match_at_filtered_starts(const CompiledRegex& regex, re_registers* region,
                                            int from) {
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  return match_at_starts(regex, region, from, [&](int at) {
    return regex.start_filter()->next_start(subject, at, subject_is_ascii_);
  });
}

int SearchContext::match_at_start_bytes(const CompiledRegex& regex, re_registers* region,
                                        int from) {
  return match_at_starts(regex, region, from,
                         [&](int at) { return next_start_by_bytes(regex, at); });
}

int SearchContext::next_start_by_bytes(const CompiledRegex& regex, int from) const {
  const StartBytes& start = *regex.start_bytes;
  for (int at = std::max(from, 0); at <= length_; ++at) {
    bool here = at < length_ && start.at.contains(static_cast<unsigned char>(text_[at]));
    bool after = at > 0 && start.before.contains(static_cast<unsigned char>(text_[at - 1]));
    if ((here || after) &&
        (at == length_ || (static_cast<unsigned char>(text_[at]) & 0xC0) != 0x80))
      return at;
  }
  return -1;
}

bool SearchContext::starts_character(int at) {
  return subject_is_utf8() &&
         support::is_char_boundary(std::string_view(text_, static_cast<std::size_t>(length_)),
                                   static_cast<std::size_t>(at));
}

bool SearchContext::subject_is_utf8() {
  if (utf8_checked_subject_ != subject_id_) {
    utf8_checked_subject_ = subject_id_;
    std::string_view subject(text_, static_cast<std::size_t>(length_));
    subject_is_ascii_ = support::is_ascii(subject);
    subject_is_utf8_ = subject_is_ascii_ || support::is_valid_utf8(subject);
  }
  return subject_is_utf8_;
}

void SearchContext::make_byte_table() {
  if (byte_table_subject_ == subject_id_)
    return;
  // Only the entries of bytes that occur are written, and only those are read.
  byte_table_subject_ = subject_id_;
  present_bytes_ = FirstBytes();
  for (int i = 0; i < length_; ++i) {
    auto byte = static_cast<unsigned char>(text_[i]);
    last_byte_at_[byte] = i;
    present_bytes_.add(byte);
  }
}

void SearchContext::list_live_patterns(const Scanner& scanner, std::vector<std::uint64_t>& live) {
  const std::size_t count = scanner.regexes.size();
  const std::size_t words = (count + 63) / 64;
  live.assign(words, ~std::uint64_t{0});
  if (count % 64 != 0)
    live.back() = (std::uint64_t{1} << (count % 64)) - 1;
  if (!prefilters_ || scanner.requirements.empty())
    return;
  make_byte_table();
  for (std::size_t r = 0; r < scanner.requirements.size(); ++r) {
    if (scanner.requirements[r].intersects(present_bytes_))
      continue;
    const std::uint64_t* patterns = &scanner.requirement_patterns[r * words];
    for (std::size_t w = 0; w < words; ++w)
      live[w] &= ~patterns[w];
  }
}

void index_requirements(Scanner& scanner) {
  scanner.requirements.clear();
  scanner.requirement_patterns.clear();
  const std::size_t words = (scanner.regexes.size() + 63) / 64;
  std::unordered_map<std::uint32_t, std::size_t> by_key;
  for (std::size_t i = 0; i < scanner.regexes.size(); ++i) {
    const CompiledRegex* regex = scanner.regexes[i];
    if (regex == nullptr)
      continue;
    for (const CompiledRegex::RequiredSet& set : regex->required_bytes) {
      auto [found, added] = by_key.try_emplace(set.key, scanner.requirements.size());
      if (added) {
        scanner.requirements.push_back(set.bytes);
        scanner.requirement_patterns.resize(scanner.requirement_patterns.size() + words);
      }
      scanner.requirement_patterns[found->second * words + i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
  // Checking a requirement costs about as much for one pattern as for many: only those that
  // cover the most patterns are kept.
  if (scanner.requirements.size() <= kMaxIndexedRequirements)
    return;
  std::vector<std::pair<int, std::size_t>> covered;  // patterns covered, requirement
  for (std::size_t r = 0; r < scanner.requirements.size(); ++r) {
    int patterns = 0;
    for (std::size_t w = 0; w < words; ++w)
      patterns += __builtin_popcountll(scanner.requirement_patterns[r * words + w]);
    covered.emplace_back(patterns, r);
  }
  std::stable_sort(covered.begin(), covered.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<FirstBytes> kept_sets;
  std::vector<std::uint64_t> kept_patterns;
  for (std::size_t k = 0; k < kMaxIndexedRequirements; ++k) {
    std::size_t r = covered[k].second;
    kept_sets.push_back(scanner.requirements[r]);
    kept_patterns.insert(
        kept_patterns.end(),
        scanner.requirement_patterns.begin() + static_cast<std::ptrdiff_t>(r * words),
        scanner.requirement_patterns.begin() + static_cast<std::ptrdiff_t>((r + 1) * words));
  }
  scanner.requirements = std::move(kept_sets);
  scanner.requirement_patterns = std::move(kept_patterns);
}

bool SearchContext::may_start_from(const CompiledRegex& regex, int position) {
  make_byte_table();
  for (const CompiledRegex::RequiredSet& set : regex.required_bytes) {
    if (!occurs_from(set.bytes, position))
      return false;
  }
  return regex.required_strings.empty() || position <= last_of_required_strings(regex);
}

int SearchContext::last_of_required_strings(const CompiledRegex& regex) {
  // Many patterns share a keyword list: where it occurs last is worked out once per subject.
  std::uint32_t key = regex.required_strings_key;
  if (key >= requirement_last_.size())
    requirement_last_.resize(key + 1);
  RequirementLast& entry = requirement_last_[key];
  if (entry.subject != subject_id_) {
    entry.subject = subject_id_;
    entry.last = last_of_strings(regex.required_strings);
  }
  return entry.last;
}

bool SearchContext::occurs_from(const FirstBytes& set, int position) const {
  // The bytes of the set that occur at all, until one occurs last at `position` or later: most
  // sets are absent from the subject altogether or present near its end.
  const std::array<std::uint64_t, 4>& wanted = set.words();
  const std::array<std::uint64_t, 4>& present = present_bytes_.words();
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    for (std::uint64_t word = wanted[i] & present[i]; word != 0; word &= word - 1) {
      if (last_byte_at_[i * 64 + static_cast<unsigned>(__builtin_ctzll(word))] >= position)
        return true;
    }
  }
  return false;
}

int SearchContext::last_of_strings(const std::vector<std::string>& strings) {
  if (pair_table_subject_ != subject_id_) {
    pair_table_subject_ = subject_id_;
    for (std::uint16_t pair : pairs_set_)
      present_pairs_[pair >> 6] = 0;
    pairs_set_.clear();
    for (int i = 0; i + 1 < length_; ++i) {
      auto pair = static_cast<std::uint16_t>(static_cast<unsigned char>(text_[i]) << 8 |
                                             static_cast<unsigned char>(text_[i + 1]));
      present_pairs_[pair >> 6] |= std::uint64_t{1} << (pair & 63);
      pairs_set_.push_back(pair);
    }
  }
  std::string_view subject(text_, static_cast<std::size_t>(length_));
  int last = -1;
  for (const std::string& string : strings) {
    // Only a string whose first byte occurs after the latest start found so far can move it.
    auto first = static_cast<unsigned char>(string[0]);
    if (!present_bytes_.contains(first) || last_byte_at_[first] <= last)
      continue;
    if (string.size() > 1) {
      unsigned pair = first << 8 | static_cast<unsigned char>(string[1]);
      if ((present_pairs_[pair >> 6] >> (pair & 63) & 1) == 0)
        continue;
    }
    last = std::max(last, last_occurrence(subject, string));
  }
  return last;
}

// The earliest match wins, ties going to the lower index. Probes settle most patterns at once
// (a result kept from an earlier search, or none possible); the rest go on in the order of where
// their match can start at the earliest, a filter start or an anchored try at a time, and only
// while one of them can still win: a pattern whose next possible start lies past the best match
// found is not searched further, and what was learnt of it stays in its slot.
ScanStatus SearchContext::find(const Scanner& scanner, int position, ScanMatch& out) {
  int best = -1;
  int best_start = std::numeric_limits<int>::max();
  pending_.clear();
  // Goes on with a pattern while its match may start at `position`; false on a search failure.
  auto resolve_here = [&](const CompiledRegex& regex, Slot& slot, Probe& known) {
    while (known.status == ProbeStatus::NotBefore && known.at == position) {
      known = steps_by_filter(regex, slot, position) ? step(regex, slot, position)
                                                     : search_past(regex, slot, position, known.at);
    }
    return !known.failed();
  };
  auto failure = [](const Probe& known) {
    return known.status == ProbeStatus::RetryLimit ? ScanStatus::RetryLimit : ScanStatus::Failed;
  };
  std::vector<std::uint64_t>* live;
  if (scanner.key != 0) {
    LivePatterns& cached = live_[scanner.key % kLivePatternSets];
    if (cached.scanner != scanner.key || cached.subject != subject_id_ ||
        cached.position > position) {
      cached.scanner = scanner.key;
      cached.subject = subject_id_;
      list_live_patterns(scanner, cached.patterns);
    }
    cached.position = position;
    live = &cached.patterns;
  } else {
    // Nothing is kept for such a scanner: its patterns are all visited, and what is learnt of
    // them lasts for this search only.
    list_live_patterns(scanner, unkept_);
    live = &unkept_;
  }
  // Visits the live patterns in index order; a pattern with no match left on the subject leaves
  // the set.
  bool settled_here = false;
  for (std::size_t w = 0; w < live->size() && !settled_here; ++w) {
    std::uint64_t& word = (*live)[w];
    for (std::uint64_t left = word; left != 0; left &= left - 1) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(left));
      const int index = static_cast<int>(w * 64 + bit);
      const CompiledRegex* regex = scanner.regexes[static_cast<std::size_t>(index)];
      if (regex == nullptr || regex->inert()) {
        word &= ~(std::uint64_t{1} << bit);
        continue;
      }
      Slot& slot = slot_for(*regex);
      Probe known =
          holds(*regex, slot, position) ? kept(slot.start) : probe_afresh(*regex, slot, position);
      // A pattern that may start right here, where no earlier one can, is settled at once: it
      // wins outright if it does.
      if (!resolve_here(*regex, slot, known))
        return failure(known);
      // With no match from here, none is left on this subject (a \G pattern's may come back).
      if (known.status == ProbeStatus::NoMatch && !regex->has_g_anchor)
        word &= ~(std::uint64_t{1} << bit);
      if (known.status == ProbeStatus::NotBefore) {
        // A later pattern wins only by starting earlier.
        if (known.at < best_start)
          pending_.push_back(Pending{index, known.at});
        continue;
      }
      if (known.status == ProbeStatus::Found && known.at < best_start) {
        best = index;
        best_start = known.at;
        // Nothing can start earlier, and every earlier pattern that could start here was settled.
        if (best_start == position) {
          settled_here = true;
          break;
        }
      }
    }
  }
  std::make_heap(pending_.begin(), pending_.end());
  while (!pending_.empty()) {
    Pending next = pending_.front();
    if (next.bound > best_start || (next.bound == best_start && next.index > best))
      break;
    std::pop_heap(pending_.begin(), pending_.end());
    pending_.pop_back();
    const CompiledRegex& regex = *scanner.regexes[static_cast<std::size_t>(next.index)];
    Slot& slot = slot_for(regex);
    Probe known = steps_by_filter(regex, slot, position)
                      ? step(regex, slot, position)
                      : search_past(regex, slot, position, next.bound);
    if (known.failed())
      return failure(known);
    if (known.status == ProbeStatus::NotBefore) {
      pending_.push_back(Pending{next.index, known.at});
      std::push_heap(pending_.begin(), pending_.end());
      continue;
    }
    if (known.status == ProbeStatus::Found &&
        (known.at < best_start || (known.at == best_start && next.index < best))) {
      best = next.index;
      best_start = known.at;
    }
  }
  if (best < 0)
    return ScanStatus::NoMatch;
  out.id = scanner.ids[best];
  const CompiledRegex& winner = *scanner.regexes[static_cast<std::size_t>(best)];
  if (winner.literal) {
    int end = best_start +
              (winner.literal->look_ahead ? 0 : static_cast<int>(winner.literal->text.size()));
    out.captures.assign(1, Capture{best_start, end});
    return ScanStatus::Matched;
  }
  // Looked up again: a later pattern's first search may have grown the slot table. The winner
  // was searched at some point, so its region is there.
  const OnigRegion* region = slot_for(winner).region;
  out.captures.resize(region->num_regs);
  for (int i = 0; i < region->num_regs; ++i)
    out.captures[i] = Capture{region->beg[i], region->end[i]};
  return ScanStatus::Matched;
}

}  // namespace zarovadav2::highlight::search
