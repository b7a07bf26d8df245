/*
 * Converts the report's compression level and tokenizer model to the engine's own enums.
 */
#pragma once

#include "content_transformation.hpp"
#include "enumerations.hpp"
#include "tokenizer/token_model.hpp"

namespace zarovadav2::report {

// Converts by number, so both enums must give each level the same value.
inline condensa::CompressionLevel to_engine_level(CompressionLevel level) {
  return static_cast<condensa::CompressionLevel>(static_cast<int>(level));
}

inline condensa::TokenModel engine_token_model(TokenizerModel model) {
  return static_cast<condensa::TokenModel>(token_model_byte(model));
}

}  // namespace zarovadav2::report
