/*
 * Stores a generated block in the state with a token count that fits the model in force. The
 * shorter overload counts and then hands over to the longer one, which does all the storing.
 */
#include "app/generated_context.hpp"

#include <utility>

#include "generate/budget_fitting.hpp"

namespace zarovadav2::app {

void set_generated_context(AppState& state, std::string text,
                           std::optional<std::filesystem::path> path, std::uint64_t counted_tokens,
                           records::TokenizerModel counted_model) {
  const records::TokenizerModel model = state.report_options.model;
  // A count made for another model is dropped and the text counted again. This has to happen
  // before `text` is moved away below.
  const std::uint64_t tokens =
      counted_model == model ? counted_tokens : generate::count_generated_tokens(text, model);
  state.generated_text = std::move(text);
  // Goes up on every store, even for identical text, so a changed number marks a new block without
  // comparing contents.
  ++state.generated_text_serial;
  state.last_output_path = std::move(path);
  state.generated_token_count = tokens;
  state.generation_selection_tokens = state.selection_tokens;
  state.show_output_window = true;
}

void set_generated_context(AppState& state, std::string text,
                           std::optional<std::filesystem::path> path) {
  const records::TokenizerModel model = state.report_options.model;
  const std::uint64_t tokens = generate::count_generated_tokens(text, model);
  set_generated_context(state, std::move(text), std::move(path), tokens, model);
}

}  // namespace zarovadav2::app
