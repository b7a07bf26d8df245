#pragma once

// Token counting: exact counts with the models' encodings where they have one, a fast estimate
// otherwise, the process-wide cache, and truncation to a token budget. Every count may be made
// from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace condensa {

// A model identifier (0 to 26). It decides whether an exact encoding exists, the
// characters-per-token figure of the estimate, and whether the estimate counts punctuation.
enum class TokenModel : std::uint8_t {};

// The model bytes the rest of the system uses.
inline constexpr TokenModel kModelGpt5{5};
inline constexpr TokenModel kModelGpt4o{14};
inline constexpr TokenModel kModelCl100k{16};
inline constexpr TokenModel kModelClaude{18};

// The counting handle passed by value to every count.
struct Tokenizer {
  bool exact = true;      // count with the model's encoding where it has one
  bool use_cache = true;  // go through the process-wide token cache
};

// Something that counts the tokens of a text exactly. It may throw; callers guard it.
class TokenEncoder {
 public:
  virtual ~TokenEncoder() = default;
  virtual std::uint64_t count(std::string_view text) const = 0;
};

// The built-in encodings, built on first use and shared read-only until the process ends. A
// defect in the built-in data stops the program with a message naming the encoding.
const TokenEncoder& force_o200k_encoder();
const TokenEncoder& force_cl100k_encoder();

struct AllModelCounts {
  std::uint32_t o200k = 0;   // model 14
  std::uint32_t cl100k = 0;  // model 16
  std::uint32_t claude = 0;  // the estimate of model 18
};

// The count of `text` for `model`; never fails, saturates at 4294967295, 0 for the empty text.
std::uint32_t count_tokens(Tokenizer tokenizer, std::string_view text, TokenModel model);

// count_tokens with the same result, the cache included; a large text with an exact encoding
// is counted on several threads.
std::uint32_t count_tokens_split(Tokenizer tokenizer, std::string_view text, TokenModel model);

// The three per-file counts of the selection totals, made with the shared tokenizer.
AllModelCounts count_all_models(std::string_view text);

// The process-wide tokenizer with exact counting and the cache on.
const Tokenizer& shared_tokenizer();

// The encoder that counts `model` exactly; none for a model that only has an estimate.
const TokenEncoder* exact_encoder_for(TokenModel model);

// The exact count of `text` with `encoder`, a large text counted in parts on several threads.
// Throws what the encoder throws.
std::uint64_t count_exact_split(const TokenEncoder& encoder, std::string_view text);
// The sum of the exact counts of `texts`, their parts counted together on several threads.
std::uint64_t count_exact_split(const TokenEncoder& encoder,
                                std::span<const std::string_view> texts);

// Whether `text` may be cut before `pos` without moving a piece boundary of either encoding: the
// byte before is a line feed and the first byte from `pos` on that is not a space or a tab is
// printable ASCII other than a space, and not a "/" at `pos` itself. No piece runs on from a line
// feed into such bytes (the line feeds' piece ends with the last line feed white space leads to);
// the "/" is left out because o200k's symbol piece takes line feeds and slashes right after it
// ("*/\n//" is one piece). An exact count of a text is the sum of the exact counts of its
// stretches between such points.
bool is_count_cut_point(std::string_view text, std::size_t pos);

// `text` in order, in parts of at least `min_part_bytes` (the last may be shorter), each cut at a
// count cut point; their exact counts sum to the text's. A text without cut points is one part.
std::vector<std::string_view> split_for_counting(std::string_view text, std::size_t min_part_bytes);

// The exact count with one encoder; any failure inside the encoder gives the fallback estimate.
std::uint32_t count_exact_guarded(const TokenEncoder& encoder, std::string_view text,
                                  TokenModel model);

// The longest prefix the binary search finds within `budget` tokens, cut back to end just after
// its last line feed or space when it has one. The whole text when it already fits.
std::string_view truncate_to_tokens(Tokenizer tokenizer, std::string_view text, TokenModel model,
                                    std::uint32_t budget);

// The cache key of a text: SipHash-1-3 with zero keys over the text's bytes and one 0xFF byte.
std::uint64_t text_hash(std::string_view text);

// Byte statistics of one text, made in one pass; bytes, not characters, are counted.
struct TextStats {
  std::uint64_t len = 0;
  std::uint32_t whitespace = 0;   // tab and space only
  std::uint32_t newlines = 0;     // line feeds
  std::uint32_t punctuation = 0;  // ASCII punctuation except '?', '\\' and '_'
};

TextStats text_stats(std::string_view text);

// The fast estimate; at least 1 for any text, the empty one included.
std::uint32_t estimate_tokens(const TextStats& stats, TokenModel model);

}  // namespace condensa
