#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zarovadav2::redaction {

// The masked form of one secret value: the first 4 and last 2 characters around at most 12
// asterisks; "[redacted]" for 6 characters or fewer. Counts characters, not bytes.
std::string mask_secret_value(std::string_view value);

// The text with every token, Bearer value and provider key assignment masked, in three passes
// over the whole text. A text without secrets comes back as an equal copy.
std::string apply_redaction(std::string_view text);

// Each whole match of each pattern of the three passes in `text` as it is (every pattern searched
// on the same text, unlike the passes, which each see the text the pass before left).
void for_each_redaction_match(std::string_view text,
                              const std::function<void(std::size_t start, std::size_t end)>& visit);

// The provider assignment pattern (key name, separator, value as groups 1 to 3), which the
// supplemental scan compiles separately.
const std::string& provider_assignment_pattern_text();
// The Bearer pattern without its groups.
std::string bearer_pattern_text_without_groups();

}  // namespace zarovadav2::redaction
