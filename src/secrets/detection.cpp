#include "secrets/detection.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "condensa/secrets.hpp"
#include "secrets/redaction.hpp"
#include "support/ascii.hpp"

namespace zarovadav2::secret_detection {
namespace {

using condensa::literal_anchor;

struct SupplementalPatterns {
  condensa::LazyPattern access_token{"Access token",
                                     redaction::bearer_pattern_text_without_groups()};
  condensa::LazyPattern provider_assignment{"Provider secret assignment",
                                            redaction::provider_assignment_pattern_text(),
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

void offer_supplemental_rows(const SecretDetector& detector, std::string_view text,
                             RowCollector& rows) {
  const SupplementalPatterns& patterns = supplemental();
  const std::vector<condensa::AnchorHit> hits = patterns.prefilter.find_all(text);
  condensa::for_each_line(text, hits, false, [&](const condensa::TextLine& line) {
    if (!detector.allowlist_lower.empty()) {
      const std::string lowered = support::ascii_lower(line.text);
      for (const std::string& entry : detector.allowlist_lower) {
        if (lowered.find(entry) != std::string::npos)
          return;
      }
    }
    for (std::size_t i = 0; i < patterns.list.size(); ++i) {
      if (((line.pattern_bits >> i) & 1) == 0)
        continue;
      const SecretPattern& pattern = patterns.list[i];
      pattern.pattern->get().for_each_match(line.text, [&](condensa::MatchSpan span) {
        rows.offer(pattern.name, pattern.severity,
                   redaction::mask_secret_value(line.text.substr(span.start, span.length())),
                   "supplemental", line.number);
      });
    }
  });
}

}  // namespace

const std::vector<SecretPattern>& builtin_secret_patterns() {
  return supplemental().list;
}

std::vector<SecretFindingRow> find_secret_rows(const SecretDetector& detector,
                                               std::string_view text, std::string_view path) {
  RowCollector rows(path);
  for (condensa::SecretFinding& finding : detector.scanner.scan_secrets(text, path)) {
    rows.offer(condensa::secret_kind_display_name(finding.kind),
               condensa::severity_name(finding.severity), std::move(finding.masked), "engine",
               finding.line);
  }
  offer_supplemental_rows(detector, text, rows);
  return rows.take();
}

std::pair<std::string, std::vector<SecretFindingRow>> scan_text_for_secrets(
    const SecretDetector& detector, std::string_view text, std::string_view path, bool redact) {
  std::vector<SecretFindingRow> rows = find_secret_rows(detector, text, path);
  std::string returned =
      redact ? redaction::apply_redaction(redact_secret_spans(detector.scanner, text))
             : std::string(text);
  return {std::move(returned), std::move(rows)};
}

std::string redact_secret_spans(const condensa::SecretScanner& scanner, std::string_view text) {
  std::vector<RedactionSpan> spans;
  scanner.for_each_match(
      text, condensa::CommentLines::Search, [&](const condensa::SecretMatch& match) {
        // An empty span replaces nothing; kept, it would only block the
        // spans around it.
        if (match.severity < condensa::Severity::High || match.start == match.end)
          return;
        spans.push_back({match.start, match.end, condensa::mask_secret(match.text)});
      });
  if (spans.empty())
    return std::string(text);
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
  std::string redacted(text);
  for (auto span = kept.rbegin(); span != kept.rend(); ++span)
    redacted.replace(span->second.start, span->second.end - span->second.start,
                     span->second.replacement);
  return redacted;
}

}  // namespace zarovadav2::secret_detection
