#include "records/enumerations.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace {

using namespace zarovadav2;

template <typename E>
std::string read_enum(std::string_view text, E& out) {
  auto error =
      json::parse(text, json::Source::Text, [&out](json::Reader& r) { return r.read(out); });
  return error ? error->text() : "";
}

TEST(Enumerations, TextForms) {
  EXPECT_EQ(variant_name(TokenizerModel::Gpt4o), "Gpt4o");
  EXPECT_EQ(lower_case_word(TokenizerModel::Gpt4o), "gpt4o");
  EXPECT_EQ(variant_name(Severity::Critical), "Critical");
  EXPECT_EQ(variant_name(CheckState::Partial), "Partial");
  EXPECT_EQ(lower_case_word(CompressionLevel::Semantic), "semantic");
  EXPECT_EQ(fmt::format("{} {} {}", OutputFormat::Html, ExecutionMode::Cli, ContextBackend::Legacy),
            "Html Cli Legacy");
  EXPECT_EQ(from_lower_case_word<OutputFormat>("toon"), OutputFormat::Toon);
  EXPECT_EQ(from_lower_case_word<OutputFormat>("Toon"), std::nullopt);
  EXPECT_EQ(static_cast<int>(CompressionLevel::Semantic), 6);
}

TEST(Enumerations, TokenModelBytes) {
  static_assert(token_model(TokenizerModel::Gpt5) == condensa::kModelGpt5);
  EXPECT_EQ(token_model(TokenizerModel::Gpt5), condensa::kModelGpt5);
  EXPECT_EQ(token_model(TokenizerModel::Claude), condensa::kModelClaude);
  EXPECT_EQ(token_model(TokenizerModel::Gpt4o), condensa::kModelGpt4o);
  EXPECT_EQ(static_cast<int>(token_model(TokenizerModel::Gpt4o)), 14);
}

TEST(Enumerations, JsonReadingAndWriting) {
  TokenizerModel model{};
  EXPECT_EQ(read_enum(R"("Gpt4o")", model), "");
  EXPECT_EQ(static_cast<int>(model), 2);
  EXPECT_EQ(
      read_enum(R"("gpt4o")", model),
      "unknown variant `gpt4o`, expected one of `Gpt5`, `Claude`, `Gpt4o` at line 1 column 7");
  EXPECT_EQ(read_enum(R"("GPT4O")", model).substr(0, 24), "unknown variant `GPT4O`,");

  CheckState check{};
  EXPECT_EQ(read_enum(R"({ "Partial" : null })", check), "");
  EXPECT_EQ(check, CheckState::Partial);
  EXPECT_EQ(read_enum(R"({"Partial":true})", check),
            "invalid type: boolean `true`, expected unit at line 1 column 15");

  ContextBackend backend{};
  EXPECT_EQ(read_enum(R"("Fast")", backend),
            "unknown variant `Fast`, expected `Condensa` or `Legacy` at line 1 column 6");
  CompressionLevel level{};
  EXPECT_EQ(read_enum(R"({"Max":null})", level),
            "unknown variant `Max`, expected one of `None`, `Minimal`, `Balanced`, `Aggressive`, "
            "`Extreme`, `Focused`, `Semantic` at line 1 column 6");

  json::Writer writer(json::Style::Compact);
  writer.write(std::vector<OutputFormat>{OutputFormat::Markdown, OutputFormat::Json});
  EXPECT_EQ(writer.text(), R"(["Markdown","Json"])");
}

}  // namespace
