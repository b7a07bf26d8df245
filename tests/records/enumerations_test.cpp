/*
 * Checks how the record enums turn into text and back: the exact variant name in JSON and fmt
 * output, the lower-case word, and the number behind a value. The JSON cases go through read_enum,
 * which hands back the error text, so one comparison covers both the failure and its position.
 * Matching is case-sensitive, so a word that fits one form is refused by the other.
 */
#include "records/enumerations.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace {

using namespace zarovadav2;

// Returns an empty string on success, so a caller that expects "" has checked the read before it
// looks at out.
template <typename E>
std::string read_enum(std::string_view text, E& out) {
  auto error = support::json::parse(text, support::json::Source::Text,
                                    [&out](support::json::Reader& r) { return r.read(out); });
  return error ? error->text() : "";
}

TEST(Enumerations, TextForms) {
  EXPECT_EQ(records::variant_name(records::TokenizerModel::Gpt4o), "Gpt4o");
  EXPECT_EQ(records::lower_case_word(records::TokenizerModel::Gpt4o), "gpt4o");
  EXPECT_EQ(records::variant_name(records::Severity::Critical), "Critical");
  EXPECT_EQ(records::variant_name(records::CheckState::Partial), "Partial");
  EXPECT_EQ(records::lower_case_word(records::CompressionLevel::Semantic), "semantic");
  EXPECT_EQ(fmt::format("{} {} {}", records::OutputFormat::Html, records::ExecutionMode::Cli,
                        records::ContextBackend::Legacy),
            "Html Cli Legacy");
  EXPECT_EQ(records::from_lower_case_word<records::OutputFormat>("toon"),
            records::OutputFormat::Toon);
  EXPECT_EQ(records::from_lower_case_word<records::OutputFormat>("Toon"), std::nullopt);
  EXPECT_EQ(static_cast<int>(records::CompressionLevel::Semantic), 6);
}

TEST(Enumerations, TokenModelBytes) {
  static_assert(records::token_model(records::TokenizerModel::Gpt5) == condensa::kModelGpt5);
  EXPECT_EQ(records::token_model(records::TokenizerModel::Gpt5), condensa::kModelGpt5);
  EXPECT_EQ(records::token_model(records::TokenizerModel::Claude), condensa::kModelClaude);
  EXPECT_EQ(records::token_model(records::TokenizerModel::Gpt4o), condensa::kModelGpt4o);
  // The tokenizer's number differs from the enum's own: Gpt4o is 2 as a TokenizerModel but 14
  // here, so a plain cast cannot replace token_model.
  EXPECT_EQ(static_cast<int>(records::token_model(records::TokenizerModel::Gpt4o)), 14);
}

TEST(Enumerations, JsonReadingAndWriting) {
  records::TokenizerModel model{};
  EXPECT_EQ(read_enum(R"("Gpt4o")", model), "");
  EXPECT_EQ(static_cast<int>(model), 2);
  EXPECT_EQ(
      read_enum(R"("gpt4o")", model),
      "unknown variant `gpt4o`, expected one of `Gpt5`, `Claude`, `Gpt4o` at line 1 column 7");
  EXPECT_EQ(read_enum(R"("GPT4O")", model).substr(0, 24), "unknown variant `GPT4O`,");

  // A variant may also come as an object with one key whose value is null. Any other value fails
  // at its own end, here column 15.
  records::CheckState check{};
  EXPECT_EQ(read_enum(R"({ "Partial" : null })", check), "");
  EXPECT_EQ(check, records::CheckState::Partial);
  EXPECT_EQ(read_enum(R"({"Partial":true})", check),
            "invalid type: boolean `true`, expected unit at line 1 column 15");

  records::ContextBackend backend{};
  EXPECT_EQ(read_enum(R"("Fast")", backend),
            "unknown variant `Fast`, expected `Condensa` or `Legacy` at line 1 column 6");
  // The key is judged before its value: the error stands at column 6, the closing quote of "Max",
  // and null is not reached.
  records::CompressionLevel level{};
  EXPECT_EQ(read_enum(R"({"Max":null})", level),
            "unknown variant `Max`, expected one of `None`, `Minimal`, `Balanced`, `Aggressive`, "
            "`Extreme`, `Focused`, `Semantic` at line 1 column 6");

  support::json::Writer writer(support::json::Style::Compact);
  writer.write(std::vector<records::OutputFormat>{records::OutputFormat::Markdown,
                                                  records::OutputFormat::Json});
  EXPECT_EQ(writer.text(), R"(["Markdown","Json"])");
}

}  // namespace
