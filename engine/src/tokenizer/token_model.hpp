#pragma once

#include <cstdint>

namespace condensa {

// A model identifier (0 to 26). It decides whether an exact encoding exists, the
// characters-per-token figure of the estimate, and whether the estimate counts punctuation.
enum class TokenModel : std::uint8_t {};

inline constexpr int kTokenModelCount = 27;

// The model bytes the rest of the system uses.
inline constexpr TokenModel kModelGpt5{5};
inline constexpr TokenModel kModelGpt4o{14};
inline constexpr TokenModel kModelCl100k{16};
inline constexpr TokenModel kModelClaude{18};

enum class ExactEncoding : std::uint8_t { None, O200kBase, Cl100kBase };

struct ModelProfile {
  ExactEncoding encoding;
  float chars_per_token;
  bool punctuation_term;
};

// Identifiers past the last model are treated like the last one, an estimate-only model.
constexpr ModelProfile model_profile(TokenModel model) {
  const int value = static_cast<int>(model);
  if (value <= 15)
    return {ExactEncoding::O200kBase, 4.0f, false};
  if (value <= 17)
    return {ExactEncoding::Cl100kBase, 3.7f, false};
  switch (value) {
    case 19:
    case 25:
      return {ExactEncoding::None, 3.7f, false};
    case 21:
      return {ExactEncoding::None, 3.7f, true};
    default:
      return {ExactEncoding::None, 3.5f, true};
  }
}

// The counting handle passed by value to every count.
struct Tokenizer {
  bool exact = true;      // count with the model's encoding where it has one
  bool use_cache = true;  // go through the process-wide token cache
};

}  // namespace condensa
