// Build step: turns a `.tiktoken` rank file into the serialized rank table the engine embeds, and
// the bit sets of its cut filter (TokenCutFilter), which the engine embeds beside it so that no
// run builds them.
//   condensa_rank_blob <rank file> <expected ranks> <output> <cut filter output>
// Fails the build when the rank file is defective.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tokenizer/rank_table.hpp"
#include "tokenizer/token_cut_filter.hpp"

namespace {

bool write_file(const char* path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "condensa_rank_blob: cannot write %s\n", path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: condensa_rank_blob <rank file> <expected ranks> <output> <cut filter "
                 "output>\n");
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
  if (!write_file(argv[3], table.serialize()))
    return 1;
  const condensa::TokenCutFilter cuts(table);
  if (!write_file(argv[4], cuts.bits()))
    return 1;
  return 0;
}
