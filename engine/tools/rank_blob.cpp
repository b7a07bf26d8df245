// Build step: turns a `.tiktoken` rank file into the serialized rank table the engine embeds.
//   condensa_rank_blob <rank file> <expected ranks> <output>
// Fails the build when the rank file is defective.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tokenizer/rank_table.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: condensa_rank_blob <rank file> <expected ranks> <output>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "condensa_rank_blob: cannot read %s\n", argv[1]);
    return 1;
  }
  condensa::RankTable table;
  std::string error;
  if (!condensa::RankTable::parse(text, std::strtoull(argv[2], nullptr, 10), table, error)) {
    std::fprintf(stderr, "condensa_rank_blob: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string blob = table.serialize();
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "condensa_rank_blob: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
