#include "secrets/detection.hpp"

#include <algorithm>
#include <array>
#include <map>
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
  condensa::for_each_line(text, hits, false, [&](const condensa::TextLine& line) {
    if (detector != nullptr && detector->scanner.allowlist_lowered_in(line.text))
      return;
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
  });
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

// Sorted by length, then start; a span is kept when it overlaps no span kept before it. Returns
// the kept spans by start.
std::vector<RedactionSpan> keep_shorter_spans(std::vector<RedactionSpan> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const RedactionSpan& a, const RedactionSpan& b) {
    const std::size_t length_a = a.end - a.start;
    const std::size_t length_b = b.end - b.start;
    return length_a != length_b ? length_a < length_b : a.start < b.start;
  });
  // Kept spans by start. They never overlap, so the one starting last before a new span's end is
  // also the one reaching furthest: it alone decides whether the new span overlaps any.
  std::map<std::size_t, RedactionSpan> kept;
  for (RedactionSpan& span : spans) {
    auto after = kept.lower_bound(span.end);
    if (after != kept.begin() && std::prev(after)->second.end > span.start)
      continue;
    const std::size_t start = span.start;
    kept.emplace(start, std::move(span));
  }
  std::vector<RedactionSpan> by_start;
  by_start.reserve(kept.size());
  for (auto& [start, span] : kept)
    by_start.push_back(std::move(span));
  return by_start;
}

bool is_all_asterisks(std::string_view text) {
  return text.find_first_not_of('*') == std::string_view::npos;
}

// Spans that overlap become one: the span that covers all the others keeps its replacement, and
// spans that only partly overlap are masked together. Returns spans by start, none overlapping.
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

// The matches of the redaction passes and of the supplemental patterns (on the lines the
// allow-list leaves) that overlap one of `user` (sorted by start, none overlapping), as spans
// that mask them whole.
std::vector<RedactionSpan> overlapped_pass_matches(const SecretDetector* detector,
                                                   std::string_view text,
                                                   const std::vector<RedactionSpan>& user) {
  std::vector<RedactionSpan> overlapped;
  const auto add_if_overlapped = [&](std::size_t start, std::size_t end) {
    auto after = std::lower_bound(
        user.begin(), user.end(), end,
        [](const RedactionSpan& span, std::size_t offset) { return span.start < offset; });
    if (after != user.begin() && std::prev(after)->end > start && end > start)
      overlapped.push_back({start, end, condensa::mask_secret(text.substr(start, end - start))});
  };
  secrets::for_each_redaction_match(text, add_if_overlapped);
  for_each_supplemental_match(
      detector, text,
      [&](const SecretPattern&, const condensa::TextLine& line, condensa::MatchSpan span) {
        add_if_overlapped(line.offset + span.start, line.offset + span.end);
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

// `text` with the spans of its rule matches (comment lines included) masked.
std::string_view replace_match_spans(const SecretDetector* detector, std::string_view text,
                                     MatchSpans spans, secrets::RedactionBuffers& buffers) {
  if (spans.builtin.empty() && spans.user.empty())
    return text;
  // Among the built-in rules the shorter span wins (a vendor token inside a longer assignment
  // keeps the key name readable), and so among the user rules. A user rule must not unmask any
  // part of a built-in match, so where the two overlap both apply: their union is masked.
  std::vector<RedactionSpan> kept = keep_shorter_spans(std::move(spans.builtin));
  std::vector<RedactionSpan> user_kept = keep_shorter_spans(std::move(spans.user));
  // The same holds for what the redaction passes and the supplemental patterns would mask: a
  // user match inside one must not break it into pieces too short for them to match.
  if (!user_kept.empty()) {
    for (RedactionSpan& span : overlapped_pass_matches(detector, text, user_kept))
      kept.push_back(std::move(span));
  }
  for (RedactionSpan& span : user_kept)
    kept.push_back(std::move(span));
  for (RedactionSpan& span : spans.key_bodies)
    kept.push_back(std::move(span));
  return replace_spans(text, merge_overlapping_spans(text, std::move(kept)), buffers);
}

std::string_view redact_spans(const condensa::SecretScanner& scanner, std::string_view text,
                              secrets::RedactionBuffers& buffers) {
  MatchSpans spans;
  scanner.for_each_match(text, condensa::CommentLines::Search,
                         [&](const condensa::SecretMatch& match) { spans.add(text, match); });
  return replace_match_spans(nullptr, text, std::move(spans), buffers);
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
      replace_match_spans(&detector, text, std::move(spans), buffers);
  return mask_reported_keys(secrets::apply_redaction(spans_redacted, redaction_anchors, buffers),
                            rows, buffers);
}

std::string redact_secret_spans(const condensa::SecretScanner& scanner, std::string_view text) {
  secrets::RedactionBuffers buffers;
  return std::string(redact_spans(scanner, text, buffers));
}

}  // namespace zarovadav2::secrets
