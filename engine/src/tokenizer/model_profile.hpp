#pragma once

#include <cstdint>

#include "condensa/tokens.hpp"

namespace condensa {

inline constexpr int kTokenModelCount = 27;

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

}  // namespace condensa
