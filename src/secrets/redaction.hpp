#pragma once

// Secret redaction: the mask of a secret value, the three redaction passes over a text, the two
// working buffers they write in turn, and the patterns the supplemental scan shares with them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "condensa/secrets.hpp"

#include "support/scratch_text.hpp"

namespace zarovadav2::secrets {

// The masked form of one secret value: the first 4 and last 2 characters around at most 12
// asterisks; "[redacted]" for 6 characters or fewer. Counts characters, not bytes.
std::string mask_secret_value(std::string_view value);

// Two working texts that a chain of redaction steps writes in turn, each step reading the text
// the step before left: redacting text after text on one thread makes no fresh copy per step.
// Thread rules: one thread at a time.
class RedactionBuffers {
 public:
  // The buffer that does not hold `source`, emptied, for a step that reads `source`.
  support::ScratchText& other_than(std::string_view source);

 private:
  support::ScratchText first_;
  support::ScratchText second_;
};

// The text with every token, Bearer value and provider key assignment masked, in three passes
// over the whole text. A text without secrets comes back as an equal copy.
std::string apply_redaction(std::string_view text);
// The same passes written into `buffers`: returns `text` itself when no pass matched, otherwise
// the redacted text in `buffers`, valid until they are used again. `text` may lie in `buffers`.
std::string_view apply_redaction(std::string_view text, RedactionBuffers& buffers);

// The anchors of the passes' patterns, bit i standing for pattern i (bits 0 to 7): every match of
// a pattern holds one of its anchors, and none holds an asterisk.
std::vector<condensa::Anchor> redaction_anchors();
// The passes' anchors as found in `source`: the bits of all of them, and where each starts
// (increasing offsets into `source`, bits 0 to 7).
struct RedactionAnchors {
  std::string_view source;
  std::vector<condensa::AnchorHit> hits;
  std::uint32_t present = 0;
};
// `apply_redaction` with its anchors already looked for in `found.source`, which is `text` or the
// text that `text` was masked from (masking adds no anchor: it keeps runs of the text and puts
// asterisks between them). Each pass whose text is still `found.source` tries only the places
// its anchors give, instead of searching the whole text.
std::string_view apply_redaction(std::string_view text, const RedactionAnchors& found,
                                 RedactionBuffers& buffers);

// The passes' anchors in `text`, for the two calls above and below that take them.
RedactionAnchors find_redaction_anchors(std::string_view text);

// What each match of each pattern of the three passes in `found.source` as it is would mask: a
// token whole, the value after the Bearer word and its white space, the value after a key name and
// its separator (every pattern searched on the same text, unlike the passes, which each see the
// text the pass before left).
void for_each_redacted_value(const RedactionAnchors& found,
                             const std::function<void(std::size_t start, std::size_t end)>& visit);

// The provider assignment pattern (key name, separator, value as groups 1 to 3), which the
// supplemental scan compiles separately.
const std::string& provider_assignment_pattern_text();
// The Bearer pattern without its groups.
std::string bearer_pattern_text_without_groups();

}  // namespace zarovadav2::secrets
