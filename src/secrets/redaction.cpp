#include "secrets/redaction.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "condensa/secrets.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::secrets {
namespace {

using condensa::Anchor;
using condensa::any_ascii_case;
using condensa::LazyPattern;
using condensa::literal_anchor;
using condensa::MatchSpan;

constexpr std::array<const char*, 25> kProviderWords = {
    "OPENAI",     "ANTHROPIC",  "GEMINI",     "GOOGLE", "XAI",     "DEEPSEEK",   "COHERE",
    "GROQ",       "OPENROUTER", "PERPLEXITY", "TAVILY", "MISTRAL", "ELEVENLABS", "SUPABASE",
    "CLOUDFLARE", "STRIPE",     "SLACK",      "TWILIO", "DISCORD", "AWS",        "AZURE",
    "GITHUB",     "GITLAB",     "VERCEL",     "NETLIFY"};

std::string white_space() {
  return std::string(condensa::kWhiteSpaceClass);
}

// The separator's white space stays on the key's line, as every other rule's match does: a key
// with an empty value never takes the next line's key as its value.
std::string inline_white_space() {
  return std::string(condensa::kInlineWhiteSpaceClass);
}

std::string alternation_any_case(std::initializer_list<const char*> words) {
  std::string out = "(?:";
  bool first = true;
  for (const char* word : words) {
    if (!first)
      out += '|';
    out += any_ascii_case(word);
    first = false;
  }
  return out + ")";
}

std::string stripe_key_pattern() {
  std::string pattern = "[RrSs][Kk]_";
  pattern.append(alternation_any_case({"live", "test"}));
  pattern.append("_[A-Za-z0-9]{16,}");
  return pattern;
}

std::string build_provider_assignment_pattern() {
  std::string providers = "(?:";
  for (std::size_t i = 0; i < kProviderWords.size(); ++i) {
    if (i > 0)
      providers += '|';
    providers += any_ascii_case(kProviderWords[i]);
  }
  providers += ")";
  const std::string key_name = providers + "[A-Za-z0-9_]*(?:" + any_ascii_case("API") + ")?" +
                               alternation_any_case({"KEY", "TOKEN", "SECRET", "PASSWORD"});
  return "\\b(" + key_name + ")\\b(" + inline_white_space() + "*[:=]" + inline_white_space() +
         "*[\"']?)([A-Za-z0-9_\\-./+=]{12,})";
}

std::string bearer_word() {
  return any_ascii_case("Bearer") + white_space() + "+";
}

constexpr const char* kBearerValue = "[A-Za-z0-9._-]{20,}";

std::string bearer_pattern_text() {
  std::string pattern = "(";
  pattern.append(bearer_word()).append(")(").append(kBearerValue).append(")");
  return pattern;
}

// Pass 1 patterns, then the Bearer and the assignment pattern. Bit i of an anchor hit stands for
// pass pattern i; a pattern whose anchors are absent from the input cannot match in any pass,
// since a masked value holds asterisks, which no anchor contains.
struct RedactionPatterns {
  std::vector<std::unique_ptr<LazyPattern>> tokens;
  LazyPattern bearer{"BEARER_PATTERN", bearer_pattern_text()};
  LazyPattern provider_assignment{"PROVIDER_ASSIGNMENT_PATTERN", provider_assignment_pattern_text(),
                                  condensa::WordBoundaries{true, false}};
  condensa::LiteralPrefilter prefilter;

  RedactionPatterns() : prefilter(anchors()) {
    const char* names[] = {"TOKEN_PATTERNS[0]", "TOKEN_PATTERNS[1]", "TOKEN_PATTERNS[2]",
                           "TOKEN_PATTERNS[3]", "TOKEN_PATTERNS[4]", "TOKEN_PATTERNS[5]"};
    const std::string texts[] = {
        "sk-(?:proj|live|test)-[A-Za-z0-9_-]{16,}",
        "gh[pousr]_[A-Za-z0-9_]{20,}",
        "AIza[A-Za-z0-9_-]{35}",
        "xox[baprs]-[A-Za-z0-9-]{12,}",
        "AKIA[A-Z0-9]{16}",
        stripe_key_pattern(),
    };
    for (std::size_t i = 0; i < std::size(texts); ++i)
      tokens.push_back(std::make_unique<LazyPattern>(names[i], texts[i]));
  }

  // Every match of a pattern starts at one of its anchors, but for the Stripe key's, which start
  // at its second byte.
  static constexpr std::uint32_t kStripeBit = 1u << 5;
  static constexpr std::uint32_t kBearerBit = 1u << 6;
  static constexpr std::uint32_t kProviderBit = 1u << 7;

  static std::vector<Anchor> anchors() {
    std::vector<Anchor> list;
    auto with_class = [](Anchor anchor, std::string_view members) {
      condensa::append_byte_class(anchor, members);
      return anchor;
    };
    list.push_back(literal_anchor("sk-", false, 1u << 0));
    list.push_back(with_class(literal_anchor("gh", false, 1u << 1), "pousr"));
    list.push_back(literal_anchor("AIza", false, 1u << 2));
    list.push_back(with_class(literal_anchor("xox", false, 1u << 3), "baprs"));
    list.push_back(literal_anchor("AKIA", false, 1u << 4));
    list.push_back(literal_anchor("k_live_", true, kStripeBit));
    list.push_back(literal_anchor("k_test_", true, kStripeBit));
    list.push_back(literal_anchor("bearer", true, kBearerBit));
    for (const char* word : kProviderWords)
      list.push_back(literal_anchor(word, true, kProviderBit));
    return list;
  }
};

const RedactionPatterns& patterns() {
  static const RedactionPatterns* built = new RedactionPatterns;
  return *built;
}

std::string_view group_text(std::string_view text, const MatchSpan& span) {
  if (span.start == MatchSpan::kNoOffset)
    return {};
  return text.substr(span.start, span.length());
}

// Writes `text` with every match replaced by what `replacement` makes of its groups into the
// buffer that does not hold `text`, and returns it; returns `text` itself when nothing matched.
// With `starts`, only matches starting there are looked for (every match starts at one of them).
template <typename MakeReplacement>
std::string_view replace_all(const condensa::Pattern& pattern, std::string_view text,
                             const std::vector<std::size_t>* starts, RedactionBuffers& buffers,
                             MakeReplacement&& replacement) {
  support::ScratchText* out = nullptr;
  std::size_t copied = 0;
  const auto replace = [&](const MatchSpan* spans) {
    if (out == nullptr)
      out = &buffers.other_than(text);
    out->append(text.substr(copied, spans[0].start - copied));
    replacement(text, spans, *out);
    copied = spans[0].end;
  };
  if (starts)
    pattern.for_each_match_starting_at(text, *starts, pattern.group_count(), replace);
  else
    pattern.for_each_match(text, pattern.group_count(), replace);
  if (out == nullptr)
    return text;
  out->append(text.substr(copied));
  return out->view();
}

}  // namespace

std::string mask_secret_value(std::string_view value) {
  const std::size_t count = support::count_code_points(value);
  const std::size_t head_count = std::min<std::size_t>(4, count);
  const std::size_t tail_count = std::min<std::size_t>(2, count);
  if (count <= head_count + tail_count)
    return "[redacted]";
  std::size_t head_end = 0;
  for (std::size_t i = 0; i < head_count; ++i)
    head_end += support::decode_next_code_point(value, head_end).length;
  // The tail starts after all but the last two characters.
  std::size_t tail_start = head_end;
  for (std::size_t i = head_count; i < count - tail_count; ++i)
    tail_start += support::decode_next_code_point(value, tail_start).length;
  std::string masked(value.substr(0, head_end));
  masked.append(std::min<std::size_t>(count - head_count - tail_count, 12), '*');
  masked.append(value.substr(tail_start));
  return masked;
}

support::ScratchText& RedactionBuffers::other_than(std::string_view source) {
  support::ScratchText& free = first_.holds(source) ? second_ : first_;
  free.clear();
  return free;
}

std::string apply_redaction(std::string_view text) {
  RedactionBuffers buffers;
  return std::string(apply_redaction(text, buffers));
}

std::vector<condensa::Anchor> redaction_anchors() {
  return RedactionPatterns::anchors();
}

RedactionAnchors find_redaction_anchors(std::string_view text) {
  RedactionAnchors found{text, patterns().prefilter.find_all(text), 0};
  for (const condensa::AnchorHit& hit : found.hits)
    found.present |= hit.pattern_bits;
  return found;
}

std::string_view apply_redaction(std::string_view input, RedactionBuffers& buffers) {
  return apply_redaction(input, find_redaction_anchors(input), buffers);
}

namespace {

// Where the pattern of `bit` can start in `found.source`: at its anchors.
const std::vector<std::size_t>& anchor_starts(const RedactionAnchors& found, std::uint32_t bit,
                                              std::vector<std::size_t>& starts) {
  starts.clear();
  const std::size_t lead = bit == RedactionPatterns::kStripeBit ? 1 : 0;
  for (const condensa::AnchorHit& hit : found.hits) {
    // A start inside a code point can't be a match's (no pattern starts with such a byte).
    if ((hit.pattern_bits & bit) && hit.offset >= lead &&
        (static_cast<unsigned char>(found.source[hit.offset - lead]) & 0x80) == 0)
      starts.push_back(hit.offset - lead);
  }
  return starts;
}

}  // namespace

std::string_view apply_redaction(std::string_view input, const RedactionAnchors& found,
                                 RedactionBuffers& buffers) {
  const RedactionPatterns& all = patterns();
  std::string_view text = input;
  std::vector<std::size_t> starts;
  // Where the pattern of `bit` can start in `text`, while that is still the text the anchors
  // were found in (once a pass has masked something, the later passes search their whole text).
  const auto starts_of = [&](std::uint32_t bit) -> const std::vector<std::size_t>* {
    if (text.data() != found.source.data() || text.size() != found.source.size())
      return nullptr;
    return &anchor_starts(found, bit, starts);
  };
  for (std::size_t i = 0; i < all.tokens.size(); ++i) {
    const std::uint32_t bit = 1u << i;
    if ((found.present & bit) == 0)
      continue;
    text = replace_all(all.tokens[i]->get(), text, starts_of(bit), buffers,
                       [](std::string_view t, const MatchSpan* g, support::ScratchText& out) {
                         out.append(mask_secret_value(group_text(t, g[0])));
                       });
  }
  if (found.present & RedactionPatterns::kBearerBit) {
    text = replace_all(all.bearer.get(), text, starts_of(RedactionPatterns::kBearerBit), buffers,
                       [](std::string_view t, const MatchSpan* g, support::ScratchText& out) {
                         out.append(group_text(t, g[1]));
                         out.append(mask_secret_value(group_text(t, g[2])));
                       });
  }
  if (found.present & RedactionPatterns::kProviderBit) {
    text =
        replace_all(all.provider_assignment.get(), text, starts_of(RedactionPatterns::kProviderBit),
                    buffers, [](std::string_view t, const MatchSpan* g, support::ScratchText& out) {
                      out.append(group_text(t, g[1]));
                      out.append(group_text(t, g[2]));
                      out.append(mask_secret_value(group_text(t, g[3])));
                    });
  }
  return text;
}

void for_each_redacted_value(const RedactionAnchors& found,
                             const std::function<void(std::size_t start, std::size_t end)>& visit) {
  const RedactionPatterns& all = patterns();
  std::vector<std::size_t> starts;
  // Group `group` of each match: what the pass replaces by its mask.
  const auto each = [&](const condensa::Pattern& pattern, std::uint32_t bit, int group) {
    if ((found.present & bit) == 0)
      return;
    pattern.for_each_match_starting_at(found.source, anchor_starts(found, bit, starts),
                                       pattern.group_count(), [&](const MatchSpan* groups) {
                                         if (groups[group].start != MatchSpan::kNoOffset)
                                           visit(groups[group].start, groups[group].end);
                                       });
  };
  for (std::size_t i = 0; i < all.tokens.size(); ++i)
    each(all.tokens[i]->get(), 1u << i, 0);
  each(all.bearer.get(), RedactionPatterns::kBearerBit, 2);
  each(all.provider_assignment.get(), RedactionPatterns::kProviderBit, 3);
}

const std::string& provider_assignment_pattern_text() {
  static const std::string* text = new std::string(build_provider_assignment_pattern());
  return *text;
}

std::string bearer_pattern_text_without_groups() {
  return bearer_word() + kBearerValue;
}

}  // namespace zarovadav2::secrets
