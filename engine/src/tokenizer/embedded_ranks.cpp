/*
 * Gives the rank and cut data linked into the program as string views, each running from a start
 * symbol to its end symbol. Nothing is copied, and the views hold for the life of the program.
 */
#include "tokenizer/embedded_ranks.hpp"

extern "C" {
// Declared as arrays so that each name stands for the symbol's address; a pointer would be read
// out of the data itself.
extern const char condensa_o200k_base_ranks[];
extern const char condensa_o200k_base_ranks_end[];
extern const char condensa_cl100k_base_ranks[];
extern const char condensa_cl100k_base_ranks_end[];
extern const char condensa_o200k_base_cuts[];
extern const char condensa_o200k_base_cuts_end[];
extern const char condensa_cl100k_base_cuts[];
extern const char condensa_cl100k_base_cuts_end[];
}

namespace condensa {

std::string_view embedded_o200k_base_ranks() {
  return {condensa_o200k_base_ranks,
          static_cast<std::size_t>(condensa_o200k_base_ranks_end - condensa_o200k_base_ranks)};
}

std::string_view embedded_cl100k_base_ranks() {
  return {condensa_cl100k_base_ranks,
          static_cast<std::size_t>(condensa_cl100k_base_ranks_end - condensa_cl100k_base_ranks)};
}

// An empty view here would make BpeEncoder build its cut filter from the ranks.
std::string_view embedded_o200k_base_cuts() {
  return {condensa_o200k_base_cuts,
          static_cast<std::size_t>(condensa_o200k_base_cuts_end - condensa_o200k_base_cuts)};
}

std::string_view embedded_cl100k_base_cuts() {
  return {condensa_cl100k_base_cuts,
          static_cast<std::size_t>(condensa_cl100k_base_cuts_end - condensa_cl100k_base_cuts)};
}

}  // namespace condensa
