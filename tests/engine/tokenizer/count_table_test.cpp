// Our exact counts against a table made once with the reference tokenizer
// (scripts/gpt-tokenizer-oracle table).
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

std::vector<TableRow> read_table() {
  std::ifstream file(std::string(PARCELON_TEST_DATA_DIR) + "/count_table.tsv");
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

TEST(CountTable, ExactCountsEqualTheReferenceOnEveryRow) {
  const std::vector<TableRow> rows = read_table();
  ASSERT_GE(rows.size(), 60u);
  const Tokenizer exact_uncached{true, false};
  for (const TableRow& row : rows) {
    EXPECT_EQ(count_tokens(exact_uncached, row.text, TokenModel{14}), row.o200k) << row.label;
    EXPECT_EQ(count_tokens(exact_uncached, row.text, TokenModel{16}), row.cl100k) << row.label;
  }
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
