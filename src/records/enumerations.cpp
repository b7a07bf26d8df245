/*
 * Holds the text tables behind the enumerations and returns each one through an overload picked by
 * argument type alone. The templates in the header turn a value into text by using it as an index,
 * and turn a word back into a value by casting the index where it was found. Table order must
 * therefore equal enumerator order.
 */
#include "records/enumerations.hpp"

#include <array>

namespace zarovadav2::records {

namespace {

// Adding an enumerator means adding an entry at the same position here and in the word table
// below, since the lookup does not check its index. A declared size larger than the list still
// compiles and leaves empty texts at the end.
constexpr std::array<std::string_view, 3> kTokenizerModelNames = {"Gpt5", "Claude", "Gpt4o"};
constexpr std::array<std::string_view, 3> kTokenizerModelWords = {"gpt5", "claude", "gpt4o"};
constexpr std::array<std::string_view, 2> kContextBackendNames = {"Condensa", "Legacy"};
constexpr std::array<std::string_view, 2> kContextBackendWords = {"condensa", "legacy"};
constexpr std::array<std::string_view, 2> kExecutionModeNames = {"Internal", "Cli"};
constexpr std::array<std::string_view, 2> kExecutionModeWords = {"internal", "cli"};
constexpr std::array<std::string_view, 7> kCompressionLevelNames = {
    "None", "Minimal", "Balanced", "Aggressive", "Extreme", "Focused", "Semantic"};
constexpr std::array<std::string_view, 7> kCompressionLevelWords = {
    "none", "minimal", "balanced", "aggressive", "extreme", "focused", "semantic"};
// OutputFormat::Xml has value 3, so it reads "Xml" here and "xml" below; looking up "xml" stops at
// index 3 and casts it back to Xml.
constexpr std::array<std::string_view, 6> kOutputFormatNames = {"Markdown", "Html", "Text",
                                                                "Xml",      "Toon", "Json"};
constexpr std::array<std::string_view, 6> kOutputFormatWords = {"markdown", "html", "text",
                                                                "xml",      "toon", "json"};
// This table and the next have no lower-case partner, so lower_case_word does not compile for
// CheckState or Severity.
constexpr std::array<std::string_view, 3> kCheckStateNames = {"Unchecked", "Checked", "Partial"};
constexpr std::array<std::string_view, 4> kSeverityNames = {"Low", "Medium", "High", "Critical"};

}  // namespace

// The argument is unnamed because only its type matters. The span refers to a constant table that
// lives for the whole run, so callers may keep it.
std::span<const std::string_view> json_variant_names(TokenizerModel) {
  return kTokenizerModelNames;
}
std::span<const std::string_view> json_variant_names(ContextBackend) {
  return kContextBackendNames;
}
std::span<const std::string_view> json_variant_names(ExecutionMode) {
  return kExecutionModeNames;
}
std::span<const std::string_view> json_variant_names(OutputFormat) {
  return kOutputFormatNames;
}
std::span<const std::string_view> json_variant_names(CheckState) {
  return kCheckStateNames;
}
std::span<const std::string_view> json_variant_names(Severity) {
  return kSeverityNames;
}

std::span<const std::string_view> lower_case_words(TokenizerModel) {
  return kTokenizerModelWords;
}
std::span<const std::string_view> lower_case_words(ContextBackend) {
  return kContextBackendWords;
}
std::span<const std::string_view> lower_case_words(ExecutionMode) {
  return kExecutionModeWords;
}
std::span<const std::string_view> lower_case_words(OutputFormat) {
  return kOutputFormatWords;
}

}  // namespace zarovadav2::records

namespace condensa {

// Argument lookup searches the namespace of the enumeration itself, so these two overloads must
// stay in condensa. They can reach the unnamed namespace's tables only from within this source
// file.
std::span<const std::string_view> json_variant_names(CompressionLevel) {
  return zarovadav2::records::kCompressionLevelNames;
}
std::span<const std::string_view> lower_case_words(CompressionLevel) {
  return zarovadav2::records::kCompressionLevelWords;
}

}  // namespace condensa
