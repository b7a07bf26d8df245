#include "secrets/detection.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "condensa/secrets.hpp"
#include "secrets/private_key_body.hpp"
#include "secrets/redaction.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::secrets {
namespace {

using condensa::literal_anchor;

struct SupplementalPatterns {
  condensa::LazyPattern access_token{"Access token", secrets::bearer_pattern_text_without_groups()};
  condensa::LazyPattern provider_assignment{"Provider secret assignment",
                                            secrets::provider_assignment_pattern_text(),
                                            condensa::WordBoundaries{true, false}};
  condensa::LazyPattern openrouter{"OPENROUTER", "sk-or-v1-[A-Za-z0-9]{20,}"};
  condensa::LazyPattern perplexity{"PERPLEXITY", "pplx-[A-Za-z0-9]{20,}"};
  condensa::LazyPattern tavily{"TAVILY", "tvly-[A-Za-z0-9]{20,}"};
  std::vector<SecretPattern> list{
      {"Access token", "High", &access_token},
      {"Provider secret assignment", "Critical", &provider_assignment},
      {"API key", "Critical", &openrouter},
      {"API key", "Critical", &perplexity},
      {"API key", "Critical", &tavily},
  };
  // Per pattern of `list`: the part of its match that an entry of the folder's own allow-list
  // must equal.
  std::array<condensa::MatchValue, 5> values{
      condensa::MatchValue::AfterWhiteSpace, condensa::MatchValue::Assignment,
      condensa::MatchValue::Whole, condensa::MatchValue::Whole, condensa::MatchValue::Whole};
  // Bit i stands for pattern i of `list`; every match of a pattern holds one of its anchors.
  condensa::LiteralPrefilter prefilter{anchors()};

  static std::vector<condensa::Anchor> anchors() {
    std::vector<condensa::Anchor> result = {
        literal_anchor("bearer", true, 1u << 0),
        literal_anchor("sk-or-v1-", false, 1u << 2),
        literal_anchor("pplx-", false, 1u << 3),
        literal_anchor("tvly-", false, 1u << 4),
    };
    for (const char* word :
         {"OPENAI",     "ANTHROPIC",  "GEMINI",     "GOOGLE", "XAI",     "DEEPSEEK",   "COHERE",
          "GROQ",       "OPENROUTER", "PERPLEXITY", "TAVILY", "MISTRAL", "ELEVENLABS", "SUPABASE",
          "CLOUDFLARE", "STRIPE",     "SLACK",      "TWILIO", "DISCORD", "AWS",        "AZURE",
          "GITHUB",     "GITLAB",     "VERCEL",     "NETLIFY"})
      result.push_back(literal_anchor(word, true, 1u << 1));
    return result;
  }
};

const SupplementalPatterns& supplemental() {
  static const SupplementalPatterns* built = new SupplementalPatterns;
  return *built;
}

// The supplemental patterns' anchors (bits 0 to 4) and the redaction passes' (bits 8 to 15),
// looked for in one pass over a text that is scanned and redacted.
constexpr std::uint32_t kSupplementalBits = 0xff;
constexpr int kRedactionBitShift = 8;

const condensa::LiteralPrefilter& supplemental_and_redaction_prefilter() {
  static const condensa::LiteralPrefilter* built = [] {
    std::vector<condensa::Anchor> anchors = SupplementalPatterns::anchors();
    for (condensa::Anchor& anchor : secrets::redaction_anchors()) {
      anchor.pattern_bits <<= kRedactionBitShift;
      anchors.push_back(std::move(anchor));
    }
    return new condensa::LiteralPrefilter(std::move(anchors));
  }();
  return *built;
}

// Rows in order of first appearance, each duplicate key once.
class RowCollector {
 public:
  explicit RowCollector(std::string_view path) : path_(path) {}

  void offer(std::string_view rule, std::string_view severity, std::string masked,
             std::string_view source, std::uint32_t line) {
    std::string key;
    key.reserve(rule.size() + masked.size() + 12);
    key.append(rule).push_back('\0');
    key.append(std::to_string(line)).push_back('\0');
    key.append(masked);
    if (!keys_.insert(std::move(key)).second)
      return;
    rows_.push_back(SecretFindingRow{std::string(path_), std::string(rule), std::string(severity),
                                     std::move(masked), std::string(source), line});
  }

  std::vector<SecretFindingRow> take() { return std::move(rows_); }

 private:
  std::string_view path_;
  std::unordered_set<std::string> keys_;
  std::vector<SecretFindingRow> rows_;
};

// Whether the folder's own allow-list names the value of this supplemental match.
bool is_allowed_value(const SecretDetector& detector, condensa::MatchValue form,
                      std::string_view match) {
  if (detector.allowlist_values_lower.empty())
    return false;
  const std::string_view value = condensa::match_value(match, form);
  return !value.empty() && detector.allowlist_values_lower.count(support::ascii_lower(value)) > 0;
}

// Every supplemental match that the allow-list of `detector` (none when null) leaves, with its
// line and pattern; `hits` are the supplemental prefilter's in `text`. A line holding one of the
// user's entries is passed over whole.
template <typename Visit>
void for_each_supplemental_match(const SecretDetector* detector, std::string_view text,
                                 const std::vector<condensa::AnchorHit>& hits, Visit&& visit) {
  const SupplementalPatterns& patterns = supplemental();
  const auto visit_line = [&](const condensa::TextLine& line) {
    for (std::size_t i = 0; i < patterns.list.size(); ++i) {
      if (((line.pattern_bits >> i) & 1) == 0)
        continue;
      const SecretPattern& pattern = patterns.list[i];
      pattern.pattern->get().for_each_match(line.text, [&](condensa::MatchSpan span) {
        if (detector != nullptr && is_allowed_value(*detector, patterns.values[i],
                                                    line.text.substr(span.start, span.length())))
          return;
        visit(pattern, line, span);
      });
    }
  };
  if (detector == nullptr) {
    condensa::for_each_line(text, hits, false, visit_line);
    return;
  }
  // The lines are tested against the user's entries together, which is quicker than one by one.
  std::vector<condensa::TextLine> lines;
  condensa::for_each_line(text, hits, false,
                          [&](const condensa::TextLine& line) { lines.push_back(line); });
  std::vector<std::string_view> texts;
  texts.reserve(lines.size());
  for (const condensa::TextLine& line : lines)
    texts.push_back(line.text);
  std::vector<char> held;
  detector->scanner.allowlist_lowered_in_each(texts, held);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (held[k] == 0)
      visit_line(lines[k]);
  }
}

template <typename Visit>
void for_each_supplemental_match(const SecretDetector* detector, std::string_view text,
                                 Visit&& visit) {
  for_each_supplemental_match(detector, text, supplemental().prefilter.find_all(text),
                              std::forward<Visit>(visit));
}

void offer_supplemental_rows(const SecretDetector& detector, std::string_view text,
                             const std::vector<condensa::AnchorHit>& hits, RowCollector& rows) {
  for_each_supplemental_match(
      &detector, text, hits,
      [&](const SecretPattern& pattern, const condensa::TextLine& line, condensa::MatchSpan span) {
        rows.offer(pattern.name, pattern.severity,
                   secrets::mask_secret_value(line.text.substr(span.start, span.length())),
                   "supplemental", line.number);
      });
}

// Of spans lying one inside another the inner one wins where the outer one starts (a vendor token
// inside a longer assignment match keeps the key name readable): the outer span is masked only
// from the start of the first span inside it, so no part of it after that goes out in clear. A
// span whose start lies inside an earlier span is left whole. Every other overlap stays for
// `merge_overlapping_spans`, which masks the spans together.
std::vector<RedactionSpan> trim_enclosing_spans(std::string_view text,
                                                std::vector<RedactionSpan> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const RedactionSpan& a, const RedactionSpan& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::size_t reach = 0;         // the furthest end of the spans seen so far
  std::size_t reach_before = 0;  // ... of those that start before the current span
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i == 0 || spans[i].start != spans[i - 1].start)
      reach_before = reach;
    RedactionSpan& outer = spans[i];
    reach = std::max(reach, outer.end);
    if (reach_before > outer.start)
      continue;
    // The first span inside `outer`: the spans passed over start inside it and end past it, at
    // most one per rule, since the matches of one rule never overlap.
    for (std::size_t j = i + 1; j < spans.size() && spans[j].start < outer.end; ++j) {
      if (spans[j].end > outer.end)
        continue;
      if (spans[j].start != outer.start) {
        outer.start = spans[j].start;
        outer.replacement =
            condensa::mask_secret(text.substr(outer.start, outer.end - outer.start));
      }
      break;
    }
  }
  return spans;
}

// The stretches of text that some spans cover, by start, apart from each other: where a text
// overlaps one of the spans.
class CoveredText {
 public:
  explicit CoveredText(std::initializer_list<const std::vector<RedactionSpan>*> groups) {
    for (const std::vector<RedactionSpan>* spans : groups) {
      for (const RedactionSpan& span : *spans)
        stretches_.push_back({span.start, span.end});
    }
    std::sort(stretches_.begin(), stretches_.end());
    std::size_t joined = 0;
    for (const Stretch& stretch : stretches_) {
      if (joined > 0 && stretch.start < stretches_[joined - 1].end)
        stretches_[joined - 1].end = std::max(stretches_[joined - 1].end, stretch.end);
      else
        stretches_[joined++] = stretch;
    }
    stretches_.resize(joined);
  }

  bool empty() const { return stretches_.empty(); }

  bool overlaps(std::size_t start, std::size_t end) const {
    auto after = std::lower_bound(
        stretches_.begin(), stretches_.end(), end,
        [](const Stretch& stretch, std::size_t offset) { return stretch.start < offset; });
    return after != stretches_.begin() && std::prev(after)->end > start && end > start;
  }

 private:
  struct Stretch {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator<(const Stretch& other) const { return start < other.start; }
  };
  std::vector<Stretch> stretches_;
};

bool is_all_asterisks(std::string_view text) {
  return text.find_first_not_of('*') == std::string_view::npos;
}

bool holds_line_end(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// The engine's mask of `text` (all asterisks when `hidden`), with each line feed and carriage
// return of it written back where it stood, so that a masked text keeps its lines.
std::string mask_keeping_line_ends(std::string_view text, bool hidden) {
  const std::size_t count = support::count_code_points(text);
  const std::size_t kept = hidden || count < 9 ? 0 : std::min<std::size_t>(4, count / 4);
  std::string out;
  std::size_t index = 0;
  for (std::size_t at = 0; at < text.size(); ++index) {
    const std::size_t length =
        std::max<std::size_t>(1, support::decode_next_code_point(text, at).length);
    const std::string_view character = text.substr(at, length);
    if (index < kept || index >= count - kept || character == "\r" || character == "\n")
      out.append(character);
    else
      out.push_back('*');
    at += length;
  }
  return out;
}

// Spans that overlap become one: the span that covers all the others keeps its replacement, and
// spans that only partly overlap are masked together. No span swallows a line end: one that
// holds a line feed or carriage return keeps them. Returns spans by start, none overlapping.
std::vector<RedactionSpan> merge_overlapping_spans(std::string_view text,
                                                   std::vector<RedactionSpan> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const RedactionSpan& a, const RedactionSpan& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<RedactionSpan> merged;
  for (RedactionSpan& span : spans) {
    if (merged.empty() || span.start >= merged.back().end) {
      merged.push_back(std::move(span));
      continue;
    }
    RedactionSpan& last = merged.back();
    if (span.end <= last.end)
      continue;  // covered by the span before it
    // A span hidden whole (a key body line, a short value) keeps everything hidden.
    const bool hidden = is_all_asterisks(last.replacement) || is_all_asterisks(span.replacement);
    last.end = span.end;
    const std::string_view both = text.substr(last.start, last.end - last.start);
    last.replacement =
        hidden ? std::string(support::count_code_points(both), '*') : condensa::mask_secret(both);
  }
  for (RedactionSpan& span : merged) {
    const std::string_view covered = text.substr(span.start, span.end - span.start);
    if (holds_line_end(covered))
      span.replacement = mask_keeping_line_ends(covered, is_all_asterisks(span.replacement));
  }
  return merged;
}

// `text` with each of `spans` (sorted by start, none overlapping) replaced, written into the buffer
// of `buffers` that does not hold `text`; `text` itself when there are no spans.
std::string_view replace_spans(std::string_view text, const std::vector<RedactionSpan>& spans,
                               secrets::RedactionBuffers& buffers) {
  if (spans.empty())
    return text;
  support::ScratchText& out = buffers.other_than(text);
  std::size_t copied = 0;
  for (const RedactionSpan& span : spans) {
    out.append(text.substr(copied, span.start - copied));
    out.append(span.replacement);
    copied = span.end;
  }
  out.append(text.substr(copied));
  return out.view();
}

// The supplemental key patterns (rows 3 to 5 of the list): no redaction pass covers them. The
// Bearer and the assignment patterns are the redaction's own passes 2 and 3, which leave no match
// of theirs behind.
constexpr std::uint32_t kSupplementalKeyBits = (1u << 2) | (1u << 3) | (1u << 4);

// Masks what is left of a supplemental key on each line where the scan reported one; lines keep
// their numbers through redaction, since no replacement holds a line feed.
std::string_view mask_reported_keys(std::string_view text,
                                    const std::vector<SecretFindingRow>& rows,
                                    secrets::RedactionBuffers& buffers) {
  std::vector<std::uint32_t> lines;
  for (const SecretFindingRow& row : rows) {
    if (row.source == "supplemental" && row.rule == "API key")
      lines.push_back(row.line);
  }
  if (lines.empty())
    return text;
  std::sort(lines.begin(), lines.end());
  const SupplementalPatterns& patterns = supplemental();
  std::vector<RedactionSpan> spans;
  condensa::for_each_line(
      text, patterns.prefilter.find_all(text), false, [&](const condensa::TextLine& line) {
        if ((line.pattern_bits & kSupplementalKeyBits) == 0 ||
            !std::binary_search(lines.begin(), lines.end(), line.number))
          return;
        for (std::size_t i = 0; i < patterns.list.size(); ++i) {
          if (((line.pattern_bits & kSupplementalKeyBits) >> i & 1) == 0)
            continue;
          patterns.list[i].pattern->get().for_each_match(line.text, [&](condensa::MatchSpan span) {
            const std::string_view value = line.text.substr(span.start, span.length());
            spans.push_back({line.offset + span.start, line.offset + span.end,
                             secrets::mask_secret_value(value)});
          });
        }
      });
  if (spans.empty())
    return text;
  // The three key forms share no text, but a run of letters may hold two of them.
  return replace_spans(text, merge_overlapping_spans(text, std::move(spans)), buffers);
}

// What the redaction passes would mask (searched on `found.source`, the text before any span is
// replaced) where it overlaps a rule match, and the supplemental matches (on the lines the
// allow-list leaves) that overlap a user rule's match, as spans that mask them whole: a rule match
// must not break a value into pieces too short for the pattern that masks it whole, nor leave the
// rest of it in clear.
std::vector<RedactionSpan> overlapped_pass_matches(const SecretDetector* detector,
                                                   const secrets::RedactionAnchors& found,
                                                   const CoveredText& by_rules,
                                                   const CoveredText& by_user_rules) {
  const std::string_view text = found.source;
  std::vector<RedactionSpan> overlapped;
  const auto mask = [&](std::size_t start, std::size_t end) {
    overlapped.push_back({start, end, condensa::mask_secret(text.substr(start, end - start))});
  };
  secrets::for_each_redacted_value(found, [&](std::size_t start, std::size_t end) {
    if (by_rules.overlaps(start, end))
      mask(start, end);
  });
  if (by_user_rules.empty())
    return overlapped;
  for_each_supplemental_match(
      detector, text,
      [&](const SecretPattern&, const condensa::TextLine& line, condensa::MatchSpan span) {
        if (by_user_rules.overlaps(line.offset + span.start, line.offset + span.end))
          mask(line.offset + span.start, line.offset + span.end);
      });
  return overlapped;
}

// What the redaction masks of the rule matches of one text, gathered during the scanner's walk.
struct MatchSpans {
  std::vector<RedactionSpan> builtin;
  std::vector<RedactionSpan> user;
  std::vector<RedactionSpan> key_bodies;

  void add(std::string_view text, const condensa::SecretMatch& match) {
    // An empty span replaces nothing; kept, it would only block the spans around it.
    if (match.severity < condensa::Severity::High || match.start == match.end)
      return;
    (match.user_rule ? user : builtin)
        .push_back({match.start, match.end, condensa::mask_secret(match.text)});
    if (!match.user_rule && match.kind == condensa::SecretKind::PrivateKey) {
      for (RedactionSpan& span : private_key_body_spans(text, match.end))
        key_bodies.push_back(std::move(span));
    }
  }
};

// `found.source` with the spans of its rule matches (comment lines included) masked.
std::string_view replace_match_spans(const SecretDetector* detector,
                                     const secrets::RedactionAnchors& found, MatchSpans spans,
                                     secrets::RedactionBuffers& buffers) {
  const std::string_view text = found.source;
  if (spans.builtin.empty() && spans.user.empty())
    return text;
  // Among the built-in rules the inner of nested spans wins (a vendor token inside a longer
  // assignment keeps the key name readable), and so among the user rules; spans that only partly
  // overlap are masked together (a token that an assignment's value class cuts short is masked
  // whole). A user rule must not unmask any part of a built-in match, so where the two overlap
  // both apply: their union is masked.
  std::vector<RedactionSpan> builtin = trim_enclosing_spans(text, std::move(spans.builtin));
  std::vector<RedactionSpan> user = trim_enclosing_spans(text, std::move(spans.user));
  std::vector<RedactionSpan> kept =
      overlapped_pass_matches(detector, found, CoveredText{&builtin, &user}, CoveredText{&user});
  for (std::vector<RedactionSpan>* group : {&builtin, &user, &spans.key_bodies}) {
    for (RedactionSpan& span : *group)
      kept.push_back(std::move(span));
  }
  return replace_spans(text, merge_overlapping_spans(text, std::move(kept)), buffers);
}

std::string_view redact_spans(const condensa::SecretScanner& scanner, std::string_view text,
                              secrets::RedactionBuffers& buffers) {
  MatchSpans spans;
  scanner.for_each_match(text, condensa::CommentLines::Search,
                         [&](const condensa::SecretMatch& match) { spans.add(text, match); });
  if (spans.builtin.empty() && spans.user.empty())
    return text;
  return replace_match_spans(nullptr, secrets::find_redaction_anchors(text), std::move(spans),
                             buffers);
}

void offer_engine_row(RowCollector& rows, const condensa::SecretMatch& match) {
  rows.offer(condensa::secret_kind_display_name(match.kind),
             condensa::severity_name(match.severity), condensa::mask_secret(match.text), "engine",
             match.line);
}

}  // namespace

void SecretDetector::add_allowlist_entry(std::string entry) {
  scanner.add_allowlist_entry(std::move(entry));
}

void SecretDetector::add_allowlist_value(const std::string& entry) {
  scanner.add_allowlist_value(entry);
  allowlist_values_lower.insert(support::ascii_lower(entry));
}

const std::vector<SecretPattern>& builtin_secret_patterns() {
  return supplemental().list;
}

std::vector<SecretFindingRow> find_secret_rows(const SecretDetector& detector,
                                               std::string_view text, std::string_view path) {
  RowCollector rows(path);
  detector.scanner.for_each_match(
      text, condensa::CommentLines::Skip,
      [&](const condensa::SecretMatch& match) { offer_engine_row(rows, match); });
  offer_supplemental_rows(detector, text, supplemental().prefilter.find_all(text), rows);
  return rows.take();
}

std::pair<std::string, std::vector<SecretFindingRow>> scan_text_for_secrets(
    const SecretDetector& detector, std::string_view text, std::string_view path, bool redact) {
  if (!redact)
    return {std::string(text), find_secret_rows(detector, text, path)};
  std::vector<SecretFindingRow> rows;
  secrets::RedactionBuffers buffers;
  std::string redacted(find_and_redact_secrets(detector, text, path, rows, buffers));
  return {std::move(redacted), std::move(rows)};
}

std::string_view find_and_redact_secrets(const SecretDetector& detector, std::string_view text,
                                         std::string_view path, std::vector<SecretFindingRow>& rows,
                                         secrets::RedactionBuffers& buffers) {
  // One walk of the rules serves both: the findings are its matches off comment lines, which is
  // what a walk that skips comment lines would have found, in the same order.
  RowCollector collector(path);
  MatchSpans spans;
  detector.scanner.for_each_match(text, condensa::CommentLines::Search,
                                  [&](const condensa::SecretMatch& match) {
                                    if (!match.comment_line)
                                      offer_engine_row(collector, match);
                                    spans.add(text, match);
                                  });
  std::vector<condensa::AnchorHit> supplemental_hits;
  secrets::RedactionAnchors redaction_anchors{text, {}, 0};
  for (const condensa::AnchorHit& hit : supplemental_and_redaction_prefilter().find_all(text)) {
    if (hit.pattern_bits & kSupplementalBits)
      supplemental_hits.push_back({hit.offset, hit.pattern_bits & kSupplementalBits});
    if (const std::uint32_t bits = hit.pattern_bits >> kRedactionBitShift) {
      redaction_anchors.hits.push_back({hit.offset, bits});
      redaction_anchors.present |= bits;
    }
  }
  offer_supplemental_rows(detector, text, supplemental_hits, collector);
  rows = collector.take();
  const std::string_view spans_redacted =
      replace_match_spans(&detector, redaction_anchors, std::move(spans), buffers);
  return mask_reported_keys(secrets::apply_redaction(spans_redacted, redaction_anchors, buffers),
                            rows, buffers);
}

std::string redact_secret_spans(const condensa::SecretScanner& scanner, std::string_view text) {
  secrets::RedactionBuffers buffers;
  return std::string(redact_spans(scanner, text, buffers));
}

}  // namespace zarovadav2::secrets
