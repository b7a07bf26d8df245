#pragma once

// The small enumerations that the settings, the stored records, the tree and the secret findings
// share, with their text forms: the variant name (stored JSON records, debug and log output, some
// messages) and the lower-case word (the settings file and the command line).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "condensa/compress.hpp"
#include "condensa/tokens.hpp"

// The text forms of the engine's compression levels sit beside its type, where argument lookup
// finds them.
namespace condensa {
std::span<const std::string_view> json_variant_names(CompressionLevel);
std::span<const std::string_view> lower_case_words(CompressionLevel);
}  // namespace condensa

namespace zarovadav2::records {

// The model family that token counts are made for.
enum class TokenizerModel : std::uint8_t { Gpt5, Claude, Gpt4o };
enum class ContextBackend : std::uint8_t { Condensa, Legacy };
// Where the engine backend runs: in this process or as the external tool.
enum class ExecutionMode : std::uint8_t { Internal, Cli };
// Weakest first: the engine's own levels.
using CompressionLevel = condensa::CompressionLevel;
enum class OutputFormat : std::uint8_t { Markdown, Html, Text, Xml, Toon, Json };
enum class CheckState : std::uint8_t { Unchecked, Checked, Partial };
enum class Severity : std::uint8_t { Low, Medium, High, Critical };

// Variant names in variant order; the JSON reader and writer find them by argument lookup.
std::span<const std::string_view> json_variant_names(TokenizerModel);
std::span<const std::string_view> json_variant_names(ContextBackend);
std::span<const std::string_view> json_variant_names(ExecutionMode);
std::span<const std::string_view> json_variant_names(OutputFormat);
std::span<const std::string_view> json_variant_names(CheckState);
std::span<const std::string_view> json_variant_names(Severity);

// Lower-case words of the five enumerations that the settings file and the command line name.
std::span<const std::string_view> lower_case_words(TokenizerModel);
std::span<const std::string_view> lower_case_words(ContextBackend);
std::span<const std::string_view> lower_case_words(ExecutionMode);
std::span<const std::string_view> lower_case_words(OutputFormat);

template <typename E>
std::string_view variant_name(E value) {
  return json_variant_names(E{})[static_cast<std::size_t>(value)];
}

template <typename E>
std::string_view lower_case_word(E value) {
  return lower_case_words(E{})[static_cast<std::size_t>(value)];
}

// The value whose lower-case word is exactly `word` (letter case counts).
template <typename E>
std::optional<E> from_lower_case_word(std::string_view word) {
  std::span<const std::string_view> words = lower_case_words(E{});
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == word)
      return static_cast<E>(i);
  }
  return std::nullopt;
}

// The engine's model that counts tokens for the family: Gpt5 5, Claude 18, Gpt4o 14 (5 and 14
// count exactly with o200k_base, 18 is an estimate).
constexpr condensa::TokenModel token_model(TokenizerModel model) {
  return condensa::TokenModel{
      static_cast<std::uint8_t>((0x0E1205u >> (8 * static_cast<unsigned>(model))) & 0xFFu)};
}

// Debug and message text: the variant name.
template <typename E>
struct VariantNameFormatter : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(E value, FormatContext& context) const {
    return fmt::formatter<std::string_view>::format(variant_name(value), context);
  }
};

}  // namespace zarovadav2::records

template <>
struct fmt::formatter<zarovadav2::records::TokenizerModel>
    : zarovadav2::records::VariantNameFormatter<zarovadav2::records::TokenizerModel> {};
template <>
struct fmt::formatter<zarovadav2::records::ContextBackend>
    : zarovadav2::records::VariantNameFormatter<zarovadav2::records::ContextBackend> {};
template <>
struct fmt::formatter<zarovadav2::records::ExecutionMode>
    : zarovadav2::records::VariantNameFormatter<zarovadav2::records::ExecutionMode> {};
template <>
struct fmt::formatter<zarovadav2::records::CompressionLevel>
    : zarovadav2::records::VariantNameFormatter<zarovadav2::records::CompressionLevel> {};
template <>
struct fmt::formatter<zarovadav2::records::OutputFormat>
    : zarovadav2::records::VariantNameFormatter<zarovadav2::records::OutputFormat> {};
template <>
struct fmt::formatter<zarovadav2::records::CheckState>
    : zarovadav2::records::VariantNameFormatter<zarovadav2::records::CheckState> {};
template <>
struct fmt::formatter<zarovadav2::records::Severity>
    : zarovadav2::records::VariantNameFormatter<zarovadav2::records::Severity> {};
