// Our tokens against vscode-textmate's on the same grammar files: every sample of samples/ is
// tokenized line by line and each token's text and scope stack must equal the expected file that
// scripts/textmate-oracle wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "highlight/grammar_set.hpp"
#include "highlight/line_highlighter.hpp"

namespace zarovadav2::highlight {
namespace {

// Used while the parameterised tests are being registered, before any test runs, because
// sample_names() lists this directory.
const std::filesystem::path kSamples = std::filesystem::path(PARCELON_TEST_DATA_DIR) / "samples";
const std::filesystem::path kExpected = std::filesystem::path(PARCELON_TEST_DATA_DIR) / "expected";

// Opened as binary so that line ends and odd bytes stay as they are. A file that cannot be opened
// gives an empty string, which the JSON parser then rejects.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> sample_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kSamples))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order; sorting keeps the order of the tests the same
  // everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

// Each token is a pair of its text and its scopes joined by spaces, the same form the test builds
// for our side.
std::string describe(const nlohmann::json& tokens) {
  std::string out;
  for (const auto& token : tokens)
    out += "  [" + token[0].get<std::string>() + "] " + token[1].get<std::string>() + "\n";
  return out;
}

class OracleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OracleTest, TokensAndScopesMatchVscodeTextmate) {
  const std::string name = GetParam();
  const GrammarSet& grammars = builtin_grammar_set();
  // Drops the dot. A sample must have an extension, since substr(1) throws on an empty string.
  std::string extension = std::filesystem::path(name).extension().string().substr(1);
  // The argument of value_or is evaluated even when the extension is known, so "Plain Text" must
  // be in the set for each sample.
  std::size_t grammar =
      grammars.find_by_extension(extension).value_or(*grammars.find_by_name("Plain Text"));
  const Theme& theme = *builtin_theme_set().find("base16-ocean.dark");
  nlohmann::json expected = nlohmann::json::parse(read(kExpected / (name + ".json")));

  std::string text = read(kSamples / name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A newline ends a line and does not open another: "a\nb\n" gives two lines, not three. An empty
  // file still gives one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (start < text.size() || lines.empty())
        lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(lines.size(), expected.size());

  LineHighlighter highlighter(grammars, grammar, theme);
  std::vector<Token> tokens;
  int differing = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(highlighter.tokenize_line(lines[i], tokens).ok()) << name << ":" << i + 1;
    // Made an array from the start: a line without tokens must compare as [] and not as null.
    nlohmann::json ours = nlohmann::json::array();
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      // Held to the line's size, because substr throws when it is asked to start past the end.
      std::size_t from = std::min<std::size_t>(tokens[t].start, lines[i].size());
      std::size_t to = t + 1 < tokens.size() ? tokens[t + 1].start : lines[i].size();
      to = std::min(to, lines[i].size());
      std::string scopes;
      for (std::string_view scope : scope_names(tokens[t].scopes)) {
        if (!scopes.empty())
          scopes += ' ';
        scopes += scope;
      }
      ours.push_back({lines[i].substr(from, to - from), scopes});
    }
    // A differing line is reported and the loop goes on, so one run shows each difference in the
    // sample.
    if (ours != expected[i]) {
      ++differing;
      ADD_FAILURE() << name << ":" << i + 1 << " differs\nexpected:\n"
                    << describe(expected[i]) << "ours:\n"
                    << describe(ours);
    }
  }
  EXPECT_EQ(differing, 0) << name;
}

INSTANTIATE_TEST_SUITE_P(Samples, OracleTest, ::testing::ValuesIn(sample_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "sample.cpp" becomes "sample_cpp". Two samples must not end up with
                           // the same name.
                           std::string id = info.param;
                           for (char& c : id) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char may hold.
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           }
                           return id;
                         });

}  // namespace
}  // namespace zarovadav2::highlight
