// Our exact counts against tables made once with the reference tokenizer, npm's tiktoken
// (scripts/tiktoken-oracle table, scripts/tiktoken-oracle white-space-table).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tokenizer/token_count.hpp"

namespace condensa {
namespace {

struct TableRow {
  std::string label;
  std::uint32_t o200k;
  std::uint32_t cl100k;
  std::string text;
};

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<TableRow> read_table(const std::string& name = "count_table.tsv") {
  std::ifstream file(std::string(PARCELON_TEST_DATA_DIR) + "/" + name);
  std::vector<TableRow> rows;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = line.find('\t', a + 1);
    const std::size_t c = line.find('\t', b + 1);
    rows.push_back({line.substr(0, a),
                    static_cast<std::uint32_t>(std::stoul(line.substr(a + 1, b - a - 1))),
                    static_cast<std::uint32_t>(std::stoul(line.substr(b + 1, c - b - 1))),
                    from_hex(c == std::string::npos ? "" : line.substr(c + 1))});
  }
  return rows;
}

void expect_reference_counts(const std::vector<TableRow>& rows) {
  const Tokenizer exact_uncached{true, false};
  for (const TableRow& row : rows) {
    EXPECT_EQ(count_tokens(exact_uncached, row.text, TokenModel{14}), row.o200k) << row.label;
    EXPECT_EQ(count_tokens(exact_uncached, row.text, TokenModel{16}), row.cl100k) << row.label;
  }
}

TEST(CountTable, ExactCountsEqualTheReferenceOnEveryRow) {
  const std::vector<TableRow> rows = read_table();
  ASSERT_GE(rows.size(), 60u);
  expect_reference_counts(rows);
}

// Seeded text of every White_Space character and its neighbours (U+FEFF, U+180E, U+200B to
// U+200D) among letters, digits and emoji: tiktoken's \s is White_Space, so U+0085 after a space
// is a piece of its own and U+FEFF goes with the symbols.
TEST(CountTable, WhiteSpaceOfEveryKindCountsAsTheReferenceDoes) {
  const std::vector<TableRow> rows = read_table("white_space_table.tsv");
  ASSERT_GE(rows.size(), 700u);
  expect_reference_counts(rows);
}

TEST(CountTable, EveryModelUsesItsOwnEncoding) {
  const std::vector<TableRow> rows = read_table();
  const Tokenizer exact_uncached{true, false};
  for (const TableRow& row : rows) {
    if (row.label != "german")
      continue;
    for (int model = 0; model <= 15; ++model)
      EXPECT_EQ(count_tokens(exact_uncached, row.text, TokenModel(model)), row.o200k) << model;
    EXPECT_EQ(count_tokens(exact_uncached, row.text, TokenModel{17}), row.cl100k);
    EXPECT_EQ(count_tokens(exact_uncached, row.text, TokenModel{18}),
              estimate_tokens(text_stats(row.text), TokenModel{18}));
  }
}

}  // namespace
}  // namespace condensa
